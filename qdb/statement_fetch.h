// The cursor and get-data position of a statement's fetching (STMT::fetch);
// the service layer counts down getDataRemaining as it reads a long value.
#pragma once

#include <cstdint>

struct statementFetch {
    int64_t rowNumber = 0;         // SQL_ROW_NUMBER of the current row
    int32_t rowsetIndex = 0;       // row of the rowset that SQLGetData and positioned calls act on
    int64_t rowsetStart = 0;       // number of the current rowset's first row, 0 none
    uint16_t getDataColumn = 0;    // column last read with SQLGetData, 0 none
    int64_t getDataOffset = 0;     // bytes of getDataColumn already returned
    int64_t getDataRemaining = 0;  // length of the current value still to be returned
};
