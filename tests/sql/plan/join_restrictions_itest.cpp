// Key restrictions of a join's tables against the sample CRM tables: which
// comparisons restrict a table for each row of the tables read before it,
// turned so that its own column stands on the left, best key first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdb/table_def.h"
#include "sql/plan/join_restrictions.h"
#include "tests/sql/engine_fixture.h"

namespace {

class JoinRestrictionsITest : public sqltest::EngineITest {
protected:
    // The i-th table of the statement's FROM list.
    SQLNODE* table(int i) {
        SQLNODE* item = AsSelect(statement()).tableList;
        while (i-- > 0) item = AsTableItem(item).nextTable;
        return AsTableItem(item).table;
    }

    // The chain FindRestriction links for `t` from the WHERE.
    std::vector<SQLNODE*> chain(SQLNODE* t) {
        int16_t count = 0;
        SQLNODE* first = nullptr;
        // What FindRestriction itself does to the flag: the optimizer's static
        // criteria may already have cleared it for comparisons they keep local.
        AsTable(t).tableDef->pushDown.wherePushed = true;
        // 1019 only says the condition restricts nothing: the chain is the answer.
        (void)FindRestriction(session.stmt, nullptr, false, t, AsSelect(statement()).where, statement(), &count,
                              &first);
        std::vector<SQLNODE*> out;
        for (SQLNODE* c = first; c; c = AsComparison(c).nextKeyRestriction) out.push_back(c);
        EXPECT_EQ(static_cast<size_t>(count), out.size());
        return out;
    }
};

}  // namespace

TEST_F(JoinRestrictionsITest, ComparisonsThatRestrictATableForEachOuterRow) {
    struct Case {
        const char* where;
        size_t orders, customers;  // comparisons linked for o (read first) and for c
        // clang-format off
    } cases[] = {
        {"o.Customer = c.[Customer Code]", 0, 1},
        {"c.[Customer Code] = o.Customer", 0, 1},
        {"c.City = 'Paris' AND o.[Order No] > 1001", 1, 1},
        {"c.[Customer Code] IN ('C-001', 'C-002') AND c.Name = o.Customer", 0, 2},
        {"c.[Customer Code] = o.Customer OR c.City = 'Paris'", 0, 0},
        {"NOT (c.[Customer Code] = o.Customer AND c.VIP = 1)", 0, 0},
        {"NOT (c.[Customer Code] = o.Customer)", 0, 1},  // read as <>
        {"c.Name = c.City", 0, 0},                       // one table's two columns
        {"o.Customer BETWEEN c.Name AND c.City", 0, 0},  // cannot be turned around
        {"c.[Credit Limit] > o.Amount + 1", 0, 0},       // a value no rewind reads
        {"c.[Customer Code] = o.Customer AND EXISTS (SELECT * FROM bq9crmrdr x)", 0, 1},
    };
    // clang-format on
    for (const Case& k : cases) {
        ASSERT_EQ(prepare(std::string("SELECT o.[Order No] FROM {Orders} o, {Customers} c WHERE ") + k.where), 0)
            << k.where;
        SQLNODE* orders = table(0);
        SQLNODE* customers = table(1);
        EXPECT_EQ(chain(orders).size(), k.orders) << k.where;
        const auto linked = chain(customers);
        EXPECT_EQ(linked.size(), k.customers) << k.where;
        for (SQLNODE* c : linked) {
            // The restricted table's column on the left, the value on the right.
            ASSERT_EQ(AsComparison(c).left->nodeKind, NODE_COLUMN) << k.where;
            EXPECT_EQ(AsColumn(AsComparison(c).left).tableNode, customers) << k.where;
        }
    }
}

TEST_F(JoinRestrictionsITest, BestKeysComeFirstAndOrAndNotClearTheWholeWhereFlag) {
    ASSERT_EQ(prepare("SELECT o.[Order No] FROM {Orders} o, {Customers} c WHERE c.Name = o.Customer AND "
                      "c.[Credit Limit] > o.Amount AND c.City = o.Customer AND c.VIP = 1"),
              0);
    const auto linked = chain(table(1));
    ASSERT_EQ(linked.size(), 4u);
    for (size_t i = 1; i < linked.size(); ++i)
        EXPECT_GE(AsComparison(linked[i - 1]).keyLookupRank, AsComparison(linked[i]).keyLookupRank);
    // Equal ranks keep the order of the condition: Name before City.
    std::vector<std::string> columns;
    for (SQLNODE* c : linked) columns.push_back(AsColumn(AsComparison(c).left).columnName);
    auto at = [&](const std::string& name) {
        return std::find(columns.begin(), columns.end(), name) - columns.begin();
    };
    EXPECT_LT(at("Name"), at("City"));
    EXPECT_TRUE(AsTable(table(1)).tableDef->pushDown.wherePushed);

    ASSERT_EQ(prepare("SELECT o.[Order No] FROM {Orders} o, {Customers} c WHERE c.Name = o.Customer OR c.VIP = 1"),
              0);
    EXPECT_TRUE(chain(table(1)).empty());
    EXPECT_FALSE(AsTable(table(1)).tableDef->pushDown.wherePushed);
}
