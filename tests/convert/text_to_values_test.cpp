// Text parsers and value formatters: number grammar and bounds, numeric
// structures, 64-bit integers, date/time texts in plain, brace and vendor form.
#include <gtest/gtest.h>

#include <charconv>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/text_to_values.h"
#include "convert/values_to_text.h"

namespace {

// Builds the magnitude from val[7] down to val[0], because the structure stores its least
// significant byte first: bytes 0x39, 0x30 give 0x3039 = 12345. Bytes 8 to 15 are left out, so the
// result stands for the whole magnitude only below 2^64, and the sign has to be checked
// separately.
uint64_t low64(const SQL_NUMERIC_STRUCT& n) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | n.val[i];
    return v;
}

// The integer flag decides whether a lost fraction is reported: "12.50" gives the truncation code,
// "12.00" gives 0. Blanks may surround a number but not split it, and an empty text reads as 0. An
// exponent without a mantissa passes only after a sign, so "-E5" is 0 while "E5" is a bad
// character. Underflow is no error: "1e-400" becomes 0.
TEST(TextToValuesTest, CharToDoubleGrammarAndBounds) {
    struct Case {
        const char* text;
        bool integer;
        int code;
        double value;
        // clang-format off
    } cases[] = {
        {"12.50", true, TLVX_ERR_TRUNCATED, 12.5}, {"12.00", true, 0, 12},     {"1e3", true, 0, 1000},
        {"-E5", true, 0, 0},                   {"E5", true, CONV_BAD_CHARACTER, 0},
        {"1e", true, CONV_BAD_CHARACTER, 0},   {"1 2", true, CONV_BAD_CHARACTER, 0},
        {"40000", true, CONV_OUT_OF_RANGE, 0}, {"", true, 0, 0},           {"  -7  ", false, 0, -7},
        {"+.5", false, 0, 0.5},                {"1.2.3", false, CONV_BAD_CHARACTER, 0},
        {"1e- 5", false, CONV_BAD_CHARACTER, 0}, {"0.1", false, 0, 0.1},   {"1e-400", false, 0, 0},
        {"12x", false, CONV_BAD_CHARACTER, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        // No successful case expects -1, so a parser that returned 0 without storing a value would
        // fail the comparison below.
        double v = -1;
        EXPECT_EQ(CharToDouble(c.text, SQL_NTS, c.integer, -32768, 32767, &v), c.code) << c.text;
        // Truncation still delivers a result, and an uncut one: "12.50" stores 12.5, leaving it to
        // the caller to drop the fraction. After the other codes the output is not checked.
        if (c.code == 0 || c.code == TLVX_ERR_TRUNCATED) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    EXPECT_EQ(CharToDouble("1e400", SQL_NTS, false, -1.7E308, 1.7E308, &v), CONV_OUT_OF_RANGE);
    EXPECT_EQ(CharToDouble("123", 2, false, -1e9, 1e9, &v), 0);  // only the given length is read
    EXPECT_EQ(v, 12);
}

TEST(TextToValuesTest, CharToNumeric) {
    SQL_NUMERIC_STRUCT n{};
    // Leading zeros do not count towards precision but trailing ones do: "-012.340" keeps the
    // digits 12340, hence precision 5 and scale 3. A sign of 0 means negative.
    ASSERT_EQ(CharToNumeric("-012.340", SQL_NTS, &n), 0);
    EXPECT_EQ(n.sign, 0);
    EXPECT_EQ(n.precision, 5);
    EXPECT_EQ(n.scale, 3);
    EXPECT_EQ(low64(n), 12340u);
    ASSERT_EQ(CharToNumeric("0.05", SQL_NTS, &n), 0);
    // Precision counts significant digits only, so it can be smaller than the scale: 0.05 is the
    // single digit 5 with scale 2.
    EXPECT_EQ(n.precision, 1);
    EXPECT_EQ(n.scale, 2);
    EXPECT_EQ(low64(n), 5u);
    // A leading plus is refused here, although CharToDouble accepts "+.5".
    EXPECT_EQ(CharToNumeric("+5", SQL_NTS, &n), CONV_BAD_CHARACTER);
    EXPECT_EQ(CharToNumeric("12 ", SQL_NTS, &n), 0);
    EXPECT_EQ(CharToNumeric("12 x", SQL_NTS, &n), CONV_BAD_CHARACTER);
    // 10^20 does not fit in 64 bits, so the last digit is dropped and scale -1 records the lost
    // power of ten: 10^19 times 10. The truncation code comes back even though the dropped digit
    // is a zero.
    ASSERT_EQ(CharToNumeric("100000000000000000000", SQL_NTS, &n), TLVX_ERR_TRUNCATED);
    EXPECT_EQ(n.precision, 20);
    EXPECT_EQ(n.scale, -1);
    EXPECT_EQ(low64(n), 10000000000000000000u);
    // A null target is allowed; the text is still parsed and its code returned.
    EXPECT_EQ(CharToNumeric("7", SQL_NTS, nullptr), 0);
}

TEST(TextToValuesTest, BigIntegersRejectValuesOutsideSixtyFourBits) {
    int64_t s = 0;
    uint64_t u = 0;
    // As with CharToDouble, a fraction of zeros loses nothing and gives 0, while ".5" is cut
    // towards zero and reported.
    EXPECT_EQ(CharToSignedBigInt("-42.0", SQL_NTS, &s), 0);
    EXPECT_EQ(s, -42);
    EXPECT_EQ(CharToSignedBigInt("-42.5", SQL_NTS, &s), TLVX_ERR_TRUNCATED);
    EXPECT_EQ(s, -42);
    // Scanning goes on past the fraction, so a bad character further along takes precedence over
    // the truncation code.
    EXPECT_EQ(CharToSignedBigInt("42.5x", SQL_NTS, &s), CONV_BAD_CHARACTER);
    EXPECT_EQ(CharToSignedBigInt("4 2", SQL_NTS, &s), CONV_BAD_CHARACTER);
    // The limit depends on the sign: magnitude 2^63 is valid when negative, but one too many when
    // positive.
    EXPECT_EQ(CharToSignedBigInt("-9223372036854775808", SQL_NTS, &s), 0);
    EXPECT_EQ(s, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(CharToSignedBigInt("9223372036854775808", SQL_NTS, &s), CONV_OUT_OF_RANGE);
    EXPECT_EQ(CharToUnsignedBigInt("18446744073709551615", SQL_NTS, &u), 0);
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(CharToUnsignedBigInt("18446744073709551616", SQL_NTS, &u), CONV_OUT_OF_RANGE);
    // For the unsigned parser a minus sign is a grammar error, not a range error.
    EXPECT_EQ(CharToUnsignedBigInt("-1", SQL_NTS, &u), CONV_BAD_CHARACTER);
}

// Two failures are told apart: a text of the wrong shape, such as a two-digit year, is
// CONV_BAD_DATETIME, while an impossible day or an escape of another kind ("ts" for a date) is
// CONV_INVALID_DATE. Century years are leap only when divisible by 400, so 2000-02-29 passes and
// 1900-02-29 does not. The all-zero date is accepted as it stands. In the vendor form blanks may
// separate the tokens, but the closing "*)--" must stay in one piece.
TEST(TextToValuesTest, Dates) {
    struct Case {
        const char* text;
        int code;
        int y, m, d;
        // clang-format off
    } cases[] = {
        {"2024-02-29", 0, 2024, 2, 29},       {"2000-02-29", 0, 2000, 2, 29},
        {"2023-02-29", CONV_INVALID_DATE, 0, 0, 0}, {"1900-02-29", CONV_INVALID_DATE, 0, 0, 0},
        {"2024-04-31", CONV_INVALID_DATE, 0, 0, 0}, {"0000-00-00", 0, 0, 0, 0},
        {"24-01-31", CONV_BAD_DATETIME, 0, 0, 0},   {"{d '2024-1-5'}", 0, 2024, 1, 5},
        {"{D'2024-01-05'}", 0, 2024, 1, 5},          {"{ts '2024-01-05'}", CONV_INVALID_DATE, 0, 0, 0},
        {"", CONV_INVALID_DATE, 0, 0, 0},
        {"--(*vendor(Microsoft),product(ODBC) d '1850-07-04' *)--", 0, 1850, 7, 4},
        {"--(* vendor ( Microsoft ) , product ( ODBC ) d '2024-01-05' *)--", 0, 2024, 1, 5},
        {"--(*vendor(Microsoft),product(ODBC) d '2024-01-05' * )--", CONV_INVALID_DATE, 0, 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A fresh structure for each case keeps fields of an earlier date from satisfying a later
        // comparison.
        DATE_STRUCT d{};
        EXPECT_EQ(CharToDate(c.text, SQL_NTS, &d), c.code) << c.text;
        if (c.code == 0) {
            EXPECT_EQ(d.year, c.y) << c.text;
            EXPECT_EQ(d.month, c.m) << c.text;
            EXPECT_EQ(d.day, c.d) << c.text;
        }
    }
}

TEST(TextToValuesTest, TimesAndTimestamps) {
    TIME_STRUCT t{};
    // Plain text may leave out the seconds; the brace form below must have them.
    ASSERT_EQ(CharToTime("10:20", SQL_NTS, &t), 0);
    EXPECT_EQ(t.second, 0);
    // TIME_STRUCT has no fraction field, so ".75" is dropped without a truncation code.
    ASSERT_EQ(CharToTime("10:20:30.75", SQL_NTS, &t), 0);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(CharToTime("{t '10:20'}", SQL_NTS, &t), CONV_BAD_DATETIME);
    EXPECT_EQ(CharToTime("{t '10:20:30'}", SQL_NTS, &t), 0);
    EXPECT_EQ(CharToTime("24:00:00", SQL_NTS, &t), CONV_INVALID_TIME);
    EXPECT_EQ(CharToTime("10:20:30 PM", SQL_NTS, &t), CONV_INVALID_TIME);
    // A time needs a two-digit hour, whereas the timestamp parser below takes "7:05:09.5".
    EXPECT_EQ(CharToTime("1:20:30", SQL_NTS, &t), CONV_BAD_DATETIME);

    TIMESTAMP_STRUCT ts{};
    ASSERT_EQ(CharToTimestamp("2024-01-31", SQL_NTS, &ts), 0);
    EXPECT_EQ(ts.hour, 0);
    ASSERT_EQ(CharToTimestamp("2024-01-31 7:05:09.5", SQL_NTS, &ts), 0);
    EXPECT_EQ(ts.hour, 7);
    // The fraction is held in nanoseconds, so the digits are scaled by their position: ".5" is
    // 500000000, not 5.
    EXPECT_EQ(ts.fraction, 500000000u);
    // Exactly one blank may stand between date and time.
    EXPECT_EQ(CharToTimestamp("2024-01-31  7:05:09", SQL_NTS, &ts), CONV_BAD_DATETIME);
    EXPECT_EQ(CharToTimestamp("{ts '2024-01-31'}", SQL_NTS, &ts), CONV_BAD_DATETIME);
    EXPECT_EQ(CharToTimestamp("{ts '2024-01-31 07:05:09.123456789'}", SQL_NTS, &ts), 0);
    EXPECT_EQ(ts.fraction, 123456789u);
    // Nine fraction digits fill the nanosecond field; a tenth is refused rather than cut.
    EXPECT_EQ(CharToTimestamp("2024-01-31 07:05:09.1234567891", SQL_NTS, &ts), CONV_INVALID_TIMESTAMP);
    // An impossible calendar day reports the timestamp code here, not the CONV_INVALID_DATE that
    // CharToDate gives.
    EXPECT_EQ(CharToTimestamp("2023-02-29 00:00:00", SQL_NTS, &ts), CONV_INVALID_TIMESTAMP);
}

// A number cell's stored text stands for its DoubleText only when reading and
// writing it back gives the same bytes: every text said to be one is checked
// against the round trip, and the near misses are refused.
TEST(ValuesToTextTest, IsDoubleTextOnlyWhereTheRoundTripGivesItBack) {
    // The whole flag narrows the check to texts without a point, so "1.5" fails with it. The limit
    // is 15 significant digits, and leading zeros do not use it up: "0.123456789012345" still
    // passes.
    const struct {
        const char* text;
        bool whole;
        bool expected;
        // clang-format off
    } cases[] = {
        {"0", false, true}, {"-0", false, true}, {"7", true, true}, {"-12.5", false, true},
        {"0.0001", false, true}, {"0.00012", false, true}, {"123456789012345", true, true},
        {"1234567.89012345", false, true}, {"0.123456789012345", false, true},
        {"0.00001", false, false},             // written 1e-05
        {"1234567890123456", true, false},     // 16 digits
        {"0.1234567890123456", false, false},  // 16 significant digits
        {"12.50", false, false}, {"012", false, false}, {"00", false, false}, {"1.", false, false},
        {".5", false, false}, {"+1", false, false}, {" 1", false, false}, {"1 ", false, false},
        {"1e5", false, false}, {"-", false, false}, {"", false, false}, {"1.5", true, false},
        {"1,5", false, false}, {"--1", false, false}, {"inf", false, false}, {"0x10", false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(IsDoubleText(c.text, c.whole), c.expected) << c.text;
        if (c.expected) {
            EXPECT_EQ(DoubleText(std::strtod(c.text, nullptr)), c.text);
        }
    }
    // On random texts of digits, points and signs: exactly those that read
    // whole as a double whose text they are (runs of digits of every length,
    // broken anywhere).
    std::mt19937 random(20261228);
    // The fixed seed makes a failure repeatable. Lengths run from 0 to 20, which covers the empty
    // text and goes well past the 15-digit limit.
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 21);
        for (int k = 0; k < length; ++k)
            text += random() % 8 ? static_cast<char>('0' + random() % 10) : "-.0"[random() % 3];
        double value = 0;
        // from_chars ignores the locale and accepts neither a leading blank nor a plus. It stops
        // at the first character it cannot use, so the end pointer must be compared too: "1-2"
        // would otherwise count as 1.
        const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
        const bool itsText = read.ec == std::errc() && read.ptr == text.data() + text.size() &&
                             DoubleText(value) == text;
        ASSERT_EQ(IsDoubleText(text, false), itsText) << text;
        ASSERT_EQ(IsDoubleText(text, true), itsText && text.find('.') == std::string::npos) << text;
    }
    // Every DoubleText without an exponent is recognised as one.
    for (double v : {1.0 / 3, -2.0 / 7, 1e14 + 0.5, 123.456, 0.000123, 99999999999999.9, 5e-4, 0.1 + 0.2}) {
        // It is the text that must survive, not the exact double: 0.1 + 0.2 is written as "0.3",
        // which reads back as a neighbouring double with the same text.
        const std::string text = DoubleText(v);
        EXPECT_TRUE(IsDoubleText(text, false)) << text;
    }
}

TEST(ValuesToTextTest, DoublesAndNumerics) {
    char buf[32];
    EXPECT_FALSE(DoubleToChar(0.1, false, buf, 30));
    EXPECT_STREQ(buf, "0.1");
    EXPECT_FALSE(DoubleToChar(1.5E20, false, buf, 30));
    EXPECT_STREQ(buf, "1.5e+20");
    // The filler shows where writing stops. With a limit of 5 the characters "123.4" are stored
    // and the sixth byte stays 'x', so the limit counts characters and a cut text gets no
    // terminator. The true result reports the cut.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_TRUE(DoubleToChar(123.456, false, buf, 5));
    EXPECT_EQ(std::string(buf, 6), "123.4x");
    // Widening the float keeps its rounding error, which shows up within 15 digits.
    EXPECT_EQ(DoubleText(static_cast<float>(0.1)), "0.100000001490116");
    // Whole numbers take a shorter way to the same text as the general form.
    std::vector<double> wholes = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  42.0,
                                  -987654321.0,
                                  999999999999999.0,
                                  -999999999999999.0,
                                  1e15,
                                  -1e15,
                                  1e16,
                                  123456789012345678.0,
                                  0.5,
                                  -2.5,
                                  1e-300};
    // Every count of digits, at its ends and between (the eight-digit word
    // and the pairs after it).
    for (double ten = 1; ten <= 1e15; ten *= 10)
        for (double v : {ten, ten - 1, ten + 1, 3 * ten + 7, 9.5 * ten, ten * 10 - 1})
            wholes.insert(wholes.end(), {v, -v, v + 0.5});
    for (double v : wholes) {
        char general[64];
        // Precision 15 in general form is the reference. It switches to an exponent once the
        // decimal exponent reaches 15, so 999999999999999 is written in full but 1e15 becomes
        // "1e+15". No terminator is written, hence the string built up to res.ptr.
        auto res = std::to_chars(general, general + sizeof general, v, std::chars_format::general, 15);
        EXPECT_EQ(DoubleText(v), std::string(general, res.ptr)) << v;
    }

    SQL_NUMERIC_STRUCT n{};
    // The result has six decimals whatever the input needs: 0.25 is stored as 250000 with scale 6,
    // and the minus goes into the sign field alone.
    ASSERT_EQ(DoubleToNumeric(-0.25, &n), 0);
    EXPECT_EQ(n.sign, 0);
    EXPECT_EQ(n.scale, 6);
    EXPECT_EQ(n.precision, 6);
    EXPECT_EQ(low64(n), 250000u);

    SQL_NUMERIC_STRUCT m{};
    m.sign = 1;
    m.scale = 2;
    // 12345 is 0x3039, split into 0x39 and 0x30 with the low byte first; scale 2 makes it 123.45.
    m.val[0] = 12345 & 0xFF;
    m.val[1] = 12345 >> 8;
    double d = 0;
    EXPECT_EQ(NumericToDouble(m, &d), 0);
    EXPECT_DOUBLE_EQ(d, 123.45);
    // Here the size includes the terminator: the six characters of "123.45" need 7. Losing
    // decimals is a truncation, but a size of 3 cannot hold the integer part "123", so the call
    // fails and leaves the buffer alone.
    const struct {
        int size;
        const char* text;
        int code;
    } sizes[] = {{7, "123.45", 0},
                 {6, "123.4", TLVX_ERR_TRUNCATED},
                 {4, "123", TLVX_ERR_TRUNCATED},
                 {3, nullptr, CONV_BAD_CHARACTER}};
    for (const auto& s : sizes) {
        char out[16] = "unchanged";
        EXPECT_EQ(NumericToChar(m, out, s.size), s.code) << s.size;
        EXPECT_STREQ(out, s.text ? s.text : "unchanged") << s.size;
    }
    m.scale = 3;
    m.val[0] = 5;
    // The high byte of 12345 must be cleared, or the magnitude would be 0x3005 instead of 5.
    m.val[1] = 0;
    EXPECT_EQ(NumericToChar(m, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, ".005");
    // A negative scale appends zeros: 12 with scale -3 is 12000.
    m.scale = -3;
    m.val[0] = 12;
    EXPECT_EQ(NumericToChar(m, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "12000");
    // All 16 magnitude bytes count: 2^64 is not read as 0.
    SQL_NUMERIC_STRUCT big{};
    // Zero initialisation leaves the sign at 0, which means negative, so a positive number has to
    // set it.
    big.sign = 1;
    big.val[8] = 1;
    EXPECT_EQ(NumericToChar(big, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "18446744073709551616");
}

TEST(ValuesToTextTest, IntegersDatesAndTimes) {
    char buf[32];
    uint64_t u = 0;
    // This is 2^64 - 2048, the largest double below 2^64, and it converts exactly.
    EXPECT_EQ(DoubleToUnsignedBigInt(18446744073709549568.0, &u), 0);
    EXPECT_EQ(u, 18446744073709549568u);
    double d = 0;
    EXPECT_EQ(UnsignedBigIntToDouble(std::numeric_limits<uint64_t>::max(), &d), 0);
    // A double has 53 significant bits, so 2^64 - 1 rounds up to 2^64. Converting the maximum to
    // double and back therefore leaves the unsigned range.
    EXPECT_EQ(d, 18446744073709551616.0);
    TIMESTAMP_STRUCT ts{2024, 1, 31, 7, 5, 9, 123456789};
    TimestampToChar(ts, buf);
    EXPECT_STREQ(buf, "2024-01-31 07:05:09.123");
    DATE_STRUCT date{7, 3, 4};
    DateToChar(date, buf);
    EXPECT_STREQ(buf, "0007-03-04");
    TIME_STRUCT time{7, 5, 9};
    TimeToChar(time, buf);
    EXPECT_STREQ(buf, "07:05:09");
}

// Dates and times are written by hand in the common range and by printf
// outside it: both give printf's text, cut as it would be.
TEST(ValuesToTextTest, DatesAndTimesAsPrintfWritesThem) {
    // The later rows leave the common range one field at a time: a five-digit year, a negative
    // year, a three-digit month and hour, and a fraction of 4000000000 that yields four
    // millisecond digits.
    const struct {
        SQLSMALLINT year;
        SQLUSMALLINT month, day, hour, minute, second;
        SQLUINTEGER fraction;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},         {1, 2, 3, 4, 5, 6, 7000000},         {9999, 12, 31, 23, 59, 59, 999999999},
        {1970, 1, 1, 0, 0, 0, 999999}, {10000, 1, 1, 0, 0, 0, 0},           {-5, 1, 1, 0, 0, 0, 0},
        {2024, 100, 7, 123, 5, 6, 0},  {2024, 6, 7, 8, 9, 10, 4000000000u},
    };
    for (const auto& c : cases) {
        char want[96], got[32];
        // Integer division cuts nanoseconds to milliseconds without rounding: 999999 gives 000 and
        // 999999999 gives 999. The large buffer holds the full text, so the cut below is the only
        // one.
        std::snprintf(want, sizeof want, "%04d-%02u-%02u %02u:%02u:%02u.%03lu", c.year, unsigned{c.month},
                      unsigned{c.day}, unsigned{c.hour}, unsigned{c.minute}, unsigned{c.second},
                      static_cast<unsigned long>(c.fraction / 1000000));
        // A regular timestamp takes 23 characters. Year 10000 makes it 24, and its last digit is
        // lost.
        want[23] = '\0';
        TimestampToChar(TIMESTAMP_STRUCT{c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction}, got);
        EXPECT_STREQ(got, want);

        std::snprintf(want, sizeof want, "%04d-%02u-%02u", c.year, unsigned{c.month}, unsigned{c.day});
        // The length must be taken before the cut, because DateToChar returns the uncut length: 11
        // for "10000-01-01", of which only 10 characters are stored.
        const int dateLength = static_cast<int>(std::strlen(want));
        want[10] = '\0';
        EXPECT_EQ(DateToChar(DATE_STRUCT{c.year, c.month, c.day}, got), dateLength);
        EXPECT_STREQ(got, want);

        std::snprintf(want, sizeof want, "%02u:%02u:%02u", unsigned{c.hour}, unsigned{c.minute},
                      unsigned{c.second});
        // The same rule holds for times: hour 123 gives "123:05:06", so 9 is returned while
        // "123:05:0" is stored.
        const int timeLength = static_cast<int>(std::strlen(want));
        want[8] = '\0';
        EXPECT_EQ(TimeToChar(TIME_STRUCT{c.hour, c.minute, c.second}, got), timeLength);
        EXPECT_STREQ(got, want);
    }
}

}  // namespace
