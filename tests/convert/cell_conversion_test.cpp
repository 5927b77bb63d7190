// Stored cell texts to C values: the NULL rules, text and bytes in parts with
// their lengths and what is left, number fields fitted to their scale and
// never cut, and numbers refused or cut as the forms say.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "convert/cell_conversion.h"

namespace {

// Runs convertCell on literal texts and checks its result code, what it wrote and the lengths it
// reported. Text and byte rows go through read, which hands the call a marked buffer and gathers
// the outcome here; number, date and time checks pass their own variables instead. The last test
// sets PlainCellDouble beside convertCell and compares the two doubles wherever the former accepts
// a text.
struct Got {
    CellResult result;
    std::string bytes;  // what the buffer holds (up to the terminator for Text)
    // -7 is neither a byte count nor SQL_NULL_DATA (-1), so a row that expects -7 asserts that the
    // call left the field alone.
    int64_t length = -7;
    int64_t remaining = -7;
};

Got read(std::string_view text, CellForm form, const CellColumn& column, int64_t bufferLength,
         int64_t offset = 0) {
    // Sixteen marks are more than the largest bufferLength in the table (8), so a write beyond the
    // stated length lands in owned memory.
    std::string buffer(16, '#');
    Got got{};
    got.result = convertCell(text, form, column, {buffer.data(), bufferLength, &got.length, &got.remaining},
                             offset);
    // Text ends at the first NUL; if nothing was written, that is the string's own one after all
    // sixteen marks. Bytes have no terminator, so the marks behind the data are kept for
    // comparison.
    got.bytes = form == CellForm::Text ? std::string(buffer.c_str()) : buffer.substr(0, 16);
    return got;
}

TEST(CellConversionTest, TextAndBytesInParts) {
    const CellColumn text{};
    const CellColumn textNull{true, false, 0};
    // The 2 does not limit the decimals of the text: 12.345 is expected with all three when the
    // buffer has room.
    const CellColumn number{false, true, 2};
    const struct {
        const char* name;
        std::string_view text;
        CellForm form;
        CellColumn column;
        // bufferLength includes the terminator for Text but not for Bytes: with 4, "abcdef" gives
        // "abc" as Text and "abcd" as Bytes. offset skips what was already delivered, so 3 leaves
        // "def".
        int64_t bufferLength, offset;
        CellResult result;
        // For a number in a short buffer this is the rounded text. 12.345 in 6 has room for five
        // characters, so 12.35; 9.96 in 4 has room for three, and as one decimal would carry to
        // the four characters of 10.0, the row expects 10.
        const char* bytes;  // prefix the buffer must start with; null: untouched
        // Both count from the offset and before any cut: "abcdef" in a buffer of 4 reports 6, and
        // 3 from offset 3. A rounded number reports its stored length, so 9.96 written as 10 still
        // gives 4. NULL sets only length.
        int64_t length, remaining;
        // clang-format off
    } cases[] = {
        {"whole", "abc", CellForm::Text, text, 8, 0, CellResult::Done, "abc", 3, 3},
        {"first part", "abcdef", CellForm::Text, text, 4, 0, CellResult::Truncated, "abc", 6, 6},
        {"middle part", "abcdef", CellForm::Text, text, 4, 3, CellResult::Done, "def", 3, 3},
        {"past the end", "abc", CellForm::Text, text, 4, 3, CellResult::NoData, nullptr, 0, 0},
        {"only the terminator fits", "abc", CellForm::Text, text, 1, 0, CellResult::Truncated, "", 3, 3},
        {"empty is a value", "", CellForm::Text, text, 4, 0, CellResult::Done, "", 0, 0},
        {"empty is NULL under TEXTNULL", "", CellForm::Text, textNull, 4, 0, CellResult::Done, nullptr,
         SQL_NULL_DATA, -7},
        {"empty bytes are NULL", "", CellForm::Bytes, text, 4, 0, CellResult::Done, nullptr, SQL_NULL_DATA, -7},
        {"bytes take no terminator", "abcdef", CellForm::Bytes, text, 4, 0, CellResult::Truncated, "abcd##", 6, 6},
        {"bytes last part", "abcdef", CellForm::Bytes, text, 4, 4, CellResult::Done, "ef##", 2, 2},
        // A number keeps every stored digit; one that the buffer cannot hold is
        // rounded to the decimals that fit and said, and refused when not even
        // its integer digits fit.
        {"number keeps its stored digits", "12.345", CellForm::Text, number, 8, 0, CellResult::Done, "12.345", 6, 6},
        {"number rounded to the buffer", "12.345", CellForm::Text, number, 6, 0, CellResult::Truncated, "12.35", 6, 6},
        {"number rounded to whole", "12345.5", CellForm::Text, number, 6, 0, CellResult::Truncated, "12346", 7, 7},
        {"rounding carries", "9.96", CellForm::Text, number, 4, 0, CellResult::Truncated, "10", 4, 4},
        {"negative rounded", "-1.25", CellForm::Text, number, 5, 0, CellResult::Truncated, "-1.3", 5, 5},
        {"number never cut", "123456.5", CellForm::Text, number, 6, 0, CellResult::NotConverted, nullptr, -7, -7},
        {"empty number is NULL", "", CellForm::Text, number, 8, 0, CellResult::Done, nullptr, SQL_NULL_DATA, -7},
    };
    // clang-format on
    for (const auto& c : cases) {
        const Got got = read(c.text, c.form, c.column, c.bufferLength, c.offset);
        EXPECT_EQ(got.result, c.result) << c.name;
        if (c.bytes) {
            // The Bytes rows include trailing marks in the expected text, so "abcd##" also proves
            // that nothing was written past the fourth byte.
            EXPECT_EQ(got.bytes.substr(0, std::strlen(c.bytes)), c.bytes) << c.name;
        } else {
            EXPECT_EQ(got.bytes.substr(0, 2), "##") << c.name;
        }
        EXPECT_EQ(got.length, c.length) << c.name;
        EXPECT_EQ(got.remaining, c.remaining) << c.name;
    }
}

TEST(CellConversionTest, NumbersDatesAndTimes) {
    const CellColumn column{};
    double d = 0;
    int64_t length = 0;
    // Both outputs are reset before each call, so a value left by the previous check cannot
    // satisfy the next one.
    auto number = [&](std::string_view text, CellForm form) {
        d = -1;
        length = 0;
        return convertCell(text, form, column, {&d, 8, &length, nullptr}, 0);
    };
    EXPECT_EQ(number(" +12.5 ", CellForm::Double), CellResult::Done);
    EXPECT_DOUBLE_EQ(d, 12.5);
    // The size of the double, not of the seven-character text.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(number("12.5", CellForm::WholeNumber), CellResult::Truncated);  // the fraction is dropped, and said
    EXPECT_DOUBLE_EQ(d, 12.0);
    EXPECT_EQ(number("-7", CellForm::WholeNumber), CellResult::Done);
    EXPECT_DOUBLE_EQ(d, -7.0);
    // A lone blank is refused, whereas the empty text further down is NULL.
    for (const char* bad : {"12a", "1e999", "nan", "--1", " "}) {
        EXPECT_EQ(number(bad, CellForm::Double), CellResult::NotConverted) << bad;
        EXPECT_DOUBLE_EQ(d, -1) << bad;  // nothing written
    }
    // 1e19 fits a double but lies above the int64_t maximum of about 9.22e18, so WholeNumber
    // refuses it although its destination is a double.
    EXPECT_EQ(number("1e19", CellForm::WholeNumber), CellResult::NotConverted);
    EXPECT_EQ(number("", CellForm::Double), CellResult::Done);
    EXPECT_EQ(length, SQL_NULL_DATA);

    int64_t big = 0;
    EXPECT_EQ(convertCell("42", CellForm::BigInt, column, {&big, 8, &length, nullptr}, 0), CellResult::Done);
    EXPECT_EQ(big, 42);
    EXPECT_EQ(convertCell("99999999999999999999", CellForm::BigInt, column, {&big, 8, &length, nullptr}, 0),
              CellResult::NotConverted);
    SQL_NUMERIC_STRUCT numeric{};
    EXPECT_EQ(convertCell("12.5", CellForm::Numeric, column, {&numeric, sizeof numeric, &length, nullptr}, 0),
              CellResult::Done);
    // 12.5 is held as 125 with scale 1; val starts with the lowest byte, and 125 fits in that one.
    EXPECT_EQ(numeric.scale, 1);
    EXPECT_EQ(numeric.val[0], 125);

    DATE_STRUCT date{};
    // 1708041600000 / 86400000 is exactly 19769 days after 1970-01-01, which is 2024-02-16.
    EXPECT_EQ(convertCell("1708041600000", CellForm::Date, column, {&date, 6, &length, nullptr}, 0),
              CellResult::Done);
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 16);
    EXPECT_EQ(length, 6);
    TIME_STRUCT time{};
    // Milliseconds since midnight: 32400000 / 3600000 = 9 hours.
    EXPECT_EQ(convertCell("32400000", CellForm::Time, column, {&time, 6, &length, nullptr}, 0), CellResult::Done);
    EXPECT_EQ(time.hour, 9);
    EXPECT_EQ(time.minute, 0);
}

// The plain reading gives the very double of the general one (bit for bit:
// 0.1 and 0.3 are no sums of powers of two, -0 keeps its sign) and leaves
// every other text to it.
TEST(CellConversionTest, PlainNumbersReadAsTheGeneralWayReadsThem) {
    const struct {
        const char* text;
        bool whole;
        // 0 means read, 1 an empty text, -1 left to the general way. Fifteen digits are accepted
        // and sixteen are not, leading zeros included; any fifteen-digit integer is exact in a
        // double, being below 2^53.
        int read;
    } cases[] = {
        {"0.1", false, 0},
        {"0.3", false, 0},
        {"-2.675", false, 0},
        {"007.10", false, 0},
        {"123456789012345", false, 0},
        {"0.00000000000001", false, 0},
        {"-0", false, 0},
        {"-0.0", false, 0},
        {"9007199.25474099", false, 0},
        {"42", true, 0},
        {"-7", true, 0},
        {"", false, 1},
        {"1234567890123456", false, -1},
        {"12.5", true, -1},
        {"5.", false, -1},
        {".5", false, -1},
        {"-.5", false, -1},
        {"+5", false, -1},
        {" 5", false, -1},
        {"5 ", false, -1},
        {"1e3", false, -1},
        {"1.2.3", false, -1},
        {"-", false, -1},
        {"--1", false, -1},
        {"0x10", false, -1},
        // whole texts of every length up to the limit, read at once
        {"7", false, 0},
        {"89", false, 0},
        {"-905", true, 0},
        {"1234", false, 0},
        {"00000", false, 0},
        {"8100000", false, 0},
        {"89100000", true, 0},
        {"-123456789", false, 0},
        {"999999999999999", true, 0},
        {"-000000000000001", false, 0},
        {"12345678901234a", false, -1},
        {"1234/", false, -1},
        {"12:4", true, -1},
        {"1\x80", false, -1},
    };
    for (const auto& c : cases) {
        // No text in the table has this value, so an accepted text whose output was never set
        // fails the comparison below.
        double plain = -99.0;
        EXPECT_EQ(PlainCellDouble(c.text, c.whole, plain), c.read) << c.text;
        if (c.read != 0) continue;
        double general = 0.0;
        int64_t length = 0;
        // The form follows c.whole, so both readings work under the same rule. A failure ends the
        // test here, because general would then hold nothing worth comparing.
        ASSERT_EQ(convertCell(c.text, c.whole ? CellForm::WholeNumber : CellForm::Double, CellColumn{},
                              {&general, 8, &length, nullptr}, 0),
                  CellResult::Done)
            << c.text;
        // Bytes are compared because == holds 0.0 and -0.0 equal and would miss a sign lost from
        // "-0".
        EXPECT_EQ(std::memcmp(&plain, &general, sizeof plain), 0) << c.text << ": " << plain << " " << general;
    }
}

}  // namespace
