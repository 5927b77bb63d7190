// ORDER BY through the driver manager against the emulator: NULLs, ties,
// DESC, several keys, UNION and outer joins.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

namespace {

using Rows = std::vector<std::string>;

// Turns each result into plain strings, one per row, so a whole ordering can be compared with a
// literal list. The expected lists follow from the data described below, and a change to that data
// changes them.
class OrderByE2E : public odbctest::OdbcFixture {
protected:
    // Customers C-001..C-006 (bq9crmcst): Credit Limit 50000, 1200.5, NULL,
    // 75000, 0, 300; City Zürich, London, Dublin, Paris, empty, london; VIP 1,
    // 0, 0, 1, 0, 0. Orders (bq9crmrdr) 1001..1008 of C-001, C-001, C-002,
    // C-004, C-004, none, C-003, C-006.
    static std::string current(SQLHSTMT stmt) {
        std::string row;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            char buffer[256] = {};
            SQLLEN length = 0;
            SQLRETURN rc = SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &length);
            if (!SQL_SUCCEEDED(rc)) return "(" + odbctest::describe(SQL_HANDLE_STMT, stmt) + ")";
            // NULL prints as a dash and an empty text as nothing, which keeps "C-003|-" apart from
            // "C-005|".
            row += (c > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("-") : std::string(buffer));
        }
        return row;
    }
    // A statement that fails is reported with its diagnostics and gives no rows. The handle is
    // freed here, so every query starts on a fresh statement.
    Rows rows(const std::string& sql) {
        SQLHSTMT stmt = newStatement();
        Rows out;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << odbctest::describe(SQL_HANDLE_STMT, stmt);
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) out.push_back(current(stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return out;
    }
};

}  // namespace

// NULL sorts below every value: ascending it comes first, descending last, as with C-003 after the
// limit of 0. Text compares case by case, so "London" precedes "london", and an empty city
// precedes both. In the outer join C-005 has no order, so its NULL number ends the descending
// list.
TEST_F(OrderByE2E, SortedRows) {
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT [Customer Code], [Credit Limit] FROM bq9crmcst WHERE [Credit Limit] IS NULL OR [Credit Limit] > 0 "
         "ORDER BY [Credit Limit]",
         {"C-003|-", "C-006|300.00", "C-002|1200.50", "C-001|50000.00", "C-004|75000.00"}},
        {"SELECT [Customer Code] FROM bq9crmcst ORDER BY [Credit Limit] DESC",
         {"C-004", "C-001", "C-002", "C-006", "C-005", "C-003"}},
        {"SELECT [Customer Code], City FROM bq9crmcst ORDER BY VIP DESC, City",
         {"C-004|Paris", "C-001|Zürich", "C-005|", "C-003|Dublin", "C-002|London", "C-006|london"}},
        {"SELECT [Customer Code] FROM bq9crmcst ORDER BY 1 DESC",
         {"C-006", "C-005", "C-004", "C-003", "C-002", "C-001"}},
        {"SELECT [Customer Code] FROM bq9crmcst WHERE VIP = 1 UNION ALL SELECT Customer FROM bq9crmrdr "
         "WHERE Amount < 100 ORDER BY 1 DESC",
         {"C-004", "C-004", "C-003", "C-002", "C-001", ""}},
        {"SELECT c.[Customer Code], o.[Order No] FROM bq9crmcst c LEFT OUTER JOIN bq9crmrdr o "
         "ON o.Customer = c.[Customer Code] WHERE c.VIP = 0 ORDER BY o.[Order No] DESC",
         {"C-006|1008", "C-003|1007", "C-002|1003", "C-005|-"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}
