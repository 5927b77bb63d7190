// Running checked SELECTs against the emulator and fetching their rows: rows
// streamed from the record loop over one table, joins and UNION branches,
// counted with the request log; the flush before each run; materialised rows
// walked in every direction and the tables put back by bookmark, also after a
// flush; the statement kinds not run here yet.
#include <gtest/gtest.h>

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc/statement_parse.h"
#include "qdb/record_reading.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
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

class ExecuteITest : public sqltest::EngineITest {
protected:
    // A connect gives every setting its default; FLUSHONREWIND's is "1".
    ExecuteITest() : EngineITest({{"FLUSHONREWIND", "1"}}) {}

    // Parses, checks, optimizes and runs `sql`; the run's code.
    int run(const std::string& sql, bool check = true) {
        STMT* stmt = session.stmt;
        int rc = sqltest::prepareText(stmt, session.dbc->qdb, sql,
                                      check ? sqltest::Steps::Check : sqltest::Steps::Parse);
        EXPECT_EQ(rc, 0) << sql << ": " << stmt->error.detail();
        if (rc) return -1;
        return again();
    }
    // Runs the statement's tree once more, as a new execution does.
    int again() {
        STMT* stmt = session.stmt;
        int rc = sqltest::plan(stmt);
        return rc ? rc : ExecuteQuery(stmt, nullptr, false);
    }
    // A select-list item of the row's SELECT as text; "-" for NULL.
    static std::string cell(SQLNODE* select, int n) {
        SQLNODE* item = AsSelect(select).selectList;
        while (item && n-- > 0) item = AsValueItem(item).nextValue;
        SQLNODE* column = AsValueItem(item).expression;
        SQLNODE* table = AsColumn(column).tableNode;
        if (AsTable(table).nullRow) return "-";
        char buffer[256];
        int64_t length = 0;
        short code = readCode(QDBGetData(AsTable(table).tableDef,
                                         static_cast<unsigned short>(AsColumn(column).columnIndex), 0,
                                         CellForm::Text, buffer, sizeof buffer, &length));
        if (code != 0) return "(code " + std::to_string(code) + ")";
        return length == SQL_NULL_DATA ? "-" : std::string(buffer, static_cast<size_t>(length));
    }
    static std::string row(SQLNODE* select) {
        std::string out;
        int n = 0;
        for (SQLNODE* i = AsSelect(select).selectList; i; i = AsValueItem(i).nextValue, ++n)
            out += (n ? "|" : "") + cell(select, n);
        return out;
    }
    // Every row that NEXT gives; the code that ended them in `last`.
    std::vector<std::string> fetchAll(int* last = nullptr) {
        std::vector<std::string> out;
        int code;
        for (;;) {
            SQLNODE* select = statement();
            code = FetchRow(session.stmt, select, SQL_FETCH_NEXT, 0);
            session.stmt->parseTree.root()->root.statement = select;
            if (code != 0) break;
            out.push_back(row(select));
        }
        if (last) *last = code;
        return out;
    }
};

}  // namespace

TEST_F(ExecuteITest, SingleTableRowsStreamWithOneListAndOnePagePerChunk) {
    qbemu::clearLog();
    ASSERT_EQ(run("SELECT Task, Hours FROM {Tasks}"), 0) << session.stmt->error.message();
    STMT* stmt = session.stmt;
    EXPECT_EQ(stmt->resultKind, RESULT_QUERY);
    EXPECT_EQ(stmt->dynamicFunctionCode, 85);
    EXPECT_EQ(stmt->rowCount, -1);  // streamed: not counted
    EXPECT_EQ(AsSelect(statement()).currentRow, -1);
    int last = 0;
    std::vector<std::string> rows = fetchAll(&last);
    EXPECT_EQ(last, 1038);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "Design the mill|12.5");
    EXPECT_EQ(rows[7], "Orphan task|-");
    EXPECT_EQ(AsSelect(statement()).currentRow, -2);
    EXPECT_EQ(qbemu::log("API_GenResultsTable").size(), 1u);
    auto pages = qbemu::log("API_DoQuery");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].field("clist"), "6.10");

    // Past the end: again no row, and no scrolling without materialised rows.
    SQLNODE* select = statement();
    EXPECT_EQ(FetchRow(stmt, select, SQL_FETCH_NEXT, 0), 1038);
    EXPECT_EQ(FetchRow(stmt, select, SQL_FETCH_FIRST, 0), 1019);
    EXPECT_EQ(stmt->error.detail(), "No sort file and fetch type is not SQL_FETCH_NEXT");
}

TEST_F(ExecuteITest, EveryRunReadsAfreshUnlessFlushOnRewindIsEmpty) {
    qbemu::clearLog();
    ASSERT_EQ(run("SELECT Sensor FROM {Readings}"), 0);
    EXPECT_EQ(fetchAll().size(), 2500u);
    EXPECT_EQ(qbemu::log("API_GenResultsTable").size(), 1u);
    EXPECT_EQ(qbemu::log("API_DoQuery").size(), 3u);  // ceil(2500 / 1000)

    qbemu::clearLog();
    ASSERT_EQ(again(), 0);
    EXPECT_EQ(fetchAll().size(), 2500u);
    EXPECT_EQ(qbemu::log("API_GenResultsTable").size(), 1u);
    EXPECT_EQ(qbemu::log("API_DoQuery").size(), 3u);

    // Without the flush the cached records serve the next run. A flushed
    // run keeps only the pages around its end, so the first run without it
    // reads the table once more, and keeps it.
    session.dbc->settings["FLUSHONREWIND"] = "";
    ASSERT_EQ(again(), 0);
    EXPECT_EQ(fetchAll().size(), 2500u);
    qbemu::clearLog();
    ASSERT_EQ(again(), 0);
    EXPECT_EQ(fetchAll().size(), 2500u);
    EXPECT_TRUE(qbemu::log().empty());
}

TEST_F(ExecuteITest, CommaJoinGivesEveryCombinationOuterTableFirst) {
    qbemu::clearLog();
    ASSERT_EQ(run("SELECT c.[Customer Code], o.[Order No] FROM {Customers} c, {Orders} o"), 0)
        << session.stmt->error.message();
    std::vector<std::string> rows = fetchAll();
    ASSERT_EQ(rows.size(), 48u);
    EXPECT_EQ(rows[0], "C-001|1001");
    EXPECT_EQ(rows[7], "C-001|1008");
    EXPECT_EQ(rows[8], "C-002|1001");
    EXPECT_EQ(rows[47], "C-006|1008");
    // The inner table is read once; its later passes come from the cache.
    EXPECT_EQ(qbemu::log("API_GenResultsTable").size(), 2u);
    EXPECT_EQ(qbemu::log("API_DoQuery").size(), 2u);
}

TEST_F(ExecuteITest, NoRowAtAll) {
    struct Case {
        const char* sql;
        int rowCount;  // 0 when the rewind finds no row, -1 when the first fetch does
    } cases[] = {
        {"SELECT Name FROM {Scratch}", -1},
        {"SELECT c.Name FROM {Scratch} s, {Customers} c", 0},
        {"SELECT c.Name FROM {Customers} c, {Scratch} s", -1},
    };
    for (const Case& c : cases) {
        qbemu::clearLog();
        ASSERT_EQ(run(c.sql), 0) << c.sql;
        EXPECT_EQ(session.stmt->rowCount, c.rowCount) << c.sql;
        EXPECT_EQ(session.stmt->resultKind, RESULT_QUERY) << c.sql;
        int last = 0;
        EXPECT_TRUE(fetchAll(&last).empty()) << c.sql;
        EXPECT_EQ(last, 1038) << c.sql;
        EXPECT_EQ(AsSelect(statement()).currentRow, -2) << c.sql;
        // An empty inner table is asked once, not once per outer row.
        EXPECT_LE(qbemu::log("API_GenResultsTable").size(), 2u) << c.sql;
    }
}

TEST_F(ExecuteITest, UnionAllBranchesStreamOneAfterTheOtherAndRunAgain) {
    ASSERT_EQ(run("SELECT Name FROM {Customers} UNION ALL SELECT Customer FROM {Orders}"), 0)
        << session.stmt->error.message();
    SQLNODE* first = statement();
    std::vector<std::string> rows = fetchAll();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], "Acme Corp");
    EXPECT_EQ(rows[6], "C-001");  // the second branch's first row
    EXPECT_EQ(rows[13], "C-006");
    EXPECT_EQ(AsSelect(first).currentRow, -2);

    // A new run starts again with the first branch.
    ASSERT_EQ(again(), 0);
    EXPECT_EQ(statement(), first);
    EXPECT_EQ(fetchAll(), rows);
}

TEST_F(ExecuteITest, DataDefinitionOnAnUnknownTableFailsWithItsFunctionCode) {
    struct Case {
        const char* sql;
        int functionCode;
    } cases[] = {
        {"CREATE TABLE t (a CHAR(5))", 77},
        {"DROP TABLE t", 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.sql, false), 999) << c.sql;
        EXPECT_EQ(session.stmt->dynamicFunctionCode, c.functionCode) << c.sql;
        EXPECT_NE(session.stmt->error.message().find("Invalid DBID"), std::string::npos)
            << session.stmt->error.message();
    }
}

// Materialised rows, laid out as the sort lays them out: the SELECT, then one
// bookmark per table from the SELECT's bookmark offset.
class MaterialisedITest : public ExecuteITest {
protected:
    // Runs the SELECT and lays down records for `ids` (-1: the NULL row).
    void materialise(const std::string& sql, const std::vector<std::vector<int>>& ids) {
        ASSERT_EQ(run(sql), 0) << session.stmt->error.message();
        SQLNODE* select = statement();
        SelectNode& s = AsSelect(select);
        s.bookmarkOffset = 8;
        s.rows = newRecordList(session.stmt->parseTree.slot());
        for (const std::vector<int>& bookmarks : ids) {
            std::string record(reinterpret_cast<const char*>(&select), sizeof select);
            for (int id : bookmarks) {
                uint32_t b = id < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(id);
                record.append(reinterpret_cast<const char*>(&b), 4);
            }
            s.rows->rows.push_back(record);
        }
        s.rowCount = static_cast<int32_t>(ids.size());
        EXPECT_EQ(setCurrentRow(select, -1), 0);
    }
    // The fetch's code and the row it left current (its text, or the row state).
    std::string fetch(unsigned short type, long offset = 0) {
        SQLNODE* select = statement();
        int code = FetchRow(session.stmt, select, type, offset);
        long current = static_cast<long>(AsSelect(statement()).currentRow);
        if (code != 0) return std::to_string(code) + "@" + std::to_string(current);
        return std::to_string(current) + ":" + row(select);
    }
};

TEST_F(MaterialisedITest, EveryOrientationMovesOverTheRecordsAndRepositionsTheTables) {
    // Five customers in an order of their own.
    materialise("SELECT [Customer Code] FROM {Customers}", {{5}, {3}, {1}, {4}, {2}});
    struct Step {
        unsigned short type;
        long offset;
        const char* expected;
        // clang-format off
    } steps[] = {
        {SQL_FETCH_RELATIVE, 0, "1038@-1"},
        {SQL_FETCH_ABSOLUTE, 3, "2:C-001"},  // straight after the run
        {SQL_FETCH_FIRST, 0, "0:C-005"},
        {SQL_FETCH_PRIOR, 0, "1038@-1"},
        {SQL_FETCH_NEXT, 0, "0:C-005"},
        {SQL_FETCH_NEXT, 0, "1:C-003"},
        {SQL_FETCH_LAST, 0, "4:C-002"},
        {SQL_FETCH_NEXT, 0, "1038@-2"},
        {SQL_FETCH_PRIOR, 0, "4:C-002"},
        {SQL_FETCH_ABSOLUTE, -5, "0:C-005"},
        {SQL_FETCH_ABSOLUTE, -6, "1038@-1"},
        {SQL_FETCH_ABSOLUTE, 6, "1038@-2"},
        {SQL_FETCH_ABSOLUTE, 0, "1038@-1"},
        {SQL_FETCH_RELATIVE, 3, "2:C-001"},  // from before the first row
        {SQL_FETCH_RELATIVE, 0, "2:C-001"},
        {SQL_FETCH_RELATIVE, -2, "0:C-005"},
        {SQL_FETCH_ABSOLUTE, 3, "2:C-001"},
        {SQL_FETCH_RELATIVE, -3, "1038@-1"},
        {SQL_FETCH_ABSOLUTE, 3, "2:C-001"},
        {SQL_FETCH_RELATIVE, 2, "4:C-002"},
        {SQL_FETCH_ABSOLUTE, 3, "2:C-001"},
        {SQL_FETCH_RELATIVE, 3, "1038@-2"},
        {SQL_FETCH_RELATIVE, -1, "4:C-002"},  // from after the last row
        {SQL_FETCH_BOOKMARK, 5, "4:C-002"},
        {SQL_FETCH_BOOKMARK, 6, "1072@4"},
        {SQL_FETCH_BOOKMARK, 0, "1072@4"},
        {7, 0, "1071@4"},
    };
    // clang-format on
    for (const Step& s : steps)
        EXPECT_EQ(fetch(s.type, s.offset), s.expected) << "orientation " << s.type << " offset " << s.offset;
}

TEST_F(MaterialisedITest, RowsAreFoundAgainAfterTheCacheWasFlushed) {
    materialise("SELECT [Customer Code], Name FROM {Customers}", {{6}, {2}, {4}});
    EXPECT_EQ(fetch(SQL_FETCH_NEXT), "0:C-006|Lowercase inc");
    // Another statement of the connection runs over the same table and flushes it.
    STMT* other = new STMT(session.dbc);
    other->next = session.dbc->statements;
    session.dbc->statements = other;
    ASSERT_EQ(sqltest::prepareText(other, session.dbc->qdb, "SELECT Name FROM {Customers} WHERE 1 = 0",
                                   sqltest::Steps::Plan),
              0);
    other->parseTree.reset();
    session.dbc->statements = other->next;
    delete other;
    session.dbc->qdb->currentStatement = session.stmt;

    EXPECT_EQ(fetch(SQL_FETCH_NEXT), "1:C-002|Babbage & Sons");
    EXPECT_EQ(fetch(SQL_FETCH_LAST), "2:C-004|Société Générale d'Essai");
    EXPECT_EQ(fetch(SQL_FETCH_FIRST), "0:C-006|Lowercase inc");
}

TEST_F(MaterialisedITest, ANullRowBookmarkStandsTheTableOnItsNullRow) {
    materialise("SELECT c.Name, o.[Order No] FROM {Customers} c, {Orders} o", {{5, -1}, {1, 2}});
    EXPECT_EQ(fetch(SQL_FETCH_NEXT), "0:|-");  // customer 5 has an empty name
    EXPECT_EQ(fetch(SQL_FETCH_NEXT), "1:Acme Corp|1002");
    EXPECT_EQ(fetch(SQL_FETCH_FIRST), "0:|-");
}

// Key restrictions as push-down leaves them on a table: rebuilt from their
// value sides at every rewind and sent as the table's criteria.
TEST_F(ExecuteITest, KeyRestrictionsOfARewindGoToTheServiceAsCriteria) {
    struct Case {
        const char* condition;
        const char* orders;  // the Order No values the service returns
    } cases[] = {
        {"o.Customer = 'C-004'", "1004,1005"},
        {"o.Customer IN ('C-001', 'c-004')", "1001,1002,1004,1005"},
        {"o.[Order No] BETWEEN 1002 AND 1004", "1002,1003,1004"},
        {"o.[Order No] > 1006", "1007,1008"},
    };
    for (const Case& c : cases) {
        std::string sql = std::string("SELECT o.[Order No] FROM {Orders} o WHERE ") + c.condition;
        ASSERT_EQ(prepare(sql), 0) << sql;
        SQLNODE* select = statement();
        // The comparison becomes the table's key restriction; the service alone applies it.
        SQLNODE* comparison = AsSelect(select).where;
        AsSelect(select).where = nullptr;
        TableNode& t = AsTable(AsTableItem(AsSelect(select).tableList).table);
        t.keyRestrictionCount = 1;
        t.firstKeyRestriction = comparison;
        qbemu::clearLog();
        ASSERT_EQ(ExecuteQuery(session.stmt, nullptr, false), 0) << sql << ": " << session.stmt->error.message();
        std::string got;
        for (const std::string& r : fetchAll()) got += (got.empty() ? "" : ",") + r;
        EXPECT_EQ(got, c.orders) << sql;
        EXPECT_TRUE(AsComparison(comparison).pushedDown) << sql;
        auto lists = qbemu::log("API_GenResultsTable");
        ASSERT_EQ(lists.size(), 1u) << sql;
        EXPECT_NE(lists[0].field("query"), "") << sql;
    }
}

TEST_F(ExecuteITest, JoinsKeepTheirOwnRowsAndOuterJoinsAddNullRows) {
    const char* on = " ON o.Customer = c.[Customer Code]";
    struct Case {
        std::string sql;
        std::vector<std::string> rows;
        // clang-format off
    } cases[] = {
        {std::string("SELECT c.[Customer Code], o.[Order No] FROM {Customers} c INNER JOIN {Orders} o") + on,
         {"C-001|1001", "C-001|1002", "C-002|1003", "C-003|1007", "C-004|1004", "C-004|1005", "C-006|1008"}},
        // Customer 5 has no order: one row with the order's columns NULL.
        {std::string("SELECT c.[Customer Code], o.[Order No] FROM {Customers} c LEFT OUTER JOIN {Orders} o") + on,
         {"C-001|1001", "C-001|1002", "C-002|1003", "C-003|1007", "C-004|1004", "C-004|1005", "C-005|-",
          "C-006|1008"}},
        {"SELECT c.[Customer Code], o.[Order No] FROM {Customers} c LEFT OUTER JOIN {Orders} o ON 1 = 0",
         {"C-001|-", "C-002|-", "C-003|-", "C-004|-", "C-005|-", "C-006|-"}},
        // The WHERE is tested on the NULL rows too.
        {std::string("SELECT c.[Customer Code], o.[Order No] FROM {Customers} c LEFT OUTER JOIN {Orders} o") + on +
             " WHERE o.[Order No] IS NULL",
         {"C-005|-"}},
        {"SELECT c.[Customer Code], o.[Order No] FROM {Customers} c, {Orders} o "
         "WHERE o.Customer = c.[Customer Code] AND o.Amount > 100",
         {"C-001|1001", "C-001|1002", "C-004|1004", "C-006|1008"}},
        // Joins nest to the right: d joins o, and o (with d) joins c. Where o
        // stands on its NULL row, d has only its own NULL row to give.
        {"SELECT c.[Customer Code], o.[Order No], d.Name FROM {Customers} c LEFT OUTER JOIN {Orders} o "
         "LEFT OUTER JOIN {Customers} d ON d.[Customer Code] = o.Customer ON o.Customer = c.[Customer Code] "
         "WHERE c.City = 'Dublin' OR c.[Customer Code] = 'C-005'",
         {"C-003|1007|O'Brien Ltd", "C-005|-|-"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        qbemu::clearLog();
        ASSERT_EQ(run(c.sql), 0) << c.sql << ": " << session.stmt->error.message();
        int last = 0;
        EXPECT_EQ(fetchAll(&last), c.rows) << c.sql;
        EXPECT_EQ(last, 1038) << c.sql << ": " << session.stmt->error.message();
    }
    // Each table once: the inner one's later passes come from the cache.
    qbemu::clearLog();
    ASSERT_EQ(run(cases[1].sql), 0);
    fetchAll();
    EXPECT_EQ(qbemu::log("API_GenResultsTable").size(), 2u);
    EXPECT_EQ(qbemu::log("API_DoQuery").size(), 2u);
}

// The join index decides an equi-join of numbers on its own; any other
// condition, or a key that is text, is still tested on every row.
TEST_F(ExecuteITest, JoinIndexDecidesOnlyExactNumberEqualities) {
    struct Case {
        std::string sql;
        bool decided;
        std::vector<std::string> rows;
        // clang-format off
    } cases[] = {
        {"SELECT o.[Order No], c.[Customer Code] FROM {Orders} o INNER JOIN {Customers} c ON o.fid3 = c.fid3",
         true, {"1001|C-001", "1002|C-002", "1003|C-003", "1004|C-004", "1005|C-005", "1006|C-006"}},
        {"SELECT o.[Order No], p.fid3 FROM {Orders} o INNER JOIN {Orders} p ON p.[Order No] = o.[Order No] + 0",
         false, {"1001|1", "1002|2", "1003|3", "1004|4", "1005|5", "1006|6", "1007|7", "1008|8"}},
        {"SELECT o.[Order No], c.[Customer Code] FROM {Orders} o INNER JOIN {Customers} c "
         "ON o.fid3 = c.fid3 AND c.[Customer Code] <> 'C-002'",
         false, {"1001|C-001", "1003|C-003", "1004|C-004", "1005|C-005", "1006|C-006"}},
        {"SELECT o.[Order No], c.[Customer Code] FROM {Orders} o INNER JOIN {Customers} c "
         "ON o.Customer = c.[Customer Code] AND o.fid3 = c.fid3",
         false, {"1001|C-001", "1004|C-004"}},
        {"SELECT c.[Customer Code], o.[Order No] FROM {Customers} c LEFT OUTER JOIN {Orders} o ON o.fid3 = c.fid3 "
         "WHERE c.fid3 < 3",
         true, {"C-001|1001", "C-002|1002"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.sql), 0) << c.sql << ": " << session.stmt->error.message();
        std::vector<std::string> rows = fetchAll();
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << c.sql;
        bool decided = false;
        for (SQLNODE* item = AsSelect(statement()).tableList; item; item = AsTableItem(item).nextTable)
            decided = decided || AsTable(AsTableItem(item).table).conditionByIndex;
        EXPECT_EQ(decided, c.decided) << c.sql;
    }
}

TEST_F(ExecuteITest, ASubqueryLeavesTheOuterQueryItsOwnPushDownFlags) {
    // The subquery has no WHERE, so the service did all of its filtering; the
    // outer WHERE was not sent and must still be tested on every row (order
    // 1006 has no customer).
    for (const char* sql :
         {"SELECT o.[Order No] FROM {Orders} o WHERE o.Customer IN (SELECT [Customer Code] FROM {Customers})",
          "SELECT o.[Order No] FROM {Orders} o WHERE EXISTS "
          "(SELECT * FROM {Customers} c WHERE c.[Customer Code] = o.Customer)"}) {
        ASSERT_EQ(run(sql), 0) << sql << ": " << session.stmt->error.message();
        STMT* stmt = session.stmt;
        EXPECT_FALSE(stmt->pushDown.wherePushedDown) << sql;
        std::string got;
        for (const std::string& r : fetchAll()) got += (got.empty() ? "" : ",") + r;
        EXPECT_EQ(got, "1001,1002,1003,1004,1005,1007,1008") << sql;

        // A sub-run, as the evaluator makes one, and its rows: the outer flags come back.
        ASSERT_EQ(again(), 0);
        const ComparisonNode& c = AsComparison(AsSelect(statement()).where);
        SQLNODE* subquery = c.op == OP_EXISTS ? c.left : c.right;
        stmt->rowCount = 7;
        ASSERT_EQ(ExecuteQuery(stmt, subquery, false), 0) << sql;
        EXPECT_FALSE(stmt->pushDown.wherePushedDown) << sql;
        EXPECT_EQ(stmt->rowCount, 7) << sql;  // nothing statement-wide is published by a sub-run
        EXPECT_TRUE(AsSelect(subquery).sortsPushed) << sql;
        SQLNODE* select = subquery;
        const int fetched = FetchRow(stmt, select, SQL_FETCH_NEXT, 0);
        EXPECT_TRUE(fetched == 0 || fetched == 1038) << sql << ": " << fetched;
        EXPECT_FALSE(stmt->pushDown.wherePushedDown) << sql;
    }
}

TEST_F(ExecuteITest, StreamedRowsSurviveAnotherStatementFlushingTheirTable) {
    ASSERT_EQ(run("SELECT Sensor FROM {Readings}"), 0);
    STMT* stmt = session.stmt;
    size_t rows = 0;
    SQLNODE* select = statement();
    for (; rows < 500; ++rows) ASSERT_EQ(FetchRow(stmt, select, SQL_FETCH_NEXT, 0), 0);

    // Another statement of the connection runs over the same table: its flush
    // drops the records that this one is reading.
    STMT* other = new STMT(session.dbc);
    ASSERT_EQ(sqltest::prepareText(other, session.dbc->qdb, "SELECT Sensor FROM {Readings}", sqltest::Steps::Plan),
              0);
    other->parseTree.reset();
    delete other;

    qbemu::clearLog();
    int code;
    while ((code = FetchRow(stmt, select, SQL_FETCH_NEXT, 0)) == 0) ++rows;
    EXPECT_EQ(code, 1038);
    EXPECT_EQ(rows, 2500u);
    // The rest of the pass is loaded again page by page, not record by record.
    EXPECT_LE(qbemu::log("API_DoQuery").size(), 3u);
}

// A pass whose rows are records of their own (groups, DISTINCT keys) reads
// each table record once, so it drops the pages behind it as a streamed pass
// does; one that puts the table back on its records (a sort of plain rows,
// DISTINCT over them, a second reader of the table) keeps them all.
TEST_F(ExecuteITest, GroupedAndDistinctPassesDropThePagesBehindThem) {
    struct Case {
        const char* sql;
        bool drops;
        size_t rows;
    } cases[] = {
        {"SELECT Sensor FROM {Readings}", true, 2500},
        {"SELECT Day, COUNT(*), MAX(Sensor) FROM {Readings} GROUP BY Day", true, 730},
        {"SELECT Day, COUNT(*) FROM {Readings} GROUP BY Day ORDER BY 2 DESC, 1", true, 730},
        {"SELECT COUNT(DISTINCT Sensor), MIN(Day) FROM {Readings}", true, 1},
        {"SELECT DISTINCT Day FROM {Readings}", true, 730},
        // DISTINCT over rows sorted here: they are read again by bookmark.
        {"SELECT DISTINCT Day FROM {Readings} ORDER BY Day DESC", false, 730},
        {"SELECT {fn UCASE(Sensor)} FROM {Readings} ORDER BY 1", false, 2500},
        {"SELECT DISTINCT {fn UCASE(Sensor)} FROM {Readings} ORDER BY 1", false, 2500},
        {"SELECT Day, COUNT(*) FROM {Readings} GROUP BY Day HAVING COUNT(*) > (SELECT COUNT(*) FROM {Readings} r "
         "WHERE r.Day IS NULL)",
         false, 730},
        {"SELECT Day FROM {Readings} UNION SELECT Day FROM {Readings}", false, 730},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.sql), 0) << c.sql << ": " << session.stmt->error.detail();
        size_t rows = 0;
        for (SQLNODE* select = statement(); FetchRow(session.stmt, select, SQL_FETCH_NEXT, 0) == 0;) ++rows;
        EXPECT_EQ(rows, c.rows) << c.sql;
        const QDBTABLEDEF* def = AsTable(AsTableItem(AsSelect(statement()).tableList).table).tableDef;
        EXPECT_EQ(def->reading.dropBehind, c.drops) << c.sql;
        // Three pages: the first is dropped once the third is loaded.
        EXPECT_EQ(def->reading.droppedUpTo > 0, c.drops) << c.sql;
    }
}

TEST_F(ExecuteITest, ParametersOfAServiceStatementAreHandedOverInChainOrder) {
    ASSERT_EQ(run("SELECT Name FROM {Customers}"), 0);
    STMT* stmt = session.stmt;
    SQLNODELIST** tree = stmt->parseTree.slot();
    SQLNODE* root = stmt->parseTree.root();
    auto parameter = [&](uint16_t ordinal, int type, bool null) {
        SQLNODE* p = AllocateNode(tree, NODE_PARAMETER);
        p->valueType = type;
        p->isNull = null;
        AsParameter(p).ordinal = ordinal;
        if (type == TLVX_CHAR) p->value.text = AllocateString(tree, "abc");
        if (type == TLVX_DATE) p->value.date = DATE_STRUCT{2024, 3, 1};
        return p;
    };
    SQLNODE* first = parameter(1, TLVX_CHAR, false);
    SQLNODE* second = parameter(2, TLVX_CHAR, true);
    AsParameter(first).nextParameter = second;
    AsRoot(root).firstParameter = first;
    AsRoot(root).parametersAppended = 1;
    stmt->serviceStatement = new QDBSTATEMENT(session.dbc->qdb);
    stmt->serviceStatement->parameter2 = "old";
    EXPECT_EQ(ExecuteQuery(stmt, nullptr, false), 0);  // the service statement itself is not run here
    EXPECT_EQ(stmt->serviceStatement->parameter1, "abc");
    EXPECT_EQ(stmt->serviceStatement->parameter2, "");  // NULL is the empty text
    EXPECT_EQ(stmt->serviceStatement->parameter2Length, 0);

    // The service takes texts only: a date is offered as a date and refused.
    AsParameter(second).nextParameter = parameter(1, TLVX_DATE, false);
    EXPECT_EQ(ExecuteQuery(stmt, nullptr, false), 4);
    EXPECT_EQ(QDBFreeStatement(stmt->serviceStatement), 0);
    stmt->serviceStatement = nullptr;
}
