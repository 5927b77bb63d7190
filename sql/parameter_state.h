// What one execution over parameter sets carries from SQLExecute through the
// SQLParamData and SQLPutData calls that supply its data and run its sets.
#pragma once

#include <cstdint>
#include <string>

struct parameterRun {
    int64_t sets = 1;       // parameter sets of the running execution
    int64_t rowTotal = 0;   // rows counted by the sets run so far
    bool counted = false;   // some set left a row count
    bool cut = false;       // a value of some finished set was cut
    bool setCut = false;    // a value of the current set was cut
    int warning = 0;        // the last warning of a run (1002, 1063, 1064)
    std::string wideCarry;  // bytes of a UTF-16 piece that end inside a character
};
