// Connecting through the unixODBC driver manager to the emulator: no request
// at connect, the DBMS identity of SQLGetInfo, and the alias table (ALIASDBID),
// whose load is the one request a connect may send, with its failures.
#include <gtest/gtest.h>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

namespace {

using odbctest::OdbcFixture;
using odbctest::OdbcUnconnectedFixture;

// The buffer starts zeroed, so if SQLGetInfo fails without writing, the result is an empty string
// and the caller's own comparison fails as well, after the diagnostics are recorded.
std::string infoText(SQLHDBC dbc, SQLUSMALLINT item) {
    SQLCHAR buffer[512] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetInfo(dbc, item, buffer, sizeof buffer, &length);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "item " << item << " " << odbctest::describe(SQL_HANDLE_DBC, dbc);
    return reinterpret_cast<char*>(buffer);
}

// T must have the width ODBC defines for the item, since SQLGetInfo takes the size of a numeric
// item from the item and not from the length passed. T appears only in the return type and body,
// so callers must name it.
template <typename T>
T infoNumber(SQLHDBC dbc, SQLUSMALLINT item) {
    T value = 0;
    SQLRETURN rc = SQLGetInfo(dbc, item, &value, sizeof value, nullptr);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "item " << item << " " << odbctest::describe(SQL_HANDLE_DBC, dbc);
    return value;
}

}  // namespace

// The fixture hands over an open connection, so the first log check covers the connect and the
// last one covers the SQLGetInfo calls in between.
TEST_F(OdbcFixture, QdbConnectSendsNothingAndReportsItsIdentity) {
    EXPECT_TRUE(qbemu::log().empty());
    EXPECT_EQ(infoText(dbc, SQL_DBMS_NAME), "Microsoft SQL Server");
    EXPECT_EQ(infoText(dbc, SQL_DBMS_VER), "6.21.9.77");
    EXPECT_EQ(infoText(dbc, SQL_USER_NAME), "ada@tolvex.example");
    EXPECT_EQ(infoText(dbc, SQL_DATABASE_NAME), qbemu::server());
    EXPECT_EQ(infoText(dbc, SQL_DRIVER_NAME), "libtolvex32.so");
    EXPECT_EQ(infoNumber<SQLUSMALLINT>(dbc, SQL_MAX_CATALOG_NAME_LEN), 127);
    EXPECT_EQ(infoNumber<SQLUSMALLINT>(dbc, SQL_QUOTED_IDENTIFIER_CASE), SQL_IC_MIXED);
    EXPECT_EQ(infoNumber<SQLUSMALLINT>(dbc, SQL_MAX_COLUMN_NAME_LEN), 127);
    EXPECT_EQ(infoNumber<SQLUSMALLINT>(dbc, SQL_MAX_TABLE_NAME_LEN), 127);
    EXPECT_EQ(infoNumber<SQLUSMALLINT>(dbc, SQL_IDENTIFIER_CASE), SQL_IC_MIXED);
    EXPECT_EQ(infoNumber<SQLUSMALLINT>(dbc, SQL_TXN_CAPABLE), SQL_TC_ALL);
    EXPECT_TRUE(qbemu::log().empty());
}

// This fixture leaves connecting to the test. ASSERT ends the test if that fails, because
// SQLGetInfo below needs an open connection.
TEST_F(OdbcUnconnectedFixture, QdbConnectionStringAloneSendsNothing) {
    ASSERT_TRUE(SQL_SUCCEEDED(connect(driverConnectionString()))) << dbcDiagnostics();
    EXPECT_TRUE(qbemu::log().empty());
    EXPECT_EQ(infoText(dbc, SQL_DBMS_NAME), "Microsoft SQL Server");
}

TEST_F(OdbcUnconnectedFixture, QdbAliasTableFailuresReachTheApplication) {
    struct Case {
        std::string connection;
        // JSON of the fault to inject, or null to run the case without one.
        const char* fault;
        std::string state, textPart;
        // clang-format off
    } cases[] = {
        {"DSN=QBEmuBadPassword;ALIASDBID=bq8ptprjx", nullptr, "28000", "Unknown username/password"},
        {"DSN=QBEmu;ALIASDBID=bq8ptprjx", R"({"action":"API_GetSchema","kind":"drop","count":1})",
         "08S01", "Could not find alias table 'bq8ptprjx'."},
        {"DSN=QBEmu;ALIASDBID=bq8ptprjx", nullptr, "IM000",
         "Could not find 'Alias' column in 'bq8ptprjx'."},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The request count below is per case, so the log has to start empty on each turn.
        qbemu::reset();
        if (c.fault) qbemu::fault(c.fault);
        SQLRETURN rc = connect(c.connection);
        EXPECT_EQ(rc, SQL_ERROR) << c.connection;
        auto diags = odbctest::diagnostics(SQL_HANDLE_DBC, dbc);
        // ASSERT, because diags[0] is read next.
        ASSERT_FALSE(diags.empty()) << c.connection;
        EXPECT_EQ(diags[0].state, c.state) << diags[0].text;
        // The text is matched as a substring, so anything the driver or driver manager puts before
        // it does not matter.
        EXPECT_NE(diags[0].text.find(c.textPart), std::string::npos) << diags[0].text;
        // One request is expected even when the first is dropped, so a silent retry would fail
        // here.
        EXPECT_EQ(qbemu::count("API_GetSchema"), 1u) << c.connection;
        if (rc != SQL_ERROR) {
            EXPECT_TRUE(SQL_SUCCEEDED(disconnect()));
        }
    }
}
