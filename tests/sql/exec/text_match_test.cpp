// LIKE and ISIN matching: the worked patterns, line ends, escapes, long values
// on a small stack, and the escape scanners LIKE push-down shares.
#include <gtest/gtest.h>

#include <string>
#include "tests/support/small_stack.h"

#include "sql/exec/text_match.h"

namespace {

// Exercises the LIKE matcher, the ISIN matcher and the escape helpers as plain functions, with no
// statement or connection. Tables of pattern, value and expected answer cover the default
// arguments; separate tests cover the escape character, the case and exact flags and long inputs.
// The tables put the pattern first while likeMatch and isinMatch take the value first, so the
// loops swap the two.
struct LikeCase {
    const char* pattern;
    const char* value;
    bool match;
};

// A backslash before an ordinary byte or at the end of the pattern stands for itself, so a\b
// matches a\b but not ab. For %ab against abab, the % must pass over the first ab and settle on
// the last.
TEST(LikeMatchTest, Patterns) {
    // clang-format off
    const LikeCase cases[] = {
        {"abc%", "ABCdef", true},   {"abc%", "xabc", false},    {"a_c", "abc", true},
        {"a_c", "ac", false},       {"50\\%", "50%", true},     {"50\\%", "500", false},
        {"a\\_b", "a_b", true},     {"a\\_b", "axb", false},    {"C:\\\\temp%", "C:\\temp\\x.txt", true},
        {"C:\\\\temp%", "C:temp", false}, {"\\\\%", "\\abc", true}, {"\\\\%", "abc", false},
        {"\\\\\\%", "\\%", true},   {"\\\\\\%", "\\x%", false}, {"a\\b", "a\\b", true},
        {"a\\b", "ab", false},      {"x.y*", "x.y*", true},     {"x.y*", "xzyy", false},
        {"%", "", true},            {"", "", true},             {"", "a", false},
        {"%a%b%c%", "xxaxxbxxc", true}, {"%a%b%c%", "xxcxxbxxa", false}, {"%ab", "abab", true},
        {"a%", "a", true},          {"_%_", "a", false},        {"_%_", "ab", true},
        {"trailing\\", "trailing\\", true}, {"@~~~~~~~~~@", "anything", false},
        {"@~~~~~~~~~@", "@~~~~~~~~~@", true},
        // Line ends are ordinary bytes for both wildcards.
        {"%x%", "line one\nline x\r\n", true}, {"a_b", "a\nb", true}, {"%", "two\nlines", true},
        // `_` is one character of UTF-8 text, however many bytes it takes.
        {"C_f_", "Caf\xC3\xA9", true}, {"%r_m%", "Cr\xC3\xA8me", true}, {"___", "\xE2\x82\xAC" "10", true},
        {"__", "\xE2\x82\xAC", false}, {"%_x", "\xC3\xA9x", true}, {"%__x", "\xC3\xA9x", false},
        {"%\xC3\xA9", "caf\xC3\xA9", true}, {"_", "\xF0\x9F\x98\x80", true},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(likeMatch(c.value, c.pattern), c.match) << c.pattern << " ~ " << c.value;
}

TEST(LikeMatchTest, CaseFlagAndOwnEscape) {
    EXPECT_TRUE(likeMatch("ABC", "abc"));
    EXPECT_FALSE(likeMatch("ABC", "abc", '\\', true));
    EXPECT_TRUE(likeMatch("abc", "abc", '\\', true));
    // {escape '!'}: only ! escapes; a backslash is an ordinary byte.
    EXPECT_TRUE(likeMatch("10%", "10!%", '!'));
    EXPECT_FALSE(likeMatch("100", "10!%", '!'));
    // With ! as the escape, the backslash matches itself and % takes bc; under the default escape
    // \% would be a literal percent sign and the match would fail.
    EXPECT_TRUE(likeMatch("a\\bc", "a\\%", '!'));
    EXPECT_TRUE(likeMatch("a!", "a!!", '!'));
}

TEST(LikeMatchTest, MegabyteValueOnASmallStack) {
    std::string big(1 << 20, 'a');
    big[500000] = '\n';
    big.back() = 'z';
    bool found = false, missed = true, allWild = false;
    // A recursive matcher would not survive this value on a small stack.
    testsupport::onSmallStack([&] {
        found = likeMatch(big, "%a%\n%a%z");
        // The value holds no b, so this is the failing search; missed starts as true so that a
        // skipped call cannot pass.
        missed = likeMatch(big, "%b%");
        allWild = likeMatch(big, "%_%_%_%");
    });
    EXPECT_TRUE(found);
    EXPECT_FALSE(missed);
    EXPECT_TRUE(allWild);
}

TEST(LikeEscapeScannersTest, FollowTheRunOfEscapes) {
    EXPECT_FALSE(characterIsEscaped("%", 0, '\\'));
    EXPECT_FALSE(characterIsEscaped("\\\\%", 2, '\\'));
    // An even run of escapes pairs off and an odd run leaves one over: after two backslashes % is
    // still a wildcard, after three it is literal.
    EXPECT_TRUE(characterIsEscaped("\\\\\\%", 3, '\\'));
    EXPECT_FALSE(unescapedCharactersPresent("", '%', '\\'));
    EXPECT_FALSE(unescapedCharactersPresent("50\\%", '%', '\\'));
    EXPECT_TRUE(unescapedCharactersPresent("50\\\\%", '%', '\\'));

    // Only the first underscore loses its backslash. The second follows an escaped backslash, so
    // it was never escaped and both backslashes stay.
    std::string t = "a\\_b\\\\_";
    removeEscapingOnEscapedCharacters(t, '_', '\\');
    EXPECT_EQ(t, "a_b\\\\_");
    t = "\\_\\_";
    removeEscapingOnEscapedCharacters(t, '_', '\\');
    EXPECT_EQ(t, "__");
}

struct IsinCase {
    const char* pattern;
    const char* value;
    bool match;
};

// A word must stand alone, so smith is found in (smith) but not in Smithers, while dates and phone
// numbers are also found inside longer runs, as in 12012-05-07x. Punctuation in the pattern may be
// missing from the value, but a blank does not replace it: x,y finds xy and not "x y".
TEST(IsinMatchTest, WordsNumbersDatesAndPhones) {
    // clang-format off
    const IsinCase cases[] = {
        {"", "", false},
        {"smith", "", false},
        {"smith", "John Smith", true},
        {"smith", "(smith)", true},
        {"smith", "Smithers", false},
        {"smith", "smith2", false},
        {"St. John", "St John", true},
        {"St. John", "St.John", false},
        {"A-007", "Order A-7", true},
        {"007", "0007", true},
        {"007", "7", false},
        {"1.05", "1.5", true},
        {"1.05", "105", true},
        {"1.05", "15", true},
        {"x,y", "xy", true},
        {"x,y", "x y", false},
        {"2012-05-07", "due 5/7/2012", true},
        {"2012-05-07", "2012/5/7", true},
        {"2012-05-07", "12012-05-07x", true},
        {"2012-05-07 10:30:00", "on 2012-5-7", true},
        {"2012-05-07", "2012-06-07", false},
        {"(555) 123-4567", "call 555-123-4567", true},
        {"(555) 123-4567", "15551234567", true},
        {"(555) 123-4567", "555 124 4567", false},
        {"%", "", true},
        {"%", "a  b", true},
        {"%", "abc", false},
        {"SMITH", "john smith", true},
        {"a\nb", "x a\nb y", true},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(isinMatch(c.value, c.pattern), c.match) << c.pattern << " in " << c.value;
}

TEST(IsinMatchTest, ExactFlagMatchesTheWholeValueWithCase) {
    // The exact flag still forgives punctuation, here a trailing full stop, but not a difference
    // in case or an extra word.
    EXPECT_TRUE(isinMatch("smith.", "smith", true));
    EXPECT_FALSE(isinMatch("Smith", "smith", true));
    EXPECT_FALSE(isinMatch("a smith", "smith", true));
    EXPECT_TRUE(isinMatch("St John", "St. John", true));
}

TEST(IsinMatchTest, LongValuesAndPatterns) {
    // The only hit is the last word, so the search has to cross all 200000 bytes before it.
    std::string value(200000, 'x');
    value += " needle";
    EXPECT_TRUE(isinMatch(value, "needle"));
    EXPECT_FALSE(isinMatch(value, "needle2"));
    // Every hyphen may be missing: found between two blanks, not in plain text.
    std::string pattern(300, '-');
    EXPECT_TRUE(isinMatch("a  b", pattern));
    EXPECT_FALSE(isinMatch(std::string(5000, 'y'), pattern));
}

}  // namespace
