// WHERE conditions parsed, checked and evaluated against the records of the
// emulator's Tasks table, read through the record cache: column reads of each
// type, NULL cells, and the predicates over them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "sql/evaluate.h"
#include "sql/node_access.h"
#include "sql/parse.h"
#include "sql/semantic_check.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

// matching() runs a condition without planning or fetching: it parses and checks a SELECT, then
// moves through the table's records itself and evaluates the WHERE node on each.
class EvaluateITest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qbemu::reset(); }
    void SetUp() override {
        session.open();
        session.dbc->qdb->currentStatement = session.stmt;
    }
    void TearDown() override { FreeTree(tree); }

    // The record ids of Tasks for which `condition` is TRUE; "error <code>"
    // entries report a failed check or evaluation.
    std::set<std::string> matching(const std::string& condition) {
        FreeTree(tree);
        std::string sql = "SELECT Task FROM bq8pttskx WHERE " + condition;
        int rc = Parse(session.stmt, session.dbc->qdb, sql.data(), sql.size(), &tree);
        // The check runs only on a tree that parsed, and must precede the lines below, which take
        // the table definition from the checked tree.
        if (rc == 0) rc = SemanticCheck(session.stmt, &tree, RootOf(tree), false, false, nullptr, nullptr);
        if (rc) return {"error " + std::to_string(rc) + " " + session.stmt->errorDetail};
        SQLNODE* select = RootOf(tree)->root.statement;
        SQLNODE* table = AsTableItem(AsSelect(select).tableList).table;
        QDBTABLEDEF* def = AsTable(table).tableDef;
        std::set<std::string> ids;
        QDBRewind(def);
        // Moving to the next record comes before evaluation, because the condition's columns take
        // their values from the current record. 0 means a record was read.
        while ((rc = QDBNextRecord(def, false)) == 0) {
            SQLNODE* where = AsSelect(select).where;
            if ((rc = EvaluateExpression(session.stmt, where)) != 0)
                return {"error " + std::to_string(rc) + " " + session.stmt->errorDetail};
            // An unknown condition must not select the record, so the null flag is tested before
            // the number.
            if (!where->isNull && where->value.number == 1.0) {
                unsigned int id = 0;
                QDBGetBookmark(def, &id);
                ids.insert(std::to_string(id));
            }
        }
        // The loop ends normally with 1, after the last record; another code means the ids may be
        // incomplete.
        EXPECT_EQ(rc, 1);
        return ids;
    }

    qdbtest::Session session{qdbtest::dataSource("QBEmu")};
    SQLNODELIST* tree = nullptr;
};

using Ids = std::set<std::string>;

// Hours > 5 selects 1, 3, 4 and 6, its negation 2, 5, 7, 9 and 10; record 8 is in neither set,
// since NOT of unknown stays unknown. IN and NOT IN both leave it out too. The text equality holds
// despite different case and trailing spaces.
TEST_F(EvaluateITest, PredicatesOverTheColumnsOfEachType) {
    struct Case {
        const char* condition;
        Ids ids;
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
    for (const Case& c : cases) EXPECT_EQ(matching(c.condition), c.ids) << c.condition;
}

// IFNULL turns the missing hours of record 8 into -1, so the comparison is TRUE where a bare Hours
// < 0 would be unknown.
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
