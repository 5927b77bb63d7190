// Transaction end on in-process handles connected to the emulator: what a
// commit, a rollback, a close and a disconnect send or keep in autocommit and
// in manual mode, and how failures reach the connection and environment.
#include <gtest/gtest.h>

#include <string>

#include "odbc/connect.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/transact.h"
#include "qdb/qdb.h"
#include "qdb/writeback.h"
#include "tests/odbc/diagnostics_handles.h"
#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

namespace {

// Both tables have a fixed starting state after a reset, with no records here and 2500 in
// READINGS, so the counts below show what was really sent.
const std::string SCRATCH = "bq8ptscrx";
const std::string READINGS = "bq6fwkrdg";

// The tests call the driver's functions directly and set fields of the handle structs by hand. No
// SQL runs, so a test can build just the pending state it needs.
class TransactITest : public frametest::Connection {
protected:
    STMT* first = nullptr;
    STMT* second = nullptr;

    void SetUp() override {
        // The emulator is reset before anything connects, so records, faults and log entries of an
        // earlier test cannot reach this one.
        qbemu::reset();
        frametest::Connection::SetUp();
        connectTo(dbc);
        first = statement(dbc);
        second = statement(dbc);
    }

    void connectTo(DBC* c) {
        auto dsn = odbctest::sampleDsn();
        std::string in;
        // Braces around a value let it hold a semicolon without ending the attribute, as ODBC
        // connection strings allow.
        for (const char* key : {"QUICKBASESERVER", "UID", "PWD", "APPTOKEN"})
            in += std::string(key) + "={" + dsn[key] + "};";
        ASSERT_EQ(SQL_SUCCESS, qdbSQLDriverConnect(c, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                                   SQL_DRIVER_NOPROMPT));
    }

    // EXPECT is used because gtest's ASSERT macros need a function that returns void. On a failed
    // allocation the caller gets null.
    static STMT* statement(DBC* c) {
        SQLHANDLE h = nullptr;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_STMT, c, &h));
        return static_cast<STMT*>(h);
    }

    // One new Scratch Pad record waiting, as an INSERT leaves it.
    static void pendingInsert(DBC* c, const std::string& code) {
        // The line fills fields 6 and 9, with the code in field 9. It is queued on the
        // connection's qdb, not on a statement, so any commit or close on that connection can find
        // it.
        ASSERT_TRUE(appendPendingLine(c->qdb, SCRATCH, {6, 9}, "\"n\",\"" + code + "\"\r\n", -1));
    }

    static size_t sent(const std::string& action) { return qbemu::count(action); }
};

}  // namespace

TEST_F(TransactITest, ManualModeSendsNothingBeforeTheCommitAndTheCommitClosesEveryStatement) {
    // Manual mode has to be set before the close below, since under autocommit freeing a statement
    // sends what is pending.
    dbc->autoCommit = false;
    pendingInsert(dbc, "C1");
    first->resultKind = RESULT_QUERY;
    // These flags are what executed statements would leave behind. They are set by hand so the
    // test can see the commit clear them on both statements, not just on the one with an open
    // result.
    first->inTransaction = second->inTransaction = true;
    second->changedInTransaction = true;
    qbemu::clearLog();

    // Closing a statement or disconnecting sends nothing of an open transaction.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(second, SQL_CLOSE));
    // The refusal with 1061 keeps the connection and the queued line, which the commit below then
    // sends.
    EXPECT_EQ(SQL_ERROR, qdbSQLDisconnect(dbc));
    EXPECT_EQ(1061, dbc->error.code());
    EXPECT_TRUE(qbemu::log().empty());

    EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(nullptr, dbc, SQL_COMMIT));
    EXPECT_EQ(1u, sent("API_ImportFromCSV"));
    EXPECT_EQ(1u, qbemu::records(SCRATCH).size());
    EXPECT_EQ(RESULT_NONE, first->resultKind);
    for (STMT* s : {first, second}) {
        EXPECT_FALSE(s->inTransaction);
        EXPECT_FALSE(s->changedInTransaction);
    }
    // The 1061 left by the refused disconnect is gone after a successful commit, and with no
    // transaction open the same disconnect now works.
    EXPECT_EQ(0, dbc->error.code());
    EXPECT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));
}

TEST_F(TransactITest, RollbackSendsNothingEvenUnderAutocommitAndClosesTheStatements) {
    // Both modes run on the same handles, so the second pass also shows that the first left
    // nothing behind.
    for (bool autoCommit : {false, true}) {
        SCOPED_TRACE(autoCommit ? "autocommit" : "manual");
        dbc->autoCommit = autoCommit;
        pendingInsert(dbc, "C1");
        // Two kinds of change wait at once, an import line and deletions of records 1 and 2. A
        // rollback must drop both, or the 2500 records counted at the end would be fewer.
        dbc->qdb->pendingDeletes[READINGS] = {1, 2};
        first->resultKind = RESULT_TABLES;
        qbemu::clearLog();

        EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(nullptr, dbc, SQL_ROLLBACK));
        EXPECT_TRUE(qbemu::log().empty());
        EXPECT_FALSE(hasPendingChanges(dbc->qdb));
        EXPECT_EQ(RESULT_NONE, first->resultKind);
        // A commit straight after the rollback would send anything the rollback had only hidden,
        // so the log must stay empty here too.
        EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(nullptr, dbc, SQL_COMMIT));
        EXPECT_TRUE(qbemu::log().empty());
    }
    EXPECT_TRUE(qbemu::records(SCRATCH).empty());
    EXPECT_EQ(2500u, qbemu::records(READINGS).size());
}

TEST_F(TransactITest, AFailedCommitReportsTheServiceAndSendsTheLinesOnceLater) {
    dbc->autoCommit = false;
    pendingInsert(dbc, "C1");
    // The fault hits one request: the second commit succeeds although nothing removes the fault.
    qbemu::fault(R"({"kind":"errcode","code":84,"text":"Database error","action":"API_ImportFromCSV"})");

    EXPECT_EQ(SQL_ERROR, qdbSQLTransact(nullptr, dbc, SQL_COMMIT));
    EXPECT_EQ(999, dbc->error.code());
    EXPECT_NE(std::string::npos, dbc->error.message().find("Database error")) << dbc->error.message();
    EXPECT_TRUE(hasPendingChanges(dbc->qdb));

    EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(nullptr, dbc, SQL_COMMIT));
    // One record, not two: the refused import stored nothing and the kept line went out once.
    EXPECT_EQ(1u, qbemu::records(SCRATCH).size());
    EXPECT_FALSE(hasPendingChanges(dbc->qdb));
}

// Under autocommit what a close could not send belongs to the failed
// statement: it is discarded, so the handle can be freed and nothing is sent
// again.
TEST_F(TransactITest, UnderAutocommitAFailedCloseDiscardsWhatItCouldNotSendAndTheNextDropFrees) {
    pendingInsert(dbc, "C1");
    qbemu::fault(R"({"kind":"errcode","code":84,"text":"Database error","action":"API_ImportFromCSV"})");
    // The free fails because it first sends the connection's pending line. The handle survives the
    // failure, which is why its error can be read and the handle freed again below.
    EXPECT_EQ(SQL_ERROR, qdbSQLFreeHandle(SQL_HANDLE_STMT, first));
    EXPECT_EQ(999, first->error.code());
    EXPECT_NE(std::string::npos, first->error.message().find("Database error"));
    EXPECT_NE(std::string::npos, first->error.message().find("Nothing of the statement stays pending"));
    EXPECT_FALSE(hasPendingChanges(dbc->qdb));

    EXPECT_EQ(SQL_SUCCESS, qdbSQLFreeHandle(SQL_HANDLE_STMT, first));
    // The single import is the refused one, so the second free sent nothing.
    EXPECT_EQ(1u, sent("API_ImportFromCSV"));
    EXPECT_TRUE(qbemu::records(SCRATCH).empty());
}

TEST_F(TransactITest, AFailedSystemTableDeletionStopsTheCommitBeforeAnythingElseIsSent) {
    dbc->autoCommit = false;
    pendingInsert(dbc, "C1");
    const std::string fields = SCRATCH + "~fields";
    // System table deletions are queued under the table's id with a suffix, here
    // "bq8ptscrx~fields", apart from ordinary record deletions. This one becomes an
    // API_DeleteField request.
    dbc->qdb->pendingSystemDeletes[fields] = {{"", "", "", "7"}};
    first->resultKind = RESULT_QUERY;
    qbemu::fault(R"({"kind":"errcode","code":84,"text":"Database error","action":"API_DeleteField"})");
    qbemu::clearLog();

    EXPECT_EQ(SQL_ERROR, qdbSQLTransact(nullptr, dbc, SQL_COMMIT));
    EXPECT_EQ(999, dbc->error.code());
    // Statements are closed after the sending has succeeded, so a failed commit leaves their
    // results readable.
    EXPECT_EQ(RESULT_QUERY, first->resultKind);  // still open
    EXPECT_EQ(0u, sent("API_ImportFromCSV"));

    EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(nullptr, dbc, SQL_COMMIT));
    // Two deletions, the refused one and its repeat, but one import, because the first commit
    // stopped before reaching it.
    EXPECT_EQ(2u, sent("API_DeleteField"));
    EXPECT_EQ(1u, sent("API_ImportFromCSV"));
    EXPECT_TRUE(dbc->qdb->pendingSystemDeletes.empty());
}

TEST_F(TransactITest, AnEnvironmentEndsEachConnectionAndStopsAtTheFirstFailure) {
    SQLHANDLE h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_DBC, env, &h));
    DBC* newer = static_cast<DBC*>(h);  // first in the environment's list
    connectTo(newer);
    // Manual transactions: a failed commit keeps its changes.
    newer->autoCommit = false;
    dbc->autoCommit = false;
    pendingInsert(newer, "C1");
    pendingInsert(dbc, "C2");
    qbemu::fault(R"({"kind":"errcode","code":84,"text":"Database error","action":"API_ImportFromCSV"})");

    // The list is walked from the newest connection, so the single fault hits the import of "C1"
    // and "C2" is never tried. The failure is copied up to the environment, the handle the caller
    // passed.
    EXPECT_EQ(SQL_ERROR, qdbSQLTransact(env, nullptr, SQL_COMMIT));
    EXPECT_EQ(999, env->error.code());
    EXPECT_NE(std::string::npos, environmentText(env).find("Database error"));
    EXPECT_TRUE(hasPendingChanges(dbc->qdb));  // not reached

    EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(env, nullptr, SQL_COMMIT));
    EXPECT_EQ(0, env->error.code());
    // The second commit sends both lines, the kept "C1" and the untouched "C2".
    EXPECT_EQ(2u, qbemu::records(SCRATCH).size());
    EXPECT_EQ(SQL_INVALID_HANDLE, qdbSQLTransact(nullptr, nullptr, SQL_COMMIT));
}

TEST_F(TransactITest, EndTranRefusesStatementAndDescriptorHandlesAndIgnoresOtherCompletions) {
    EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_STMT, first, SQL_COMMIT));
    EXPECT_EQ(1084, first->error.code());
    EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_STMT, first, SQL_COMMIT));
    // The detail holds the text twice because the second refusal adds to the first one's error
    // instead of replacing it.
    EXPECT_EQ(" SQLEndTran SQL_HANDLE_STMT. SQLEndTran SQL_HANDLE_STMT.", first->error.detail());
    EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_DESC, first->ard, SQL_COMMIT));
    EXPECT_EQ(1084, first->ard->error.code());
    EXPECT_EQ(SQL_ERROR, SQLEndTran(5, dbc, SQL_COMMIT));

    pendingInsert(dbc, "C1");
    qbemu::clearLog();
    // 7 is neither SQL_COMMIT nor SQL_ROLLBACK. The call succeeds without sending or dropping
    // anything, and the one import after the real commit below proves the line was kept.
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, 7));
    EXPECT_EQ(SQL_SUCCESS, SQLTransact(nullptr, dbc, 7));
    EXPECT_TRUE(qbemu::log().empty());
    EXPECT_EQ(SQL_SUCCESS, SQLTransact(env, nullptr, SQL_COMMIT));
    EXPECT_EQ(1u, sent("API_ImportFromCSV"));
}

TEST_F(TransactITest, AConnectionNeverConnectedEndsAtOnce) {
    SQLHANDLE h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_DBC, env, &h));
    EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(nullptr, h, SQL_ROLLBACK));
    // The environment now holds a connected and an unconnected handle, and the unconnected one
    // must not make the walk fail.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLTransact(env, nullptr, SQL_COMMIT));
}
