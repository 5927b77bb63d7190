// Hand-run benchmark client: connects through the driver manager, runs one
// query and reads every cell, then prints one JSON line with the CPU time
// (user + system) and wall time this process spent executing and fetching,
// its peak resident memory, and a checksum of what it read. It links the
// driver manager only, so the same program measures any ODBC driver; the
// service (or emulator) runs in another process and is not counted.
//
// Usage: select_client CONNECTION-STRING QUERY getdata|bindcol|fetch [SETUP-FILE]
//   getdata  every cell with SQLGetData as SQL_C_CHAR, in pieces when long
//   bindcol  every column bound as SQL_C_CHAR with SQLBindCol, one row per SQLFetch
//   fetch    every row fetched, no cell read (what reading the cells adds is
//            the other modes' cost less this one's)
//   SETUP-FILE  statements, one a line, run unmeasured in a transaction before
//            the query; the transaction is rolled back at the end
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

struct Usage {
    double user = 0, system = 0, wall = 0;
};

Usage now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    timespec w{};
    clock_gettime(CLOCK_MONOTONIC, &w);
    return {seconds(r.ru_utime), seconds(r.ru_stime), static_cast<double>(w.tv_sec) + w.tv_nsec / 1e9};
}

// Resident memory now (VmRSS) or at its peak (VmHWM), from /proc: getrusage's
// peak survives exec, so it would show the launching process's.
long statusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':')
            return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

[[noreturn]] void fail(const char* what, SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {}, text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (handle) SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    std::fprintf(stderr, "select_client: %s failed: [%s %d] %s\n", what, state, static_cast<int>(native), text);
    std::exit(1);
}

// FNV-1a over the cells read, with a marker per NULL and per cell end, so two
// reading modes of one result give the same sum.
struct Checksum {
    uint64_t h = 1469598103934665603ULL;
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    }
    void mark(unsigned char m) { add(&m, 1); }
};

struct Totals {
    SQLSMALLINT columns = 0;
    long long rows = 0, cells = 0, nulls = 0, bytes = 0, truncated = 0;
    Checksum sum;
};

void readWithGetData(SQLHSTMT stmt, SQLSMALLINT columns, Totals& t) {
    std::vector<char> buffer(4096);
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail("SQLFetch", SQL_HANDLE_STMT, stmt);
        ++t.rows;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            ++t.cells;
            for (;;) {
                SQLLEN indicator = 0;
                rc = SQLGetData(stmt, c, SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(buffer.size()),
                                &indicator);
                if (rc == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(rc)) fail("SQLGetData", SQL_HANDLE_STMT, stmt);
                if (indicator == SQL_NULL_DATA) {
                    ++t.nulls;
                    t.sum.mark(0);
                    break;
                }
                // A piece fills the buffer but its terminator when more follows.
                const size_t piece = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(buffer.size()))
                                         ? buffer.size() - 1
                                         : static_cast<size_t>(indicator);
                t.bytes += static_cast<long long>(piece);
                t.sum.add(buffer.data(), piece);
                if (rc == SQL_SUCCESS) break;
            }
            t.sum.mark(1);
        }
    }
}

void readWithBindCol(SQLHSTMT stmt, SQLSMALLINT columns, Totals& t) {
    struct Bound {
        std::vector<char> buffer;
        SQLLEN indicator = 0;
    };
    std::vector<Bound> bound(static_cast<size_t>(columns));
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(
                SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable)))
            fail("SQLDescribeCol", SQL_HANDLE_STMT, stmt);
        // Room for the column's text as its size says, within reason.
        SQLULEN room = size == 0 || size > 4095 ? 4095 : size;
        if (room < 64) room = 64;
        Bound& b = bound[c - 1];
        b.buffer.resize(room + 1);
        if (!SQL_SUCCEEDED(SQLBindCol(stmt, c, SQL_C_CHAR, b.buffer.data(), static_cast<SQLLEN>(b.buffer.size()),
                                      &b.indicator)))
            fail("SQLBindCol", SQL_HANDLE_STMT, stmt);
    }
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail("SQLFetch", SQL_HANDLE_STMT, stmt);
        ++t.rows;
        for (Bound& b : bound) {
            ++t.cells;
            if (b.indicator == SQL_NULL_DATA) {
                ++t.nulls;
                t.sum.mark(0);
            } else {
                size_t n = static_cast<size_t>(b.indicator);
                if (b.indicator == SQL_NO_TOTAL || n >= b.buffer.size()) {
                    ++t.truncated;
                    n = b.buffer.size() - 1;
                }
                t.bytes += static_cast<long long>(n);
                t.sum.add(b.buffer.data(), n);
            }
            t.sum.mark(1);
        }
    }
}

// The phases as functions of their own, so that a profiler can count each
// alone (tools/bench/callgrind_split.py collects inside them by name).
__attribute__((noinline)) void connectDriver(SQLHDBC dbc, const char* connection) {
    SQLCHAR out[2048];
    SQLSMALLINT outLength = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection)),
                                        SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT)))
        fail("SQLDriverConnect", SQL_HANDLE_DBC, dbc);
}

void fetchOnly(SQLHSTMT stmt, Totals& t) {
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) fail("SQLFetch", SQL_HANDLE_STMT, stmt);
        ++t.rows;
    }
}

enum class Mode { GetData, BindCol, Fetch };

__attribute__((noinline)) void executeAndRead(SQLHSTMT stmt, const char* query, Mode mode, Totals& t) {
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS)))
        fail("SQLExecDirect", SQL_HANDLE_STMT, stmt);
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &t.columns))) fail("SQLNumResultCols", SQL_HANDLE_STMT, stmt);
    if (mode == Mode::GetData) readWithGetData(stmt, t.columns, t);
    else if (mode == Mode::BindCol)
        readWithBindCol(stmt, t.columns, t);
    else
        fetchOnly(stmt, t);
}

}  // namespace

// Turns autocommit off and runs each line of the file; the writes stay pending.
void runSetup(SQLHDBC dbc, SQLHSTMT stmt, const char* path) {
    if (!SQL_SUCCEEDED(
            SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        fail("SQLSetConnectAttr", SQL_HANDLE_DBC, dbc);
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(line.data()), SQL_NTS);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail("a setup statement", SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

int main(int argc, char** argv) {
    if ((argc != 4 && argc != 5) || (std::strcmp(argv[3], "getdata") != 0 &&
                                     std::strcmp(argv[3], "bindcol") != 0 && std::strcmp(argv[3], "fetch") != 0)) {
        std::fprintf(stderr, "usage: select_client CONNECTION-STRING QUERY getdata|bindcol|fetch [SETUP-FILE]\n");
        return 2;
    }
    const Mode mode = std::strcmp(argv[3], "getdata") == 0   ? Mode::GetData
                      : std::strcmp(argv[3], "bindcol") == 0 ? Mode::BindCol
                                                             : Mode::Fetch;
    const Usage start = now();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    connectDriver(dbc, argv[1]);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) fail("SQLAllocHandle", SQL_HANDLE_DBC, dbc);
    if (argc == 5) runSetup(dbc, stmt, argv[4]);

    const long residentBefore = statusKiB("VmRSS");
    const Usage before = now();
    Totals t;
    executeAndRead(stmt, argv[2], mode, t);
    const Usage after = now();
    const long peak = statusKiB("VmHWM");
    SQLCloseCursor(stmt);
    if (argc == 5) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    std::printf(
        "{\"rows\": %lld, \"columns\": %d, \"cells\": %lld, \"nulls\": %lld, \"bytes\": %lld, \"truncated\": "
        "%lld, "
        "\"checksum\": \"%016llx\", \"user\": %.6f, \"system\": %.6f, \"wall\": %.6f, \"connect_cpu\": %.6f, "
        "\"resident_before_kib\": %ld, \"peak_kib\": %ld}\n",
        t.rows, static_cast<int>(t.columns), t.cells, t.nulls, t.bytes, t.truncated,
        static_cast<unsigned long long>(t.sum.h), after.user - before.user, after.system - before.system,
        after.wall - before.wall, (before.user + before.system) - (start.user + start.system), residentBefore,
        peak);
    return 0;
}
