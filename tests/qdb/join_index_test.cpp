// The join key of a cell's text: numbers by their value, texts without regard
// to ASCII case and trailing blanks; integers keep their digits unparsed.
#include <gtest/gtest.h>

#include <string>

#include "qdb/record_cache.h"

namespace {

TEST(JoinKeyPart, NumbersByValueTextsByTheComparison) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"12", "12"},
        {"12.00", "12"},
        {"-5", "-5"},
        {"0", "0"},
        {"-0", "0"},
        {"0.0", "0"},
        {"007", "7"},
        {"100000", "1e+05"},
        {"1000", "1000"},
        {"10", "10"},
        {"1e3", "1000"},
        {"123456789012345", "123456789012345"},
        {"1234567890123456", "1234567890123456"},
        {"12345678901234567", "12345678901234568"},
        {"", ""},
        {"-", "-"},
        {"Customer 7 ", "customer 7"},
        {" 12", " 12"},
        {"12a", "12a"},
        {"+5", "+5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, joinKeyPart(c.text)) << '"' << c.text << '"';
}

}  // namespace
