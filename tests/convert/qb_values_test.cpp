// QuickBase value texts: millisecond dates, times and timestamps (before 1970,
// after 2038, in UTC and in a zone with daylight saving time), C values rendered
// for QuickBase, numeric buffer fitting, percent scaling and the duration unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "convert/c_to_qb_text.h"
#include "convert/clock.h"
#include "convert/qb_datetime.h"
#include "convert/qb_numeric.h"
#include "convert/values_to_text.h"

namespace {

// Pins the process time zone for one test and restores UTC afterwards.
class ZoneTest : public ::testing::Test {
protected:
    void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tlvxclock::refreshTimeZone();
    }
    void TearDown() override { zone("UTC"); }
};

bool sameTimestamp(const TIMESTAMP_STRUCT& a, const TIMESTAMP_STRUCT& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.fraction == b.fraction;
}

std::string show(const TIMESTAMP_STRUCT& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, static_cast<unsigned>(t.fraction));
    return buf;
}

TEST(QuickBaseDateTest, MillisecondsToDates) {
    const struct {
        const char* ms;
        int y, m, d;
        // clang-format off
    } cases[] = {
        {"0", 1970, 1, 1},
        {"1706659200000", 2024, 1, 31},
        {"1706684709123", 2024, 1, 31},
        {"-86400000", 1969, 12, 31},
        {"-1000", 1969, 12, 31},           // a second before 1970 is the day before
        {"-3770928000000", 1850, 7, 4},    // before 1902
        {"4116700800000", 2100, 6, 15},    // after 2038
        {"32503680000000", 3000, 1, 1},
        {"253402214400000", 9999, 12, 31},
        {"253402300800000", 9999, 12, 31}, // 10000-01-01 is clamped
        {"12345", 1970, 1, 1},
        {"abc", 1970, 1, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        DATE_STRUCT d{};
        strMilliSecondsToDate(c.ms, &d);
        EXPECT_EQ(d.year, c.y) << c.ms;
        EXPECT_EQ(d.month, c.m) << c.ms;
        EXPECT_EQ(d.day, c.d) << c.ms;
    }
}

TEST(QuickBaseDateTest, LeadingMilliseconds) {
    const struct {
        const char* text;
        int64_t ms;
        // clang-format off
    } cases[] = {
        {"", 0}, {"-", 0}, {"--5", 0}, {"+-5", 0}, {"abc", 0},
        {" \t\r\n42", 42}, {"+7", 7}, {"-1706684709123", -1706684709123}, {"12.5e3", 12}, {"00000000000000000001", 1},
        {"999999999999999999", 999999999999999999},           // the longest run read without a range check
        {"1000000000000000000", 1000000000000000000},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775807", -INT64_MAX},
        {"9223372036854775808", 0}, {"99999999999999999999", 0},  // does not fit
        // Runs of eight digits are read at once: a run ends anywhere in or after one.
        {"12345678:9", 12345678}, {"1234567/89", 1234567}, {"87654321987654321x", 87654321987654321},
        {"1234567890123456789", 1234567890123456789}, {"0909090909090909 ", 909090909090909},
        // 9 to 16 digits that end the text are read as two words that overlap.
        {"123456789", 123456789}, {"1706684709123", 1706684709123}, {"-1706684709123", -1706684709123},
        {" +1706684709123", 1706684709123}, {"1234567890123456", 1234567890123456},
        {"12345678901234567", 12345678901234567}, {"000000000", 0}, {"-000000000000", 0},
        {"170668470912x", 170668470912}, {"1706x84709123", 1706}, {"17066847x9123", 17066847},
        {"12345678 ", 12345678}, {"123456789 ", 123456789}, {"1234567890123-56", 1234567890123},
        {"99999999:9999999", 99999999}, {"9999999999999999", 9999999999999999},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(parseMilliseconds(c.text), c.ms) << c.text;
}

TEST(QuickBaseDateTest, DatesRoundTrip) {
    EXPECT_EQ(DateToMilliseconds(DATE_STRUCT{1970, 1, 1}), "000000");
    EXPECT_EQ(DateToMilliseconds(DATE_STRUCT{1969, 12, 31}), "-86400000");
    EXPECT_EQ(DateToMilliseconds(DATE_STRUCT{2024, 1, 31}), "1706659200000");
    EXPECT_EQ(gday(DATE_STRUCT{1970, 1, 1}), 719468);
    EXPECT_EQ(gday(DATE_STRUCT{1970, 1, 2}), 719469);
    EXPECT_EQ(gday(DATE_STRUCT{1969, 12, 31}), 719467);
    for (const DATE_STRUCT& date : {DATE_STRUCT{1850, 7, 4}, DATE_STRUCT{1900, 3, 1}, DATE_STRUCT{1600, 2, 29},
                                    DATE_STRUCT{2038, 1, 20}, DATE_STRUCT{2100, 6, 15}}) {
        DATE_STRUCT back{};
        strMilliSecondsToDate(DateToMilliseconds(date), &back);
        EXPECT_EQ(back.year, date.year);
        EXPECT_EQ(back.month, date.month);
        EXPECT_EQ(back.day, date.day);
    }
}

TEST(QuickBaseDateTest, TimesOfDay) {
    TIME_STRUCT t{};
    strMilliSecondsToTime("3723000", &t);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 2);
    EXPECT_EQ(t.second, 3);
    strMilliSecondsToTime("09:08:07", &t);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 8);
    strMilliSecondsToTime("90000000", &t);
    EXPECT_EQ(t.hour, 25);
    strMilliSecondsToTime("999", &t);
    EXPECT_EQ(t.hour + t.minute + t.second, 0);
    EXPECT_EQ(strMilliSecondsToStrTime("45296000"), "12:34:56");
    EXPECT_EQ(strMilliSecondsToStrTime("3600000"), "1:0:0");
    EXPECT_EQ(strMilliSecondsToStrTime("9:08:07"), "9:08:07");
}

TEST_F(ZoneTest, TimestampsInUtc) {
    zone("UTC");
    const struct {
        const char* ms;
        TIMESTAMP_STRUCT expected;
        // clang-format off
    } cases[] = {
        {"1706684709123", {2024, 1, 31, 7, 5, 9, 123000000}},
        {"-86400000", {1969, 12, 31, 0, 0, 0, 0}},
        {"-1500", {1969, 12, 31, 23, 59, 58, 500000000}},
        {"-3770884800000", {1850, 7, 4, 12, 0, 0, 0}},
        {"4116700800000", {2100, 6, 15, 0, 0, 0, 0}},
        {"32503680000001", {3000, 1, 1, 0, 0, 0, 1000000}},
        {"253402300799125", {9999, 12, 31, 23, 59, 59, 125000000}},
        {"253402300800000", {9999, 12, 31, 23, 59, 59, 0}},  // 10000-01-01 is clamped
    };
    // clang-format on
    for (const auto& c : cases) {
        TIMESTAMP_STRUCT ts{};
        strMilliSecondsToTimestamp(c.ms, &ts);
        EXPECT_TRUE(sameTimestamp(ts, c.expected)) << c.ms << " gave " << show(ts);
    }
    const TIMESTAMP_STRUCT stamp{2024, 1, 31, 7, 5, 9, 123000000};
    EXPECT_EQ(sqlTimeStampToMilliseconds(stamp, false, 0), "1706684709123");
    EXPECT_EQ(sqlTimeStampToMilliseconds(stamp, false, 60), "1706688309123");
    EXPECT_EQ(sqlTimeStampToMilliseconds(TIMESTAMP_STRUCT{1969, 12, 31, 23, 59, 58, 500000000}, false, 0),
              "-1500");
}

TEST_F(ZoneTest, TimestampsInAZoneWithDaylightSaving) {
    zone("America/New_York");
    // Winter is UTC-5, summer UTC-4; 1850 has local mean time rules of the zone.
    TIMESTAMP_STRUCT ts{};
    strMilliSecondsToTimestamp("1720108800000", &ts);  // 2024-07-04 16:00 UTC
    EXPECT_EQ(ts.hour, 12);
    strMilliSecondsToTimestamp("1706720400000", &ts);  // 2024-01-31 17:00 UTC
    EXPECT_EQ(ts.hour, 12);
    EXPECT_EQ(sqlTimeStampToMilliseconds(TIMESTAMP_STRUCT{2024, 7, 4, 12, 0, 0, 0}, false, 0), "1720108800000");
    EXPECT_EQ(sqlTimeStampToMilliseconds(TIMESTAMP_STRUCT{2024, 7, 4, 12, 0, 0, 0}, true, 0), "1720094400000");
    // What is written with TIMEZONEOFFSET reads back unchanged with the same offset.
    const TIMESTAMP_STRUCT stamps[] = {{2024, 7, 4, 12, 0, 0, 0},
                                       {2024, 1, 31, 23, 59, 59, 999000000},
                                       {1850, 7, 4, 8, 30, 0, 0},
                                       {1901, 12, 13, 20, 45, 52, 0},
                                       {2038, 1, 19, 3, 14, 8, 0},
                                       {2100, 6, 15, 0, 0, 0, 0},
                                       {1969, 12, 31, 23, 59, 59, 500000000}};
    for (int offset : {0, 60, -300}) {
        for (const TIMESTAMP_STRUCT& stamp : stamps) {
            const std::string ms = sqlTimeStampToMilliseconds(stamp, false, offset);
            TIMESTAMP_STRUCT back{};
            strMilliSecondsToTimestamp(ms, &back, offset);
            EXPECT_TRUE(sameTimestamp(back, stamp))
                << show(stamp) << " offset " << offset << " -> " << ms << " -> " << show(back);
        }
    }
}

// The zone offset cached per day of the value gives what localtime_r gives,
// to the second, across DST changes (also half-hour ones and a local mean time
// change at an odd second), and a zone changed in between is not answered from
// the last zone's days.
TEST_F(ZoneTest, TimestampsMatchTheZoneRulesAcrossChanges) {
    const struct {
        const char* tz;
        int64_t from;  // a year of seconds from here
    } zones[] = {{"America/New_York", 1704067200},
                 {"Australia/Lord_Howe", 1704067200},
                 {"Europe/Dublin", 1704067200},
                 {"Europe/Amsterdam", -1041379200}};
    auto check = [](int64_t t) {
        TIMESTAMP_STRUCT got{};
        strMilliSecondsToTimestamp(std::to_string(t * 1000 + 250), &got);
        std::tm b{};
        const time_t at = static_cast<time_t>(t);
        localtime_r(&at, &b);
        const TIMESTAMP_STRUCT want{static_cast<SQLSMALLINT>(b.tm_year + 1900),
                                    static_cast<SQLUSMALLINT>(b.tm_mon + 1),
                                    static_cast<SQLUSMALLINT>(b.tm_mday),
                                    static_cast<SQLUSMALLINT>(b.tm_hour),
                                    static_cast<SQLUSMALLINT>(b.tm_min),
                                    static_cast<SQLUSMALLINT>(b.tm_sec),
                                    250000000};
        return sameTimestamp(got, want) ? std::string()
                                        : std::to_string(t) + ": " + show(got) + " != " + show(want);
    };
    auto offsetAt = [](int64_t t) {
        std::tm b{};
        const time_t at = static_cast<time_t>(t);
        localtime_r(&at, &b);
        return b.tm_gmtoff;
    };
    for (const auto& z : zones) {
        zone(z.tz);
        int changes = 0;
        constexpr int64_t step = 997;
        for (int64_t t = z.from; t < z.from + 366 * 86400; t += step) {
            ASSERT_EQ(check(t), "") << z.tz;
            // Every second around a change of the offset.
            if (offsetAt(t) != offsetAt(t + step)) {
                ++changes;
                for (int64_t s = t; s <= t + step; ++s) ASSERT_EQ(check(s), "") << z.tz;
            }
        }
        EXPECT_GE(changes, 1) << z.tz;
    }
    zone("America/New_York");
    EXPECT_EQ(check(1720108800), "");
    zone("Asia/Kolkata");
    EXPECT_EQ(check(1720108800), "");
}

// Days from 1970 to a date and back, over every day of years -1000 to 12000
// and at the ends of the 32-bit form: each day one more than the last, on a
// real calendar date.
TEST(ClockTest, CivilDaysRoundTrip) {
    const int64_t first = tlvxclock::daysFromCivil(-1000, 1, 1), last = tlvxclock::daysFromCivil(12000, 12, 31);
    int64_t year = 0;
    unsigned month = 0, day = 0;
    int64_t lastYear = -1001;
    for (int64_t z = first; z <= last; ++z) {
        tlvxclock::civilFromDays(z, year, month, day);
        if (tlvxclock::daysFromCivil(year, month, day) != z || month < 1 || month > 12 || day < 1 || day > 31 ||
            year < lastYear) {
            FAIL() << z << " gave " << year << "-" << month << "-" << day;
        }
        lastYear = year;
    }
    const struct {
        int64_t days;
        int64_t year;
        unsigned month, day;
        // clang-format off
    } cases[] = {
        {0, 1970, 1, 1}, {-1, 1969, 12, 31}, {-719162, 1, 1, 1}, {-719163, 0, 12, 31}, {2932896, 9999, 12, 31},
        {11016, 2000, 2, 29}, {-25508, 1900, 3, 1},
        // the ends of the 32-bit form and the days either side
        {-12699422, -32800, 3, 1}, {-12699423, -32800, 2, 29}, {1061042401, 2907005, 6, 5},
        {1061042402, 2907005, 6, 6}, {INT64_C(1) << 40, 3010362559, 12, 15},
    };
    // clang-format on
    for (const auto& c : cases) {
        tlvxclock::civilFromDays(c.days, year, month, day);
        EXPECT_EQ(year, c.year) << c.days;
        EXPECT_EQ(month, c.month) << c.days;
        EXPECT_EQ(day, c.day) << c.days;
        EXPECT_EQ(tlvxclock::daysFromCivil(year, month, day), c.days);
    }
}

// What the text writers write is what the values above write as text, byte
// for byte: in zones with and without daylight saving, on the second of a
// change, at the clamps to years 1 and 9999 (a local time a day off them),
// with fractions, signs, blanks and what parseMilliseconds reads of junk;
// outside a hold and inside one.
TEST_F(ZoneTest, TextWritersWriteTheValuesText) {
    const char* const texts[] = {
        "0", "1", "-1", "999", "-999", "-1000", "-1001", "1706684709123", "-1706684709123", "  1706684709123",
        "+1706684709123", "1706684709123.5", "1706684709x23", "17066847", "abc", "", "-", "1710054000000",
        "1710053999999", "1730613599999", "1730613600000", "-62135596800000", "-62135596800001",
        "-99999999999999999", "253402300799999", "253402300800000", "99999999999999999", "9223372036854775807",
        "-9223372036854775807", "9223372036854775808", "3723000", "90000000", "360000000000", "09:08:07", "1:2:3",
        "235959999", "-86400000", "1709251199999",
        // local midnights either side of UTC's, and the clamps' own days
        "1706745599999", "1706760000000", "1706759999999", "-62135510400001", "253402214400000", "253402257600000",
        "+0001706684709123", "-0000000000001000", "0000001706684709",
        // times of day of every length up to eight digits
        "7", "59999", "3599999", "86399999", "99999999", "00000000", "000000000", "12:5", "1a"};
    const char* const zones[] = {
        "UTC", "America/New_York", "Asia/Kolkata", "Pacific/Kiritimati", "Australia/Lord_Howe", "right/UTC"};
    for (const char* tz : zones) {
        zone(tz);
        for (bool held : {false, true}) {
            std::optional<tlvxclock::ZoneHold> hold;
            if (held) hold.emplace();
            tlvxclock::ZoneMark mark;
            for (const char* text : texts) {
                char want[32], got[40];
                std::memset(got, '#', sizeof got);
                TIMESTAMP_STRUCT ts{};
                strMilliSecondsToTimestamp(text, &ts);
                TimestampToChar(ts, want);
                EXPECT_EQ(strMilliSecondsToTimestampText(text, got, mark), static_cast<int>(std::strlen(want)))
                    << tz << " " << text;
                EXPECT_STREQ(got, want) << tz << " " << text;
                TIMESTAMP_STRUCT marked{};
                strMilliSecondsToTimestamp(text, &marked, mark);
                EXPECT_TRUE(sameTimestamp(marked, ts)) << tz << " " << text << ": " << show(marked);
                DATE_STRUCT date{};
                strMilliSecondsToDate(text, &date);
                DateToChar(date, want);
                EXPECT_EQ(strMilliSecondsToDateText(text, got), static_cast<int>(std::strlen(want))) << text;
                EXPECT_STREQ(got, want) << text;
                TIME_STRUCT time{};
                strMilliSecondsToTime(text, &time);
                TimeToChar(time, want);
                EXPECT_EQ(strMilliSecondsToTimeText(text, got), static_cast<int>(std::strlen(want))) << text;
                EXPECT_STREQ(got, want) << text;
            }
        }
    }
    // A sweep of instants a little over an hour apart for two years, and
    // of every hour of days near the ends of the calendar, each read twice
    // in turn with an instant 64 days on (the same place in the zone's
    // cache of days).
    for (const char* tz : {"UTC", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"}) {
        zone(tz);
        tlvxclock::ZoneMark mark;
        auto same = [&](int64_t ms) {
            const std::string text = std::to_string(ms);
            char want[32], got[32];
            TIMESTAMP_STRUCT ts{};
            strMilliSecondsToTimestamp(text, &ts);
            TimestampToChar(ts, want);
            return strMilliSecondsToTimestampText(text, got, mark) == static_cast<int>(std::strlen(want)) &&
                   std::strcmp(got, want) == 0;
        };
        for (int64_t ms = 1704067200000; ms < 1767225600000; ms += 3600997)
            ASSERT_TRUE(same(ms) && same(ms + 64 * 86400000LL) && same(ms)) << tz << " " << ms;
        for (int64_t day : {-719162, -719161, 0, 2932895, 2932896})
            for (int64_t ms = day * 86400000; ms < (day + 1) * 86400000; ms += 3599999)
                ASSERT_TRUE(same(ms) && same(ms - 64 * 86400000LL)) << tz << " " << ms;
    }
    // The texts themselves, a few of them.
    const struct {
        const char* tz;
        const char* ms;
        const char* text;
        // clang-format off
    } cases[] = {
        {"UTC", "1706684709123", "2024-01-31 07:05:09.123"},
        {"UTC", "-1", "1969-12-31 23:59:59.999"},
        {"UTC", "-62135596800001", "0001-01-01 00:00:00.999"},      // clamped to year 1, the fraction kept
        {"UTC", "253402300800000", "9999-12-31 23:59:59.000"},
        {"America/New_York", "-62135596800000", "0000-12-31 19:03:58.000"},  // local mean time, a year 0
        {"America/New_York", "1710053999999", "2024-03-10 01:59:59.999"},
        {"America/New_York", "1710054000000", "2024-03-10 03:00:00.000"},
        {"Pacific/Kiritimati", "253402300799999", "10000-01-01 13:59:59.99"},  // cut as printf's text is
    };
    // clang-format on
    tlvxclock::ZoneMark mark;
    for (const auto& c : cases) {
        zone(c.tz);
        char got[32];
        EXPECT_EQ(strMilliSecondsToTimestampText(c.ms, got, mark), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(got, c.text) << c.tz << " " << c.ms;
    }
    char got[16];
    EXPECT_EQ(strMilliSecondsToDateText("-99999999999999999", got), 10);
    EXPECT_STREQ(got, "0001-01-01");
    EXPECT_EQ(strMilliSecondsToTimeText("360000000", got), 8);
    EXPECT_STREQ(got, "100:00:0");
}

// Days that share a place in the zone's cache of days, read in turn and
// each read again after a third has taken the place: every text is the
// local time localtime_r gives, the day's own offset and date.
TEST_F(ZoneTest, DaysSharingACachePlaceKeepTheirOwnOffsets) {
    for (const char* tz : {"America/New_York", "Europe/Dublin", "Australia/Lord_Howe"}) {
        zone(tz);
        tlvxclock::ZoneMark mark;
        const std::optional<tlvxclock::ZoneHold> hold(std::in_place, &mark);
        // 2024-03-10 (New York's change), 64 and 128 days on, and back.
        const int64_t first = 1710028800;
        for (int round = 0; round < 3; ++round) {
            for (int64_t k : {0, 64, 0, 128, 64, 0, -64, 128}) {
                for (int64_t second = 0; second < 86400; second += 1799) {
                    const int64_t t = first + k * 86400 + second;
                    std::tm b{};
                    const time_t at = static_cast<time_t>(t);
                    localtime_r(&at, &b);
                    char want[96], got[32];
                    std::snprintf(want, sizeof want, "%04d-%02d-%02d %02d:%02d:%02d.042", b.tm_year + 1900,
                                  b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec);
                    ASSERT_EQ(strMilliSecondsToTimestampText(std::to_string(t * 1000 + 42), got, mark), 23);
                    ASSERT_STREQ(got, want) << tz << " " << t;
                }
            }
        }
    }
}

// The local hour of 2024-07-04 16:00 UTC.
int hourOf() {
    TIMESTAMP_STRUCT got{};
    strMilliSecondsToTimestamp(std::to_string(int64_t{1720108800} * 1000), &got);
    return got.hour;
}

// A host that changes TZ itself (with or without its own tzset, never through
// refreshTimeZone) gets the new zone's wall clock from the next timestamp on,
// as localtime_r gives it once the zone is read again.
TEST_F(ZoneTest, TimestampsFollowAZoneTheHostSets) {
    zone("UTC");
    EXPECT_EQ(16, hourOf());
    const struct {
        const char* tz;
        bool hostTzset;
        int hour;
    } changes[] = {{"America/New_York", true, 12},
                   {"Asia/Kolkata", false, 21},
                   {"Europe/Dublin", true, 17},
                   // setenv hands a text it held before the same string again
                   {"Asia/Kolkata", false, 21},
                   {"America/New_York", false, 12}};
    for (const auto& c : changes) {
        setenv("TZ", c.tz, 1);
        if (c.hostTzset) tzset();
        EXPECT_EQ(c.hour, hourOf()) << c.tz;
    }
}

// A zone hold looks at TZ once, at its first local value: a TZ the host sets
// after that counts from the next hold on. A mark carries that look to a
// later hold on the same thread only; another thread, or a zone read since
// (refreshTimeZone), makes the hold look again. A hold that converts nothing
// leaves its mark unfilled, so the next hold looks.
TEST_F(ZoneTest, AHoldLooksAtTheZoneOnceAndAMarkCarriesIt) {
    zone("UTC");
    tlvxclock::ZoneMark mark;
    {
        tlvxclock::ZoneHold hold(&mark);
        EXPECT_EQ(16, hourOf());
        setenv("TZ", "Asia/Kolkata", 1);
        EXPECT_EQ(16, hourOf());
        tlvxclock::ZoneHold nested;  // inside a hold: no new look
        EXPECT_EQ(16, hourOf());
    }
    {
        tlvxclock::ZoneHold again(&mark);  // the mark stands for the look it made
        EXPECT_EQ(16, hourOf());
    }
    int otherThread = -1;
    std::thread([&] {
        tlvxclock::ZoneHold there(&mark);
        otherThread = hourOf();
    }).join();
    EXPECT_EQ(21, otherThread);
    {
        tlvxclock::ZoneHold fresh;
        EXPECT_EQ(21, hourOf());
    }
    EXPECT_EQ(21, hourOf());  // no hold: every value looks
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(12, hourOf());
    tlvxclock::ZoneMark held;
    {
        tlvxclock::ZoneHold first(&held);
        EXPECT_EQ(12, hourOf());
    }
    zone("Europe/Dublin");  // a zone read since the mark
    {
        tlvxclock::ZoneHold later(&held);
        EXPECT_EQ(17, hourOf());
    }
    tlvxclock::ZoneMark idle;
    {
        tlvxclock::ZoneHold quiet(&idle);  // converts nothing: no look, no mark
        setenv("TZ", "Asia/Kolkata", 1);
        EXPECT_EQ(0u, idle.thread);
        EXPECT_EQ(21, hourOf());  // the look comes with the first value
    }
    setenv("TZ", "UTC", 1);
    tlvxclock::ZoneHold next;
    EXPECT_EQ(16, hourOf());
}

// The local hour of 2024-07-04 16:00 UTC read outside a hold with a mark.
int markedHourOf(tlvxclock::ZoneMark& mark) {
    char text[32];
    strMilliSecondsToTimestampText(std::to_string(int64_t{1720108800} * 1000), text, mark);
    return std::stoi(std::string(text + 11, 2));
}

// Outside a hold, a mark is the look at TZ: the first value with a fresh one
// looks and leaves its finding, the next values with it do not look again;
// another mark, another thread, or a zone read since looks anew. Inside a
// hold the hold's look counts, whatever the mark.
TEST_F(ZoneTest, AMarkStandsForItsLookOutsideAHold) {
    zone("UTC");
    tlvxclock::ZoneMark mark;
    EXPECT_EQ(16, markedHourOf(mark));
    EXPECT_NE(0u, mark.thread);
    setenv("TZ", "Asia/Kolkata", 1);
    EXPECT_EQ(16, markedHourOf(mark));
    int otherThread = -1;
    std::thread([&] {
        tlvxclock::ZoneMark there = mark;
        otherThread = markedHourOf(there);
    }).join();
    EXPECT_EQ(21, otherThread);
    tlvxclock::ZoneMark fresh;
    EXPECT_EQ(21, markedHourOf(fresh));
    EXPECT_EQ(21, markedHourOf(mark));  // the look of `fresh` is a zone read since
    setenv("TZ", "America/New_York", 1);
    mark = {};
    EXPECT_EQ(12, markedHourOf(mark));
    zone("Europe/Dublin");
    EXPECT_EQ(17, markedHourOf(mark));
    {
        tlvxclock::ZoneHold hold;
        EXPECT_EQ(17, hourOf());
        setenv("TZ", "Asia/Kolkata", 1);
        tlvxclock::ZoneMark inside;
        EXPECT_EQ(17, markedHourOf(inside));
        EXPECT_EQ(0u, inside.thread);  // the hold's look, none of its own
    }
    EXPECT_EQ(17, markedHourOf(mark));  // no look since the mark's
    tlvxclock::ZoneMark next;
    EXPECT_EQ(21, markedHourOf(next));
}

TEST(CToQuickBaseTextTest, EachCType) {
    auto render = [](SQLSMALLINT type, const void* value, SQLLEN length, bool* unsupported = nullptr) {
        void* p = const_cast<void*>(value);
        return convertSQLCTypeToString(&type, &p, &length, false, 0, unsupported);
    };
    const int32_t slong = -5;
    const uint32_t ulong = 4294967295u;
    const uint8_t bit = 1;
    const int8_t tiny = -3;
    const float f1 = 0.1f, f2 = 1234567.0f;
    const double d = 0.1;
    const int64_t sbig = -9223372036854775807 - 1;
    const uint64_t ubig = 18446744073709551615u;
    EXPECT_EQ(render(SQL_C_CHAR, "abcdef", 3), "abc");
    EXPECT_EQ(render(SQL_C_CHAR, "abcdef", SQL_NULL_DATA), "");
    EXPECT_EQ(render(SQL_C_SLONG, &slong, 4), "-5");
    EXPECT_EQ(render(SQL_C_ULONG, &ulong, 4), "4294967295");
    EXPECT_EQ(render(SQL_C_BIT, &bit, 1), "1");
    EXPECT_EQ(render(SQL_C_STINYINT, &tiny, 1), "-3");
    EXPECT_EQ(render(SQL_C_FLOAT, &f1, 4), "0.10000000149");
    EXPECT_EQ(render(SQL_C_FLOAT, &f2, 4), "1234567");
    EXPECT_EQ(render(SQL_C_DOUBLE, &d, 8), "0.1");
    EXPECT_EQ(render(SQL_C_SBIGINT, &sbig, 8), "-9223372036854775808");
    EXPECT_EQ(render(SQL_C_UBIGINT, &ubig, 8), "18446744073709551615");
    SQL_NUMERIC_STRUCT n{};
    n.sign = 0;
    n.scale = 2;
    n.val[0] = 12345 & 0xFF;
    n.val[1] = 12345 >> 8;
    EXPECT_EQ(render(SQL_C_NUMERIC, &n, 19), "-123.45");
    n.sign = 1;
    n.scale = -100;  // a text far longer than 30 bytes is still written whole
    EXPECT_EQ(render(SQL_C_NUMERIC, &n, 19), "12345" + std::string(100, '0'));
    const DATE_STRUCT date{2024, 1, 31};
    EXPECT_EQ(render(SQL_C_TYPE_DATE, &date, 6), "1706659200000");
    const TIME_STRUCT time{7, 5, 9};
    EXPECT_EQ(render(SQL_C_TIME, &time, 6), "07:05:09");
    const TIMESTAMP_STRUCT ts{2024, 1, 31, 7, 5, 9, 123000000};
    EXPECT_EQ(render(SQL_C_TIMESTAMP, &ts, 16), "1706684709123");
    const SQLWCHAR wide[] = {'h', 0x00E9, 0};
    EXPECT_EQ(render(SQL_C_WCHAR, wide, SQL_NTS), "h\xC3\xA9");
    bool unsupported = false;
    const SQLGUID guid{};
    EXPECT_EQ(render(SQL_C_GUID, &guid, 16, &unsupported), "");
    EXPECT_TRUE(unsupported);
}

TEST(QuickBaseNumericTest, FormatForABuffer) {
    const struct {
        const char* text;
        long buffer, scale;
        const char* out;
        int code;
        // clang-format off
    } cases[] = {
        {"123.456", 10, 2, "123.456", 0},  // every stored digit stays
        {"12.5", 10, 0, "12.5", 0},
        {"7", 10, 2, "7", 0},
        {"12345678", 10, 2, "12345678", 0},   // fits: no nines
        {"-12", 10, 2, "-12", 0},
        {"1234567890.5", 10, 2, "1234567890.5", 1011},  // integer digits cannot fit: 22003
        {"123", 2, 0, "123", 1011},
        {"", 10, 2, "", 0},
        {"12345", 0, 2, "12345", 0},          // a length probe is not refused
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string_view out = "junk";
        int code = -1;
        EXPECT_TRUE(formatStringForNumeric(out, c.text, c.buffer, c.scale, &code)) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    std::string_view out = "junk";
    EXPECT_FALSE(formatStringForNumeric(out, "#DIV/0", 10, 2));
    EXPECT_EQ(out, "");
}

TEST(QuickBaseNumericTest, PercentTimesHundred) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.345", "1234.500"}, {"0.5", "050.0"},     {".5", "50.0"}, {"-1.5", "-150.0"}, {"12", "1200"},
        {"1.", "100."},         {"0.125", "012.500"}, {"5", "500"},   {"1e-05", "0.001"}, {"2.5E+20", "2.5e+22"},
    };
    for (const auto& [in, want] : cases) {
        std::string t = in;
        moveDecimalTwoPlacesToTheRight(t);
        EXPECT_EQ(t, want) << in;
    }
}

}  // namespace
