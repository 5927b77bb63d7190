// Attributes and options through the driver manager: the ODBC version an
// application asks for, autocommit, isolation and statement options round-trip;
// none of it sends a request to the service.
#include <gtest/gtest.h>

#include <string>

#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::describe;

// The tests set an attribute, read it back through the same handle and, where a value is refused
// or replaced, check the native code of the first diagnostic record. Tests on the first fixture
// start with dbc connected by SetUp; the second leaves dbc unconnected, for a test that opens
// connections of its own. SetUp resets the emulator before it connects, and the tests that expect
// an empty request log don't clear it first, so that expectation covers the connect as well.
class OptionsE2E : public odbctest::OdbcFixture {};
class OptionsUnconnectedE2E : public odbctest::OdbcUnconnectedFixture {};

// Uses its own handles because SetUp has already declared the fixture's environment as ODBC 3.
TEST_F(OptionsUnconnectedE2E, EveryOdbcVersionConnects) {
    for (SQLULEN version : {SQL_OV_ODBC2, SQL_OV_ODBC3, SQL_OV_ODBC3_80}) {
        SQLHENV e = SQL_NULL_HENV;
        SQLHDBC c = SQL_NULL_HDBC;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e));
        // The version travels in the pointer argument itself, not behind it. It has to be set
        // before a connection is allocated, or the driver manager refuses the allocation with a
        // sequence error.
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)version, 0));
        SQLINTEGER got = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetEnvAttr(e, SQL_ATTR_ODBC_VERSION, &got, 0, nullptr));
        EXPECT_EQ(static_cast<SQLINTEGER>(version), got);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, e, &c));
        SQLRETURN rc = SQLDriverConnect(c, nullptr, (SQLCHAR*)"DSN=QBEmu", SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << version << " " << describe(SQL_HANDLE_DBC, c);
        SQLHSTMT s = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, c, &s));
        // Handles are released child first: the driver manager won't free a connection that is
        // still connected, nor an environment that still has connections.
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        SQLDisconnect(c);
        SQLFreeHandle(SQL_HANDLE_DBC, c);
        SQLFreeHandle(SQL_HANDLE_ENV, e);
    }
}

TEST_F(OptionsE2E, AutocommitRoundTrips) {
    // 99 is neither SQL_AUTOCOMMIT_OFF (0) nor SQL_AUTOCOMMIT_ON (1), so a read that succeeds
    // without writing v fails the comparison.
    SQLUINTEGER v = 99;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr));
    EXPECT_EQ(SQL_AUTOCOMMIT_ON, v);
    // On while already on: nothing to commit, nothing sent.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr));
    EXPECT_EQ(SQL_AUTOCOMMIT_OFF, v);

    // Switching it on again commits first: nothing is pending, nothing sent.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0))
        << describe(SQL_HANDLE_DBC, dbc);
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr));
    EXPECT_EQ(SQL_AUTOCOMMIT_ON, v);
    EXPECT_TRUE(qbemu::log().empty());
}

TEST_F(OptionsE2E, OnlyReadCommittedIsolation) {
    SQLUINTEGER v = 99;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &v, 0, nullptr));
    EXPECT_EQ(SQL_TXN_READ_COMMITTED, v);
    EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0));
    // Read before the next call on dbc, because each ODBC call on a handle discards the
    // diagnostics of the previous one.
    EXPECT_EQ(3, odbctest::firstNative(SQL_HANDLE_DBC, dbc));
    // Reading again shows that the refused value did not replace the current one.
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &v, 0, nullptr));
    EXPECT_EQ(SQL_TXN_READ_COMMITTED, v);
    EXPECT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_READ_COMMITTED, 0));
    EXPECT_TRUE(qbemu::log().empty());
}

TEST_F(OptionsE2E, CurrentCatalogRoundTrips) {
    // Filled beforehand so that the empty result proves the driver wrote a terminator.
    char buf[64] = "junk";
    SQLINTEGER len = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len));
    EXPECT_STREQ("", buf);
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER) "Project Tracker", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len));
    EXPECT_STREQ("Project Tracker", buf);
    // The length leaves out the NUL: 7 + 1 + 7 characters for "Project Tracker".
    EXPECT_EQ(15, len);
}

TEST_F(OptionsE2E, StatementOptionsRoundTrip) {
    SQLHSTMT stmt = newStatement();
    // Statement attributes are read as SQLULEN, which is 64 bits wide on 64-bit platforms; the
    // SQLUINTEGER used for the connection attributes would be too small here.
    SQLULEN v = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)10, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &v, 0, nullptr));
    EXPECT_EQ(10u, v);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)5, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &v, 0, nullptr));
    EXPECT_EQ(5u, v);

    // A static cursor is offered as keyset driven, with a warning.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0));
    EXPECT_EQ(1069, odbctest::firstNative(SQL_HANDLE_STMT, stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &v, 0, nullptr));
    // The substitute is what reads back, not the requested type, so an application has to query
    // the attribute after the warning.
    EXPECT_EQ(static_cast<SQLULEN>(SQL_CURSOR_KEYSET_DRIVEN), v);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &v, 0, nullptr));
    EXPECT_EQ(static_cast<SQLULEN>(SQL_CONCUR_LOCK), v);

    // Options that take only their default.
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, (SQLPOINTER)SQL_NOSCAN_ON, 0));
    EXPECT_EQ(1077, odbctest::firstNative(SQL_HANDLE_STMT, stmt));
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, (SQLPOINTER)SQL_INSENSITIVE, 0));
    EXPECT_EQ(1085, odbctest::firstNative(SQL_HANDLE_STMT, stmt));

    // Statement defaults set on the connection reach statements made later.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectOption(dbc, SQL_RETRIEVE_DATA, SQL_RD_OFF)))
        << describe(SQL_HANDLE_DBC, dbc);
    // Allocated after the option is set, as a new statement takes its defaults from the connection
    // at that point. v still holds SQL_CONCUR_LOCK (2) here, so reading SQL_RD_OFF (0) can't be a
    // leftover.
    SQLHSTMT later = newStatement();
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(later, SQL_ATTR_RETRIEVE_DATA, &v, 0, nullptr));
    EXPECT_EQ(static_cast<SQLULEN>(SQL_RD_OFF), v);
}

}  // namespace
