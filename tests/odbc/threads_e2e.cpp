// Eight threads on one environment, each with its own connections, through
// the driver manager (the test odbcinst.ini asks it for no locking): they
// connect, read driver information and diagnostics, list tables and columns,
// and fail requests and calls at the same time. Every answer must be the
// thread's own and equal what one connection alone is given; the
// ThreadSanitizer build (TOLVEX_TSAN) runs this to find data races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 5;

struct Outcome {
    std::vector<std::string> failures;
    void check(bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    }
};

std::string infoText(SQLHDBC dbc, SQLUSMALLINT item) {
    SQLCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, item, buffer, sizeof buffer, &length))) return "<failed>";
    return reinterpret_cast<char*>(buffer);
}

SQLRETURN driverConnect(SQLHDBC dbc, const std::string& text, std::string* outText = nullptr) {
    SQLCHAR out[4096] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out, &length,
                                    SQL_DRIVER_NOPROMPT);
    if (outText) *outText = reinterpret_cast<char*>(out);
    return rc;
}

using Rows = std::vector<std::vector<std::string>>;

// Every row of the statement's result as text, NULL as "<NULL>"; the cursor is closed.
Rows readRows(SQLHSTMT stmt) {
    Rows rows;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::vector<std::string>& row = rows.emplace_back();
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            SQLCHAR cell[1024] = {};
            SQLLEN indicator = 0;
            SQLRETURN rc = SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &indicator);
            row.push_back(!SQL_SUCCEEDED(rc)            ? "<failed>"
                          : indicator == SQL_NULL_DATA ? "<NULL>"
                                                       : reinterpret_cast<char*>(cell));
        }
    }
    SQLCloseCursor(stmt);
    return rows;
}

std::string firstCell(const Rows& rows) { return rows.empty() || rows[0].empty() ? "no rows" : rows[0][0]; }

// The catalog as one connection sees it: SQLTables of every table, and
// SQLColumns of each table by its name.
struct Catalog {
    Rows tables;
    std::vector<std::string> names;
    std::vector<Rows> columns;
};

Rows listTables(SQLHSTMT stmt) {
    if (!SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS)))
        return {{"<SQLTables failed: " + odbctest::describe(SQL_HANDLE_STMT, stmt) + ">"}};
    return readRows(stmt);
}

Rows listColumns(SQLHSTMT stmt, const std::string& table) {
    if (!SQL_SUCCEEDED(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)table.c_str(), SQL_NTS, nullptr, 0)))
        return {{"<SQLColumns failed: " + odbctest::describe(SQL_HANDLE_STMT, stmt) + ">"}};
    return readRows(stmt);
}

// One round of one thread: the catalog calls compare with what one connection
// alone saw, on the table `table` of the list.
void round(SQLHENV env, int thread, size_t table, const Catalog& expected, Outcome& out) {
    const std::string tag = "thread " + std::to_string(thread) + ": ";
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        out.check(false, tag + "SQLAllocHandle(DBC)");
        return;
    }
    // A setting of its own per thread, which its output string must give back.
    const std::string marker = "XTHREAD=T" + std::to_string(thread) + ";";
    std::string connected;
    SQLRETURN rc = driverConnect(dbc, "DSN=QBEmu;" + marker, &connected);
    out.check(SQL_SUCCEEDED(rc), tag + "connect " + odbctest::describe(SQL_HANDLE_DBC, dbc));
    if (SQL_SUCCEEDED(rc)) {
        out.check(connected.find(marker) != std::string::npos, tag + "output string " + connected);
        out.check(infoText(dbc, SQL_DRIVER_NAME) == "libtolvex32.so", tag + "driver name");
        out.check(infoText(dbc, SQL_USER_NAME) == "ada@tolvex.example", tag + "user name");
        out.check(infoText(dbc, SQL_DATABASE_NAME) == qbemu::server(), tag + "database name");

        // An information type without an answer: a diagnostic naming it.
        SQLCHAR buffer[64];
        const SQLUSMALLINT unknown = static_cast<SQLUSMALLINT>(30000 + thread);
        out.check(SQLGetInfo(dbc, unknown, buffer, sizeof buffer, nullptr) == SQL_ERROR, tag + "unknown info");
        auto diagnostics = odbctest::diagnostics(SQL_HANDLE_DBC, dbc);
        out.check(diagnostics.size() == 1 && diagnostics[0].native == 1003 &&
                      diagnostics[0].text.find("information type " + std::to_string(unknown)) != std::string::npos,
                  tag + "unknown info diagnostic " + odbctest::describe(SQL_HANDLE_DBC, dbc));

        // A statement whose second call fails: reading its diagnostic also
        // writes the environment's text.
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        out.check(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)), tag + "statement");
        out.check(SQLGetTypeInfo(stmt, SQL_ALL_TYPES) == SQL_SUCCESS, tag + "type info");
        out.check(SQLGetTypeInfo(stmt, SQL_ALL_TYPES) == SQL_ERROR, tag + "type info on an open cursor");
        diagnostics = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
        out.check(diagnostics.size() == 1 && diagnostics[0].native == 1007,
                  tag + "open cursor diagnostic " + odbctest::describe(SQL_HANDLE_STMT, stmt));

        // Catalog calls, on a table that differs between the threads.
        SQLFreeStmt(stmt, SQL_CLOSE);
        const Rows tables = listTables(stmt);
        out.check(tables == expected.tables, tag + "SQLTables differs: " + firstCell(tables));
        const std::string& name = expected.names[table];
        const Rows columns = listColumns(stmt, name);
        out.check(columns == expected.columns[table], tag + "SQLColumns differs for " + name + ": " + firstCell(columns));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        out.check(SQL_SUCCEEDED(SQLDisconnect(dbc)), tag + "disconnect");
    }

    // A failed request: the alias table with a wrong password fails the connect.
    rc = driverConnect(dbc, "DSN=QBEmuBadPassword;ALIASDBID=bq8ptprjx");
    out.check(rc == SQL_ERROR, tag + "bad password connected");
    auto refused = odbctest::diagnostics(SQL_HANDLE_DBC, dbc);
    out.check(!refused.empty() && refused[0].state == "28000" &&
                  refused[0].text.find("Unknown username/password") != std::string::npos,
              tag + "bad password diagnostic " + odbctest::describe(SQL_HANDLE_DBC, dbc));
    SQLDisconnect(dbc);
    out.check(SQLFreeHandle(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS, tag + "free");
}

// What one connection alone is given, and the requests each table's round costs.
Catalog expectedCatalog(SQLHENV env, std::vector<size_t>& requestsPerTable) {
    Catalog catalog;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    auto connected = [&] {
        bool ok = SQL_SUCCEEDED(driverConnect(dbc, "DSN=QBEmu"));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        return ok ? stmt : SQL_NULL_HSTMT;
    };
    SQLHSTMT stmt = connected();
    if (stmt == SQL_NULL_HSTMT) {
        ADD_FAILURE() << "connect " << odbctest::describe(SQL_HANDLE_DBC, dbc);
        return catalog;
    }
    catalog.tables = listTables(stmt);
    for (const auto& row : catalog.tables) {
        if (row.size() < 3) continue;
        catalog.names.push_back(row[2]);
        catalog.columns.push_back(listColumns(stmt, row[2]));
    }
    SQLDisconnect(dbc);
    // A round on each table alone, as a thread runs it: its requests.
    for (const std::string& name : catalog.names) {
        qbemu::clearLog();
        stmt = connected();
        listTables(stmt);
        listColumns(stmt, name);
        SQLDisconnect(dbc);
        requestsPerTable.push_back(qbemu::log().size());
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return catalog;
}

TEST(Threads, ConnectionsOfOneEnvironmentRunAtOnce) {
    qbemu::reset();
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));

    std::vector<size_t> requestsPerTable;
    const Catalog expected = expectedCatalog(env, requestsPerTable);
    // The sample account's seven tables that Ada sees, each with its columns.
    ASSERT_EQ(expected.names.size(), 7u);
    for (size_t i = 0; i < expected.names.size(); ++i)
        ASSERT_GT(expected.columns[i].size(), 5u) << expected.names[i];
    qbemu::clearLog();

    std::vector<Outcome> outcomes(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the rounds overlap.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r)
                round(env, t, static_cast<size_t>(t + r) % expected.names.size(), expected, outcomes[t]);
        });
    }
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (const std::string& failure : outcomes[t].failures) ADD_FAILURE() << failure;
    // Each round cost what it costs alone, and each failed connect its one
    // sign-in request: no connection used another's answers or sent twice.
    size_t requests = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r) requests += requestsPerTable[static_cast<size_t>(t + r) % expected.names.size()] + 1;
    EXPECT_EQ(qbemu::log().size(), requests);
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, env));
}

}  // namespace
