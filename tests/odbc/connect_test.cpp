// Unit tests of the connect workers on in-process handles (no driver manager,
// no request sent): refusals, output buffer rules, fresh settings per connect,
// whole credentials, and disconnect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "odbc/connect.h"
#include "odbc/diagnostics.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/settings.h"
#include "qdb/qdb.h"
#include "tests/odbc/diagnostics_handles.h"

namespace {

class Connect : public frametest::Connection {
protected:
    SQLRETURN driverConnect(const std::string& in, SQLSMALLINT size = 1024,
                            SQLUSMALLINT mode = SQL_DRIVER_NOPROMPT, std::string* out = nullptr,
                            SQLSMALLINT* length = nullptr) {
        char buffer[1024] = {};
        SQLRETURN rc = qdbSQLDriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS,
                                           size > 0 ? (SQLCHAR*)buffer : nullptr, size, length, mode);
        if (out) *out = buffer;
        return rc;
    }
};

const std::string base = "QUICKBASESERVER=qb.example;UID=ann;PWD=pw";

TEST_F(Connect, OutputStringListsTheMergedSettings) {
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, driverConnect(base, 1024, SQL_DRIVER_NOPROMPT, &out));
    EXPECT_EQ(
        "DOQUERYCHUNKSIZE=1000;FIELDNAMECHARACTERS=lnunc;FLUSHONREWIND=1;"
        "MAXGROUPBYCOLUMNS=20;PWD=pw;PWDISPASSWORD=1;QUICKBASESERVER=qb.example;UID=ann;",
        out);
    EXPECT_NE(nullptr, dbc->qdb);
    EXPECT_EQ(SQL_TXN_READ_COMMITTED, dbc->txnIsolation);
}

TEST_F(Connect, RefusesBadStringsPromptsAndAConnectionInUse) {
    EXPECT_EQ(SQL_ERROR, driverConnect("UID=ann;=x"));
    EXPECT_EQ(1039, dbc->error.code());
    EXPECT_EQ("ann", dbc->settings["UID"]);

    // Each refusal names itself, whatever detail an earlier failure left.
    struct Refusal {
        std::function<SQLRETURN()> call;
        const char* message;
        // clang-format off
    } refusals[] = {
        {[&] { return driverConnect(base, 1024, SQL_DRIVER_PROMPT); },
         "ErrCode:1003: SQLDriverConnect: prompting for connection settings"},
        {[&] { return driverConnect("UID=ann", 1024, SQL_DRIVER_COMPLETE); },
         "ErrCode:1003: SQLDriverConnect: prompting for a missing UID or PWD"},
        {[&] { return SQLBrowseConnect(dbc, (SQLCHAR*)"DSN=x", SQL_NTS, nullptr, 0, nullptr); },
         "ErrCode:1003: SQLBrowseConnect: browsing for connection settings"},
    };
    // clang-format on
    for (const Refusal& r : refusals) {
        dbc->error.setDetail("an older detail");
        EXPECT_EQ(SQL_ERROR, r.call());
        EXPECT_EQ(1003, dbc->error.code());
        char text[128] = {};
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, nullptr, nullptr, (SQLCHAR*)text,
                                                sizeof text, &length));
        EXPECT_STREQ(r.message, text);
    }
    // Without a host the connect is refused at once, naming the setting.
    EXPECT_EQ(SQL_ERROR, driverConnect("UID=ann;QUICKBASESERVER= ", 1024, SQL_DRIVER_NOPROMPT));
    SQLCHAR state[6] = {};
    char text[256] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS,
              qdbSQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, nullptr, (SQLCHAR*)text, sizeof text, &length));
    EXPECT_STREQ("08001", reinterpret_cast<char*>(state));
    EXPECT_NE(nullptr, std::strstr(text, "QUICKBASESERVER is not set")) << text;
    EXPECT_EQ(nullptr, dbc->qdb);
    EXPECT_EQ(SQL_SUCCESS, driverConnect("UID=ann;QUICKBASESERVER=qb.example", 1024, SQL_DRIVER_NOPROMPT));

    // Connected without a data source name: a second connect replaces the QDB.
    EXPECT_EQ(SQL_SUCCESS, driverConnect(base));
    EXPECT_NE(nullptr, dbc->qdb);

    setting(dbc, keys::DSN) = "Busy";
    EXPECT_EQ(SQL_ERROR, driverConnect(base));
    EXPECT_EQ(1006, dbc->error.code());
    EXPECT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));
    EXPECT_EQ("", setting(dbc, keys::DSN));
    EXPECT_EQ(SQL_SUCCESS, driverConnect(base));
}

TEST_F(Connect, OutputBufferRules) {
    std::string full;
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, driverConnect(base, 1024, SQL_DRIVER_NOPROMPT, &full, &length));
    ASSERT_EQ(static_cast<SQLSMALLINT>(full.size()), length);
    ASSERT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));

    std::string cut;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, driverConnect(base, length, SQL_DRIVER_NOPROMPT, &cut, &length));
    EXPECT_EQ(full.substr(0, full.size() - 1), cut);
    EXPECT_EQ(1002, dbc->error.code());
    ASSERT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));

    length = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, driverConnect(base, 0, SQL_DRIVER_NOPROMPT, nullptr, &length));
    EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), length);
    ASSERT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));
    EXPECT_EQ(SQL_SUCCESS, driverConnect(base, 0));
}

TEST_F(Connect, EachConnectStartsFromTheSettingsItIsGiven) {
    ASSERT_EQ(SQL_SUCCESS, driverConnect(base + ";APPID=app1;TICKET=t1;DURATION=week"));
    EXPECT_EQ(604800000, dbc->durationUnitMs);
    ASSERT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));

    std::string out;
    ASSERT_EQ(SQL_SUCCESS,
              driverConnect("QUICKBASESERVER=other.example;UID=bob;PWD=pw2", 1024, SQL_DRIVER_NOPROMPT, &out));
    EXPECT_EQ("", setting(dbc, keys::APPID));
    EXPECT_EQ("", setting(dbc, keys::TICKET));
    EXPECT_EQ(1, dbc->durationUnitMs);
    EXPECT_EQ(std::string::npos, out.find("app1"));
    EXPECT_EQ("bob", setting(dbc, keys::UID));
}

TEST_F(Connect, SqlConnectKeepsCredentialsWholeAndCutsTheDsn) {
    std::string uid(100, 'u');
    std::string pwd = " " + std::string(80, 'p') + " ";
    std::string dsn(40, 'D');
    // A section under the cut name gives the host; odbcinst reads the file
    // once, so it is in place before the first connect.
    std::string ini = testing::TempDir() + "connect-test-odbc.ini";
    std::ofstream(ini) << "[" << dsn.substr(0, 32) << "]\nDriver = x\nQUICKBASESERVER = qb.example\n";
    setenv("ODBCINI", ini.c_str(), 1);
    // A DSN without a section: every other setting takes its default, and
    // without QUICKBASESERVER the connect is refused once the values are kept.
    std::string other(40, 'E');
    EXPECT_EQ(SQL_ERROR, qdbSQLConnect(dbc, (SQLCHAR*)other.c_str(), SQL_NTS, (SQLCHAR*)uid.c_str(), SQL_NTS,
                                       (SQLCHAR*)pwd.c_str(), SQL_NTS));
    EXPECT_EQ(uid, setting(dbc, keys::UID));
    EXPECT_EQ(pwd, setting(dbc, keys::PWD));
    EXPECT_EQ(nullptr, dbc->qdb);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)uid.c_str(), SQL_NTS,
                                         (SQLCHAR*)pwd.c_str(), SQL_NTS));
    EXPECT_EQ(dsn.substr(0, 32), setting(dbc, keys::DSN));
    EXPECT_EQ(uid, setting(dbc, keys::UID));
    EXPECT_EQ(pwd, setting(dbc, keys::PWD));
    unsetenv("ODBCINI");
    std::remove(ini.c_str());
    ASSERT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));
    // The same data source with the host in the connection string connects.
    ASSERT_EQ(SQL_SUCCESS,
              driverConnect("DSN=" + dsn + ";QUICKBASESERVER=qb.example;UID=" + uid + ";PWD={" + pwd + "}"));
    EXPECT_EQ(uid, setting(dbc, keys::UID));
    EXPECT_EQ(pwd, setting(dbc, keys::PWD));
    EXPECT_EQ("0", setting(dbc, keys::PWDISPASSWORD));

    EXPECT_EQ(SQL_ERROR, qdbSQLConnect(dbc, (SQLCHAR*)"x", SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(1006, dbc->error.code());
}

TEST_F(Connect, DisconnectClosesAndFreesStatementsAndDescriptors) {
    ASSERT_EQ(SQL_SUCCESS, driverConnect(base));
    SQLHANDLE s1 = nullptr, s2 = nullptr, d = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_STMT, dbc, &s1));
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_STMT, dbc, &s2));
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_DESC, dbc, &d));
    static_cast<STMT*>(s1)->ard = static_cast<DESC*>(d);

    // In a manual-commit transaction a statement that read data blocks it.
    dbc->autoCommit = false;
    static_cast<STMT*>(s2)->inTransaction = true;
    EXPECT_EQ(SQL_ERROR, qdbSQLDisconnect(dbc));
    EXPECT_EQ(1061, dbc->error.code());
    EXPECT_EQ("SQLDisconnect: a statement is inside the open transaction: commit or roll back first",
              dbc->error.detail());
    EXPECT_EQ(s2, dbc->statements);

    // Under autocommit an open read cursor does not.
    dbc->autoCommit = true;
    static_cast<STMT*>(s2)->resultKind = RESULT_TABLES;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLDisconnect(dbc));
    EXPECT_EQ(nullptr, dbc->statements);
    EXPECT_EQ(nullptr, dbc->descriptors);
    EXPECT_NE(nullptr, dbc->qdb);  // kept until the connection is freed or reconnected
}

TEST_F(Connect, UnderAutocommitAStatementWhoseChangesCannotBeSentReportsItOnceAndIsFreed) {
    // A server that refuses at once, so a send fails without waiting.
    ASSERT_EQ(SQL_SUCCESS, driverConnect("QUICKBASESERVER=127.0.0.1:1;UID=ann;PWD=pw"));
    SQLHANDLE h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_STMT, dbc, &h));
    STMT* stmt = static_cast<STMT*>(h);
    ASSERT_TRUE(appendPendingLine(dbc->qdb, "bqtable12", {3, 6}, "\"1\",\"a\"\r\n", 1));

    // The close reports the failure; the changes go with it, so nothing keeps
    // the handles from being freed.
    EXPECT_EQ(SQL_ERROR, qdbSQLFreeStmt(stmt, SQL_CLOSE));
    EXPECT_EQ(999, stmt->error.code());  // the refused request
    EXPECT_NE(std::string::npos, stmt->error.message().find("Nothing of the statement stays pending"));
    EXPECT_TRUE(dbc->qdb->pendingCSV.empty());
    EXPECT_EQ(SQL_SUCCESS, qdbSQLFreeHandle(SQL_HANDLE_STMT, stmt));
    EXPECT_EQ(nullptr, dbc->statements);
}

}  // namespace
