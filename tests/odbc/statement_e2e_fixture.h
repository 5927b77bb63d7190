// A connected fixture with one statement handle and helpers to run SQL and
// read whole results as text, for the end-to-end tests of statements that the
// driver answers or carries out against the service itself.
#pragma once

#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

namespace odbctest {

using Rows = std::vector<std::vector<std::string>>;

class StatementE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    [[nodiscard]] SQLRETURN direct(const std::string& sql) {
        return SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }
    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }
    Diagnostic first() const {
        auto all = diagnostics(SQL_HANDLE_STMT, stmt);
        return all.empty() ? Diagnostic{} : all.front();
    }

    // Every row of the open result as text ("NULL" for a null); closes the cursor.
    Rows fetchAll() {
        Rows rows;
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns)) << diag();
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                std::vector<char> cell(70000);
                SQLLEN indicator = 0;
                EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_CHAR, cell.data(), cell.size(), &indicator)))
                    << diag();
                row.push_back(indicator == SQL_NULL_DATA ? "NULL" : cell.data());
            }
            rows.push_back(row);
        }
        EXPECT_EQ(SQL_NO_DATA, rc) << diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        return rows;
    }

    // The rows of a direct execution; a failure fails the test.
    Rows query(const std::string& sql) {
        SQLRETURN rc = direct(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << " " << diag();
        return SQL_SUCCEEDED(rc) ? fetchAll() : Rows{};
    }

    // The result's column names.
    std::vector<std::string> columnNames() {
        std::vector<std::string> out;
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            SQLCHAR name[128] = {};
            SQLSMALLINT length = 0;
            EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, c, SQL_DESC_NAME, name, sizeof name, &length, nullptr));
            out.push_back((char*)name);
        }
        return out;
    }

    // The failure of a direct execution: its first diagnostic.
    Diagnostic failure(const std::string& sql) {
        EXPECT_EQ(SQL_ERROR, direct(sql)) << sql;
        Diagnostic d = first();
        SQLFreeStmt(stmt, SQL_CLOSE);
        return d;
    }
};

}  // namespace odbctest
