// The records a checked SELECT plans to materialise, over tables opened from
// the emulator: sort and DISTINCT instructions, key offsets, bookmarks,
// accumulator slots, UNION branches sharing one layout, and the limits.
#include <gtest/gtest.h>

#include <string>

#include "odbc/settings.h"
#include "odbc/statement_parse.h"
#include "sql/node_access.h"
#include "sql/check/semantic_check.h"
#include "sql/plan/check_and_plan.h"
#include "tests/qdb/session_fixture.h"
#include "tests/sql/engine_fixture.h"
#include "tests/support/emulator.h"

namespace {

class SortLayoutITest : public sqltest::EngineITest {
protected:
    static std::string text(const char* t) { return t ? t : "-"; }
    // The plan of one SELECT in one line.
    static std::string plan(SQLNODE* select) {
        const SelectNode& s = AsSelect(select);
        return text(s.sortInstructions) + " end " + std::to_string(s.selectKeyLength) + " bm " +
               std::to_string(s.bookmarkOffset) + " len " + std::to_string(s.rowLength) + " | " +
               text(s.distinctInstructions) + " len " + std::to_string(s.distinctRowLength);
    }
};

}  // namespace

TEST_F(SortLayoutITest, PlansOfOneSelect) {
    // Task and Status are texts of 255, Project Name of 80, Hours and Budget
    // NUMERIC(19), fid3 an INTEGER.
    struct Case {
        const char* sql;
        const char* plan;
        // clang-format off
    } cases[] = {
        {"SELECT Task FROM {Tasks}", "- end 0 bm 0 len 4 | - len 0"},
        {"SELECT Task FROM {Tasks} t, {Projects} p", "- end 0 bm 0 len 8 | - len 0"},
        {"SELECT fid3 FROM {Tasks} ORDER BY fid3", "S(8,8,E,A) end 17 bm 17 len 21 | - len 0"},
        {"SELECT Hours FROM {Tasks} ORDER BY Hours DESC, [Due Date]",
         "S(8,21,N,D,30,10,C,A) end 41 bm 41 len 45 | - len 0"},
        {"SELECT [Last Worked], [Start Time], Budget FROM {Projects} p, {Tasks} t ORDER BY 1, 2, 3",
         "S(8,23,C,A,32,8,C,A,41,21,N,A) end 63 bm 63 len 71 | - len 0"},
        // Grouped: the keys are the grouping keys, in ORDER BY order; the
        // accumulator slots follow them.
        {"SELECT [Project Name], COUNT(*) FROM {Tasks} GROUP BY [Project Name]",
         "S(8,80,C,A) end 89 bm 0 len 98 | - len 0"},
        {"SELECT [Project Name], fid3 FROM {Tasks} GROUP BY [Project Name], fid3 ORDER BY fid3 DESC",
         "S(89,8,E,D,8,80,C,A) end 98 bm 0 len 98 | - len 0"},
        {"SELECT COUNT(*) FROM {Tasks}", "- end 8 bm 0 len 17 | - len 0"},
        // An ORDER BY aggregate keeps its key room before the slots (of both
        // COUNTs: the select list's and the ORDER BY's).
        {"SELECT Status, COUNT(*) FROM {Tasks} GROUP BY Status ORDER BY COUNT(*) DESC",
         "S(264,8,E,D,8,255,C,A) end 273 bm 0 len 291 | - len 0"},
        // DISTINCT keys from 16, literals passed over.
        {"SELECT DISTINCT fid3, 'x', Hours FROM {Tasks}",
         "- end 0 bm 0 len 0 | S(16,8,E,A,25,21,N,A)DUPO(16,31) len 47"},
        {"SELECT DISTINCT 'x' FROM {Tasks}", "- end 0 bm 0 len 0 | S(16,1,C,A)DUPO(16,1) len 17"},
        {"SELECT DISTINCT Status FROM {Tasks} ORDER BY Status DESC",
         "S(8,255,C,D) end 264 bm 264 len 268 | S(16,255,C,A)DUPO(16,256) len 272"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.sql), 0) << c.sql << ": " << session.stmt->error.detail();
        EXPECT_EQ(plan(statement()), c.plan) << c.sql;
    }
}

TEST_F(SortLayoutITest, DistinctKeysAreMarkedOnTheirExpressions) {
    ASSERT_EQ(check("SELECT DISTINCT fid3, 'x', Hours FROM {Tasks}"), 0) << session.stmt->error.detail();
    SQLNODE* first = AsValueItem(AsSelect(statement()).selectList).expression;
    SQLNODE* third =
        AsValueItem(AsValueItem(AsValueItem(AsSelect(statement()).selectList).nextValue).nextValue).expression;
    EXPECT_EQ(AsColumn(first).sortKeyOffset, 16);
    EXPECT_EQ(AsColumn(first).sortKeyLength, 8);
    EXPECT_EQ(AsColumn(third).sortKeyOffset, 25);
    EXPECT_EQ(AsColumn(third).sortKeyLength, 21);
}

TEST_F(SortLayoutITest, UnionBranchesShareOneLayout) {
    // The second branch sorts by the position of the first branch's column,
    // and both hold their keys at the same offsets though Project Name is
    // narrower than Task.
    ASSERT_EQ(
        check("SELECT Task, fid3 FROM {Tasks} UNION SELECT [Project Name], fid3 FROM {Projects} ORDER BY fid3 "
              "DESC, Task"),
        0)
        << session.stmt->error.detail();
    SQLNODE* second = AsSelect(statement()).nextUnion;
    ASSERT_NE(second, nullptr);
    SQLNODE* order = AsSelect(second).orderBy;
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(AsSortItem(order).descending, 1);
    EXPECT_EQ(AsColumn(AsSortItem(order).sortTerm).fieldId, 3);
    EXPECT_EQ(AsColumn(AsSortItem(AsSortItem(order).nextSort).sortTerm).fieldId, 6);
    const char* plan =
        "S(8,8,E,D,17,255,C,A) end 273 bm 273 len 277 | S(16,255,C,A,272,8,E,A)DUPO(16,265) len 281";
    EXPECT_EQ(this->plan(statement()), plan);
    EXPECT_EQ(this->plan(second), plan);
}

TEST_F(SortLayoutITest, UnionColumnsTakeTheWiderType) {
    // fid3 (INTEGER) beside Hours (NUMERIC): the INTEGER branch converts its
    // column, and the ORDER BY term naming it, so both sort decimal keys.
    ASSERT_EQ(check("SELECT fid3 FROM {Tasks} UNION SELECT Hours FROM {Tasks} ORDER BY fid3 DESC"), 0)
        << session.stmt->error.detail();
    SQLNODE* second = AsSelect(statement()).nextUnion;
    for (SQLNODE* branch : {statement(), second}) {
        SQLNODE* item = AsSelect(branch).selectList;
        EXPECT_EQ(item->valueItem.expression->valueType, TLVX_NUMERIC);
        EXPECT_EQ(AsSortItem(AsSelect(branch).orderBy).sortTerm->valueType, TLVX_NUMERIC);
        EXPECT_EQ(this->plan(branch), this->plan(statement()));
    }
    SQLNODE* first = AsSelect(statement()).selectList;
    EXPECT_EQ(first->valueItem.expression->nodeKind, NODE_SCALAR);
    EXPECT_STREQ(first->valueItem.alias, "fid3");  // the column keeps its name
    EXPECT_EQ(first->valueItem.expression->scale, AsSelect(second).selectList->valueItem.expression->scale);
    // A DATE beside a TIMESTAMP is a TIMESTAMP; beside a DOUBLE, all is DOUBLE.
    ASSERT_EQ(check("SELECT [Due Date] FROM {Tasks} UNION ALL SELECT [Last Worked] FROM {Tasks}"), 0);
    EXPECT_EQ(AsSelect(statement()).selectList->valueItem.expression->valueType, TLVX_TIMESTAMP);
    ASSERT_EQ(
        check(
            "SELECT Hours FROM {Tasks} UNION SELECT fid3 FROM {Tasks} UNION SELECT {fn SQRT(fid3)} FROM {Tasks}"),
        0);
    for (SQLNODE* b = statement(); b; b = AsSelect(b).nextUnion)
        EXPECT_EQ(AsSelect(b).selectList->valueItem.expression->valueType, TLVX_DOUBLE);
}

TEST_F(SortLayoutITest, Failures) {
    struct Case {
        const char* sql;
        int code;
        const char* detail;
        // clang-format off
    } cases[] = {
        {"SELECT Notes FROM {Tasks} ORDER BY Notes", 1045, "Notes"},
        {"SELECT DISTINCT Notes FROM {Tasks}", 1045, "Notes"},
        {"SELECT Task FROM {Tasks} UNION SELECT Task FROM {Tasks} ORDER BY Task", 0, nullptr},
        {"SELECT Task FROM {Tasks} UNION SELECT Task FROM {Tasks} ORDER BY Hours", 1015,
         "Could not find sort column in first SELECT within UNION ALL columns."},
        // A decimal beside an integer is a decimal column in both; text beside
        // a number cannot be compared, nor records of two keys with records of one.
        {"SELECT Hours FROM {Tasks} UNION SELECT fid3 FROM {Tasks}", 0, nullptr},
        {"SELECT Task FROM {Tasks} UNION SELECT Hours FROM {Tasks}", 1015,
         "Column 1 of a UNION is text in one SELECT and a number in another."},
        {"SELECT Task FROM {Tasks} UNION ALL SELECT Hours FROM {Tasks}", 0, nullptr},
        {"SELECT Hours, Task FROM {Tasks} UNION ALL SELECT Hours FROM {Tasks} ORDER BY 1", 0, nullptr},
        {"SELECT Hours, Task FROM {Tasks} UNION SELECT Hours FROM {Tasks}", 1015, nullptr},
        {"SELECT fid3 FROM {Tasks} UNION SELECT [Related Project] FROM {Tasks} ORDER BY 1", 0, nullptr},
        // 'a' beside Task and Status beside 'b' would compare Task with Status.
        {"SELECT 'a', Task FROM {Tasks} UNION SELECT Status, 'b' FROM {Tasks}", 1015,
         "The SELECTs of a UNION must have the same number of columns, and the same constants in the same places, "
         "to remove duplicates."},
        {"SELECT 'a', Task FROM {Tasks} UNION SELECT 'c', Status FROM {Tasks}", 1015, nullptr},
        {"SELECT 'a', Task FROM {Tasks} UNION ALL SELECT Status, 'b' FROM {Tasks}", 0, nullptr},
        {"SELECT 'a', 2, Task FROM {Tasks} UNION SELECT 'a', 2, Status FROM {Tasks}", 0, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.sql), c.code) << c.sql;
        if (c.detail) {
            EXPECT_EQ(session.stmt->error.detail(), c.detail) << c.sql;
        }
    }
    // Sort keys and DISTINCT keys each count against the setting.
    setting(session.dbc, keys::MAXGROUPBYCOLUMNS) = "1";
    for (const char* sql :
         {"SELECT Task FROM {Tasks} ORDER BY Task, fid3", "SELECT DISTINCT Task, fid3 FROM {Tasks}",
          "SELECT Task FROM {Tasks} GROUP BY Task ORDER BY COUNT(*)"}) {
        EXPECT_EQ(check(sql), 1027) << sql;
        EXPECT_EQ(session.stmt->error.detail(), "1") << sql;
    }
}

// The layout of each SELECT runs where it stood in the check: a layout fault
// of a SELECT checked earlier wins over a check fault met later, and the
// other way round.
TEST_F(SortLayoutITest, FaultsOfTheLayoutAndOfTheCheckInTheirOrder) {
    struct Case {
        const char* sql;
        int code;
        const char* detail;
        // clang-format off
    } cases[] = {
        {"SELECT DISTINCT Notes FROM {Tasks} UNION ALL SELECT NoSuch FROM {Tasks}", 1045, "Notes"},
        {"SELECT NoSuch FROM (SELECT DISTINCT Notes FROM {Tasks}) d", 1045, "Notes"},
        {"SELECT NoSuch FROM {Tasks} UNION ALL SELECT DISTINCT Notes FROM {Tasks}", 1021, nullptr},
        {"SELECT DISTINCT Notes, NoSuch FROM {Tasks}", 1021, nullptr},
        {"SELECT Notes FROM {Tasks} WHERE NoSuch = 1 ORDER BY Notes", 1021, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.sql), c.code) << c.sql;
        if (c.detail) {
            EXPECT_EQ(session.stmt->error.detail(), c.detail) << c.sql;
        }
    }
}
