// What the RAND sequence carries from one call to the next.
#pragma once

#include <cstdint>

// The state of RAND: one per connection (or per thread), never process-wide.
struct RandomState {
    int64_t newSeed = 1;
    int64_t oldSeed = 1;
    uint64_t fallback = 0x9E3779B97F4A7C15ull;  // stands in for rand() when the sequence repeats
};
