// GROUP BY, HAVING, aggregates, DISTINCT and keysets run against the
// emulator's sample tables and read back cell by cell as the fetch does
// (Customers: City holds "London" and "london" and one empty text; Orders: one
// order without a customer and one without a date, NUMERIC amounts, one
// negative).
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sql/exec/evaluate.h"
#include "sql/exec/execute.h"
#include "sql/exec/fetch_position.h"
#include "sql/node_access.h"
#include "tests/sql/engine_fixture.h"

namespace {

using Rows = std::vector<std::string>;

class GroupingITest : public sqltest::EngineITest {
protected:
    // Parses, checks, optimizes and runs `sql`; the first failing code.
    int run(const std::string& sql) {
        int rc = prepare(sql);
        return rc ? rc : ExecuteQuery(session.stmt, nullptr, false);
    }

    // The evaluated value of a select-list expression as text; "-" for NULL.
    std::string cell(SQLNODE* expression) {
        int rc = EvaluateExpression(session.stmt, expression);
        if (rc) return "(code " + std::to_string(rc) + ")";
        if (expression->isNull) return "-";
        char text[64];
        switch (expression->valueType) {
        case TLVX_CHAR:
        case TLVX_NUMERIC: return expression->value.text;
        case TLVX_INTEGER:
        case TLVX_DOUBLE: std::snprintf(text, sizeof text, "%.15g", expression->value.number); return text;
        case TLVX_DATE: {
            const DATE_STRUCT& d = expression->value.date;
            std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
            return text;
        }
        default: return "(type " + std::to_string(expression->valueType) + ")";
        }
    }
    std::string row(SQLNODE* select) {
        std::string out;
        for (SQLNODE* i = AsSelect(select).selectList; i; i = AsValueItem(i).nextValue)
            out += (i == AsSelect(select).selectList ? "" : "|") + cell(AsValueItem(i).expression);
        return out;
    }
    // The row a fetch of that kind lands on, or "(end)".
    std::string fetch(unsigned short kind, long offset = 0) {
        SQLNODE* select = statement();
        int rc = FetchRow(session.stmt, select, kind, offset);
        return rc ? "(end)" : row(select);
    }
    Rows rows(const std::string& sql) {
        int rc = run(sql);
        EXPECT_EQ(rc, 0) << sql << ": " << session.stmt->error.detail();
        if (rc) return {};
        Rows out;
        for (std::string r; (r = fetch(SQL_FETCH_NEXT)) != "(end)";) out.push_back(r);
        return out;
    }
};

}  // namespace

// Letter case apart, "London" and "london" are one city: one group, shown as
// the first of them. Groups come in the order of the aggregates asked for.
TEST_F(GroupingITest, GroupsHavingAndOrderByAnAggregate) {
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT Customer, COUNT(*), SUM(Amount) FROM {Orders} GROUP BY Customer ORDER BY COUNT(*) DESC, Customer",
         {"C-001|2|1199.99", "C-004|2|12000.01", "|1|10.00", "C-002|1|45.50", "C-003|1|-25.00", "C-006|1|300.00"}},
        {"SELECT City, COUNT(*) FROM {Customers} GROUP BY City", {"|1", "Dublin|1", "London|2", "Paris|1", "Zürich|1"}},
        // A NULL key is a group of its own, apart from 0.
        {"SELECT [Credit Limit], COUNT(*) FROM {Customers} WHERE [Credit Limit] > 1000 OR [Credit Limit] IS NULL "
         "GROUP BY [Credit Limit]",
         {"-|1", "1200.50|1", "50000.00|1", "75000.00|1"}},
        {"SELECT Customer, Shipped, COUNT(*) FROM {Orders} WHERE Customer = 'C-001' OR Customer = 'C-004' "
         "GROUP BY Customer, Shipped",
         {"C-001|0|1", "C-001|1|1", "C-004|0|1", "C-004|1|1"}},
        {"SELECT Customer, SUM(Amount) FROM {Orders} GROUP BY Customer HAVING COUNT(*) > 1 ORDER BY SUM(Amount) DESC",
         {"C-004|12000.01", "C-001|1199.99"}},
        // A HAVING that is NULL (the NULL key's SUM, and NOT of it) drops its group.
        {"SELECT [Credit Limit], SUM([Credit Limit]) FROM {Customers} GROUP BY [Credit Limit] "
         "HAVING SUM([Credit Limit]) > 1000",
         {"1200.50|1200.50", "50000.00|50000.00", "75000.00|75000.00"}},
        {"SELECT [Credit Limit], COUNT(*) FROM {Customers} GROUP BY [Credit Limit] HAVING NOT ([Credit Limit] <= 1000)",
         {"1200.50|1", "50000.00|1", "75000.00|1"}},
        {"SELECT VIP, AVG([Credit Limit]), MIN(City), MAX(City) FROM {Customers} GROUP BY VIP ORDER BY AVG([Credit Limit])",
         {"0|500.166666666667||London", "1|62500|Paris|Zürich"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

TEST_F(GroupingITest, AggregatesOverTheWholeTable) {
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        // COUNT(DISTINCT) passes over NULL; the dates of one month are not one value.
        {"SELECT COUNT(*), COUNT([Ordered On]), COUNT(DISTINCT Customer), COUNT(DISTINCT [Ordered On]) FROM {Orders}",
         {"8|7|6|7"}},
        {"SELECT COUNT(DISTINCT City), COUNT(DISTINCT [Credit Limit]) FROM {Customers}", {"5|5"}},
        // Sums past 32 bits stay exact in every numeric type.
        {"SELECT SUM([Order No]), AVG([Order No]), SUM(Amount), AVG(Amount) FROM {Orders}",
         {"8036|1004.5|13530.50|1691.3125"}},
        {"SELECT SUM(fid3 * 1000000000), SUM([Order No] * 10000000), SUM(Amount * 1000000) FROM {Orders}",
         {"36000000000|80360000000|13530500000.00"}},
        {"SELECT MIN([Ordered On]), MAX([Ordered On]), MIN(Amount), MAX(Amount) FROM {Orders}",
         {"2024-03-01|2024-06-01|-25.00|12000.00"}},
        // Over no rows: one row, COUNT 0, the others NULL.
        {"SELECT COUNT(*), SUM(Amount), AVG(Amount), MAX(Customer) FROM {Orders} WHERE Amount > 1000000",
         {"0|-|-|-"}},
        {"SELECT COUNT(*) FROM {Orders} HAVING COUNT(*) > 8", {}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

TEST_F(GroupingITest, AggregateOnlyUnionMembersAreGroupedByTheirOwnLayout) {
    // A DATE's slot is narrower than a TIMESTAMP's: each member's record is
    // folded and kept at its own length, not at the last member's.
    for (const char* join : {" UNION ", " UNION ALL "}) {
        const std::string sql = std::string("SELECT MAX([Due Date]) FROM {Tasks}") + join +
                                "SELECT MAX([Last Worked]) FROM {Tasks}";
        EXPECT_EQ(rows(sql).size(), 2u) << sql;
        const std::string mixed = std::string("SELECT COUNT(*) FROM {Orders}") + join +
                                  "SELECT COUNT(DISTINCT Customer) FROM {Orders}";
        Rows counts = rows(mixed);
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, (Rows{"6", "8"})) << mixed;
    }
}

TEST_F(GroupingITest, DistinctKeepsTheRequestedOrder) {
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT DISTINCT City FROM {Customers} ORDER BY City DESC", {"Zürich", "Paris", "London", "Dublin", ""}},
        {"SELECT DISTINCT City FROM {Customers}", {"", "Dublin", "London", "Paris", "Zürich"}},
        {"SELECT DISTINCT 'x' FROM {Orders}", {"x"}},
        {"SELECT DISTINCT Shipped, Customer FROM {Orders} WHERE Amount > 100 ORDER BY Customer DESC",
         {"1|C-006", "0|C-004", "1|C-001", "0|C-001"}},
        {"SELECT DISTINCT COUNT(*) FROM {Orders} GROUP BY Customer ORDER BY COUNT(*)", {"1", "2"}},
        {"SELECT City FROM {Customers} WHERE VIP = 1 UNION SELECT City FROM {Customers}",
         {"", "Dublin", "London", "Paris", "Zürich"}},
        // (S1 UNION S2) UNION ALL S3: the last branch keeps its duplicates.
        {"SELECT City FROM {Customers} WHERE VIP = 1 UNION SELECT City FROM {Customers} WHERE VIP = 1 "
         "UNION ALL SELECT City FROM {Customers} WHERE VIP = 1",
         {"Paris", "Zürich", "Zürich", "Paris"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

// A keyset cursor scrolls both ways over the rows it gave forwards.
TEST_F(GroupingITest, KeysetScrollsBothWays) {
    session.stmt->cursorType = SQL_CURSOR_KEYSET_DRIVEN;
    const Rows forwards = rows("SELECT [Customer Code], City FROM {Customers}");
    ASSERT_EQ(forwards.size(), 6u);
    Rows backwards;
    for (std::string r = fetch(SQL_FETCH_LAST); r != "(end)"; r = fetch(SQL_FETCH_PRIOR))
        backwards.insert(backwards.begin(), r);
    EXPECT_EQ(backwards, forwards);
    EXPECT_EQ(fetch(SQL_FETCH_ABSOLUTE, 3), forwards[2]);
    EXPECT_EQ(fetch(SQL_FETCH_RELATIVE, -1), forwards[1]);
    EXPECT_EQ(fetch(SQL_FETCH_FIRST), forwards[0]);
}
