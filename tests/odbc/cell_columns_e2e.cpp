// Through the driver manager: SQLGetData looks the select list up once per
// row, so each new statement on the same handle, whichever way it comes
// (a direct execution after a close, a new preparation, an execution after
// a transaction end closed the cursor, bound columns beside read ones and a
// rebind between rows), reads its own columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/odbc/statement_e2e_fixture.h"

namespace {

const char* const CUSTOMERS = "Sales_CRM__Customers_bq9crmcst";

class CellColumnsE2E : public odbctest::StatementE2E {
protected:
    std::string select(const char* columns) const {
        return std::string("select ") + columns + " from " + CUSTOMERS + " where fid3 < 3 order by fid3";
    }

    // Columns 2, 1, then 2 again of the next row read with SQLGetData.
    std::vector<std::string> readRow() {
        std::vector<std::string> out;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt))) << diag();
        for (SQLUSMALLINT c : {2, 1}) {
            char cell[256] = {};
            SQLLEN indicator = 0;
            EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &indicator))) << diag();
            out.push_back(indicator == SQL_NULL_DATA ? "NULL" : cell);
        }
        return out;
    }

    // The first row's columns 2 and 1 as a fresh statement reads them.
    std::vector<std::string> expected(const char* columns) {
        std::vector<std::string> rows = textRows(select(columns));
        EXPECT_FALSE(rows.empty());
        const std::string row = rows.empty() ? std::string() : rows.front();
        const size_t bar = row.find('|');
        return {row.substr(bar + 1), row.substr(0, bar)};
    }
};

TEST_F(CellColumnsE2E, EachNewStatementOnTheHandleReadsItsOwnColumns) {
    const char* first = "Customer_Code, Name";
    const char* second = "Name, City";
    const std::vector<std::string> a = expected(first), b = expected(second);
    ASSERT_NE(a, b);

    ASSERT_TRUE(SQL_SUCCEEDED(direct(select(first)))) << diag();
    EXPECT_EQ(a, readRow());
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    ASSERT_TRUE(SQL_SUCCEEDED(direct(select(second)))) << diag();
    EXPECT_EQ(b, readRow());
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));

    // A new preparation on the handle, executed twice.
    for (const char* columns : {first, second}) {
        const std::string sql = select(columns);
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << diag();
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << diag();
            EXPECT_EQ(columns == first ? a : b, readRow()) << columns;
            ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        }
    }
}

TEST_F(CellColumnsE2E, ATransactionEndThatClosesTheCursorLeavesNothingStale) {
    const char* first = "Customer_Code, Name";
    const char* second = "City, Customer_Code";
    const std::vector<std::string> a = expected(first), b = expected(second);
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER));
    ASSERT_TRUE(SQL_SUCCEEDED(direct(select(first)))) << diag();
    EXPECT_EQ(a, readRow());
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
    (void)SQLCloseCursor(stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(direct(select(second)))) << diag();
    EXPECT_EQ(b, readRow());
}

TEST_F(CellColumnsE2E, BoundColumnsBesideReadOnesAndARebindBetweenRows) {
    const std::vector<std::string> a = expected("Customer_Code, Name");
    const std::string city = textRows(select("City")).front();
    char bound[256] = {};
    SQLLEN boundLength = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(direct(select("Customer_Code, Name, City")))) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_CHAR, bound, sizeof bound, &boundLength));
    EXPECT_EQ(a, readRow());
    EXPECT_EQ(city, std::string(bound));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_CHAR, nullptr, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, bound, sizeof bound, &boundLength));
    const std::vector<std::string> second = readRow();
    EXPECT_EQ(second[1], std::string(bound));
    EXPECT_NE(a, second);
}

}  // namespace
