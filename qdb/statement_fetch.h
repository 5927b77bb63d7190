// The cursor and get-data position of a statement's fetching (STMT::fetch);
// the service layer counts down getDataRemaining as it reads a long value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "convert/clock.h"

struct statementFetch {
    int64_t rowNumber = 0;    // SQL_ROW_NUMBER of the current row
    int32_t rowsetIndex = 0;  // row of the rowset that SQLGetData and positioned calls act on
    int64_t rowsetStart = 0;  // number of the current rowset's first row, 0 none
    int64_t rowsetEnd = 0;    // number of its last row (the cursor's row after the fetch)
    // ODBC's current row, the one SQLGetData reads: the rowset's first after
    // a fetch, the row SQLSetPos named since; -1 when the cursor cannot go
    // back to it (a streamed rowset of several rows).
    int64_t currentRow = 0;
    // The last fetch of a query failed: there is no current row for
    // SQLGetData and the positioned calls until a fetch succeeds.
    bool failed = false;
    // Rows of the current rowset (their numbers) whose records were found
    // gone: positioned on one, SQLGetData has no row to read.
    std::vector<int64_t> deletedRows;
    uint16_t getDataColumn = 0;    // column last read with SQLGetData, 0 none
    int64_t getDataOffset = 0;     // bytes of getDataColumn already returned
    int64_t getDataRemaining = 0;  // length of the current value still to be returned
    // The look at TZ of the last fetch call, good for the SQLGetData calls
    // that follow it with no other call on the statement between.
    tlvxclock::ZoneMark zoneMark;
    uint64_t calls = 0;     // entry calls on the statement but SQLGetData, counted as each begins
    uint64_t zoneCall = 0;  // the value of `calls` zoneMark was last good for
};

// Whether row `row` of the result was found deleted in the current rowset.
inline bool rowFoundDeleted(const statementFetch& f, int64_t row) {
    return std::find(f.deletedRows.begin(), f.deletedRows.end(), row) != f.deletedRows.end();
}

// The zone mark of a fetch call: a fresh look at TZ.
inline tlvxclock::ZoneMark* fetchZone(statementFetch& f) {
    f.zoneMark = {};
    f.zoneCall = f.calls;
    return &f.zoneMark;
}

// The zone mark for a timestamp that a SQLGetData call reads: the last look
// of this row (the fetch's, or an earlier SQLGetData's) when no other call
// came between; else a fresh look.
inline tlvxclock::ZoneMark* getDataZone(statementFetch& f) {
    if (f.zoneCall != f.calls) f.zoneMark = {};
    f.zoneCall = f.calls;
    return &f.zoneMark;
}
