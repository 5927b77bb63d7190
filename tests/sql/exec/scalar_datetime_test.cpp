// The date and time functions: weekdays and weeks, leap years, month and year
// ends, years before 1900, TIMESTAMPADD and TIMESTAMPDIFF with wide counts and
// a daylight-saving zone, and the clock pinned for the current date.
#include <cstdlib>
#include <string>

#include "convert/clock.h"
#include "tests/sql/engine_fixture.h"

namespace {

using sqltest::Nodes;

// The call node is built while the table is filled and run later in the loop. The expected value
// is a double because numeric results are read from value.number, whatever SQL type the function
// returns.
struct NumberCase {
    SQLNODE* call;
    double expected;
};

// DAYOFWEEK runs from 1 for Sunday to 7 for Saturday. WEEK counts weeks that start on Sunday, and
// the week holding January 1 is week 1 however short it is. In 2024 January 1 is a Monday, so
// Sunday January 7 already opens week 2, and December 31, day 366, gives (365 + 1) / 7 + 1 = 53 in
// whole numbers.
TEST(ScalarDateTimeTest, Fields) {
    Nodes t;
    // clang-format off
    const NumberCase cases[] = {
        {t.call("DAYOFWEEK", {t.date(2024, 1, 7)}), 1},
        {t.call("DAYOFWEEK", {t.date(2024, 1, 13)}), 7},
        {t.call("DAYOFWEEK", {t.text("1850-06-01")}), 7},
        {t.call("DAYOFYEAR", {t.date(2024, 12, 31)}), 366},
        {t.call("DAYOFYEAR", {t.date(2023, 12, 31)}), 365},
        {t.call("DAYOFYEAR", {t.timestamp(2024, 3, 1, 5, 0, 0)}), 61},
        {t.call("QUARTER", {t.date(2024, 4, 30)}), 2},
        {t.call("QUARTER", {t.text("2024-12-01")}), 4},
        {t.call("WEEK", {t.date(2024, 1, 1)}), 1},
        {t.call("WEEK", {t.date(2023, 1, 1)}), 1},
        {t.call("WEEK", {t.date(2024, 1, 7)}), 2},
        {t.call("WEEK", {t.date(2023, 1, 7)}), 1},
        {t.call("WEEK", {t.date(2024, 12, 31)}), 53},
        {t.call("YEAR", {t.date(1, 1, 1)}), 1},
        {t.call("MONTH", {t.timestamp(2024, 2, 29, 0, 0, 0)}), 2},
        {t.call("DAYOFMONTH", {t.text("2024-02-29")}), 29},
        {t.call("HOUR", {t.text("13:14:15")}), 13},
        {t.call("MINUTE", {t.time(13, 14, 15)}), 14},
        {t.call("SECOND", {t.timestamp(2024, 1, 1, 13, 14, 15)}), 15},
        {t.call("EXTRACT", {t.word("HOUR"), t.time(9, 8, 7)}), 9},
        {t.call("EXTRACT", {t.word("year"), t.text("1899-12-31")}), 1899},
        {t.call("EXTRACT", {t.word("DAY"), t.timestamp(2024, 2, 29, 0, 0, 0)}), 29},
    };
    // clang-format on
    for (const auto& c : cases) {
        // ASSERT leaves the test at the first call that fails, so a value is not read from a node
        // whose function returned an error.
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName << " " << t.context.detail;
        // Exact comparison of doubles works here because the expected values are small whole
        // numbers.
        EXPECT_EQ(c.call->value.number, c.expected) << c.call->scalar.functionName;
    }
}

// The three calls take a DATE, a TIMESTAMP and a text that must be parsed as a date first, so the
// names are checked for each kind of argument.
TEST(ScalarDateTimeTest, Names) {
    Nodes t;
    SQLNODE* day = t.call("DAYNAME", {t.date(2024, 1, 7)});
    SQLNODE* month = t.call("MONTHNAME", {t.timestamp(2024, 3, 1, 0, 0, 0)});
    SQLNODE* old = t.call("DAYNAME", {t.text("1752-09-14")});
    ASSERT_EQ(t.run(day), 0);
    ASSERT_EQ(t.run(month), 0);
    ASSERT_EQ(t.run(old), 0);
    EXPECT_EQ(t.resultText(day), "Sunday");
    EXPECT_EQ(t.resultText(month), "March");
    EXPECT_EQ(t.resultText(old), "Thursday");  // proleptic Gregorian
}

// The row keeps the arguments rather than a finished call, because the loop wraps the interval in
// a word node and also prints it when a check fails.
struct AddCase {
    const char* interval;
    SQLNODE* count;
    SQLNODE* value;
    TIMESTAMP_STRUCT expected;
};

// A day that the target month lacks runs over into the next month instead of stopping at the
// month's end. January 31 plus a month is February 31, which is March 2 in 2024 (31 - 29) and
// March 3 in 2023 (31 - 28). Counts may be texts or decimals, and a decimal loses its fraction, so
// 2.9 hours add 2.
TEST(ScalarDateTimeTest, TimestampAdd) {
    Nodes t;
    // clang-format off
    const AddCase cases[] = {
        {"SQL_TSI_MONTH", t.integer(1), t.text("2024-01-31 10:00:00"), {2024, 3, 2, 10, 0, 0, 0}},
        {"SQL_TSI_MONTH", t.integer(1), t.text("2023-01-31 10:00:00"), {2023, 3, 3, 10, 0, 0, 0}},
        {"SQL_TSI_QUARTER", t.integer(-1), t.date(2024, 2, 15), {2023, 11, 15, 0, 0, 0, 0}},
        {"SQL_TSI_YEAR", t.integer(1), t.date(2024, 2, 29), {2025, 3, 1, 0, 0, 0, 0}},
        {"SQL_TSI_DAY", t.integer(1), t.timestamp(2023, 12, 31, 23, 0, 0, 500), {2024, 1, 1, 23, 0, 0, 0}},
        {"SQL_TSI_SECOND", t.integer(3600), t.timestamp(2024, 12, 31, 23, 30, 0), {2025, 1, 1, 0, 30, 0, 0}},
        {"SQL_TSI_MINUTE", t.integer(-1), t.date(2024, 3, 1), {2024, 2, 29, 23, 59, 0, 0}},
        {"SQL_TSI_HOUR", t.decimal("2.9"), t.date(2024, 1, 1), {2024, 1, 1, 2, 0, 0, 0}},
        {"SQL_TSI_WEEK", t.text("2"), t.date(2024, 2, 20), {2024, 3, 5, 0, 0, 0, 0}},
        // A count past 16 bits is used whole.
        {"SQL_TSI_DAY", t.integer(40000), t.date(2000, 1, 1), {2109, 7, 8, 0, 0, 0, 0}},
        {"SQL_TSI_DAY", t.integer(1), t.date(1850, 12, 31), {1851, 1, 1, 0, 0, 0, 0}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SQLNODE* call = t.call("TIMESTAMPADD", {t.word(c.interval), c.count, c.value});
        ASSERT_EQ(t.run(call), 0) << c.interval << " " << t.context.detail;
        // The result is read as a timestamp even where the value argument was a DATE or a text; a
        // plain date counts from midnight.
        const TIMESTAMP_STRUCT& r = call->value.timestamp;
        EXPECT_EQ(r.year, c.expected.year) << c.interval;
        EXPECT_EQ(r.month, c.expected.month) << c.interval;
        EXPECT_EQ(r.day, c.expected.day) << c.interval;
        EXPECT_EQ(r.hour, c.expected.hour) << c.interval;
        EXPECT_EQ(r.minute, c.expected.minute) << c.interval;
        // Fractions of a second do not survive the addition: the row that starts with a fraction
        // of 500 must end with 0 like the others.
        EXPECT_EQ(r.fraction, 0u);
    }
    // Both overflows give 1011: here the year would become 11024, and below the count of 1e10 does
    // not fit 32 bits.
    SQLNODE* far = t.call("TIMESTAMPADD", {t.word("SQL_TSI_YEAR"), t.integer(9000), t.date(2024, 1, 1)});
    EXPECT_EQ(t.run(far), 1011);
    SQLNODE* huge = t.call("TIMESTAMPADD", {t.word("SQL_TSI_DAY"), t.integer(1e10), t.date(2024, 1, 1)});
    EXPECT_EQ(t.run(huge), 1011);
    SQLNODE* bad = t.call("TIMESTAMPADD", {t.word("SQL_TSI_DAY"), t.text("x"), t.date(2024, 1, 1)});
    EXPECT_NE(t.run(bad), 0);
    EXPECT_EQ(t.context.detail, "TIMESTAMPADD");
}

// The result is to minus from, so it is negative when the second date is earlier.
struct DiffCase {
    const char* interval;
    SQLNODE* from;
    SQLNODE* to;
    double expected;
};

// Minutes keep their fraction: 90 seconds are 1.5. Months and years ignore the day, so December 31
// to January 1 is a full 1 of either. Quarters come from the month difference: January 2024 to
// February 2023 is -11 months, and -11 / 3 is cut toward zero to -3.
TEST(ScalarDateTimeTest, TimestampDiff) {
    Nodes t;
    // clang-format off
    const DiffCase cases[] = {
        {"SQL_TSI_MINUTE", t.text("2024-01-01 00:00:00"), t.text("2024-01-01 00:01:30"), 1.5},
        {"SQL_TSI_MONTH", t.text("2023-12-31"), t.text("2024-01-01"), 1},
        {"SQL_TSI_YEAR", t.date(2023, 12, 31), t.date(2024, 1, 1), 1},
        {"SQL_TSI_QUARTER", t.date(2024, 1, 1), t.date(2023, 2, 1), -3},
        {"SQL_TSI_DAY", t.date(2024, 2, 28), t.date(2024, 3, 1), 2},
        {"SQL_TSI_WEEK", t.date(2024, 1, 1), t.date(2024, 1, 15), 2},
        {"SQL_TSI_SECOND", t.date(1850, 1, 1), t.date(1850, 1, 2), 86400},
    };
    // clang-format on
    for (const auto& c : cases) {
        SQLNODE* call = t.call("TIMESTAMPDIFF", {t.word(c.interval), c.from, c.to});
        ASSERT_EQ(t.run(call), 0) << c.interval;
        EXPECT_EQ(call->value.number, c.expected) << c.interval;
    }
}

// Runs with TZ set to a zone with daylight saving, then restores it.
struct Zone {
    // A copy, since the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    std::string saved;
    // Tells an unset TZ from an empty one, which the saved text alone cannot do.
    bool had;
    explicit Zone(const char* tz) {
        const char* old = std::getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        // The old value must be read before this line overwrites it, and the clock's zone
        // refreshed after it, so that conversions follow the new TZ.
        setenv("TZ", tz, 1);
        tlvxclock::refreshTimeZone();
    }
    // Runs on every way out of the test's scope, including the early return of a failed ASSERT, so
    // the zone does not leak into later tests.
    ~Zone() {
        if (had) setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tlvxclock::refreshTimeZone();
    }
};

TEST(ScalarDateTimeTest, LocalZoneAndClock) {
    Zone zone("EST5EDT,M3.2.0,M11.1.0");
    Nodes t;
    // Across the spring change, local wall times are 23 hours apart.
    SQLNODE* hours = t.call(
        "TIMESTAMPDIFF", {t.word("SQL_TSI_HOUR"), t.text("2024-03-10 00:00:00"), t.text("2024-03-11 00:00:00")});
    ASSERT_EQ(t.run(hours), 0);
    EXPECT_EQ(hours->value.number, 23);
    // 2024-01-01 03:00 UTC is still December 31 in New York.
    tlvxclock::setClockForTesting(1704078000);
    // These three run while the clock is pinned. 03:00 UTC less five hours is 22:00 on the day
    // before, which moves the day, the month and the year at once.
    SQLNODE* today = t.call("CURDATE", {});
    SQLNODE* now = t.call("NOW", {});
    // A TIME has no year of its own, so EXTRACT takes it from the current date, here the pinned
    // 2023.
    SQLNODE* year = t.call("EXTRACT", {t.word("YEAR"), t.time(1, 0, 0)});
    ASSERT_EQ(t.run(today), 0);
    ASSERT_EQ(t.run(now), 0);
    ASSERT_EQ(t.run(year), 0);
    // The results already sit in their nodes, so the clock can be released before they are
    // checked.
    tlvxclock::unpinClock();
    EXPECT_EQ(today->value.date.year, 2023);
    EXPECT_EQ(today->value.date.month, 12);
    EXPECT_EQ(today->value.date.day, 31);
    EXPECT_EQ(now->value.timestamp.hour, 22);
    EXPECT_EQ(year->value.number, 2023);
}

// Hour 25 and February 30 look like a time and a date but name none, so parsing must fail. A NULL
// date is no failure: the call returns 0 and the result is marked NULL.
TEST(ScalarDateTimeTest, ParseFailuresAndWrongTypes) {
    Nodes t;
    SQLNODE* hour = t.call("HOUR", {t.text("25:00")});
    EXPECT_NE(t.run(hour), 0);
    EXPECT_EQ(t.context.detail, "HOUR");
    SQLNODE* week = t.call("WEEK", {t.text("2024-02-30")});
    EXPECT_NE(t.run(week), 0);
    SQLNODE* nullDate = t.call("YEAR", {t.nullValue(TLVX_DATE)});
    ASSERT_EQ(t.run(nullDate), 0);
    EXPECT_EQ(nullDate->isNull, 1);
}

}  // namespace
