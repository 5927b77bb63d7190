// Eight threads on one environment, each with its own connections, through
// the driver manager (the test odbcinst.ini asks it for no locking), and four
// threads on one statement through the driver's own entry points: they
// connect, read driver information and diagnostics, list tables and columns,
// read every row of a table, run joins, sorts, groups and subqueries, and fail
// requests and calls at the same time. Every answer must be the thread's own
// and equal what the same round read alone; the ThreadSanitizer build
// (TOLVEX_TSAN) runs this to find data races.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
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
            row.push_back(!SQL_SUCCEEDED(rc)           ? "<failed>"
                          : indicator == SQL_NULL_DATA ? "<NULL>"
                                                       : reinterpret_cast<char*>(cell));
        }
    }
    SQLCloseCursor(stmt);
    return rows;
}

std::string firstCell(const Rows& rows) { return rows.empty() || rows[0].empty() ? "no rows" : rows[0][0]; }

Rows listTables(SQLHSTMT stmt) {
    if (!SQL_SUCCEEDED(
            SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS)))
        return {{"<SQLTables failed: " + odbctest::describe(SQL_HANDLE_STMT, stmt) + ">"}};
    return readRows(stmt);
}

Rows listColumns(SQLHSTMT stmt, const std::string& table) {
    if (!SQL_SUCCEEDED(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)table.c_str(), SQL_NTS, nullptr, 0)))
        return {{"<SQLColumns failed: " + odbctest::describe(SQL_HANDLE_STMT, stmt) + ">"}};
    return readRows(stmt);
}

Rows select(SQLHSTMT stmt, const std::string& query) {
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)query.c_str(), SQL_NTS)))
        return {{"<" + query + " failed: " + odbctest::describe(SQL_HANDLE_STMT, stmt) + ">"}};
    return readRows(stmt);
}

// Statements of the engine's kinds over the sample account: joins, sorting,
// grouping, DISTINCT, subqueries, UNION, TOP, over tables of one chunk and
// of several (Readings).
const std::vector<std::string> kQueries = {
    "SELECT c.Customer_Code, o.Order_No, o.Amount FROM bq9crmcst c, bq9crmrdr o "
    "WHERE o.Customer = c.Customer_Code ORDER BY o.Order_No",
    "SELECT o.Customer, COUNT(*), SUM(o.Amount) FROM bq9crmrdr o GROUP BY o.Customer",
    "SELECT DISTINCT Sensor FROM bq6fwkrdg",
    "SELECT c.Customer_Code FROM bq9crmcst c WHERE EXISTS "
    "(SELECT o.Amount FROM bq9crmrdr o WHERE o.Customer = c.Customer_Code AND o.Amount > 500)",
    "SELECT Task FROM bq8pttskx WHERE Task LIKE '%a%' UNION SELECT Customer_Code FROM bq9crmcst",
    "SELECT c.Customer_Code, o.Order_No FROM bq9crmcst c LEFT OUTER JOIN bq9crmrdr o ON o.Customer = "
    "c.Customer_Code",
    "SELECT TOP 5 * FROM bq6fwkrdg ORDER BY 1 DESC",
};

// What a round reads: the tables, one table's columns and rows, one query's rows.
struct Reading {
    Rows tables, columns, rows, query;
    bool operator==(const Reading&) const = default;
};

// The work of a round on a connected statement, on table `table` and query `query`.
Reading read(SQLHSTMT stmt, const std::string& table, const std::string& query) {
    Reading r;
    r.tables = listTables(stmt);
    r.columns = listColumns(stmt, table);
    r.rows = select(stmt, "SELECT * FROM \"" + table + "\"");
    r.query = select(stmt, query);
    return r;
}

// The table and query of thread t's round r: the threads work on different
// ones at any moment, and some on the same.
struct Schedule {
    std::vector<std::string> tables;
    size_t table(int t, int r) const { return static_cast<size_t>(t + r) % tables.size(); }
    size_t query(int t, int r) const { return static_cast<size_t>(t * kRounds + r) % kQueries.size(); }
};

// What a round alone reads and the requests it sends.
struct Expected {
    Reading reading;
    size_t requests = 0;
};

// One round of one thread: what it reads must equal what the same round read
// alone (`expected`).
void round(SQLHENV env, int thread, const Schedule& schedule, int r, const Expected& expected, Outcome& out) {
    const std::string tag = "thread " + std::to_string(thread) + " round " + std::to_string(r) + ": ";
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

        // Catalog calls and SELECTs, on tables that differ between the threads.
        SQLFreeStmt(stmt, SQL_CLOSE);
        const Reading got = read(stmt, schedule.tables[schedule.table(thread, r)],
                                 kQueries[schedule.query(thread, r)]);
        const Reading& want = expected.reading;
        out.check(got.tables == want.tables, tag + "SQLTables differs: " + firstCell(got.tables));
        out.check(got.columns == want.columns, tag + "SQLColumns differs: " + firstCell(got.columns));
        out.check(got.rows == want.rows, tag + "SELECT * differs: " + firstCell(got.rows));
        out.check(got.query == want.query,
                  tag + kQueries[schedule.query(thread, r)] + " differs: " + firstCell(got.query));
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

// Every round of the schedule run alone, one after the other, on a fresh connection each.
std::vector<std::vector<Expected>> expectedRounds(SQLHENV env, Schedule& schedule) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    auto connected = [&] {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, "DSN=QBEmu"))) << odbctest::describe(SQL_HANDLE_DBC, dbc);
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        return stmt;
    };
    for (const auto& row : listTables(connected()))
        if (row.size() >= 3) schedule.tables.push_back(row[2]);
    SQLDisconnect(dbc);
    std::vector<std::vector<Expected>> expected(kThreads, std::vector<Expected>(kRounds));
    for (int t = 0; t < kThreads && !schedule.tables.empty(); ++t)
        for (int r = 0; r < kRounds; ++r) {
            qbemu::clearLog();
            SQLHSTMT stmt = connected();
            expected[t][r].reading = read(stmt, schedule.tables[schedule.table(t, r)],
                                          kQueries[schedule.query(t, r)]);
            SQLDisconnect(dbc);
            expected[t][r].requests = qbemu::log().size();
        }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return expected;
}

TEST(Threads, ConnectionsOfOneEnvironmentRunAtOnce) {
    qbemu::reset();
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));

    Schedule schedule;
    const auto expected = expectedRounds(env, schedule);
    // The sample account's seven tables that Ada sees, each with its columns
    // and its rows (Scratch Pad is empty); every query gives rows.
    ASSERT_EQ(schedule.tables.size(), 7u);
    std::vector<bool> queried(kQueries.size());
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r) {
            const Reading& alone = expected[t][r].reading;
            const std::string& table = schedule.tables[schedule.table(t, r)];
            ASSERT_GT(alone.columns.size(), 5u) << table << ": " << firstCell(alone.columns);
            ASSERT_EQ(alone.rows.empty(), table.find("Scratch_Pad") != std::string::npos)
                << table << ": " << firstCell(alone.rows);
            if (!alone.rows.empty()) {
                ASSERT_EQ(alone.rows[0].size(), alone.columns.size()) << table;
            }
            ASSERT_FALSE(alone.query.empty() || firstCell(alone.query).starts_with("<"))
                << kQueries[schedule.query(t, r)] << ": " << firstCell(alone.query);
            queried[schedule.query(t, r)] = true;
        }
    ASSERT_EQ(std::count(queried.begin(), queried.end(), true), static_cast<long>(kQueries.size()));
    qbemu::clearLog();

    std::vector<Outcome> outcomes(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the rounds overlap.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) round(env, t, schedule, r, expected[t][r], outcomes[t]);
        });
    }
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (const std::string& failure : outcomes[t].failures) ADD_FAILURE() << failure;
    // Each round cost what it costs alone, and each failed connect its one
    // sign-in request: no connection used another's answers or sent twice.
    size_t requests = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r) requests += expected[t][r].requests + 1;
    EXPECT_EQ(qbemu::log().size(), requests);
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, env));
}

// A connected connection of its own environment, freed with the object.
struct SharedConnection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SharedConnection() {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, "DSN=QBEmu"))) << odbctest::describe(SQL_HANDLE_DBC, dbc);
    }
    ~SharedConnection() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    SQLHSTMT statement() const {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        return stmt;
    }
};

// Two threads call on one connection at once, each on a statement of its own,
// while a third reads the connection's information and diagnostics: the
// driver serialises the calls, so every answer is what it is alone.
TEST(Threads, TwoThreadsShareOneConnection) {
    qbemu::reset();
    SharedConnection shared;
    // Each thread's own tables: the calls, not the cursors, are what is shared.
    const std::vector<std::vector<std::string>> queries = {
        {"SELECT * FROM bq6fwkrdg", "SELECT * FROM bq8pttskx", "SELECT DISTINCT Sensor FROM bq6fwkrdg"},
        {kQueries[0], kQueries[1], kQueries[5]}};
    std::vector<std::vector<Rows>> alone(queries.size());
    SQLHSTMT probe = shared.statement();
    for (size_t t = 0; t < queries.size(); ++t)
        for (const std::string& q : queries[t]) {
            alone[t].push_back(select(probe, q));
            ASSERT_FALSE(firstCell(alone[t].back()).starts_with("<")) << firstCell(alone[t].back());
        }
    SQLFreeHandle(SQL_HANDLE_STMT, probe);

    constexpr int kSharing = 2;
    std::vector<Outcome> outcomes(kSharing + 1);
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSharing; ++t) {
        threads.emplace_back([&, t] {
            SQLHSTMT stmt = shared.statement();
            ++ready;
            while (ready.load() < kSharing) std::this_thread::yield();
            for (int r = 0; r < 3; ++r)
                for (size_t q = 0; q < queries[t].size(); ++q)
                    outcomes[t].check(select(stmt, queries[t][q]) == alone[t][q],
                                      "thread " + std::to_string(t) + ": " + queries[t][q]);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        });
    }
    threads.emplace_back([&] {
        while (!done.load()) {
            outcomes[kSharing].check(infoText(shared.dbc, SQL_DRIVER_NAME) == "libtolvex32.so", "driver name");
            odbctest::diagnostics(SQL_HANDLE_DBC, shared.dbc);
        }
    });
    for (int t = 0; t < kSharing; ++t) threads[t].join();
    done = true;
    threads.back().join();
    for (const Outcome& outcome : outcomes)
        for (const std::string& failure : outcome.failures) ADD_FAILURE() << failure;
}

// The driver's own entry points, called on the driver's handle of a statement
// (SQL_DRIVER_HSTMT): the driver manager, told not to lock, keeps per-handle
// state of its own (its copy of the diagnostics) that is not safe against
// calls on one statement from several threads, so those calls go straight
// to the driver, as the driver manager would make them.
struct DriverCalls {
    // The driver as the driver manager loaded it (initialised before the calls below).
    void* library = [] {
        const char* path = std::getenv("TOLVEX_DRIVER");
        return path ? dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    }();
    template <class F>
    F* find(const char* name) const {
        return reinterpret_cast<F*>(library ? dlsym(library, name) : nullptr);
    }
    DriverCalls() = default;
    DriverCalls(const DriverCalls&) = delete;
    DriverCalls& operator=(const DriverCalls&) = delete;
    ~DriverCalls() {
        if (library) dlclose(library);
    }
    decltype(&SQLExecDirect) execDirect = find<decltype(SQLExecDirect)>("SQLExecDirect");
    decltype(&SQLPrepare) prepare = find<decltype(SQLPrepare)>("SQLPrepare");
    decltype(&SQLExecute) execute = find<decltype(SQLExecute)>("SQLExecute");
    decltype(&SQLNumResultCols) numResultCols = find<decltype(SQLNumResultCols)>("SQLNumResultCols");
    decltype(&SQLFetch) fetch = find<decltype(SQLFetch)>("SQLFetch");
    decltype(&SQLGetData) getData = find<decltype(SQLGetData)>("SQLGetData");
    decltype(&SQLRowCount) rowCount = find<decltype(SQLRowCount)>("SQLRowCount");
    decltype(&SQLGetDiagRec) getDiagRec = find<decltype(SQLGetDiagRec)>("SQLGetDiagRec");
    decltype(&SQLError) error = find<decltype(SQLError)>("SQLError");
    decltype(&SQLCloseCursor) closeCursor = find<decltype(SQLCloseCursor)>("SQLCloseCursor");
    decltype(&SQLFreeStmt) freeStmt = find<decltype(SQLFreeStmt)>("SQLFreeStmt");
    bool complete() const {
        return execDirect && prepare && execute && numResultCols && fetch && getData && rowCount && getDiagRec &&
               error && closeCursor && freeStmt;
    }
};

// Four threads call on one statement at once: executing, preparing,
// fetching, reading cells and diagnostics, and closing interleave. The calls
// serialise on the connection, so each answer is one that the statement
// could give alone: a known return code, and every cell read is a cell of
// the table. Afterwards the statement works as if it had been alone.
TEST(Threads, FourThreadsShareOneStatement) {
    qbemu::reset();
    SharedConnection shared;
    SQLHSTMT stmt = shared.statement();
    const std::string query = "SELECT Customer_Code, Name, City FROM bq9crmcst";
    const Rows alone = select(stmt, query);
    ASSERT_EQ(alone.size(), 6u) << firstCell(alone);
    std::vector<std::string> cells;
    for (const auto& row : alone) cells.insert(cells.end(), row.begin(), row.end());

    const DriverCalls driver;
    ASSERT_TRUE(driver.complete()) << dlerror();
    SQLHSTMT own = stmt;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(shared.dbc, SQL_DRIVER_HSTMT, &own, sizeof own, nullptr));
    ASSERT_NE(own, nullptr);
    auto known = [&](SQLRETURN rc) {
        return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA || rc == SQL_ERROR;
    };

    constexpr int kSharing = 4;
    std::vector<Outcome> outcomes(kSharing);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSharing; ++t) {
        threads.emplace_back([&, t] {
            Outcome& out = outcomes[t];
            const std::string tag = "thread " + std::to_string(t) + ": ";
            auto* text = (SQLCHAR*)query.c_str();
            ++ready;
            while (ready.load() < kSharing) std::this_thread::yield();
            for (int r = 0; r < 20; ++r) {
                const bool prepared = (t + r) % 3 == 0;
                SQLRETURN rc = prepared ? driver.prepare(own, text, SQL_NTS)
                                        : driver.execDirect(own, text, SQL_NTS);
                out.check(known(rc), tag + "execute " + std::to_string(rc));
                if (prepared && SQL_SUCCEEDED(rc)) {
                    rc = driver.execute(own);
                    out.check(known(rc), tag + "SQLExecute " + std::to_string(rc));
                }
                SQLSMALLINT columns = 0;
                out.check(known(driver.numResultCols(own, &columns)), tag + "SQLNumResultCols");
                for (int row = 0; row < 8; ++row) {
                    rc = driver.fetch(own);
                    out.check(known(rc), tag + "SQLFetch " + std::to_string(rc));
                    if (!SQL_SUCCEEDED(rc)) break;
                    for (SQLUSMALLINT c = 1; c <= 3; ++c) {
                        SQLCHAR cell[256] = {};
                        SQLLEN indicator = 0;
                        rc = driver.getData(own, c, SQL_C_CHAR, cell, sizeof cell, &indicator);
                        out.check(known(rc), tag + "SQLGetData " + std::to_string(rc));
                        if (rc != SQL_SUCCESS) continue;
                        const std::string value = indicator == SQL_NULL_DATA ? "<NULL>" : (char*)cell;
                        out.check(std::find(cells.begin(), cells.end(), value) != cells.end(),
                                  tag + "a cell of no row: " + value);
                    }
                }
                SQLLEN count = 0;
                out.check(known(driver.rowCount(own, &count)), tag + "SQLRowCount");
                SQLCHAR state[6] = {};
                SQLINTEGER native = 0;
                SQLCHAR message[512] = {};
                SQLSMALLINT length = 0;
                out.check(known(driver.getDiagRec(SQL_HANDLE_STMT, own, 1, state, &native, message, sizeof message,
                                                  &length)),
                          tag + "SQLGetDiagRec");
                out.check(known(driver.error(SQL_NULL_HENV, SQL_NULL_HDBC, own, state, &native, message,
                                             sizeof message, &length)),
                          tag + "SQLError");
                out.check(known(r % 2 ? driver.closeCursor(own) : driver.freeStmt(own, SQL_CLOSE)), tag + "close");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const Outcome& outcome : outcomes)
        for (const std::string& failure : outcome.failures) ADD_FAILURE() << failure;
    // The driver manager saw none of those calls: its cursor is closed.
    driver.freeStmt(own, SQL_CLOSE);
    EXPECT_EQ(select(stmt, query), alone);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// Runs `call` on a thread of its own and cancels it once the service holds its
// request (delayed by a fault). Returns `call`'s result; `sent` lists what the
// service saw when the cancel went out.
SQLRETURN cancelWhileHeld(SQLHSTMT stmt, const std::function<SQLRETURN()>& call, std::string& sent) {
    qbemu::clearLog();
    qbemu::fault(R"({"action":"API_GenResultsTable","target":"bq8pttskx","kind":"delay","seconds":30})");
    SQLRETURN rc = SQL_SUCCESS;
    std::thread running([&] { rc = call(); });
    bool held = false;
    for (int i = 0; i < 300 && !held; ++i) {
        for (const auto& r : qbemu::log()) held = held || r.fault == "delay";
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sent.clear();
    for (const auto& r : qbemu::log()) sent += r.action + ":" + r.target + ":" + r.fault + " ";
    EXPECT_TRUE(held) << sent;
    EXPECT_EQ(SQL_SUCCESS, SQLCancel(stmt));
    running.join();
    return rc;
}

// SQLCancel from another thread stops the request that the statement's call
// is waiting on: the call fails with HY008, and the statement works after.
TEST(Threads, CancelStopsTheRunningRequest) {
    qbemu::reset();
    SharedConnection shared;
    SQLHSTMT stmt = shared.statement();
    // An idle statement: the cancel does not carry over to its next call.
    EXPECT_EQ(SQL_SUCCESS, SQLCancel(stmt));
    ASSERT_FALSE(firstCell(select(stmt, "SELECT Sensor FROM bq6fwkrdg WHERE Value < 10")).starts_with("<"));

    // The first fetch asks for the record-id list.
    auto selectAll = [&] {
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT * FROM bq8pttskx", SQL_NTS);
        return SQL_SUCCEEDED(rc) ? SQLFetch(stmt) : rc;
    };
    std::string sent;
    std::string state;
    const SQLRETURN rc = cancelWhileHeld(
        stmt,
        [&] {
            const SQLRETURN fetched = selectAll();
            auto all = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
            state = all.empty() ? "" : all[0].state;
            return fetched;
        },
        sent);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(state, "HY008");
    SQLFreeStmt(stmt, SQL_CLOSE);
    const Rows rows = select(stmt, "SELECT * FROM bq8pttskx");
    EXPECT_FALSE(rows.empty() || firstCell(rows).starts_with("<")) << firstCell(rows);

    // A cancel that stopped a call is not for the statement's next one, even
    // when nothing read the statement in between: that call's request, held
    // long enough for the transfer to look at the flag, still completes.
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(SQL_ERROR, cancelWhileHeld(stmt, selectAll, sent));
    qbemu::clearLog();
    qbemu::fault(R"({"action":"API_GenResultsTable","target":"bq8pttskx","kind":"delay","seconds":2})");
    SQLFreeStmt(stmt, SQL_CLOSE);
    const Rows again = select(stmt, "SELECT * FROM bq8pttskx");
    EXPECT_FALSE(again.empty() || firstCell(again).starts_with("<")) << firstCell(again);
    bool delayed = false;
    for (const auto& r : qbemu::log()) delayed = delayed || r.fault == "delay";
    EXPECT_TRUE(delayed) << "the next request was not held: it does not show the flag was ignored";
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

}  // namespace
