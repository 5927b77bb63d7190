// Unit tests of the shared helpers (tos, STOI, strcmpi, populateString,
// truncateText) and of the compiled shared constants.
#include <gtest/gtest.h>
#include <sql.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <regex>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/hex_text.h"
#include "qdb/criteria_operators.h"

namespace {

TEST(Tos, WritesEachTypeAsSpecified) {
    EXPECT_EQ("0", tos(0));
    EXPECT_EQ("-2147483648", tos(std::numeric_limits<int>::min()));
    EXPECT_EQ("4294967295", tos(4294967295u));
    EXPECT_EQ("-32768", tos(static_cast<short>(-32768)));
    EXPECT_EQ("18446744073709551615", tos(std::numeric_limits<unsigned long long>::max()));
    // Character-sized integers must come out as numbers; a plain stream insertion would write the
    // single character 255 instead.
    EXPECT_EQ("255", tos(static_cast<unsigned char>(255)));
    EXPECT_EQ("-1", tos(static_cast<signed char>(-1)));
    EXPECT_EQ("abc", tos("abc"));
    // The length of 3 is given on both sides, as a literal alone would end at the zero byte and
    // the test would compare only "a".
    EXPECT_EQ(std::string("a\0b", 3), tos(std::string("a\0b", 3)));
    EXPECT_EQ("0x0", tos(static_cast<void*>(nullptr)));
    EXPECT_EQ("0xff", tos(reinterpret_cast<void*>(0xff)));
}

// With twelve significant digits, fixed notation holds for decimal exponents from -4 to 11. So
// 999999999999 (exponent 11) stays plain while 1.0e12 turns to "1e+12", and 0.0001 stays plain
// while 0.00001 turns to "1e-05".
TEST(Tos, FormatsFloatingPointLikePercentTwelveG) {
    struct Case {
        double value;
        const char* text;
        // clang-format off
    } cases[] = {
        {0.5, "0.5"},
        {100.0, "100"},
        {999999999999.0, "999999999999"},
        {1.0e12, "1e+12"},
        {std::pow(2.0, 50), "1.12589990684e+15"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.0 / 3.0, "0.333333333333"},
        {-2.5, "-2.5"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.text, tos(c.value)) << c.value;
    // The float widens to about 0.100000001490116 as a double; twelve digits give 0.100000001490,
    // and the trailing zero is dropped.
    EXPECT_EQ("0.10000000149", tos(0.1f));
}

// A host locale with digit grouping and a decimal comma.
struct GroupingComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream that followed this locale would write 1234567 as
    // "1.234.567" and 0.5 as "0,5".
    std::string do_grouping() const override { return "\3"; }
};

TEST(Tos, IgnoresTheHostLocale) {
    // The locale owns the facet and deletes it with its last reference. The global locale is
    // process-wide, so both texts are taken first and the old locale is put back before anything
    // is compared.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingComma));
    std::string big = tos(1234567);
    std::string fraction = tos(0.5);
    std::locale::global(previous);
    EXPECT_EQ("1234567", big);
    EXPECT_EQ("0.5", fraction);
}

TEST(Tos, WritesCriteriaOperatorsByName) {
    EXPECT_EQ("ERR", tos(opQDB::ERR));
    EXPECT_EQ("EQ", tos(opQDB::EQ));
    EXPECT_EQ("XSW", tos(opQDB::XSW));
    // The thrown value is a bare const char*, not a std::exception, so it is caught by that type
    // to read its text.
    try {
        tos(static_cast<opQDB>(12));
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ("invalid opQDB op code", text);
    }
    EXPECT_THROW(tos(static_cast<opQDB>(-1)), const char*);
}

// A number outside int gives 0 rather than the nearest limit: 2147483648 is one too many, while
// -2147483648 still fits. Reading stops at the first byte that is no digit, so "0x1A" yields its
// leading 0, and a sign must touch its digits.
TEST(Stoi, ParsesTheLeadingDecimalNumberOrGivesZero) {
    struct Case {
        std::string text;
        int value;
        // clang-format off
    } cases[] = {
        {"  42abc", 42},     {"+7", 7},
        {"-0", 0},           {"", 0},
        {"abc", 0},          {"2147483647", 2147483647},
        {"2147483648", 0},   {"-2147483648", std::numeric_limits<int>::min()},
        {"-2147483649", 0},  {"0x1A", 0},
        {"1 2", 1},          {"\t\n\v\f\r-12", -12},
        {"+-5", 0},          {"- 5", 0},
        {"007", 7},          {"99999999999999999999", 0},
        {std::string("5\0" "9", 3), 5},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.value, STOI(c.text)) << "'" << c.text << "'";
}

TEST(Strcmpi, ComparesIgnoringAsciiCaseWithAConsistentOrder) {
    EXPECT_EQ(0, strcmpi("Name", "NAME"));
    EXPECT_EQ(0, strcmpi("", ""));
    // Bytes of 128 and above sort even below the end of the text, so "ab\xC3" comes before its own
    // prefix "ab", although "ab" comes before "abc".
    struct Pair {
        const char* less;
        const char* greater;
    } pairs[] = {
        {"ab", "abc"},    {"A", "b"}, {"a", "B"},    {"a", "z"},
        {"A", "z"},       {"a", "Z"}, {"\xC3", "a"},  // bytes of 128 and above order first
        {"ab\xC3", "ab"},
    };
    // Each pair is compared both ways, since a sort needs the sign to flip when the arguments are
    // swapped.
    for (const Pair& p : pairs) {
        EXPECT_LT(strcmpi(p.less, p.greater), 0) << p.less << " / " << p.greater;
        EXPECT_GT(strcmpi(p.greater, p.less), 0) << p.greater << " / " << p.less;
    }
}

TEST(CaseHelpers, ChangeOnlyAsciiLetters) {
    char text[] = "aZ9_\xE9x";
    // Compares addresses, not texts: the change is made in place and the same pointer is returned.
    // The text is therefore a writable array, and its byte 0xE9 must stay as it is.
    EXPECT_EQ(text, AnsiUpper(text));
    EXPECT_STREQ("AZ9_\xE9X", text);
    AnsiLower(text);
    EXPECT_STREQ("az9_\xE9x", text);
}

// SQL_NTS is -3, the one negative length that means "up to the zero byte". Its neighbours -2 and
// -4 give an empty text, and a positive length copies zero bytes too.
TEST(PopulateString, FollowsTheOdbcLengthConvention) {
    const unsigned char bytes[] = {'a', 'b', 0, 'c'};
    struct Case {
        const unsigned char* text;
        int length;
        std::string expected;
        // clang-format off
    } cases[] = {
        {nullptr, 5, ""},
        {bytes, 0, ""},
        {bytes, -1, ""},
        {bytes, -2, ""},
        {bytes, -4, ""},
        {bytes, 3, std::string("ab\0", 3)},
        {bytes, SQL_NTS, "ab"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Starts non-empty so that the empty results show the old text was cleared, not merely
        // left alone.
        std::string out = "old";
        populateString(out, c.text, c.length);
        EXPECT_EQ(c.expected, out) << c.length;
    }
}

TEST(TextHelpers, TruncateCutsAndTheHostNameIsKnown) {
    std::string s = "abc";
    truncateText(s, 5);
    EXPECT_EQ("abc", s);
    truncateText(s, 0);
    EXPECT_EQ("", s);
    EXPECT_FALSE(getComputerName().empty());
}

TEST(Constants, RegularExpressionsMatchAsSpecified) {
    EXPECT_EQ("a\\\\b", std::regex_replace(std::string("a\\b"), findBackSlashes(), doubleBackslashes));
    EXPECT_EQ("O''Neil", std::regex_replace(std::string("O'Neil"), findSingleQuotes(), doubleSingleQuotes));

    std::smatch m;
    EXPECT_FALSE(std::regex_search(std::string("a\\b\\c"), findEscapedBackSlash()));
    // The text is x, three backslashes and y, and the match starts at the first backslash, index
    // 1. It needs a named string because the match result keeps iterators into it.
    std::string three = "x\\\\\\y";
    ASSERT_TRUE(std::regex_search(three, m, findEscapedBackSlash()));
    EXPECT_EQ(1, m.position(0));

    // A wildcard counts anywhere in the name unless a backslash stands before it.
    for (const char* s : {"%abc", "_abc", "ab%", "a_b"})
        EXPECT_TRUE(std::regex_search(std::string(s), catalogWildcards())) << s;
    for (const char* s : {"a\\%b", "a\\_b", "plain"})
        EXPECT_FALSE(std::regex_search(std::string(s), catalogWildcards())) << s;

    // The whole text must match, and the empty text counts as zero.
    for (const char* s : {"", "0", "000", ".0", "0.", "00.00"})
        EXPECT_TRUE(std::regex_match(std::string(s), isZero())) << s;
    for (const char* s : {"0.01", "10"}) EXPECT_FALSE(std::regex_match(std::string(s), isZero())) << s;

    for (const char* s : {"7:05:09", "07:5:9", "007:05:09"})
        EXPECT_TRUE(std::regex_search(std::string(s), findStringTime())) << s;
    // "7:05:09.5" contains a complete time, so its refusal under regex_search shows that the
    // pattern also limits what may follow the seconds.
    for (const char* s : {"7:05", "7:05:09.5"})
        EXPECT_FALSE(std::regex_search(std::string(s), findStringTime())) << s;

    EXPECT_TRUE(std::regex_search(std::string("2024-01-31"), findDate()));
    EXPECT_TRUE(std::regex_search(std::string("2024-01-31 10:00"), findDate()));
    EXPECT_FALSE(std::regex_search(std::string("2024-1-31"), findDate()));
    EXPECT_TRUE(std::regex_search(std::string("(555) 123-4567"), findPhoneNumber()));
    EXPECT_TRUE(std::regex_search(std::string("(555)123-4567"), findPhoneNumber()));
    EXPECT_FALSE(std::regex_search(std::string("555-123-4567"), findPhoneNumber()));

    // Pairs are taken from the left: "}}}" is one pair, which becomes "}", plus a single brace
    // that stays, giving "}}".
    EXPECT_EQ("x}y}}", std::regex_replace(std::string("x}}y}}}"), findDoubleRightCurlyBraces(), "}"));
    // These sizes catch a constant that gained or lost a character, though not one altered at the
    // same length.
    EXPECT_EQ(53u, payloadTermination.size());
    EXPECT_EQ(79u, qdbAPIContentType.size());
    EXPECT_EQ(28u, regExMetaCharacters.size());
    // In the replacement, $1 is the first capture group, so the pattern has to capture the
    // character it finds.
    EXPECT_EQ("a\\.b\\*", std::regex_replace(std::string("a.b*"), findRegExMetaCharacters(), "\\$1"));
}

TEST(HexText, DigitsBothWays) {
    // '/' and ':' stand directly before '0' and after '9' in ASCII, so they test both edges of the
    // digit range.
    const std::pair<char, int> digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                           {'g', -1}, {'/', -1}, {':', -1}};
    for (const auto& [c, value] : digits) EXPECT_EQ(hexDigitValue(c), value) << c;
    std::string out;
    appendHexByte(out, 0xaf);
    // The false asks for lower case; the byte is still two digits wide, and it is added after the
    // text already there.
    appendHexByte(out, 0x0b, false);
    EXPECT_EQ(out, "AF0b");
}

TEST(LineBreaks, EveryKindIsOneLineBreak) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"a\r\nb", "a\nb", true},     {"a\rb", "a\nb", true}, {"a\r\nb", "a\rb", true}, {"a\r\rb", "a\nb", false},
        {"a\n\nb", "a\r\n\rb", true}, {"a\n", "a", false},    {"ab", "ab", true},       {"", "", true},
    };
    // "\r\n" counts once but "\r\r" twice, so "a\r\rb" differs from "a\nb", and "\n\n" equals
    // "\r\n\r".
    for (const auto& c : cases) EXPECT_EQ(sameLineBreaks(c.a, c.b), c.same) << c.a << " / " << c.b;
    const auto* text = reinterpret_cast<const unsigned char*>("x\r\ny\r");
    // The index is moved on by lineBreakByte itself, past both bytes of a "\r\n"; the returned
    // zero at the end of the text stops the loop.
    size_t i = 0;
    std::string read;
    while (const unsigned char c = lineBreakByte(text, i)) read += static_cast<char>(c);
    EXPECT_EQ(read, "x\ny\n");
    // After c come "\n", "\r" and "\r\n", three breaks: only carriage return followed by line feed
    // joins into one.
    EXPECT_EQ(withLineFeeds("a\r\nb\rc\n\r\r\n"), "a\nb\nc\n\n\n");
    // Here a zero byte is ordinary content, unlike in the loop above, where it ends the reading.
    EXPECT_EQ(withLineFeeds(std::string("a\0\r", 3)), std::string("a\0\n", 3));
}

}  // namespace
