// What a step of a table's cursor gives (QDBNextRecord, QDBPosition) to the
// record loop, the fetch and the joins that move it.
#pragma once

#include <cstdint>

// Its number is also the code the step leaves on the connection
// (QDB::lastResult) and the one a caller records when the step failed.
enum class RecordStep : int16_t {
    OnRecord = 0,           // the record is current
    NoRecord = 1,           // no more records, or the bookmark's record is not there
    FailureRecorded = 999,  // a request failed: recorded on the connection and its statement
};

constexpr int16_t stepCode(RecordStep step) { return static_cast<int16_t>(step); }
