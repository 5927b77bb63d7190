// System clock and time-zone access for the conversions; every other file reads
// the clock and the local calendar through here (reentrant *_r calls, 64-bit time_t).
#include "convert/clock.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "convert/digit_words.h"

namespace tlvxclock {

namespace {
bool pinned = false;
int64_t pinnedSeconds = 0;

// Bumped whenever the process zone may have been read again.
std::atomic<uint64_t> zoneGeneration{1};

// One UTC day of the zone: the local offset before and from `change`. The
// zone rules never change the offset twice within a day.
struct zoneDay {
    int64_t day = INT64_MIN;
    int64_t change = 0;
    int64_t before = 0, after = 0;
    uint64_t generation = 0;
    // "yyyy-mm-dd" of the day before, the day and the day after, where their
    // years have four digits: a local time of the day is on one of them.
    char dates[30] = {};
};

// The zone this thread's days were filled in. glibc's zone globals (tzname,
// timezone) are rewritten by every localtime_r under a lock of its own, so
// they are not read here: a new TZ text is the sign of another zone, and
// tzset, which takes that lock, then reads it. setenv gives a changed TZ a
// new string, so its text is compared only when the pointer differs.
struct zoneSeen {
    uint64_t process = 0;  // zoneGeneration when last looked at
    const char* tz = nullptr;
    std::string tzText;
    bool tzSet = false;
    uint64_t days = 1;  // the generation the days are filled in
};

// Numbers threads for ZoneMark, never reusing one.
std::atomic<uint64_t> lastThread{0};

struct zoneState {
    zoneSeen seen;
    bool held = false;            // a ZoneHold lives
    bool lookDue = false;         // the hold has not looked at TZ yet: its first local value does
    ZoneMark* dueMark = nullptr;  // where that look is to be left
    uint64_t thread = 0;          // this thread's number, 0 until a mark needs one
    // Two days a set, the one filled last first: a column of instants a
    // day apart does not evict the day another column keeps reading.
    zoneDay days[64][2];
};

// The thread's block, reached in one load: a thread_local of a dlopen'ed
// library costs a call (two with a dynamic initialiser) at each reach. Only
// the pointer is initial-exec, eight bytes of the static TLS block that
// dlopen can always spare; the state is allocated by its thread at first use.
__thread zoneState* zoneBlock __attribute__((tls_model("initial-exec"))) = nullptr;

// Frees the thread's block when the thread ends; touching it once makes the
// runtime call its destructor then.
struct zoneReaper {
    bool armed = false;
    ~zoneReaper() {
        delete zoneBlock;
        zoneBlock = nullptr;
    }
};
thread_local zoneReaper reaper;

[[gnu::noinline]] zoneState& newZoneState() {
    reaper.armed = true;
    zoneBlock = new zoneState();
    return *zoneBlock;
}

inline zoneState& threadZone() {
    zoneState* state = zoneBlock;
    return state ? *state : newZoneState();
}

uint64_t currentZone(zoneSeen& seen) {
    const uint64_t process = zoneGeneration.load(std::memory_order_relaxed);
    const char* tz = std::getenv("TZ");
    if (process == seen.process && tz == seen.tz) return seen.days;
    if (process == seen.process && tz && seen.tzSet && seen.tzText == tz) {
        seen.tz = tz;
        return seen.days;
    }
    tzset();
    seen.process = process;
    seen.tz = tz;
    seen.tzSet = tz != nullptr;
    seen.tzText = tz ? tz : "";
    return ++seen.days;
}

// Local wall seconds minus the instant, when the breakdown is plain arithmetic.
bool localOffset(int64_t seconds, int64_t& offset) {
    std::tm b{};
    if (!toLocal(seconds, b)) return false;
    offset = fromUtc(b) - seconds;
    return b.tm_sec < 60 && offset == b.tm_gmtoff;
}

bool fillZoneDay(zoneDay& z, int64_t day, uint64_t generation) {
    z.day = INT64_MIN;
    const int64_t first = day * 86400, last = first + 86399;
    if (!localOffset(first, z.before) || !localOffset(last, z.after)) return false;
    z.change = last + 1;
    if (z.before != z.after) {
        int64_t low = first, high = last;  // offset(low) is before, offset(high) after
        while (high - low > 1) {
            const int64_t middle = low + (high - low) / 2;
            int64_t offset = 0;
            if (!localOffset(middle, offset) || (offset != z.before && offset != z.after)) return false;
            (offset == z.before ? low : high) = middle;
        }
        z.change = high;
    }
    for (int k = 0; k < 3; ++k) {
        int64_t year;
        unsigned month, dayOfMonth;
        civilFromDays(day - 1 + k, year, month, dayOfMonth);
        if (year >= 0 && year <= 9999)
            digitwords::putDate(z.dates + 10 * k, static_cast<unsigned>(year), month, dayOfMonth);
    }
    z.day = day;
    z.generation = generation;
    return true;
}

// Leaves the look just made in `mark`.
void leaveMark(zoneState& state, ZoneMark& mark) {
    if (state.thread == 0) state.thread = lastThread.fetch_add(1, std::memory_order_relaxed) + 1;
    mark = {state.thread, state.seen.process, state.seen.days};
}

// Looks at TZ for the living hold (most fetch calls convert no local time, and
// a getenv per call is a scan of the environment).
void lookForHold(zoneState& state) {
    currentZone(state.seen);
    if (ZoneMark* mark = state.dueMark) leaveMark(state, *mark);
    state.lookDue = false;
    state.dueMark = nullptr;
}

// Whether `mark` stands for this thread's current zone, none read since.
bool markHolds(const zoneState& state, const ZoneMark& mark, uint64_t process) {
    return mark.thread != 0 && mark.thread == state.thread && mark.process == process &&
           mark.days == state.seen.days && process == state.seen.process;
}

// The generation of the days under the living hold: TZ as the hold's first
// value found it; a zone read since (tzset from refreshTimeZone or mktime) is
// looked at again.
uint64_t heldGeneration(zoneState& state) {
    if (state.lookDue) lookForHold(state);
    return state.seen.process == zoneGeneration.load(std::memory_order_relaxed) ? state.seen.days
                                                                                : currentZone(state.seen);
}

// The day's cached offsets for this generation, or none.
inline const zoneDay* cachedDay(const zoneState& state, int64_t day, uint64_t generation) {
    const zoneDay* set = state.days[static_cast<uint64_t>(day) % 64];
    if (set[0].day == day && set[0].generation == generation) return &set[0];
    if (set[1].day == day && set[1].generation == generation) return &set[1];
    return nullptr;
}

// The day's cached offsets, the day filled first when it is not there for
// this generation; none where it cannot be.
inline const zoneDay* zoneDayOf(zoneState& state, int64_t day, uint64_t generation) {
    const zoneDay* z = cachedDay(state, day, generation);
    if (!z) [[unlikely]] {
        zoneDay* set = state.days[static_cast<uint64_t>(day) % 64];
        set[1] = set[0];
        if (!fillZoneDay(set[0], day, generation)) return nullptr;
        z = &set[0];
    }
    return z;
}

inline int64_t offsetAt(const zoneDay& z, int64_t seconds) { return seconds < z.change ? z.before : z.after; }

// The generation toLocalSeconds with `mark` converts in, the look at TZ made
// first where one is due.
inline uint64_t markedGeneration(zoneState& state, ZoneMark& mark) {
    const uint64_t process = zoneGeneration.load(std::memory_order_relaxed);
    if (state.held) {
        // heldGeneration's way without its calls when the hold has looked.
        if (!state.lookDue && state.seen.process == process) [[likely]]
            return state.seen.days;
        return heldGeneration(state);
    }
    if (!markHolds(state, mark, process)) [[unlikely]] {
        currentZone(state.seen);
        leaveMark(state, mark);
    }
    return state.seen.days;
}
}  // namespace

ZoneHold::ZoneHold(ZoneMark* mark) {
    zoneState& state = threadZone();
    outer = state.held;
    if (outer) return;
    const uint64_t process = zoneGeneration.load(std::memory_order_relaxed);
    if (!mark || !markHolds(state, *mark, process)) {
        state.lookDue = true;
        state.dueMark = mark;
    }
    state.held = true;
}

ZoneHold::~ZoneHold() {
    if (outer) return;
    zoneState& state = *zoneBlock;
    state.held = false;
    state.lookDue = false;
    state.dueMark = nullptr;
}

int64_t nowSeconds() {
    if (pinned) return pinnedSeconds;
    return static_cast<int64_t>(std::time(nullptr));
}

void setClockForTesting(int64_t seconds) {
    pinned = true;
    pinnedSeconds = seconds;
}

void unpinClock() { pinned = false; }

void refreshTimeZone() {
    tzset();
    zoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

bool toLocal(int64_t seconds, std::tm& out) {
    // A look is due only inside a hold, which has the block.
    if (zoneState* state = zoneBlock; state && state->lookDue) lookForHold(*state);
    time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, &out) != nullptr;
}

bool toLocalSeconds(int64_t seconds, int64_t& wall) {
    zoneState& state = threadZone();
    const uint64_t generation = state.held ? heldGeneration(state) : currentZone(state.seen);
    const zoneDay* z = zoneDayOf(state, floorDiv(seconds, 86400), generation);
    if (!z) return false;
    wall = seconds + offsetAt(*z, seconds);
    return true;
}

bool toLocalSeconds(int64_t seconds, ZoneMark& mark, int64_t& wall) {
    int64_t offset = 0;
    const char* dates = nullptr;
    if (!toLocalOffset(seconds, floorDiv(seconds, 86400), mark, offset, dates)) return false;
    wall = seconds + offset;
    return true;
}

namespace {

// toLocalOffset when the day is not cached or the zone is to be looked at.
[[gnu::noinline]] bool offsetTheLongWay(int64_t seconds, int64_t day, ZoneMark& mark, int64_t& offset,
                                        const char*& dates) {
    zoneState& state = threadZone();
    const zoneDay* z = zoneDayOf(state, day, markedGeneration(state, mark));
    if (!z) return false;
    offset = offsetAt(*z, seconds);
    dates = z->dates;
    return true;
}

}  // namespace

bool toLocalOffset(int64_t seconds, int64_t day, ZoneMark& mark, int64_t& offset, const char*& dates) {
    // Every value of a fetch after its first: the zone as looked at already,
    // the day cached. Everything else, the long way.
    if (const zoneState* state = zoneBlock) [[likely]] {
        const uint64_t process = zoneGeneration.load(std::memory_order_relaxed);
        const bool looked = state->held ? !state->lookDue && state->seen.process == process
                                        : markHolds(*state, mark, process);
        if (looked) [[likely]] {
            if (const zoneDay* z = cachedDay(*state, day, state->seen.days)) [[likely]] {
                offset = offsetAt(*z, seconds);
                dates = z->dates;
                return true;
            }
        }
    }
    return offsetTheLongWay(seconds, day, mark, offset, dates);
}

bool toUtc(int64_t seconds, std::tm& out) {
    time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, &out) != nullptr;
}

bool fromLocal(const std::tm& fields, int64_t& seconds) {
    std::tm copy = fields;
    copy.tm_isdst = -1;
    errno = 0;
    time_t t = mktime(&copy);
    zoneGeneration.fetch_add(1, std::memory_order_relaxed);
    // -1 is also a real instant (one second before 1970 UTC); only errno tells.
    if (t == static_cast<time_t>(-1) && errno != 0) return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromFarDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

int64_t fromUtc(const std::tm& f) {
    // Normalise the month the way timegm does, then count days and seconds.
    int64_t year = static_cast<int64_t>(f.tm_year) + 1900;
    int64_t month0 = f.tm_mon;
    year += floorDiv(month0, 12);
    month0 = floorMod(month0, 12);
    const int64_t days = daysFromCivil(year, static_cast<unsigned>(month0 + 1), 1) + (f.tm_mday - 1);
    return days * 86400 + static_cast<int64_t>(f.tm_hour) * 3600 + static_cast<int64_t>(f.tm_min) * 60 + f.tm_sec;
}

}  // namespace tlvxclock
