// Static criteria as the optimizer writes them for a WHERE over the sample
// Tasks table: which comparisons are sent, in which terms, and whether the
// whole WHERE then counts as evaluated by the service.
#include <gtest/gtest.h>

#include <string>

#include "qdb/table_def.h"
#include "sql/exec/execute.h"
#include "sql/node_access.h"
#include "sql/plan/pushdown_flags.h"
#include "tests/sql/engine_fixture.h"

namespace {

class PushDownITest : public sqltest::EngineITest {
protected:
    SQLNODE* firstTable() { return AsTableItem(AsSelect(statement()).tableList).table; }
    QDBTABLEDEF* tasks() { return AsTable(firstTable()).tableDef; }
    bool wholeWherePushed() { return predicatePushedDown(session.stmt, AsSelect(statement()).where, OP_ASSIGN); }
};

struct Case {
    const char* where;
    const char* criteria;  // as sent for the Tasks table
    bool whole;            // the service evaluates the whole WHERE
};

TEST_F(PushDownITest, ComparisonsBecomeTermsWhereServiceAndDriverAgree) {
    // clang-format off
    const Case cases[] = {
        // A stored text may end in blanks the service compares and the driver
        // does not: = and <= also take the value and a blank first, and these,
        // <> and > select more than they hold for, so the driver tests them too.
        {"Hours > 10 AND Status = 'in progress'", "({'10'.GT.'10'})AND({'24'.EX.'in progress'}OR{'24'.SW.'in progress '})", false},
        {"Hours > 10 OR Status = 'x'", "({'10'.GT.'10'})OR({'24'.EX.'x'}OR{'24'.SW.'x '})", false},
        {"Status <= 'M'", "{'24'.LTE.'M'}OR{'24'.SW.'M '}OR{'24'.EX.''}", false},
        {"Status > 'M'", "{'24'.GT.'M'}", false},
        {"Status IN ('a', 'b')", "{'24'.EX.'a'}OR{'24'.SW.'a '}OR{'24'.EX.'b'}OR{'24'.SW.'b '}", false},
        {"Status NOT IN ('a', 'b')", "{'24'.XEX.'a'}AND{'24'.XEX.'b'}", false},
        // Hours shows one decimal place, and the service compares the stored value
        // it rounds: what goes holds for every stored value that reads as the
        // value, and the driver tests the rows again.
        {"10 < Hours", "{'10'.GT.'10'}", false},
        {"10 < Priority", "{'12'.GT.'10'}", true},
        // An empty number is NULL to the driver, so "is not" leaves it out too;
        // an empty text is '' to it, which is less than any other text.
        {"Hours <> 3", "{'10'.XEX.'3'}AND{'10'.XEX.''}", false},
        {"Hours <> 3.25", "", false},
        {"Priority <> 3", "{'12'.XEX.'3'}AND{'12'.XEX.''}", true},
        {"Status <> 'x'", "{'24'.XEX.'x'}", false},
        {"Status < 'M'", "{'24'.LT.'M'}OR{'24'.EX.''}", true},
        {"Status >= 'M'", "{'24'.GTE.'M'}", true},
        {"Hours IS NULL", "{'10'.EX.''}", true},
        {"Status IS NULL", "", false},
        {"Status = ''", "{'24'.EX.''}OR{'24'.SW.' '}", false},
        {"Hours BETWEEN 1 AND 5", "({'10'.GTE.'0.94999999'})AND({'10'.LTE.'5.05000001'})", false},
        {"Priority BETWEEN 1 AND 5", "({'12'.GTE.'1'})AND({'12'.LTE.'5'})", true},
        {"Hours NOT BETWEEN 1 AND 5", "({'10'.LT.'1'})OR({'10'.GT.'5'})", false},
        {"Hours < 1.25 OR Hours > 1.25", "({'10'.LTE.'1.30000001'})OR({'10'.GTE.'1.19999999'})", false},
        {"Hours IN (1, 2)",
         "({'10'.GTE.'0.94999999'}AND{'10'.LTE.'1.05000001'})OR({'10'.GTE.'1.94999999'}AND{'10'.LTE.'2.05000001'})",
         false},
        {"Priority IN (1, 2)", "{'12'.EX.'1'}OR{'12'.EX.'2'}", true},
        {"Status NOT BETWEEN 'b' AND 'm'", "({'24'.LT.'b'}OR{'24'.EX.''})OR({'24'.GT.'m'})", false},
        {"Status BETWEEN 'b' AND 'm'", "({'24'.GTE.'b'})AND({'24'.LTE.'m'}OR{'24'.SW.'m '}OR{'24'.EX.''})", false},
        {"Hours NOT IN (1, 2)", "{'10'.XEX.'1'}AND{'10'.XEX.'2'}AND{'10'.XEX.''}", false},
        {"Hours NOT IN (1, 2.25)", "", false},
        {"Priority NOT IN (1, 2)", "{'12'.XEX.'1'}AND{'12'.XEX.'2'}AND{'12'.XEX.''}", true},
        {"Task LIKE 'Des%'", "{'6'.SW.'Des'}", true},
        {"Task NOT LIKE '%the%'", "{'6'.XCT.'the'}", true},
        {"Task LIKE '100\\%'", "{'6'.EX.'100%'}", true},
        {"Task LIKE '%mill'", "", false},
        {"Task LIKE 'D_sign%'", "", false},
        {"Task LIKE '%'", "", false},
        {"Done = 1", "{'17'.EX.'1'}", true},
        // Values the service reads otherwise than the driver stay with the driver.
        {"Task = 'Émile'", "", false},
        {"Task = 'trailing '", "", false},
        {"Tags = 'docs'", "", false},
        {"[Percent Done] > 0.5", "", false},
        {"Hours > Priority", "", false},
        {"Hours > 10 AND Hours + 1 > 12", "{'10'.GT.'10'}", false},
        {"Hours > 10 OR Hours + 1 > 12", "", false},
        {"NOT (Hours > 10 AND Done = 1)", "", false},
        // Chains of mixed operators, nested both ways.
        {"(Hours > 1 OR Hours < 0) AND Status = 'x' AND Hours + 1 > 2",
         "(({'10'.GT.'1'})OR({'10'.LT.'0'}))AND({'24'.EX.'x'}OR{'24'.SW.'x '})", false},
        {"Hours > 1 OR (Status = 'x' AND Hours + 1 > 2)", "", false},
        {"Hours > 1 AND (Status >= 'x' OR Done = 1) AND NOT Done = 1",
         "({'10'.GT.'1'})AND((({'24'.GTE.'x'})OR({'17'.EX.'1'}))AND({'17'.XEX.'1'}AND{'17'.XEX.''}))", false},
        {"Priority > 1 AND (Status >= 'x' OR Done = 1) AND NOT Done = 1",
         "({'12'.GT.'1'})AND((({'24'.GTE.'x'})OR({'17'.EX.'1'}))AND({'17'.XEX.'1'}AND{'17'.XEX.''}))", true},
        {"(Hours > 1 AND Done = 1) OR Status >= 'x' OR Hours < 0",
         "(({'10'.GT.'1'})AND({'17'.EX.'1'}))OR(({'24'.GTE.'x'})OR({'10'.LT.'0'}))", false},
        {"(Priority > 1 AND Done = 1) OR Status >= 'x' OR Priority < 0",
         "(({'12'.GT.'1'})AND({'17'.EX.'1'}))OR(({'24'.GTE.'x'})OR({'12'.LT.'0'}))", true},
        {"((Hours > 1 AND Done = 1) AND Status >= 'x') AND Priority = 2",
         "((({'10'.GT.'1'})AND({'17'.EX.'1'}))AND({'24'.GTE.'x'}))AND({'12'.EX.'2'})", false},
        {"((Priority > 1 AND Done = 1) AND Status >= 'x') AND Priority < 5",
         "((({'12'.GT.'1'})AND({'17'.EX.'1'}))AND({'24'.GTE.'x'}))AND({'12'.LT.'5'})", true},
        {"(Hours > 1 AND Done = 1) OR Status = 'x' OR Hours < 0",
         "(({'10'.GT.'1'})AND({'17'.EX.'1'}))OR(({'24'.EX.'x'}OR{'24'.SW.'x '})OR({'10'.LT.'0'}))", false},
        // Quotes and backslashes are escaped; alternatives and field references refused.
        {"Task = 'O''Brien \\ {x}'", "{'6'.EX.'O''Brien \\\\ {x}'}OR{'6'.SW.'O''Brien \\\\ {x} '}", false},
        {"Task = 'a OR b' AND Hours < 5", "{'10'.LT.'5'}", false},
        {"Task = '_fid_6'", "", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_EQ(0, prepare(std::string("SELECT Task FROM {Tasks} WHERE ") + c.where)) << c.where;
        EXPECT_EQ(c.criteria, tasks()->pushDown.whereCriteria) << c.where;
        EXPECT_EQ(c.whole, wholeWherePushed()) << c.where;
        EXPECT_EQ(c.whole, tasks()->pushDown.wherePushed) << c.where;
    }
}

TEST_F(PushDownITest, ColumnOnTheRightIsTurnedAround) {
    ASSERT_EQ(0, prepare("SELECT Task FROM {Tasks} WHERE 10 <= Hours"));
    const ComparisonNode& c = AsComparison(AsSelect(statement()).where);
    EXPECT_EQ(NODE_COLUMN, c.left->nodeKind);
    EXPECT_EQ(OP_GE, c.op);
}

// More than 100 terms send nothing; the driver evaluates the WHERE.
TEST_F(PushDownITest, TermLimitFallsBackToLocalEvaluation) {
    auto list = [](int from, int count) {
        std::string out;
        for (int i = from; i < from + count; ++i) out += (out.empty() ? "" : ", ") + std::to_string(i);
        return out;
    };
    const struct {
        std::string where;
        int terms;
        bool whole;  // sent terms hold exactly where the WHERE holds
    } cases[] = {
        {"Priority IN (" + list(0, 100) + ")", 100, true},
        {"Priority IN (" + list(0, 101) + ")", 0, false},
        // Each item of Hours, shown with one decimal place, is a range of two
        // terms, which the driver tests again.
        {"Hours IN (" + list(0, 50) + ")", 100, false},
        {"Hours IN (" + list(0, 51) + ")", 0, false},
        {"Hours IN (" + list(0, 30) + ") AND Priority IN (" + list(0, 40) + ")", 100, false},
        {"Hours IN (" + list(0, 30) + ") AND Priority IN (" + list(0, 41) + ")", 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, prepare("SELECT Task FROM {Tasks} WHERE " + c.where));
        EXPECT_EQ(c.terms, tasks()->pushDown.termCount) << c.where;
        EXPECT_EQ(c.terms == 0, tasks()->pushDown.whereCriteria.empty()) << c.where;
        EXPECT_EQ(c.whole, wholeWherePushed()) << c.where;
    }
}

// The flags execution keeps per SELECT: a subquery whose WHERE went to the
// service whole does not make its outer query skip its own WHERE.
TEST_F(PushDownITest, WherePushedIsKeptPerSelect) {
    ASSERT_EQ(0, prepare("SELECT Task FROM {Tasks} WHERE Priority > 3"));
    ASSERT_EQ(0, ExecuteQuery(session.stmt, nullptr, false));
    EXPECT_EQ(1, AsSelect(statement()).wherePushed);
    ASSERT_EQ(0, prepare("SELECT Task FROM {Tasks} WHERE Hours > 10 OR Hours IN "
                         "(SELECT Hours FROM {Tasks} WHERE Hours < 1)"));
    ASSERT_EQ(0, ExecuteQuery(session.stmt, nullptr, false));
    const SelectNode& outer = AsSelect(statement());
    EXPECT_EQ(0, outer.wherePushed);
    EXPECT_EQ("", tasks()->pushDown.whereCriteria);
    const SQLNODE* inner = AsComparison(AsBoolean(outer.where).right).right;
    EXPECT_EQ("{'10'.LT.'1'}",
              AsTable(AsTableItem(AsSelect(inner).tableList).table).tableDef->pushDown.whereCriteria);
}

}  // namespace
