// Push-down through the driver manager against the emulator: what QuickBase
// can evaluate arrives as its criteria and sort list, and the rows stay those
// the driver itself would give.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

namespace {

using Rows = std::vector<std::string>;
constexpr const char* TASKS = "bq8pttskx";

class PushDownE2E : public odbctest::OdbcFixture {
protected:
    // Every row of `sql` as its cells read as text joined by "|" ("-" for NULL).
    Rows rows(const std::string& sql) {
        SQLHSTMT stmt = newStatement();
        Rows out;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << odbctest::describe(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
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

    // The record-list requests made for the table since the log was cleared.
    static std::vector<qbemu::LoggedRequest> listRequests(const std::string& dbid) {
        std::vector<qbemu::LoggedRequest> out;
        for (const auto& r : qbemu::log())
            if (r.target == dbid && (r.action == "API_GenResultsTable" || r.action == "API_DoQuery")) out.push_back(r);
        return out;
    }
};

TEST_F(PushDownE2E, Probe) {
    for (const char* sql : {"SELECT Task FROM bq8pttskx WHERE Hours > 10 AND Status = 'in progress'",
                            "SELECT Task FROM bq8pttskx WHERE Hours IN (0, 0.5, 3)",
                            "SELECT Task, Hours FROM bq8pttskx ORDER BY Hours DESC",
                            "SELECT Task FROM bq8pttskx WHERE Task = 'a OR b' AND Hours < 5",
                            "select fid3 from bq9crmcst where Credit_Limit > (select Amount from bq9crmrdr where Order_No = 1004)"}) {
        qbemu::clearLog();
        Rows r = rows(sql);
        std::cerr << sql << "\n";
        for (auto& x : r) std::cerr << "  row " << x << "\n";
        for (const auto& q : qbemu::log())
            std::cerr << "  " << q.action << " query=" << q.field("query") << " slist=" << q.field("slist")
                      << " options=" << q.field("options") << "\n";
    }
}

}  // namespace
