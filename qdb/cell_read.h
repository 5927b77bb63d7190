// What a read of one cell of a table's current record gives, from QDBGetData
// and the stored reads (qdb/record_reading.h) to the cells and the evaluator
// that take it.
#pragma once

#include <cstdint>

// Its number is also the code the read leaves on the connection
// (QDB::lastResult) and the one a caller records when the read failed.
enum class CellRead : int16_t {
    Done = 0,               // read and converted (NULL included)
    Truncated = 2,          // more at a larger offset, or a fraction dropped
    OtherWay = 3,           // not read here: the record is held, or QDBGetData must read the cell
    NotConverted = 4,       // no value of the form, or no column; or a failed download, recorded
    NoData = 100,           // nothing left at this offset
    FailureRecorded = 999,  // the record could not be read: recorded on the connection and its statement
};

constexpr int16_t readCode(CellRead read) { return static_cast<int16_t>(read); }
