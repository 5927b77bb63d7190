// Number texts in both directions while the host's locale writes a decimal comma:
// parsing and formatting must still use the point QuickBase and ODBC expect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/c_to_qb_text.h"
#include "convert/qb_numeric.h"
#include "convert/text_to_values.h"
#include "convert/to_c_types.h"
#include "convert/values_to_text.h"
#include "tests/convert/comma_locale.h"

namespace {

TEST(CommaLocaleTest, NumbersKeepTheirPoint) {
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.why;

    double d = 0;
    EXPECT_EQ(CharToDouble("12.5", SQL_NTS, false, -1e9, 1e9, &d), 0);
    EXPECT_EQ(d, 12.5);
    EXPECT_EQ(CharToDouble("1.25e2", SQL_NTS, false, -1e9, 1e9, &d), 0);
    EXPECT_EQ(d, 125);
    EXPECT_EQ(CharToDouble("12,5", SQL_NTS, false, -1e9, 1e9, &d), CONV_BAD_CHARACTER);
    EXPECT_EQ(DoubleText(2.5), "2.5");
    char text[32];
    EXPECT_FALSE(DoubleToChar(0.1, false, text, sizeof text));
    EXPECT_STREQ(text, "0.1");

    // SQL values delivered to the application.
    const double value = 2.5;
    SQLLEN length = 0, offset = 0;
    EXPECT_EQ(ConvertSqlToC(SQL_DOUBLE, false, &value, 8, &offset, SQL_C_CHAR, text, sizeof text, &length), 0);
    EXPECT_STREQ(text, "2.5");
    SQL_NUMERIC_STRUCT n{};
    EXPECT_EQ(ConvertSqlToC(SQL_DOUBLE, false, &value, 8, &offset, SQL_C_NUMERIC, &n, 19, &length), 0);
    EXPECT_EQ(n.scale, 6);
    EXPECT_EQ(n.val[0] | n.val[1] << 8 | n.val[2] << 16, 2500000);
    double back = 0;
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, "0.75", SQL_NTS, &offset, SQL_C_DOUBLE, &back, 8, &length), 0);
    EXPECT_EQ(back, 0.75);

    // C values written for QuickBase, and the percent rule on an exponent text.
    auto render = [](SQLSMALLINT type, const void* p, SQLLEN size) {
        void* v = const_cast<void*>(p);
        return convertSQLCTypeToString(&type, &v, &size, false, 0);
    };
    const float f = 0.5f;
    EXPECT_EQ(render(SQL_C_FLOAT, &f, 4), "0.5");
    const double tenth = 0.1;
    EXPECT_EQ(render(SQL_C_DOUBLE, &tenth, 8), "0.1");
    std::string percent = "1e-05";
    moveDecimalTwoPlacesToTheRight(percent);
    EXPECT_EQ(percent, "0.001");
}

}  // namespace
