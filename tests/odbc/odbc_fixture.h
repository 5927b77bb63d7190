// Shared fixture of the end-to-end tests: the driver loaded by the unixODBC
// driver manager, connected to the QuickBase emulator through the private
// odbc.ini (data source QBEmu), with helpers to read every diagnostic of a handle.
#pragma once

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/emulator.h"

namespace odbctest {

// One diagnostic record as an application reads it.
struct Diagnostic {
    std::string state;
    SQLINTEGER native = 0;
    std::string text;
};

// Every diagnostic record of a handle, read with SQLGetDiagRec from record 1 on.
inline std::vector<Diagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<Diagnostic> out;
    for (SQLSMALLINT record = 1; record < 50; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, state, &native, text, sizeof text, &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        out.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(text)});
    }
    return out;
}

// The diagnostics of a handle as one line, for assertion messages.
inline std::string describe(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::ostringstream line;
    for (const Diagnostic& d : diagnostics(handleType, handle))
        line << "[" << d.state << " " << d.native << " " << d.text << "] ";
    return line.str();
}

// The native code of the first diagnostic record, 0 when there is none.
inline SQLINTEGER firstNative(SQLSMALLINT handleType, SQLHANDLE handle) {
    auto all = diagnostics(handleType, handle);
    return all.empty() ? 0 : all.front().native;
}

// The key=value lines of one section of an ini file (keys as written).
inline std::map<std::string, std::string> iniSection(const std::string& path, const std::string& section) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    bool inside = false;
    auto trim = [](std::string s) {
        const char* blanks = " \t\r\n";
        s.erase(0, s.find_first_not_of(blanks));
        s.erase(s.find_last_not_of(blanks) + 1);
        return s;
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        auto eq = line.find('=');
        if (inside && eq != std::string::npos) values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return values;
}

// The emulator's sample data source as the private odbc.ini holds it.
inline std::map<std::string, std::string> sampleDsn(const std::string& name = "QBEmu") {
    const char* ini = std::getenv("ODBCINI");
    return ini ? iniSection(ini, name) : std::map<std::string, std::string>{};
}

inline const char* const DRIVER_NAME = "Tolvex ODBC for QuickBase";

// Allocates an ODBC 3 environment and a connection in SetUp, resets the
// emulator, and connects with connectionString() unless connectOnSetUp() is false.
class OdbcFixture : public ::testing::Test {
protected:
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    virtual bool connectOnSetUp() const { return true; }

    // "DSN=QBEmu": the sample account's data source.
    virtual std::string connectionString() const { return "DSN=QBEmu"; }

    // A connection string without a data source: the driver, the emulator's
    // server and the sample account's credentials.
    static std::string driverConnectionString() {
        auto dsn = sampleDsn();
        std::string s = std::string("DRIVER={") + DRIVER_NAME + "}";
        for (const char* key : {"QUICKBASESERVER", "UID", "PWD", "APPTOKEN"})
            if (!dsn[key].empty()) s += std::string(";") + key + "={" + dsn[key] + "}";
        return s;
    }

    void SetUp() override {
        qbemu::reset();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        if (connectOnSetUp()) {
            SQLRETURN rc = connect(connectionString());
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << describe(SQL_HANDLE_DBC, dbc);
        }
    }

    void TearDown() override {
        if (dbc != SQL_NULL_HDBC) {
            if (connected) SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            dbc = SQL_NULL_HDBC;
        }
        if (env != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
            env = SQL_NULL_HENV;
        }
    }

    // SQLDriverConnect with SQL_DRIVER_NOPROMPT; the output string goes to *out.
    [[nodiscard]] SQLRETURN connect(const std::string& in, std::string* out = nullptr) {
        SQLCHAR buffer[4096] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, buffer, sizeof buffer,
                                        &length, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc)) connected = true;
        if (out) *out = reinterpret_cast<char*>(buffer);
        return rc;
    }

    [[nodiscard]] SQLRETURN disconnect() {
        SQLRETURN rc = SQLDisconnect(dbc);
        if (SQL_SUCCEEDED(rc)) connected = false;
        return rc;
    }

    // A new statement on the connection (freed with the connection).
    SQLHSTMT newStatement() {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)) << describe(SQL_HANDLE_DBC, dbc);
        return stmt;
    }

    std::string dbcDiagnostics() const { return describe(SQL_HANDLE_DBC, dbc); }

    // Every row of `sql` on a new statement, its cells read as text and joined
    // by "|" ("-" for NULL); a failed execution fails the test.
    std::vector<std::string> textRows(const std::string& sql) {
        SQLHSTMT stmt = newStatement();
        std::vector<std::string> out;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << describe(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) {
            std::string row;
            for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                char cell[512] = {};
                SQLLEN length = 0;
                SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &length);
                row += (c > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("-") : std::string(cell));
            }
            out.push_back(row);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return out;
    }
};

// The same fixture without connecting in SetUp.
class OdbcUnconnectedFixture : public OdbcFixture {
protected:
    bool connectOnSetUp() const override { return false; }
};

}  // namespace odbctest
