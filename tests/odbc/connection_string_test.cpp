// Unit tests of the connection-string grammar and of the output connection
// string, including the round trip of values that need braces.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "odbc/connect.h"

namespace {

using Settings = std::map<std::string, std::string>;

// Runs the connection-string functions over tables of input and expected result, with a std::map
// as the common form of the settings. The parsing tests go from text to a return code, the stored
// pairs and, where asked, a problem text; the output tests go from the map back to text. The round
// trip joins the two: what outputConnectionString writes must parse into the map it was given.
// Table rows use EXPECT and print their input, so one failing row does not hide the next.
TEST(ConnectionString, ParsesPairsAsSpecified) {
    struct Case {
        std::string text;
        int code;
        // Keys are compared exactly as stored: "dsn=a" is stored under DSN, but the space in ";
        // UID" stays in the key " UID". Outer spaces of an unbraced value are dropped for UID and
        // kept for PWD.
        Settings expected;
        // clang-format off
    } cases[] = {
        {"DSN=Sales; UID=ann", 0, {{"DSN", "Sales"}, {" UID", "ann"}}},
        {"dsn=a", 0, {{"DSN", "a"}}},
        {"uid=Ann;Uid=Bob", 0, {{"UID", "Bob"}}},
        {"PWD= p w ;UID= u ", 0, {{"PWD", " p w "}, {"UID", "u"}}},
        {"PWD={ p;w }", 0, {{"PWD", " p;w "}}},
        {"A={a;b}", 0, {{"A", "a;b"}}},
        {"A={x}}y}", 0, {{"A", "x}y"}}},
        {"A={x}}}", 0, {{"A", "x}"}}},
        {"A=x}}y", 0, {{"A", "x}}y"}}},
        {"A={x} ;B=1", 0, {{"A", "x"}, {"B", "1"}}},
        {"UID=ann;{bad", 0, {{"UID", "ann"}}},
        {"=x", 1039, {}},
        {"UID=ann;=x", 1039, {{"UID", "ann"}}},
        {"DSN=a;;UID=b", 0, {{"DSN", "a"}, {";UID", "b"}}},
        {"A=", 0, {{"A", ""}}},
        {"A={}", 0, {{"A", ""}}},
        {"", 0, {}},
        {"A=1;", 0, {{"A", "1"}}},
        {"DRIVER={Tolvex ODBC for QuickBase};A=é", 0,
         {{"DRIVER", "Tolvex ODBC for QuickBase"}, {"A", "é"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The parser fills the caller's map and keeps earlier pairs even when it returns 1039, so
        // each row needs a fresh one.
        Settings got;
        EXPECT_EQ(c.code, parseConnectionString(c.text, got)) << c.text;
        EXPECT_EQ(c.expected, got) << c.text;
    }
}

// Strings out of grammar are refused whole at the faulty pair: nothing of its
// value is stored, the pairs before it stay, and the problem names the pair
// without quoting its value.
TEST(ConnectionString, RefusesBracesOutOfGrammar) {
    struct Case {
        std::string text;
        // In "DSN=a;A={x}}" the two braces after x read as one literal brace, so the value never
        // closes and DSN alone is kept.
        Settings kept;
        // Positions count from 1: "UID=ann;" takes eight characters, so the stray "=" is character
        // 9. An empty text marks a row that must parse with code 0.
        std::string problem;
        // clang-format off
    } cases[] = {
        {"UID={ada@example.com;PWD=secret", {},
         "SQLDriverConnect: the value of UID opens a brace that is not closed"},
        {"DSN=a;A={x}}", {{"DSN", "a"}}, "SQLDriverConnect: the value of A opens a brace that is not closed"},
        {"A={a}b", {},
         "SQLDriverConnect: the value of A has text after its closing brace (a \"}\" inside braces is written \"}}\")"},
        {"A={x}z;B=1", {},
         "SQLDriverConnect: the value of A has text after its closing brace (a \"}\" inside braces is written \"}}\")"},
        {"UID=ann;=x", {{"UID", "ann"}},
         "SQLDriverConnect: the connection string has \"=\" without a keyword before it at character 9"},
        {"UID=ann;;=x", {{"UID", "ann"}, {";", "x"}}, ""},   // the key is ";": kept as the grammar reads it
    };
    // clang-format on
    for (const Case& c : cases) {
        Settings got;
        std::string problem;
        EXPECT_EQ(c.problem.empty() ? 0 : 1039, parseConnectionString(c.text, got, &problem)) << c.text;
        EXPECT_EQ(c.kept, got) << c.text;
        EXPECT_EQ(c.problem, problem) << c.text;
        EXPECT_EQ(std::string::npos, problem.find("secret")) << c.text;
    }
}

TEST(ConnectionString, OutputListsNonEmptySettingsInNameOrder) {
    Settings s = {{"DSN", "Sales"},        {"UID", "ann"}, {"PWD", "secret"},     {"APPID", ""},
                  {"DRIVER", "/x/lib.so"}, {"dsn", "x"},   {"FLUSHONREWIND", "1"}};
    // Both spellings of DSN and the empty APPID are left out, and DRIVER carries the driver's name
    // in place of the path.
    EXPECT_EQ("DRIVER=Tolvex ODBC for QuickBase;FLUSHONREWIND=1;PWD=secret;UID=ann;", outputConnectionString(s));
    EXPECT_EQ("", outputConnectionString({{"DSN", "x"}, {"A", ""}}));
}

TEST(ConnectionString, OutputBracesValuesThatWouldAddKeys) {
    // A value that came in braced must not come out as extra pairs.
    Settings in;
    ASSERT_EQ(0, parseConnectionString("UID={x;QUICKBASESERVER=evil};QUICKBASESERVER=good", in));
    std::string out = outputConnectionString(in);
    // Without the braces, the server inside UID would be read as a pair of its own after the real
    // one, and a repeated key takes its last value.
    EXPECT_EQ("QUICKBASESERVER=good;UID={x;QUICKBASESERVER=evil};", out);

    struct Case {
        const char* value;
        const char* written;
    } cases[] = {
        {"plain value", "plain value"}, {"a;b", "{a;b}"},     {"a}b", "{a}}b}"}, {"{a", "{{a}"}, {"a=b", "{a=b}"},
        {" edge", "{ edge}"},           {"edge ", "{edge }"}, {"}}", "{}}}}}"},
    };
    // Each closing brace is doubled inside the braces and an opening one is not: "}}" becomes
    // four, plus the outer pair. A space calls for braces at either edge but not in the middle.
    for (const Case& c : cases) EXPECT_EQ(c.written, quoteConnectionValue(c.value)) << c.value;
}

TEST(ConnectionString, OutputRoundTrips) {
    // Keep DSN, DRIVER and empty values out of this map: the output drops or rewrites them, so the
    // maps could not match.
    Settings original = {{"PWD", " p;{w}}=x "},
                         {"UID", "a}b"},
                         {"APPTOKEN", "t=1;2"},
                         {"QUICKBASESERVER", "host:8443"},
                         {"X", "{lead"}};
    Settings back;
    ASSERT_EQ(0, parseConnectionString(outputConnectionString(original), back));
    EXPECT_EQ(original, back);
}

}  // namespace
