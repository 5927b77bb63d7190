// Millisecond texts of QuickBase and the ODBC date/time structures. All
// arithmetic is 64-bit with floor division, so values before 1970 and after 2038
// convert exactly; the local calendar comes from convert/clock.h.
#include "convert/qb_datetime.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "base/helpers.h"
#include "convert/clock.h"
#include "convert/digit_words.h"
#include "convert/values_to_text.h"

namespace {

// SQL's dates end with 9999: a later instant reads as its last second.
constexpr int64_t kLastSecond = 253402300799;  // 9999-12-31 23:59:59 UTC
constexpr int64_t kYear0001 = -62135596800;    // 0001-01-01 00:00:00 UTC
// The days of those, and of the first day a year of four digits writes.
constexpr int64_t kFirstDay = -719162;  // 0001-01-01
constexpr int64_t kLastDay = 2932896;   // 9999-12-31
constexpr int64_t kYear0000Day = -719528;

// "h:m:s" with one or two digits per part, each optionally after a "0"
// ("09", "009"); the three values, or false.
bool splitStringTime(std::string_view text, unsigned parts[3]) {
    size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        size_t end = at;
        while (end < text.size() && end - at < 4 && text[end] >= '0' && text[end] <= '9') ++end;
        const size_t digits = end - at;
        if (digits == 0 || digits > 3 || (digits == 3 && text[at] != '0')) return false;
        parts[part] = 0;
        for (size_t i = at; i < end; ++i) parts[part] = parts[part] * 10 + static_cast<unsigned>(text[i] - '0');
        if (part < 2) {
            if (end >= text.size() || text[end] != ':') return false;
            ++end;
        }
        at = end;
    }
    return at == text.size();
}

using digitwords::eightDigitValue;
using digitwords::nonDigits;

constexpr uint64_t tensPower[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The bytes of the last eight characters of n digits (8 to 16) that the
// first eight hold too, by n - 8.
constexpr uint64_t sharedOfLow[] = {~uint64_t{0},       0x00FFFFFFFFFFFFFF, 0x0000FFFFFFFFFFFF,
                                    0x000000FFFFFFFFFF, 0x00000000FFFFFFFF, 0x0000000000FFFFFF,
                                    0x000000000000FFFF, 0x00000000000000FF, 0};

// The value of a text that is a sign or none and 8 to 16 digits, nothing
// else (a stored date, timestamp or long time of day): its first and last
// eight digits read at once, those the two share counted in the first.
// False for any other text.
inline bool plainMilliseconds(std::string_view text, int64_t& value) {
    if constexpr (std::endian::native == std::endian::little) {
        const char* first = text.data();
        size_t n = text.size();
        if (n == 13) {
            // Every instant from 2001-09-09 to 2286: eight digits and five.
            uint64_t high = 0, low = 0;
            std::memcpy(&high, first, 8);
            std::memcpy(&low, first + 5, 8);
            const uint64_t highValues = digitwords::lessZeros(high);
            const uint64_t lowValues = digitwords::lessZeros(low) & ~uint64_t{0xFFFFFF};
            if (!(digitwords::nonDigitValues(highValues) | digitwords::nonDigitValues(lowValues))) [[likely]] {
                value = static_cast<int64_t>(digitwords::eightDigitsOf(highValues) * 100000 +
                                             digitwords::eightDigitsOf(lowValues));
                return true;
            }
        }
        if (n < 8 || n > 17) return false;
        const bool negative = *first == '-';
        const bool hasSign = negative || *first == '+';
        first += hasSign;
        n -= hasSign;
        if (n < 8 || n > 16) return false;
        uint64_t high = 0, low = 0;
        std::memcpy(&high, first, 8);
        std::memcpy(&low, first + n - 8, 8);
        // The shared bytes count as zeros: 0 less "0".
        const uint64_t highValues = digitwords::lessZeros(high);
        const uint64_t lowValues = digitwords::lessZeros(low) & ~sharedOfLow[n - 8];
        if (digitwords::nonDigitValues(highValues) | digitwords::nonDigitValues(lowValues)) return false;
        const uint64_t magnitude = digitwords::eightDigitsOf(highValues) * tensPower[n - 8] +
                                   digitwords::eightDigitsOf(lowValues);
        value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }
    return false;
}

// parseMilliseconds of a text plainMilliseconds does not read.
[[gnu::noinline]] int64_t leadingMilliseconds(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const char* const first = text.data() + i;
    // Up to 18 digits cannot overflow: read them in one pass; longer runs go
    // to from_chars for its range check.
    const char* const stop = first + std::min<size_t>(text.size() - i, 19);
    const char* p = first;
    uint64_t value = 0;
    // Eight digits at a time while they are there (a date has 12 or 13);
    // two runs of eight and three digits more stay below 2^64.
    if constexpr (std::endian::native == std::endian::little) {
        while (stop - p >= 8) {
            uint64_t chunk = 0;
            std::memcpy(&chunk, p, 8);
            if (nonDigits(chunk)) break;
            value = value * 100000000 + eightDigitValue(chunk);
            p += 8;
        }
    }
    for (unsigned digit; p != stop && (digit = static_cast<unsigned char>(*p) - '0') < 10; ++p)
        value = value * 10 + digit;
    if (p - first > 18) {
        auto res = std::from_chars(text.data() + i, text.data() + text.size(), value);
        if (res.ec != std::errc() || value > static_cast<uint64_t>(INT64_MAX)) return 0;
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

inline int64_t milliseconds(std::string_view text) {
    int64_t value = 0;
    return plainMilliseconds(text, value) ? value : leadingMilliseconds(text);
}

// Seconds of a time-of-day millisecond text; negative counts as 0.
int64_t timeSeconds(std::string_view text) {
    const int64_t ms = milliseconds(text);
    return ms < 0 ? 0 : ms / 1000;
}

}  // namespace

int64_t parseMilliseconds(std::string_view text) { return milliseconds(text); }

void strMilliSecondsToDate(std::string_view text, DATE_STRUCT* out) {
    const int64_t days = tlvxclock::floorDiv(milliseconds(text), 86400000);
    int64_t year;
    unsigned month, day;
    tlvxclock::civilFromDays(days, year, month, day);
    if (year < 1) {
        year = 1, month = 1, day = 1;
    } else if (year > 9999) {
        year = 9999, month = 12, day = 31;
    }
    out->year = static_cast<SQLSMALLINT>(year);
    out->month = static_cast<SQLUSMALLINT>(month);
    out->day = static_cast<SQLUSMALLINT>(day);
}

void strMilliSecondsToTime(std::string_view text, TIME_STRUCT* out) {
    unsigned parts[3];
    if (splitStringTime(text, parts)) {
        out->hour = static_cast<SQLUSMALLINT>(parts[0]);
        out->minute = static_cast<SQLUSMALLINT>(parts[1]);
        out->second = static_cast<SQLUSMALLINT>(parts[2]);
        return;
    }
    const int64_t s = timeSeconds(text);
    out->second = static_cast<SQLUSMALLINT>(s % 60);
    out->minute = static_cast<SQLUSMALLINT>((s / 60) % 60);
    out->hour = static_cast<SQLUSMALLINT>(std::min<int64_t>(s / 3600, 65535));
}

std::string strMilliSecondsToStrTime(std::string_view text) {
    unsigned parts[3];
    if (splitStringTime(text, parts)) return std::string(text);
    const int64_t s = timeSeconds(text);
    return std::to_string(s / 3600) + ":" + std::to_string((s / 60) % 60) + ":" + std::to_string(s % 60);
}

namespace {

// strMilliSecondsToTimestamp, the local time as toLocalSeconds has it: with
// `mark`, as its overload for a mark does.
void timestampOf(std::string_view text, TIMESTAMP_STRUCT* out, int32_t minuteOffset, tlvxclock::ZoneMark* mark) {
    const int64_t ms = milliseconds(text);
    int64_t t = tlvxclock::floorDiv(ms, 1000) - 60 * static_cast<int64_t>(minuteOffset);
    const int64_t fractionMs = tlvxclock::floorMod(ms, 1000);
    if (t > kLastSecond) t = kLastSecond;
    if (t < kYear0001) t = kYear0001;
    int64_t wall = 0;
    if (mark ? tlvxclock::toLocalSeconds(t, *mark, wall) : tlvxclock::toLocalSeconds(t, wall)) {
        int64_t year;
        unsigned month, day;
        const int64_t days = tlvxclock::floorDiv(wall, 86400);
        tlvxclock::civilFromDays(days, year, month, day);
        const unsigned second = static_cast<unsigned>(wall - days * 86400);
        out->year = static_cast<SQLSMALLINT>(year);
        out->month = static_cast<SQLUSMALLINT>(month);
        out->day = static_cast<SQLUSMALLINT>(day);
        out->hour = static_cast<SQLUSMALLINT>(second / 3600);
        out->minute = static_cast<SQLUSMALLINT>(second / 60 % 60);
        out->second = static_cast<SQLUSMALLINT>(second % 60);
        out->fraction = static_cast<SQLUINTEGER>(fractionMs * 1000000);
        return;
    }
    std::tm b{};
    if (!tlvxclock::toLocal(t, b)) tlvxclock::toUtc(t, b);
    out->year = static_cast<SQLSMALLINT>(b.tm_year + 1900);
    out->month = static_cast<SQLUSMALLINT>(b.tm_mon + 1);
    out->day = static_cast<SQLUSMALLINT>(b.tm_mday);
    out->hour = static_cast<SQLUSMALLINT>(b.tm_hour);
    out->minute = static_cast<SQLUSMALLINT>(b.tm_min);
    out->second = static_cast<SQLUSMALLINT>(b.tm_sec);
    out->fraction = static_cast<SQLUINTEGER>(fractionMs * 1000000);
}

}  // namespace

void strMilliSecondsToTimestamp(std::string_view text, TIMESTAMP_STRUCT* out, int32_t minuteOffset) {
    timestampOf(text, out, minuteOffset, nullptr);
}

void strMilliSecondsToTimestamp(std::string_view text, TIMESTAMP_STRUCT* out, tlvxclock::ZoneMark& mark) {
    timestampOf(text, out, 0, &mark);
}

namespace {

// strMilliSecondsToTimeText of any text.
[[gnu::noinline]] int timeTextOf(std::string_view text, char* out) {
    TIME_STRUCT time{};
    strMilliSecondsToTime(text, &time);
    const int n = TimeToChar(time, out);
    return n == 8 ? 8 : static_cast<int>(std::strlen(out));
}

}  // namespace

int strMilliSecondsToDateText(std::string_view text, char* out) {
    // strMilliSecondsToDate's clamp to years 1 and 9999 is one on the days.
    const int64_t ms = milliseconds(text);
    const int64_t days = std::clamp(
        ms >= 0 ? static_cast<int64_t>(static_cast<uint64_t>(ms) / 86400000) : tlvxclock::floorDiv(ms, 86400000),
        kFirstDay, kLastDay);
    int64_t year;
    unsigned month, day;
    tlvxclock::civilFromDays(days, year, month, day);
    *digitwords::putDate(out, static_cast<unsigned>(year), month, day) = '\0';
    return 10;
}

int strMilliSecondsToTimeText(std::string_view text, char* out) {
    // Up to eight digits and nothing else (every time of day stored): below
    // 28 hours, and never the "h:m:s" form.
    uint64_t ms = 0;
    if (text.size() <= 8 && digitwords::readDigits(text.data(), text.size(), ms)) [[likely]] {
        *digitwords::putSecondOfDay(out, static_cast<unsigned>(ms / 1000)) = '\0';
        return 8;
    }
    return timeTextOf(text, out);
}

namespace {

// The text of an instant that has a four-digit local year, from its UTC day
// and millisecond of that day: the zone's offset moves the second of the day
// and, past midnight, the day. False leaves the other instants to the
// general way.
inline bool plainTimestampText(int64_t day, unsigned msOfDay, char* out, tlvxclock::ZoneMark& mark) {
    const unsigned secondOfDay = msOfDay / 1000;
    int64_t offset = 0;
    const char* dates = nullptr;
    if (!tlvxclock::toLocalOffset(day * 86400 + secondOfDay, day, mark, offset, dates)) return false;
    int64_t second = secondOfDay + offset;
    // The day before, the day, or the day after: the dates the clock keeps.
    int64_t shift = 0;
    if (second < 0 || second >= 86400) [[unlikely]] {
        shift = tlvxclock::floorDiv(second, 86400);
        second -= shift * 86400;
        if (shift < -1 || shift > 1) return false;
    }
    // A local time ahead of UTC on the last day can be in year 10000.
    if (day + shift < kYear0000Day || day + shift > kLastDay) [[unlikely]]
        return false;
    std::memcpy(out, dates + 10 * (shift + 1), 10);
    char* p = out + 10;
    *p++ = ' ';
    p = digitwords::putSecondOfDay(p, static_cast<unsigned>(second));
    const unsigned millis = msOfDay % 1000;
    *p++ = '.';
    *p++ = static_cast<char>('0' + millis / 100);
    *digitwords::putPair(p, millis % 100) = '\0';
    return true;
}

// strMilliSecondsToTimestampText of any text: timestampOf's way, the fields
// written as they are found.
[[gnu::noinline]] int timestampTextOf(std::string_view text, char* out, tlvxclock::ZoneMark& mark) {
    const int64_t ms = milliseconds(text);
    const int64_t t = std::clamp(tlvxclock::floorDiv(ms, 1000), kYear0001, kLastSecond);
    int64_t wall = 0;
    if (tlvxclock::toLocalSeconds(t, mark, wall)) {
        int64_t year;
        unsigned month, day;
        const int64_t days = tlvxclock::floorDiv(wall, 86400);
        tlvxclock::civilFromDays(days, year, month, day);
        // A local time ahead of UTC on the last day can be in year 10000.
        if (year >= 0 && year <= 9999) {
            const unsigned second = static_cast<unsigned>(wall - days * 86400);
            TimestampFieldsToChar(static_cast<unsigned>(year), month, day, second / 3600, second / 60 % 60,
                                  second % 60, static_cast<unsigned>(tlvxclock::floorMod(ms, 1000)), out);
            return 23;
        }
    }
    TIMESTAMP_STRUCT ts{};
    timestampOf(text, &ts, 0, &mark);
    TimestampToChar(ts, out);
    return static_cast<int>(std::strlen(out));
}

}  // namespace

int strMilliSecondsToTimestampText(std::string_view text, char* out, tlvxclock::ZoneMark& mark) {
    // A stored instant between the clamps: one division gives its UTC day
    // and the millisecond of that day.
    int64_t ms = 0;
    if (plainMilliseconds(text, ms) && ms >= kYear0001 * 1000 && ms <= kLastSecond * 1000 + 999) [[likely]] {
        const uint64_t sinceYear1 = static_cast<uint64_t>(ms - kYear0001 * 1000);
        const uint64_t days = sinceYear1 / 86400000;
        const unsigned msOfDay = static_cast<unsigned>(sinceYear1 - days * 86400000);
        if (plainTimestampText(static_cast<int64_t>(days) + kFirstDay, msOfDay, out, mark)) [[likely]]
            return 23;
    }
    return timestampTextOf(text, out, mark);
}

int64_t gday(const DATE_STRUCT& d) {
    const int64_t m = (static_cast<int64_t>(d.month) + 9) % 12;
    const int64_t y = static_cast<int64_t>(d.year) - m / 10;
    return 365 * y + y / 4 - y / 100 + y / 400 + (306 * m + 5) / 10 + (static_cast<int64_t>(d.day) - 1);
}

int64_t hundredsOfSecondsFromDate(const DATE_STRUCT& d) { return (gday(d) - 719468) * 864; }

std::string DateToMilliseconds(const DATE_STRUCT& d) {
    return std::to_string(hundredsOfSecondsFromDate(d)) + "00000";
}

std::string sqlTimeStampToMilliseconds(const TIMESTAMP_STRUCT& ts, bool utc, int32_t minuteOffset) {
    std::tm f{};
    f.tm_year = ts.year - 1900;
    f.tm_mon = ts.month - 1;
    f.tm_mday = ts.day;
    f.tm_hour = ts.hour;
    f.tm_min = ts.minute;
    f.tm_sec = ts.second;
    f.tm_isdst = -1;
    int64_t t = 0;
    if (utc) {
        t = tlvxclock::fromUtc(f);
    } else if (!tlvxclock::fromLocal(f, t)) {
        t = 0;
    }
    t += 60 * static_cast<int64_t>(minuteOffset);
    const int64_t fractionMs = ts.fraction / 1000000;
    if (t < 0) return std::to_string(t * 1000 + fractionMs);
    const std::string ms = "00" + std::to_string(fractionMs);
    return std::to_string(t) + ms.substr(ms.size() - 3);
}

void strDateToDate(const std::string& text, DATE_STRUCT* out) {
    auto part = [&](size_t from, size_t n) {
        return STOI(from < text.size() ? text.substr(from, n) : std::string());
    };
    out->month = static_cast<SQLUSMALLINT>(part(0, 2));
    out->day = static_cast<SQLUSMALLINT>(part(3, 2));
    out->year = static_cast<SQLSMALLINT>(part(6, 4));
}

std::string sqlTimeStampToYYYYMMDD(const TIMESTAMP_STRUCT& ts) {
    return tos(ts.year) + "-" + tos(ts.month) + "-" + tos(ts.day);
}
