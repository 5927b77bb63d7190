// What the cell producers of ODBCGetData share: the target of one cell (after
// the binding arithmetic) and the piecewise get-data state of the statement.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "base/internal_codes.h"
#include "sql/statement_record.h"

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
            s->error.setCode(RES_NO_DATA);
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

// The cell of a query row (result kind 8).
[[nodiscard]] SQLRETURN queryCell(STMT* stmt, const CellTarget& target);
// SQLGetData of a query cell on the current row, into the caller's own
// buffer and length (no binding arithmetic).
[[nodiscard]] SQLRETURN queryGetData(STMT* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                     SQLLEN bufferLength, SQLLEN* lengthIndicator);
