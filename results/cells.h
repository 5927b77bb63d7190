// What the cell producers of ODBCGetData share: the target of one cell (after
// the binding arithmetic) and the piecewise get-data state of the statement.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "base/internal_codes.h"
#include "sql/statement_record.h"
#include "sql/type_adjust.h"

// getDataOffset once a value has been returned whole: the next SQLGetData of
// the same column answers SQL_NO_DATA. Every reset of the offset to 0 (fetch,
// positioning, catalog call, execution, close) clears it.
inline constexpr SQLLEN GETDATA_EXHAUSTED = -1;

struct CellTarget {
    SQLUSMALLINT column = 0;
    SQLSMALLINT cType = SQL_C_DEFAULT;  // after AdjustCType
    void* buffer = nullptr;             // this row's slot; null: lengths only
    SQLLEN bufferLength = 0;
    SQLLEN* length = nullptr;
    SQLLEN* indicator = nullptr;
    bool getDataCall = false;
};

// Before producing a value: false (1038 recorded) when this column was already
// returned whole; a new column restarts the offset. Inline: every cell takes it.
inline bool startPiece(STMT* s, const CellTarget& t) {
    if (t.column == s->fetch.getDataColumn) {
        if (s->fetch.getDataOffset == GETDATA_EXHAUSTED) {
            (void)s->error.set(RES_NO_DATA);
            return false;
        }
        return true;
    }
    s->fetch.getDataColumn = t.column;
    s->fetch.getDataOffset = 0;
    return true;
}
// After a conversion with result `code`: marks the value complete when it is.
inline void endPiece(STMT* s, const CellTarget& t, int code) {
    // The value is complete: the next SQLGetData of this column answers SQL_NO_DATA.
    if (t.getDataCall && code == 0) s->fetch.getDataOffset = GETDATA_EXHAUSTED;
}

// Bytes of one value of a fixed-size C type; 0 for texts and binary.
SQLLEN fixedSize(SQLSMALLINT cType);

// The target of a bound or read cell of row fetch.rowsetIndex: the buffer
// and length pointers moved by the bind offset and the row (row-wise by the
// bind type, column-wise by the element size). Inline: every bound cell of
// every row takes it.
inline CellTarget boundCellTarget(STMT* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                  SQLLEN bufferLength, SQLLEN* lengthPtr, SQLLEN* indicatorPtr, SQLLEN bindOffset,
                                  bool getDataCall) {
    const SQLLEN row = s->fetch.rowsetIndex;
    const SQLLEN bindType = s->ard->bindType;
    const SQLLEN columnRow = bindType != 0 ? 0 : row;
    CellTarget t;
    t.column = column;
    t.cType = AdjustDateTimeType(s->dbc->env->odbcVersion, cType);
    t.bufferLength = bufferLength;
    t.getDataCall = getDataCall;
    const SQLLEN rowShift = bindOffset + bindType * row;
    if (data) {
        t.buffer = static_cast<char*>(data) + rowShift;
        // Column-wise arrays of fixed-size types step by the type's size,
        // whatever buffer length the application gave (row 0 needs no step).
        if (columnRow != 0) {
            const SQLLEN fixed = fixedSize(t.cType);
            t.buffer = static_cast<char*>(t.buffer) + (fixed > 0 ? fixed : bufferLength) * columnRow;
        }
    }
    auto shift = [&](SQLLEN* p) {
        return p ? reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(p) + rowShift +
                                             static_cast<SQLLEN>(sizeof(SQLLEN)) * columnRow)
                 : nullptr;
    };
    t.length = shift(lengthPtr);
    t.indicator = shift(indicatorPtr);
    return t;
}

// The cell of a query row (result kind 8).
[[nodiscard]] SQLRETURN queryCell(STMT* stmt, const CellTarget& target);
// The cell of a catalog result's current row (result kinds 1 to 7).
[[nodiscard]] SQLRETURN catalogCell(STMT* stmt, const CellTarget& target);
// SQLGetData of a query cell on the current row, into the caller's own
// buffer and length (no binding arithmetic).
[[nodiscard]] SQLRETURN queryGetData(STMT* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                     SQLLEN bufferLength, SQLLEN* lengthIndicator);
