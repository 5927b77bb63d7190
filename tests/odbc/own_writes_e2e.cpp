// A transaction reads its own writes, through the driver manager against the
// emulator: with autocommit off every statement of the connection sees its
// pending INSERTs, UPDATEs and DELETEs (forward and scrollable cursors, counts
// and joins), while nothing is sent before the commit, another connection sees
// none of it, and the commit stores exactly the rows the transaction read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

namespace {

using Rows = std::vector<std::string>;

// Expected to hold no records when a test starts: the first test counts exactly 3 rows after three
// inserts, and another connection counts 0.
const std::string SCRATCH = "bq8ptscrx";
const std::string CUSTOMERS = "bq9crmcst";

// Keeps one connection in manual-commit mode and compares three views of the same data: what the
// connection itself reads, what a second connection reads, and what the emulator has stored. The
// emulator's request log adds a fourth check, that nothing was sent too early.
class OwnWritesE2E : public odbctest::OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        odbctest::OdbcFixture::SetUp();
        // Needs the connection made by the base SetUp. From here on writes stay pending until
        // SQLEndTran.
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
        stmt = newStatement();
    }

    void TearDown() override {
        // Must come before the base TearDown: ODBC refuses to disconnect while a transaction is
        // open. It also drops what a test that stopped early left pending.
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        odbctest::OdbcFixture::TearDown();
    }

    // Runs a write on the statement; the rows it changed, -1 after a failure.
    SQLLEN write(const std::string& sql) {
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        // ODBC 3 answers SQL_NO_DATA when a searched update or delete changes no row; that counts
        // as a success with 0 rows.
        EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
            << sql << ": " << odbctest::describe(SQL_HANDLE_STMT, stmt);
        SQLLEN count = -1;
        if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) SQLRowCount(stmt, &count);
        // Closing leaves the statement ready for the next write; the count has been read by then.
        SQLFreeStmt(stmt, SQL_CLOSE);
        return count;
    }

    // The rows of `sql` read on a connection of its own.
    Rows elsewhere(const std::string& sql) {
        SQLHDBC other = SQL_NULL_HDBC;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &other));
        EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(other, nullptr, (SQLCHAR*)"DSN=QBEmu", SQL_NTS, nullptr, 0,
                                                   nullptr, SQL_DRIVER_NOPROMPT)));
        // textRows reads through the fixture's dbc, so the new connection takes its place for one
        // query. The second swap has to come before the disconnect, or the connection holding the
        // transaction would be the one closed.
        std::swap(dbc, other);
        Rows rows = textRows(sql);
        std::swap(dbc, other);
        SQLDisconnect(other);
        SQLFreeHandle(SQL_HANDLE_DBC, other);
        return rows;
    }

    // Counts the requests that change records since the last clearLog, so a test must clear the
    // log before the writes it watches.
    static size_t writes() {
        size_t n = 0;
        for (auto& r : qbemu::log())
            if (r.action == "API_ImportFromCSV" || r.action == "API_PurgeRecords" || r.action == "API_AddRecord" ||
                r.action == "API_EditRecord" || r.action == "API_DeleteRecord")
                ++n;
        return n;
    }

    // The Scratch Pad as the service holds it: "Name|Qty|Code", sorted.
    static Rows scratch() {
        Rows out;
        // A field missing from a record becomes an empty text, since at() would throw. Sorting
        // makes the comparison independent of storage order.
        for (auto& r : qbemu::records(SCRATCH))
            out.push_back((r.count(6) ? r.at(6) : "") + "|" + (r.count(7) ? r.at(7) : "") + "|" +
                          (r.count(9) ? r.at(9) : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(OwnWritesE2E, StatementsOfTheConnectionReadItsPendingRowsAndTheCommitStoresThem) {
    qbemu::clearLog();
    for (const char* values : {"'row A', 5, 'A1'", "'row B', 2, 'B1'", "'row C', 9, 'C1'"})
        ASSERT_EQ(1, write("INSERT INTO " + SCRATCH + " (Name, Qty, Code) VALUES (" + values + ")"));

    EXPECT_EQ(textRows("SELECT Name FROM " + SCRATCH + " WHERE Code = 'C1'"), Rows{"row C"});
    EXPECT_EQ(textRows("SELECT COUNT(*) FROM " + SCRATCH), Rows{"3"});
    EXPECT_EQ(textRows("SELECT Code FROM " + SCRATCH + " WHERE Qty >= 5 ORDER BY Qty DESC"), (Rows{"C1", "A1"}));
    // The service's own count would leave the pending rows out.
    EXPECT_EQ(0u, qbemu::count("API_DoQueryCount"));

    // The update works on the pending row, so 5 becomes 50. The delete then meets only row B with
    // its 2, and the next update finds B1 gone and changes 0 rows.
    EXPECT_EQ(1, write("UPDATE " + SCRATCH + " SET Name = 'row A2', Qty = Qty * 10 WHERE Code = 'A1'"));
    EXPECT_EQ(1, write("DELETE FROM " + SCRATCH + " WHERE Qty < 3"));
    EXPECT_EQ(0, write("UPDATE " + SCRATCH + " SET Qty = 0 WHERE Code = 'B1'"));
    const Rows seen = textRows("SELECT Name, Qty, Code FROM " + SCRATCH + " ORDER BY Code");
    EXPECT_EQ(seen, (Rows{"row A2|50|A1", "row C|9|C1"}));

    EXPECT_EQ(0u, writes());
    EXPECT_TRUE(qbemu::records(SCRATCH).empty());
    // The second connection still counts no rows, because the changes live only in the connection
    // that made them.
    EXPECT_EQ(elsewhere("SELECT COUNT(*) FROM " + SCRATCH), Rows{"0"});

    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
    // Three inserts, an update and a delete shrink to one import holding the two surviving rows;
    // row B never reaches the service.
    EXPECT_EQ(1u, qbemu::count("API_ImportFromCSV"));
    EXPECT_EQ(1u, writes());
    EXPECT_EQ(scratch(), (Rows{"row A2|50|A1", "row C|9|C1"}));
    EXPECT_EQ(textRows("SELECT Name, Qty, Code FROM " + SCRATCH + " ORDER BY Code"), seen);
}

TEST_F(OwnWritesE2E, AScrollableCursorMovesOverPendingRowsAndARollbackForgetsThem) {
    // Read before any change, as the state the rollback has to bring back.
    const Rows service = textRows("SELECT [Customer Code], City FROM " + CUSTOMERS + " ORDER BY [Customer Code]");
    qbemu::clearLog();
    EXPECT_EQ(1, write("UPDATE " + CUSTOMERS + " SET City = 'Bern' WHERE [Customer Code] = 'C-003'"));
    EXPECT_EQ(1, write("DELETE FROM " + CUSTOMERS + " WHERE [Customer Code] = 'C-001'"));
    EXPECT_EQ(
        1, write("INSERT INTO " + CUSTOMERS + " ([Customer Code], Name, City) VALUES ('C-000', 'Newco', 'Bern')"));

    for (SQLULEN type : {SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN}) {
        // A warning is accepted as well, since the driver may put another cursor type in place of
        // the requested one.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)type, 0)));
        // No stored customer has this city, so both matches come from pending changes: C-003
        // through the update and C-000 through the insert.
        const std::string sql = "SELECT [Customer Code], City FROM " + CUSTOMERS + " WHERE City = 'Bern'";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)))
            << odbctest::describe(SQL_HANDLE_STMT, stmt);
        Rows rows;
        // Over the two rows C-003 and C-000 the moves give C-000, C-003, C-000 and C-003. One more
        // step back then leaves the result and finds no data.
        for (SQLSMALLINT orientation : {SQL_FETCH_LAST, SQL_FETCH_FIRST, SQL_FETCH_NEXT, SQL_FETCH_PRIOR}) {
            SQLRETURN rc = SQLFetchScroll(stmt, orientation, 0);
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << orientation << " " << odbctest::describe(SQL_HANDLE_STMT, stmt);
            char code[32] = {}, city[32] = {};
            SQLLEN length = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, code, sizeof code, &length);
            SQLGetData(stmt, 2, SQL_C_CHAR, city, sizeof city, &length);
            rows.push_back(std::string(code) + "|" + city);
        }
        EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0));
        // The cursor must be closed before the next pass changes the cursor type and runs the
        // query again.
        SQLFreeStmt(stmt, SQL_CLOSE);
        // The stored record first, the new one after it.
        EXPECT_EQ(rows, (Rows{"C-000|Bern", "C-003|Bern", "C-000|Bern", "C-003|Bern"})) << type;
    }

    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)) << dbcDiagnostics();
    EXPECT_EQ(textRows("SELECT [Customer Code], City FROM " + CUSTOMERS + " ORDER BY [Customer Code]"), service);
    // The log was cleared before the first change, so this covers the rollback too: dropping the
    // changes sends no write.
    EXPECT_EQ(0u, writes());
}
