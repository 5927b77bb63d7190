// Transactions through the driver manager against the emulator: INSERT, UPDATE
// and DELETE under autocommit and in manual mode, SQLEndTran and SQLTransact,
// the imports and purges the request log shows, and what a failure keeps.
#include <gtest/gtest.h>

#include <string>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

namespace {

const std::string SCRATCH = "bq8ptscrx";

// One statement handle serves a whole test. The helpers close it after each run so that the next
// SQL text can use it.
class TransactionE2E : public odbctest::OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        odbctest::OdbcFixture::SetUp();
        stmt = newStatement();
    }

    SQLRETURN exec(const std::string& sql) {
        // The result of the execution is kept before the close, so the caller sees whether the SQL
        // itself worked.
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return rc;
    }

    void insert(int i) {
        // The number makes both values: insert(2) stores 'row 2' and 'C2', which is the code
        // expected(2) looks for.
        std::string sql = "INSERT INTO [" + SCRATCH + "] (Name, Code) VALUES ('row " + std::to_string(i) +
                          "', 'C" + std::to_string(i) + "')";
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))
            << odbctest::describe(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    void manual() {
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    }

    static size_t writes() {
        // Only requests that change records are counted. Reading requests may also stand in the
        // log, so an empty log would be too strict a test here.
        size_t n = 0;
        for (auto& r : qbemu::log())
            if (r.action == "API_ImportFromCSV" || r.action == "API_PurgeRecords" || r.action == "API_AddRecord" ||
                r.action == "API_EditRecord")
                ++n;
        return n;
    }

    static std::multiset<std::string> codes() {
        // A multiset keeps duplicates, so a line stored twice shows up as a difference. A record
        // without field 9 counts as an empty code.
        std::multiset<std::string> out;
        for (auto& record : qbemu::records(SCRATCH)) out.insert(record.count(9) ? record.at(9) : "");
        return out;
    }
};

// Gives the codes that insert(1) to insert(count) store, so expected(3) is C1, C2 and C3.
std::multiset<std::string> expected(int count) {
    std::multiset<std::string> out;
    for (int i = 1; i <= count; ++i) out.insert("C" + std::to_string(i));
    return out;
}

}  // namespace

TEST_F(TransactionE2E, AutocommitSendsEachInsertAtOnce) {
    qbemu::clearLog();
    insert(1);
    EXPECT_EQ(1u, qbemu::count("API_ImportFromCSV"));
    insert(2);
    // The log is not cleared between the two inserts, so the count grows from 1 to 2.
    EXPECT_EQ(2u, qbemu::count("API_ImportFromCSV"));
    EXPECT_EQ(expected(2), codes());
}

TEST_F(TransactionE2E, ManualModeSendsNothingUntilCommitThenOneImport) {
    manual();
    qbemu::clearLog();
    for (int i = 1; i <= 3; ++i) insert(i);
    EXPECT_EQ(0u, writes());
    EXPECT_TRUE(qbemu::records(SCRATCH).empty());

    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
    // Three inserts leave as one request, because the lines waiting for the same table are joined
    // into one import.
    EXPECT_EQ(1u, writes());
    auto imports = qbemu::log();
    EXPECT_EQ(expected(3), codes());

    // Nothing pending: a second commit sends nothing.
    qbemu::clearLog();
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(0u, writes());
}

TEST_F(TransactionE2E, RollbackSendsNothingAndForgetsTheChanges) {
    // C1 is stored under autocommit, before manual mode starts. The rollback must drop both the
    // insert of C2 and the deletion of C1, which leaves exactly expected(1).
    insert(1);
    manual();
    insert(2);
    ASSERT_TRUE(SQL_SUCCEEDED(exec("DELETE FROM [" + SCRATCH + "] WHERE Code = 'C1'")))
        << odbctest::describe(SQL_HANDLE_STMT, stmt);
    // Cleared after the DELETE, so that the counts below cover the rollback and the commit alone.
    qbemu::clearLog();
    ASSERT_EQ(SQL_SUCCESS, SQLTransact(SQL_NULL_HENV, dbc, SQL_ROLLBACK)) << dbcDiagnostics();
    EXPECT_EQ(0u, writes());
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(0u, writes());
    EXPECT_EQ(expected(1), codes());

    // Switching autocommit back on commits: nothing is left to send.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
    EXPECT_EQ(0u, writes());
}

TEST_F(TransactionE2E, ChunkSizeSplitsTheImportAndAnInjectedTimeOutHalvesIt) {
    ASSERT_EQ(SQL_SUCCESS, disconnect());
    // The chunk size comes from the connection string, so the test has to reconnect, and it needs
    // a new statement because the old one ended with its connection.
    ASSERT_TRUE(SQL_SUCCEEDED(connect("DSN=QBEmu;CSVCHUNKSIZE=40")));
    stmt = newStatement();
    manual();
    for (int i = 1; i <= 6; ++i) insert(i);
    qbemu::clearLog();
    // With a count of 1 just the first import is refused, and its halves then pass.
    qbemu::fault(R"({"kind":"errcode","code":82,"action":"API_ImportFromCSV","count":1})");
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT)) << dbcDiagnostics();

    std::vector<size_t> lines;
    for (auto& r : qbemu::log()) {
        if (r.action != "API_ImportFromCSV") continue;
        const std::string csv = r.field("records_csv");
        size_t n = 0;
        // Counts the line ends in the CSV, stepping two characters past each match. This equals
        // the number of records because the inserted values hold no line breaks.
        for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++n;
        lines.push_back(n);
        EXPECT_EQ("9", r.field("mergeFieldId"));
    }
    // Chunks of at most 40 bytes, one a request; the first, refused with "82",
    // goes again in halves.
    ASSERT_GE(lines.size(), 3u);
    size_t total = 0;
    // The sum starts at the second request because the lines of the refused first one come again
    // in its halves. If two lines fit a chunk, the requests carry 2, 1, 1, 2 and 2 lines, and 1 +
    // 1 + 2 + 2 is 6.
    for (size_t i = 1; i < lines.size(); ++i) total += lines[i];
    EXPECT_EQ(6u, total);
    EXPECT_LT(lines[1], lines[0]);
    EXPECT_EQ(expected(6), codes());
}

TEST_F(TransactionE2E, AFailedCommitGivesTheServiceDiagnosticAndALaterCommitSendsOnce) {
    manual();
    insert(1);
    insert(2);
    qbemu::fault(R"({"kind":"errcode","code":84,"text":"Database error","action":"API_ImportFromCSV"})");
    ASSERT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_NE(std::string::npos, dbcDiagnostics().find("Database error")) << dbcDiagnostics();
    EXPECT_NE(std::string::npos, dbcDiagnostics().find("stay pending")) << dbcDiagnostics();
    EXPECT_TRUE(qbemu::records(SCRATCH).empty());
    // The open transaction keeps the connection from being closed unseen.
    EXPECT_EQ(SQL_ERROR, SQLDisconnect(dbc));

    // Drops the refused import from the log, so the one write counted below is the repeat, which
    // carries both lines.
    qbemu::clearLog();
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
    EXPECT_EQ(1u, writes());
    EXPECT_EQ(expected(2), codes());
}

TEST_F(TransactionE2E, AutocommitFailureFailsTheStatementAndLeavesNothingForTheNextClose) {
    qbemu::fault(R"({"kind":"status","status":503,"action":"API_ImportFromCSV"})");
    const std::string sql = "INSERT INTO [" + SCRATCH + "] (Name, Code) VALUES ('row 1', 'C1')";
    // The statement is run directly, not through exec(), because exec() would close it before its
    // diagnostics are read and before the log is cleared for the check on the close.
    ASSERT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
    EXPECT_NE(std::string::npos, odbctest::describe(SQL_HANDLE_STMT, stmt).find("[HTTP]"))
        << odbctest::describe(SQL_HANDLE_STMT, stmt);
    EXPECT_TRUE(qbemu::records(SCRATCH).empty());
    qbemu::clearLog();
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    EXPECT_EQ(0u, writes());
    // The application runs it again: stored once.
    insert(1);
    EXPECT_EQ(expected(1), codes());
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
    stmt = SQL_NULL_HSTMT;
    // The disconnect succeeds because the failed insert left nothing pending and no transaction
    // open.
    ASSERT_EQ(SQL_SUCCESS, disconnect()) << dbcDiagnostics();
}
