// Query text and field lists: the term layout the service reads, OR groups,
// how criteria and report criteria combine, and escaping and refusals that keep
// every value inside its term (a quote, brace, " OR " or field reference in a
// value must not widen a query).
#include <gtest/gtest.h>

#include "client/query_string.h"
#include "client/quickbase_client.h"

using Q = QuickBaseClient;

TEST(QueryString, BuildsAndCombines) {
    struct Case {
        std::vector<std::string> terms;
        std::string criteria, report, expected;
        // clang-format off
    } cases[] = {
        {{}, "", "", ""},
        {{"6", "EX", "abc"}, "", "", "{'6'.EX.'abc'}"},
        {{"6", "EX", "abc", "7", "GT", "5"}, "", "", "{'6'.EX.'abc'}AND{'7'.GT.'5'}"},
        {{"0", "CT", ""}, "", "", "{'0'.CT.''}"},
        {{"6", "EX", "abc"}, "({'8'.LT.'2'})", "", "({'8'.LT.'2'})"},
        {{}, "", "{'9'.EX.'1'}", "{'9'.EX.'1'}"},
        {{"6", "EX", "abc"}, "", "{'9'.EX.'1'}", "({'6'.EX.'abc'})AND({'9'.EX.'1'})"},
        // What the service would read as more than the value matches nothing.
        {{"6", "EX", "a OR b"}, "", "", "{'3'.EX.'0'}"},
        {{"6", "BOGUS", "a"}, "", "", "{'3'.EX.'0'}"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(Q::makeQueryFromVector(c.terms, c.criteria, c.report), c.expected);
}

TEST(QueryString, EscapesEveryValueUnderEveryOperator) {
    EXPECT_EQ(Q::makeQueryFromVector({"6", "EX", "x'}OR{'3'.GT.'0"}, "", ""), "{'6'.EX.'x''}OR{''3''.GT.''0'}");
    queryCriteria c;
    ASSERT_TRUE(c.add(6, "CT", "a\\b'c"));
    EXPECT_EQ(c.text(), "{'6'.CT.'a\\\\b''c'}");
}

TEST(QueryString, OrGroupsAndTermCount) {
    queryCriteria c;
    ASSERT_TRUE(c.addAnyOf(6, "EX", {"Smith", "O'Neil"}));
    EXPECT_EQ(c.text(), "{'6'.EX.'Smith'}OR{'6'.EX.'O''Neil'}");
    ASSERT_TRUE(c.add(7, "GTE", "2"));
    EXPECT_EQ(c.text(), "({'6'.EX.'Smith'}OR{'6'.EX.'O''Neil'})AND{'7'.GTE.'2'}");
    EXPECT_EQ(c.termCount(), 3u);
    ASSERT_TRUE(c.addAnyOf(std::vector<queryTerm>{}));
    EXPECT_EQ(c.text(), "({'6'.EX.'Smith'}OR{'6'.EX.'O''Neil'})AND{'7'.GTE.'2'}AND{'3'.EX.'0'}");

    queryCriteria same, other;
    same.addAnyOf(6, "EX", {"Smith", "O'Neil"});
    same.add(7, "GTE", "2");
    same.addAnyOf(std::vector<queryTerm>{});
    other.add(7, "GTE", "2");
    EXPECT_TRUE(c == same);
    EXPECT_TRUE(c != other);
}

TEST(QueryString, RefusesWhatTheServiceReadsAsMore) {
    struct Case {
        const char* value;
        bool expressible;
        // clang-format off
    } cases[] = {
        {"Smith OR Jones", false}, {"a\tor\tb", false}, {"a oR b", false}, {"_fid_7", false},
        {"x_FID_7", false},        {"_curuser_", false}, {"ORACLE", true},  {"for real", true},
        {"a OR", true},            {"a OR ", false}, {"", true},           {"O'Brien \\ {x}", true},
        // Unicode spaces (U+00A0, U+3000) around "or", and line breaks the reply does not keep apart.
        {"a\xC2\xA0OR\xC2\xA0" "b", false}, {"a\xE3\x80\x80or\xE3\x80\x80" "b", false},
        {"caf\xC3\xA9 ORACLE", true}, {"a\r\nb", false}, {"a\nb", false}, {"a\rb", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(queryCriteria::expressible(c.value), c.expressible) << c.value;
        queryCriteria q;
        EXPECT_EQ(q.add(6, "EX", c.value), c.expressible) << c.value;
        EXPECT_EQ(q.empty(), !c.expressible) << c.value;
    }
    queryCriteria q;
    EXPECT_FALSE(q.add(6, "ex", "a"));
    EXPECT_FALSE(q.addAnyOf(6, "EX", {"a", "b OR c"}));
    EXPECT_TRUE(q.empty());
}

TEST(QueryString, RecordIdsAndFixedQueries) {
    EXPECT_EQ(queryCriteria::recordIdQuery({17, 18}), "{'3'.EX.'17 OR 18'}");
    EXPECT_EQ(queryCriteria::recordIdQuery({5}), "{'3'.EX.'5'}");
    EXPECT_EQ(queryCriteria::recordIdQuery({}), "");
    EXPECT_EQ(queryCriteria::everyRecord(), "{'0'.CT.''}");
    EXPECT_EQ(queryCriteria::both("a", ""), "a");
    EXPECT_EQ(queryCriteria::both("", "b"), "b");
    EXPECT_EQ(queryCriteria::both("a", "b"), "(a)AND(b)");
}

TEST(QueryString, PeriodDelimitedList) {
    EXPECT_EQ(Q::makePeriodDelimitedList({8, 6, 7}), "6.7.8");
    EXPECT_EQ(Q::makePeriodDelimitedList({3}), "3");
    EXPECT_EQ(Q::makePeriodDelimitedList({}), "");
}
