// The lexer: token classes and texts, multi-word names, literal readers and
// escape groups, with the codes and texts of their failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sql/parse/lexer.h"
#include "tests/sql/engine_fixture.h"

namespace {

using sqltest::Reader;

// Checks what the lexer's entry points return for short SQL texts, row by row. tokens() drives
// GetToken from the start of a text to its end or first error and renders the result as one
// string, so classes, texts and the stopping code are compared together. The tests of numbers,
// integers, escapes and strings build a fresh Reader for each text and hand its context, position,
// remaining length and token buffer to a single reader function. A return of 0 means success;
// after a failure the tests look at the code, the detail text or the position instead of the
// value.
const char* const classNames[] = {"end", "sym", "num", "str", "id", "kw"};

// Every token of text as "class:text", or "error <code>" where the lexer stops.
// With allowSpaces or keepOn, only the first token is read with them, as the
// grammar reads a name and then the keyword after it.
std::string tokens(const std::string& text, bool allowSpaces = false, bool keepOn = false) {
    ParseContext context;
    // One buffer serves each token of the text, so a token has to be copied into out before the
    // next call overwrites it.
    std::unique_ptr<unsigned char[]> tok(new unsigned char[TOKEN_BUFFER_SIZE]);
    SqlText p = reinterpret_cast<SqlText>(text.data());
    std::size_t left = text.size();
    std::string out;
    for (;;) {
        tokenType cls;
        // The position and length go in by value and come back through the pointers, so each call
        // starts where the previous one stopped.
        int rc = GetToken(&context, p, left, tok.get(), &cls, &p, &left, allowSpaces, keepOn);
        if (!out.empty()) out += " ";
        // The flags are cleared after the first token. Otherwise a name later in the text could
        // also take in the words behind it, and rows such as "a\tb" would no longer test a single
        // name read.
        allowSpaces = keepOn = false;
        // Tokens read before the error stay in the result, and the loop ends here because there is
        // no new position to go on from.
        if (rc != 0) return out + "error " + std::to_string(rc);
        if (cls == TOKEN_END) return out + "end";
        // The class is used as an index, so classNames has to keep the order of the tokenType
        // values.
        out += std::string(classNames[cls]) + ":" + reinterpret_cast<char*>(tok.get());
    }
}

TEST(LexerTest, TokenClassesAndTexts) {
    struct Case {
        const char* text;
        // An exponent letter is taken into the number even without digits when another letter
        // follows, so 1ex gives num:1e and id:x, but 1e at the end of the text is error 1016.
        const char* tokens;
        // clang-format off
    } cases[] = {
        {"", "end"},
        {"   \t\r\n", "end"},
        {"select Select SELECT", "kw:select kw:Select kw:SELECT end"},
        {"[select] \"select\"", "id:select id:select end"},
        {"'it''s' ''", "str:it's str: end"},
        {"\"a]b\"[a\"b]\"x\"\"y\"", "id:a]b id:a\"b id:x id:y end"},
        {"\"\"", "id: end"},
        {"t.col t.5", "id:t sym:. id:col id:t num:.5 end"},
        {"a<>b a<=b a>=b", "id:a sym:<> id:b id:a sym:<= id:b id:a sym:>= id:b end"},
        {"a> =b a><b", "id:a sym:> sym:= id:b id:a sym:> sym:< id:b end"},
        {"-- ---", "sym:-- sym:-- sym:- end"},
        {"@@identity Order# Price$ x-y", "id:@@identity id:Order# id:Price$ id:x sym:- id:y end"},
        {"1e5 1E+5 2.5e-3 .5 5.", "num:1e5 num:1E+5 num:2.5e-3 num:.5 num:5. end"},
        {"123abc 1ex", "num:123 id:abc num:1e id:x end"},
        {"-5", "sym:- num:5 end"},
        {"( ) * + , / ; = ? { }", "sym:( sym:) sym:* sym:+ sym:, sym:/ sym:; sym:= sym:? sym:{ sym:} end"},
        {"t; t ;", "id:t sym:; id:t sym:; end"},
        {"a.", "id:a sym:. end"},
        {"a /* ; 'x */ b/**/c", "id:a id:b id:c end"},
        {"a /* unclosed ;", "id:a end"},
        {"a / * b", "id:a sym:/ sym:* id:b end"},
        {"1.2.3", "error 1016"},
        {"1e5e", "error 1016"},
        {"1e", "error 1016"},
        {"1e+", "error 1016"},
        {"'abc", "error 1013"},
        {"\"abc", "error 1013"},
        {"[abc", "error 1013"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.tokens, tokens(c.text)) << c.text;
    // The length is passed explicitly to keep the zero byte inside the string. The lexer stops at
    // that byte although one more character is left, so b is never read.
    EXPECT_EQ("id:a end", tokens(std::string("a\0b", 3)));
}

// With allowSpaces the first name takes in following words separated by spaces, but not by a tab,
// and drops trailing spaces: "a b  ," gives the name "a b". A keyword does not always end it: By
// stays inside "Last Modified By", while FROM is left for the next read.
TEST(LexerTest, MultiWordNames) {
    struct Case {
        const char* text;
        // Decides whether a closing ON belongs to the name: "Turned ON" is one name with it and a
        // name plus a keyword without it.
        bool keepOn;
        const char* tokens;
        // clang-format off
    } cases[] = {
        {"Last Modified By FROM t", false, "id:Last Modified By kw:FROM id:t end"},
        {"Name AS N", false, "id:Name kw:AS id:N end"},
        {"a IN(1,2)", false, "id:a kw:IN sym:( num:1 sym:, num:2 sym:) end"},
        {"Order Date", false, "id:Order Date end"},
        {"Date Order", false, "id:Date kw:Order end"},
        {"Turned ON", true, "id:Turned ON end"},
        {"Turned ON", false, "id:Turned kw:ON end"},
        {"a b  ,", false, "id:a b sym:, end"},
        {"a\tb", false, "id:a id:b end"},
        {"a b FROM", false, "id:a b kw:FROM end"},
        {"Created By User", false, "id:Created By User end"},
        {"Ship To Address", false, "id:Ship To Address end"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.tokens, tokens(c.text, true, c.keepOn)) << c.text;
    EXPECT_EQ("id:My id:Projects end", tokens("My Projects"));
}

TEST(LexerTest, TokenLimit) {
    // The four first characters select a plain name, a text literal, a quoted name and a number,
    // so each kind of token meets the limit.
    for (char first : {'a', '\'', '"', '1'}) {
        std::string text(1, first);
        text += std::string(TOKEN_CAPACITY + 1, first == '1' ? '1' : 'x');
        // The closing quote is needed so that the length is the reason for failing; an unclosed
        // quote has its own code, 1013.
        if (first == '\'' || first == '"') text += first;
        EXPECT_EQ("error 1014", tokens(text)) << first;
    }
    // Exactly TOKEN_CAPACITY characters still fit, which fixes the limit from the other side.
    std::string fits(TOKEN_CAPACITY, 'x');
    EXPECT_EQ("id:" + fits + " end", tokens(fits));
}


// The form of the number picks the type. No digits after the point gives an integer of scale 0,
// even for "5."; digits there give a numeric whose scale counts them, so -12.50 has scale 2; an
// exponent gives a double of scale -1. One sign is allowed, a minus is joined to the digits and a
// plus is dropped.
TEST(LexerTest, Numbers) {
    struct Case {
        const char* text;
        int rc;
        double value;
        int type;
        int scale;
        const char* token;  // or the detail text on failure
        // clang-format off
    } cases[] = {
        {"12", 0, 12, TLVX_INTEGER, 0, "12"},
        {"-12.50", 0, -12.5, TLVX_NUMERIC, 2, "-12.50"},
        {"- 7", 0, -7, TLVX_INTEGER, 0, "-7"},
        {"+7", 0, 7, TLVX_INTEGER, 0, "7"},
        {"5.", 0, 5, TLVX_INTEGER, 0, "5"},
        {"1.5E3", 0, 1500, TLVX_DOUBLE, -1, "1.5E3"},
        {".25", 0, 0.25, TLVX_NUMERIC, 2, ".25"},
        {"-+7", 1015, 0, 0, 0, "<number>"},
        {"x", 1015, 0, 0, 0, "<number>"},
        {"1.2.3", 1016, 0, 0, 0, "1.2"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Reader r(c.text);
        double value = 0;
        int16_t type = 0, scale = 0;
        int rc = GetNumber(&r.context, &r.p, &r.left, &value, r.tok.get(), &type, &scale);
        EXPECT_EQ(c.rc, rc) << c.text;
        if (rc == 0) {
            EXPECT_DOUBLE_EQ(c.value, value) << c.text;
            EXPECT_EQ(c.type, type) << c.text;
            EXPECT_EQ(c.scale, scale) << c.text;
            EXPECT_EQ(c.token, r.token()) << c.text;
        } else {
            EXPECT_EQ(c.token, r.context.detail) << c.text;
        }
    }
    // Zero and negative zero compare equal, so a table row could not show a lost sign. The sign
    // bit is tested instead, and value starts at 1 so that an output left unwritten fails.
    Reader negativeZero("-0");
    double value = 1;
    int16_t type, scale;
    ASSERT_EQ(0, GetNumber(&negativeZero.context, &negativeZero.p, &negativeZero.left, &value,
                           negativeZero.tok.get(), &type, &scale));
    EXPECT_TRUE(std::signbit(value));
}

// Only digits are accepted, and the detail shows where reading broke off: 3.0 leaves ".0" and 1e5
// leaves "e5".
TEST(LexerTest, Integers) {
    struct Case {
        const char* text;
        int rc;
        uint32_t value;
        const char* detail;
        // clang-format off
    } cases[] = {
        {"3", 0, 3, ""},
        {"4294967295", 0, 4294967295u, ""},
        {"99999999999", 0, 4294967295u, ""},  // saturates
        {"3.0", 1016, 0, ".0"},
        {"-3", 1016, 0, "-"},
        {"1e5", 1016, 0, "e5"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Reader r(c.text);
        uint32_t value = 0;
        EXPECT_EQ(c.rc, GetInteger(&r.context, &r.p, &r.left, &value, r.tok.get())) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(c.value, value) << c.text;
        }
        // Checked for successful rows too, which must leave the detail empty, including the one
        // that saturates.
        EXPECT_EQ(c.detail, r.context.detail) << c.text;
    }
}

// The group is returned with its delimiters but without leading blanks. A group that is not
// closed, or a text that ends first, gives 1013; a text starting with something else gives 1015.
TEST(LexerTest, EscapeGroups) {
    struct Case {
        const char* text;
        int rc;
        const char* group;
        const char* rest;
        // clang-format off
    } cases[] = {
        {"{d '2001-02-03'} x", 0, "{d '2001-02-03'}", " x"},
        {"  {escape '\\'}", 0, "{escape '\\'}", ""},
        {"--(*vendor(Microsoft),product(ODBC) fn x *)-- y", 0, "--(*vendor(Microsoft),product(ODBC) fn x *)--", " y"},
        {"---", 0, "---", ""},
        {"{fn x", 1013, "", ""},
        {"-x", 1013, "", ""},
        {"--x", 1013, "", ""},
        {"   ", 1013, "", ""},
        {"x", 1015, "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        Reader r(c.text);
        SqlText after = nullptr;
        std::size_t left = 0;
        // The start is passed by value and the new position comes back in after and left, so the
        // Reader itself stays in front of the group.
        int rc = GetEscape(&r.context, r.p, r.left, r.tok.get(), &after, &left);
        EXPECT_EQ(c.rc, rc) << c.text;
        if (rc == 0) {
            EXPECT_EQ(c.group, r.token()) << c.text;
            EXPECT_EQ(c.rest, std::string(reinterpret_cast<const char*>(after), left)) << c.text;
        }
    }
    Reader other("x");
    SqlText after;
    std::size_t left;
    EXPECT_EQ(GetEscape(&other.context, other.p, other.left, other.tok.get(), &after, &left), PARSE_SYNTAX);
    EXPECT_EQ("<escape-sequence>", other.context.detail);
}

TEST(LexerTest, StringsGoIntoTheTree) {
    Reader r("'abc' rest");
    char* text = nullptr;
    // The quotes are stripped from the result, and the position stops right behind the closing
    // one, so the blank before rest is still unread.
    ASSERT_EQ(0, GetString(&r.context, &r.p, &r.left, &r.s.tree, &text, r.tok.get()));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(" rest", r.rest());
    Reader unclosed("'abc");
    EXPECT_EQ(1013, GetString(&unclosed.context, &unclosed.p, &unclosed.left, &unclosed.s.tree, &text,
                              unclosed.tok.get()));
    EXPECT_EQ("'abc", unclosed.rest());  // the position is left where it was
    Reader number("12");
    EXPECT_EQ(1015, GetString(&number.context, &number.p, &number.left, &number.s.tree, &text, number.tok.get()));
    EXPECT_EQ("<string>", number.context.detail);
}

}  // namespace
