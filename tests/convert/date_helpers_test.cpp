// The two date helpers that nothing in the driver calls:
// month-day-year text to a date, and a timestamp's unpadded year-month-day.
#include <gtest/gtest.h>

#include <string>

#include "convert/qb_datetime.h"

namespace {

TEST(QuickBaseDateTest, MonthDayYearTextToDate) {
    const struct {
        const char* text;
        int year, month, day;
    } cases[] = {
        {"01-31-2024", 2024, 1, 31}, {"12/05/1999", 1999, 12, 5},
        {"02-29-20", 20, 2, 29},  // a short year reads what is there
        {"03-15-", 0, 3, 15},     // six characters: no year
        {"ab-cd-efgh", 0, 0, 0},  // no numbers: zeros
    };
    for (const auto& c : cases) {
        DATE_STRUCT date{1, 1, 1};
        strDateToDate(c.text, &date);
        EXPECT_EQ(c.year, date.year) << c.text;
        EXPECT_EQ(c.month, date.month) << c.text;
        EXPECT_EQ(c.day, date.day) << c.text;
    }
}

TEST(QuickBaseDateTest, TimestampToUnpaddedYearMonthDay) {
    const struct {
        TIMESTAMP_STRUCT ts;
        const char* text;
    } cases[] = {
        {{2024, 1, 31, 7, 5, 9, 123000000}, "2024-1-31"},
        {{1999, 12, 5, 0, 0, 0, 0}, "1999-12-5"},
        {{900, 10, 10, 23, 59, 59, 0}, "900-10-10"},
        {{0, 0, 0, 0, 0, 0, 0}, "0-0-0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, sqlTimeStampToYYYYMMDD(c.ts));
}

}  // namespace
