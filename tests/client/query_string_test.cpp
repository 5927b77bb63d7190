// Query text and field lists: the term layout the service reads, how criteria
// and report criteria combine, and escaping that keeps every value inside its
// term (a quote or brace in a value must not widen a purge).
#include <gtest/gtest.h>

#include "client/quickbase_client.h"

using Q = QuickBaseClient;

TEST(QueryString, BuildsAndCombines) {
    struct Case {
        std::vector<std::string> terms;
        std::string criteria, report, expected;
    } cases[] = {
        {{}, "", "", ""},
        {{"6", "EX", "abc"}, "", "", "{'6'.EX.'abc'}"},
        {{"6", "EX", "abc", "7", "GT", "5"}, "", "", "{'6'.EX.'abc'}AND{'7'.GT.'5'}"},
        {{"0", "CT", ""}, "", "", "{'0'.CT.''}"},
        {{"6", "EX", "abc"}, "({'8'.LT.'2'})", "", "({'8'.LT.'2'})"},
        {{}, "", "{'9'.EX.'1'}", "{'9'.EX.'1'}"},
        {{"6", "EX", "abc"}, "", "{'9'.EX.'1'}", "({'6'.EX.'abc'})AND({'9'.EX.'1'})"},
    };
    for (const auto& c : cases) EXPECT_EQ(Q::makeQueryFromVector(c.terms, c.criteria, c.report), c.expected);
}

TEST(QueryString, EscapesEveryValue) {
    EXPECT_EQ(Q::makeQueryFromVector({"6", "EX", "x'}OR{'3'.GT.'0"}, "", ""), "{'6'.EX.'x''}OR{''3''.GT.''0'}");
    EXPECT_EQ(Q::makeQueryTerm("6", "CT", "a\\b"), "{'6'.CT.'a\\\\b'}");
    EXPECT_EQ(Q::escapeQueryValue("O'Brien"), "O''Brien");
}

TEST(QueryString, PeriodDelimitedList) {
    EXPECT_EQ(Q::makePeriodDelimitedList({8, 6, 7}), "6.7.8");
    EXPECT_EQ(Q::makePeriodDelimitedList({3}), "3");
    EXPECT_EQ(Q::makePeriodDelimitedList({}), "");
}
