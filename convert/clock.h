// The one wrapper around the system clock and the process time zone: local and
// UTC breakdowns and their inverses in 64-bit seconds. Tests pin the zone with
// setenv("TZ")+refreshTimeZone() and the clock with setClockForTesting.
#pragma once

#include <cstdint>
#include <ctime>

namespace tlvxclock {

// Seconds since 1970 UTC now (or the pinned test value).
int64_t nowSeconds();
// Pins nowSeconds() to a value; unpinClock() returns to the system clock.
void setClockForTesting(int64_t seconds);
void unpinClock();
// Re-reads TZ (after a test or host changed it).
void refreshTimeZone();

// Where a look at TZ found the zone: good for a later ZoneHold on the same
// thread while no zone was read since.
struct ZoneMark {
    uint64_t thread = 0;  // 0: none
    uint64_t process = 0;
    uint64_t days = 0;
};

// While one lives, toLocalSeconds on this thread takes the zone as of the
// hold's first local value instead of looking at TZ for every value (a getenv
// per timestamp). A fetch call holds the zone for its rows, so a host that
// changes TZ between calls is followed from the next call on. With a mark
// that is still this thread's current zone the hold looks at TZ not at all;
// otherwise it looks once, at its first local value (toLocal or
// toLocalSeconds), and leaves its finding in the mark. A hold that converts
// no local time looks at TZ not at all.
class ZoneHold {
public:
    explicit ZoneHold(ZoneMark* mark = nullptr);
    ~ZoneHold();
    ZoneHold(const ZoneHold&) = delete;
    ZoneHold& operator=(const ZoneHold&) = delete;

private:
    bool outer;  // the hold this one nests in, if any
};

// Breakdowns of an instant; false when the year does not fit struct tm.
bool toLocal(int64_t seconds, std::tm& out);
bool toUtc(int64_t seconds, std::tm& out);
// The local wall-clock time of an instant as seconds since 1970 (what toLocal
// breaks down), through a per-thread cache of the zone's offset per day of the
// value; the day a zone changes its offset is split at the exact second. False
// where the breakdown is not plain arithmetic (leap-second zones, failures):
// toLocal then answers.
bool toLocalSeconds(int64_t seconds, int64_t& wall);
// toLocalSeconds as inside ZoneHold(&mark), without a hold of its own: the
// look at TZ that `mark` stands for, or one made now and left in it; inside
// a living hold, the hold's look (as a nested hold has it).
bool toLocalSeconds(int64_t seconds, ZoneMark& mark, int64_t& wall);
// That wall clock as the offset to add to `seconds`, for a caller that has
// already split the instant into its UTC day (floorDiv(seconds, 86400)) and
// keeps the day when the offset does. `dates` points to the calendar dates
// of the UTC days day - 1, day and day + 1 as "yyyy-mm-dd", ten characters
// each without terminators (those of years 0 to 9999 only), good until this
// thread's next local time.
bool toLocalOffset(int64_t seconds, int64_t day, ZoneMark& mark, int64_t& offset, const char*& dates);
// Instant of a local wall-clock time (DST chosen by the zone rules); false on failure.
bool fromLocal(const std::tm& fields, int64_t& seconds);
// Instant of a UTC wall-clock time; pure arithmetic, never fails.
int64_t fromUtc(const std::tm& fields);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);
void civilFromFarDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);  // any days
inline void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Neri and Schneider's form in 32 bits, for the days of years -32800 to
    // about 2.9 million: shifted by 82 eras so every such day counts up from 0.
    constexpr int64_t eras = 82;
    constexpr int64_t shift = 719468 + 146097 * eras;
    if (days < -shift || days >= (int64_t{1} << 30) - shift) [[unlikely]]
        return civilFromFarDays(days, year, month, day);
    const uint32_t n1 = 4 * static_cast<uint32_t>(days + shift) + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t n2 = n1 % 146097 / 4 * 4 + 3;
    const uint64_t p2 = uint64_t{2939745} * n2;
    const uint32_t ofCentury = static_cast<uint32_t>(p2 >> 32);
    const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2939745 / 4;  // from March 1st
    const uint32_t n3 = 2141 * dayOfYear + 197913;
    const uint32_t january = dayOfYear >= 306;
    year = static_cast<int64_t>(100 * century + ofCentury) - 400 * eras + january;
    month = (n3 >> 16) - (january ? 12 : 0);
    day = (n3 & 0xFFFF) / 2141 + 1;
}
// Floor division and the matching non-negative remainder.
inline int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t floorMod(int64_t a, int64_t b) {
    const int64_t r = a % b;  // without floorDiv(a, b) * b, which overflows near INT64_MIN
    return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

}  // namespace tlvxclock
