// WHERE conditions parsed, checked and evaluated against the records of the
// emulator's Tasks table, read through the record cache: column reads of each
// type, NULL cells, and the predicates over them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/internal_codes.h"
#include "odbc/statement_parse.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/execute.h"
#include "sql/exec/fetch_position.h"
#include "sql/node_access.h"
#include "sql/plan/optimize.h"
#include "sql/check/semantic_check.h"
#include "sql/plan/check_and_plan.h"
#include "tests/qdb/session_fixture.h"
#include "tests/sql/engine_fixture.h"
#include "tests/support/emulator.h"

namespace {

// Two ways to run SQL share the fixture's session. matching() stops after the check and evaluates
// the WHERE node itself on each record of one table; query() goes on through ExecuteQuery and
// FetchRow, which the tests with joins, subqueries and fetch order need.
class EvaluateITest : public sqltest::EngineITest {
protected:
    // The record ids of Tasks for which `condition` is TRUE; "error <code>"
    // entries report a failed check or evaluation.
    std::set<std::string> matching(const std::string& condition) {
        int rc = sqltest::prepareText(session.stmt, session.dbc->qdb,
                                      "SELECT Task FROM {Tasks} WHERE " + condition, sqltest::Steps::Check);
        if (rc) return {"error " + std::to_string(rc) + " " + session.stmt->error.detail()};
        SQLNODE* select = statement();
        SQLNODE* table = AsTableItem(AsSelect(select).tableList).table;
        // Reading moves this definition along, and the condition's columns take their values from
        // its current record, so it must be the one attached to the checked tree.
        QDBTABLEDEF* def = AsTable(table).tableDef;
        std::set<std::string> ids;
        EXPECT_EQ(QDBRewind(def), 0);
        while ((rc = stepCode(QDBNextRecord(def, false))) == 0) {
            SQLNODE* where = AsSelect(select).where;
            if ((rc = EvaluateExpression(session.stmt, where)) != 0) return {"error " + std::to_string(rc)};
            if (!where->isNull && where->value.number == 1.0) {
                unsigned int id = 0;
                EXPECT_EQ(QDBGetBookmark(def, &id), 0);
                ids.insert(std::to_string(id));
            }
        }
        EXPECT_EQ(rc, 1);
        return ids;
    }

    // Runs a SELECT; its rows' first item, evaluated ("-" for NULL), in fetch
    // order, or "error <code>".
    std::vector<std::string> query(const std::string& sql) {
        STMT* stmt = session.stmt;
        int rc = prepare(sql);
        // The tree is reached only after a successful prepare; otherwise select stays null and the
        // nonzero rc keeps the later steps from using it.
        SQLNODE* select = rc ? nullptr : statement();
        if (rc == 0) rc = ExecuteQuery(stmt, nullptr, false);
        std::vector<std::string> rows;
        // The assignment inside the condition keeps the last code: RES_NO_DATA after the last row,
        // or the error that is reported after the loop.
        while (rc == 0 && (rc = FetchRow(stmt, select, SQL_FETCH_NEXT, 0)) == 0) {
            // The item is evaluated after each fetch and its text stored before the next one,
            // because every row reuses the same node.
            SQLNODE* first = AsValueItem(AsSelect(select).selectList).expression;
            if ((rc = EvaluateExpression(stmt, first)) != 0) break;
            rows.push_back(first->isNull ? "-" : sqlValueNodeToString(first));
        }
        // Rows fetched before a failure stay in front of the error entry, so a case expecting the
        // error alone also expects no row before it.
        if (rc != RES_NO_DATA) rows.push_back("error " + std::to_string(rc) + " " + stmt->error.detail());
        return rows;
    }
};

using Ids = std::set<std::string>;

// The reversed BETWEEN selects nothing, as no date is both on or after 2024-03-31 and on or before
// 2024-02-01.
TEST_F(EvaluateITest, PredicatesOverTheColumnsOfEachType) {
    struct Case {
        const char* condition;
        Ids ids;
        // clang-format off
    } cases[] = {
        {"Hours > 5", {"1", "3", "4", "6"}},
        {"NOT (Hours > 5)", {"2", "5", "7", "9", "10"}},  // record 8 has no hours: unknown either way
        {"Hours IS NULL", {"8"}},
        {"Hours IS NOT NULL AND Hours <= 0.5", {"5", "10"}},
        {"Hours IN (3, 8)", {"2", "3"}},
        {"Hours NOT IN (3, 8)", {"1", "4", "5", "6", "7", "9", "10"}},
        {"Task = 'design THE mill   '", {"1"}},
        {"Task LIKE 'Print%' OR Hours > 30", {"5", "6"}},
        {"Notes LIKE '%first%store%'", {"1"}},  // across the line end
        {"Task LIKE '%''quoted''%'", {"7"}},
        {"[Due Date] BETWEEN {d '2024-02-01'} AND {d '2024-03-31'}", {"1", "3", "4"}},
        {"[Due Date] BETWEEN {d '2024-03-31'} AND {d '2024-02-01'}", {}},
        {"[Due Date] < {d '1900-01-01'}", {"6"}},
        {"[Last Worked] > {ts '2024-02-01 00:00:00'}", {"1", "4"}},
        {"[Start Time] < {t '09:00:00'}", {"3"}},
        {"Status <> 'Completed' AND Hours < 10", {"3", "7", "9", "10"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(matching(c.condition), c.ids) << c.condition;
}

// 'Zero hours' has 10 characters, so record 10 meets both the UCASE and the LENGTH case.
TEST_F(EvaluateITest, ScalarCallsOverColumns) {
    struct Case {
        const char* condition;
        Ids ids;
    } cases[] = {
        {"{fn UCASE(Task)} = 'ZERO HOURS'", {"10"}},
        {"{fn LENGTH(Task)} <= 11", {"3", "8", "10"}},
        {"{fn IFNULL(Hours, -1)} < 0", {"8"}},
        {"{fn MONTH([Due Date])} = 2", {"1", "4"}},
    };
    for (const Case& c : cases) EXPECT_EQ(matching(c.condition), c.ids) << c.condition;
}

}  // namespace

// Dates and numbers combine in whole days: 2024-02-15 - 30 is 2024-01-16, which picks record 1. A
// date minus a date is a day count, below 31 for due dates before 2024-02-01 and negative for the
// one before 1900. For record 8, Hours - Hours is NULL and IFNULL makes it -1; where hours are
// present the difference is 0.
TEST_F(EvaluateITest, ArithmeticOverColumns) {
    struct Case {
        const char* condition;
        Ids ids;
        // clang-format off
    } cases[] = {
        {"Hours * 2 = [Double Hours] AND Hours >= 2", {"1", "2", "3", "4", "6", "7"}},
        {"Hours + 1 > 10 AND -Hours < -20", {"6"}},
        {"Hours * 4 = 2", {"5"}},
        {"[Due Date] + 1 = {d '2024-02-29'}", {"4"}},
        {"[Due Date] - {d '2024-01-01'} < 31", {"2", "6"}},
        {"[Due Date] - 30 = {d '2024-01-16'}", {"1"}},
        {"Task + '!' = 'Zero hours!'", {"10"}},
        {"{fn IFNULL(Hours - Hours, -1)} = -1", {"8"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(matching(c.condition), c.ids) << c.condition;
    // Hours - Hours is 0 for a record that has hours, so the division fails and matching() returns
    // at once with the error as its only entry, without detail text.
    EXPECT_EQ(*matching("Hours / (Hours - Hours) > 1").begin(), "error 1053");
}

TEST_F(EvaluateITest, SubqueriesRunForEachOuterRow) {
    using Rows = std::vector<std::string>;
    // The parenthesis stays open: a case using this text either closes it at once or first adds a
    // condition on the amount. The reference to c ties the subquery to the outer row, so its
    // result can change with each customer.
    const std::string orders = "(SELECT o.Amount FROM {Orders} o WHERE o.Customer = c.Customer_Code";
    struct Case {
        std::string sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT c.Customer_Code FROM {Customers} c WHERE EXISTS " + orders + " AND o.Amount > 500)", {"C-001", "C-004"}},
        {"SELECT c.Customer_Code FROM {Customers} c WHERE NOT EXISTS " + orders + ")", {"C-005"}},
        {"SELECT c.Customer_Code FROM {Customers} c WHERE c.Customer_Code IN (SELECT o.Customer FROM {Orders} o WHERE o.Amount < 100)",
         {"C-002", "C-003", "C-004"}},
        // C-003 has no credit limit: no amount is known to be outside the list.
        {"SELECT o.Order_No FROM {Orders} o WHERE o.Amount NOT IN (SELECT c.Credit_Limit FROM {Customers} c)", {}},
        {"SELECT o.Order_No FROM {Orders} o WHERE o.Amount NOT IN "
         "(SELECT c.Credit_Limit FROM {Customers} c WHERE c.Credit_Limit IS NOT NULL)",
         {"1001", "1002", "1003", "1004", "1005", "1006", "1007"}},
        // C-003 has no limit: unknown against its order; C-005 has no orders: ALL holds.
        {"SELECT c.Customer_Code FROM {Customers} c WHERE c.Credit_Limit > ALL " + orders + ")",
         {"C-001", "C-002", "C-004", "C-005"}},
        {"SELECT c.Customer_Code FROM {Customers} c WHERE 1000 <= ANY " + orders + ")", {"C-001", "C-004"}},
        // A single value: customers without such an order compare with NULL.
        {"SELECT c.Customer_Code FROM {Customers} c WHERE c.Credit_Limit = " + orders + " AND o.Amount >= 300)", {"C-006"}},
        {"SELECT c.Customer_Code FROM {Customers} c WHERE c.Credit_Limit = " + orders + ")", {"error 1067 a subquery used as one value gave more than one row"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(query(c.sql), c.rows) << c.sql;
}

// C-005 has no orders, so the join still gives it one row with the columns of o NULL, and the IS
// NULL test in WHERE finds it.
TEST_F(EvaluateITest, ColumnsOfTheNullRowOfAnOuterJoinAreNull) {
    EXPECT_EQ(
        query(
            "SELECT c.Customer_Code FROM {Customers} c LEFT OUTER JOIN {Orders} o ON o.Customer = c.Customer_Code "
            "WHERE o.Amount IS NULL"),
        (std::vector<std::string>{"C-005"}));
    // A London customer without orders would add a "-" entry; here just two amounts are expected,
    // in fetch order and with both decimals.
    EXPECT_EQ(
        query("SELECT o.Amount FROM {Customers} c LEFT OUTER JOIN {Orders} o ON o.Customer = c.Customer_Code "
              "WHERE c.City = 'LONDON'"),
        (std::vector<std::string>{"45.50", "300.00"}));
}

TEST_F(EvaluateITest, ACorrelatedSubqueryReadsItsTableOnce) {
    // Only the requests of this query may count, so the log is emptied right before it.
    qbemu::clearLog();
    EXPECT_EQ(query("SELECT c.Customer_Code FROM {Customers} c WHERE EXISTS "
                    "(SELECT o.Amount FROM {Orders} o WHERE o.Customer = c.Customer_Code AND o.Amount > 500)"),
              (std::vector<std::string>{"C-001", "C-004"}));
    // One id list and one page per table, whatever the number of outer rows.
    int lists = 0, pages = 0;
    for (const auto& r : qbemu::log()) {
        lists += r.action == "API_GenResultsTable";
        pages += r.action == "API_DoQuery";
    }
    // Two tables are involved, Customers and Orders. Reading Orders again for each customer would
    // raise these counts even though the rows still came out right.
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(pages, 2);
}
