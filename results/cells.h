// What the cell producers of ODBCGetData share: the target of one cell (after
// the binding arithmetic) and the piecewise get-data state of the statement.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;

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
// returned whole; a new column restarts the offset.
bool startPiece(STMT* stmt, const CellTarget& target);
// After a conversion with result `code`: marks the value complete when it is.
void endPiece(STMT* stmt, const CellTarget& target, int code);

// The cell of a query row (result kind 8).
[[nodiscard]] SQLRETURN queryCell(STMT* stmt, const CellTarget& target);
