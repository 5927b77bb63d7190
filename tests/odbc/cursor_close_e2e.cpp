// Cursors that close without SQLCloseCursor, through the driver manager: the
// driver and the manager must agree that they are closed, or the statement is
// left where the manager refuses the next execution and the driver refuses
// the close (SQLCancel on an idle statement; a commit under autocommit, made
// by another statement, with SQL_CB_CLOSE).
#include <gtest/gtest.h>

#include <string>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

class CursorCloseE2E : public OdbcFixture {
protected:
    static SQLRETURN run(SQLHSTMT stmt, const std::string& sql) {
        return SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }
    // The first column of the next row as text, "" when there is none.
    static std::string next(SQLHSTMT stmt) {
        if (!SQL_SUCCEEDED(SQLFetch(stmt))) return "";
        char text[256] = {};
        SQLLEN indicator = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &indicator)))
            << describe(SQL_HANDLE_STMT, stmt);
        return text;
    }
};

// The manager takes the cursor of an idle statement as closed once SQLCancel
// succeeds; the next execution, direct or prepared, then runs.
TEST_F(CursorCloseE2E, CancelOnAnIdleStatementClosesItsCursor) {
    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQL_SUCCESS, run(stmt, "select fid3 from bq9crmcst order by fid3"))
        << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ("1", next(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(stmt));
    ASSERT_EQ(SQL_SUCCESS, run(stmt, "select fid3 from bq9crmcst where fid3 = 2"))
        << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ("2", next(stmt));

    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"select fid3 from bq9crmcst where fid3 = 3", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ("3", next(stmt));
    // With no cursor open, a cancel changes nothing.
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ("3", next(stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// Under autocommit another statement's write commits and so closes every
// cursor of the connection. The closed statement's fetch says why; its
// SQLCloseCursor succeeds, and the statement runs again; also when later
// writes committed again after the one that closed it.
TEST_F(CursorCloseE2E, CursorClosedByAnotherStatementsCommitClosesCleanly) {
    for (int writes : {1, 3}) {
        SCOPED_TRACE(std::to_string(writes) + " writes");
        SQLHSTMT reader = newStatement(), writer = newStatement();
        ASSERT_EQ(SQL_SUCCESS, run(reader, "select fid3 from bq9crmcst order by fid3"));
        ASSERT_EQ("1", next(reader));
        for (int i = 0; i < writes; ++i)
            ASSERT_EQ(SQL_SUCCESS, run(writer, "insert into bq8ptscrx (Name) values ('w')"))
                << describe(SQL_HANDLE_STMT, writer);

        ASSERT_EQ(SQL_ERROR, SQLFetch(reader));
        auto all = diagnostics(SQL_HANDLE_STMT, reader);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(1007, all[0].native);
        EXPECT_NE(std::string::npos, all[0].text.find("closed when the transaction ended")) << all[0].text;

        ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(reader)) << describe(SQL_HANDLE_STMT, reader);
        ASSERT_EQ(SQL_SUCCESS, run(reader, "select fid3 from bq9crmcst where fid3 = 4"))
            << describe(SQL_HANDLE_STMT, reader);
        EXPECT_EQ("4", next(reader));
        // A second close finds no cursor, as ODBC says.
        ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(reader));
        EXPECT_EQ(SQL_ERROR, SQLCloseCursor(reader));
        EXPECT_EQ("24000", diagnostics(SQL_HANDLE_STMT, reader).at(0).state);
        SQLFreeHandle(SQL_HANDLE_STMT, reader);
        SQLFreeHandle(SQL_HANDLE_STMT, writer);
    }
}

}  // namespace

// SQLExecDirect over a result that was not fetched yet is refused, and the
// manager still holds that result open: it stays readable and closes cleanly.
TEST_F(CursorCloseE2E, ExecutionRefusedOverAnOpenResultLeavesItOpen) {
    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQL_SUCCESS, run(stmt, "select fid3 from bq9crmcst order by fid3"))
        << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_ERROR, run(stmt, "select fid3 from bq9crmcst where fid3 = 2"));
    EXPECT_EQ(1007, firstNative(SQL_HANDLE_STMT, stmt));
    EXPECT_EQ("1", next(stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_SUCCESS, run(stmt, "select fid3 from bq9crmcst where fid3 = 2"))
        << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ("2", next(stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}
