// LIKE patterns as the service's operators: which patterns say exactly what
// equality, starts-with or contains say, and the text each sends.
#include <gtest/gtest.h>

#include <string>

#include "odbc/handles.h"
#include "sql/plan/like_pushdown.h"

namespace {

struct Case {
    opQDB in;
    const char* pattern;
    opQDB out;
    const char* text;  // checked unless the result is NONE
};

TEST(LikePushDown, PatternsBecomeOperators) {
    ENV env;
    DBC dbc{&env};
    STMT stmt{&dbc};
    // clang-format off
    const Case cases[] = {
        {opQDB::CT, "abc%", opQDB::SW, "abc"},
        {opQDB::CT, "%abc%", opQDB::CT, "abc"},
        {opQDB::CT, "abc", opQDB::EQ, "abc"},
        {opQDB::XCT, "abc%", opQDB::XSW, "abc"},
        {opQDB::XCT, "%abc%", opQDB::XCT, "abc"},
        {opQDB::XCT, "abc", opQDB::NE, "abc"},
        {opQDB::CT, "%abc", opQDB::NONE, ""},
        {opQDB::CT, "a_c%", opQDB::NONE, ""},
        {opQDB::CT, "a%c%", opQDB::NONE, ""},
        {opQDB::CT, "a%%", opQDB::NONE, ""},
        {opQDB::CT, "_", opQDB::NONE, ""},
        {opQDB::CT, "a\\_c%", opQDB::SW, "a_c"},
        {opQDB::CT, "100\\%", opQDB::EQ, "100%"},
        {opQDB::CT, "%%", opQDB::CT, ""},
        {opQDB::CT, "%", opQDB::CT, ""},
        // An escaped backslash is one; before another character it stands for itself.
        {opQDB::CT, "a\\\\b%", opQDB::SW, "a\\b"},
        {opQDB::CT, "a\\\\%", opQDB::SW, "a\\"},
        {opQDB::CT, "a\\b", opQDB::EQ, "a\\b"},
        {opQDB::CT, "x", opQDB::EQ, "x"},
    };
    // clang-format on
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the statement's cache
        for (const Case& c : cases) {
            opQDB op = c.in;
            std::string text = c.pattern;
            getLikePattern(&stmt, op, text);
            EXPECT_EQ(c.out, op) << c.pattern;
            if (c.out != opQDB::NONE) {
                EXPECT_EQ(c.text, text) << c.pattern;
            }
        }
    }
    // LIKE and NOT LIKE of one pattern are kept apart.
    EXPECT_TRUE(stmt.execution.likeOperatorCache.count("CT~abc%"));
    EXPECT_TRUE(stmt.execution.likeOperatorCache.count("XCT~abc%"));
}

}  // namespace
