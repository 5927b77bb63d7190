// Two statements of one connection over the same table: executing one must not
// change what the other's open cursor reads, neither its current row nor the
// rows it fetches next, although the execution empties the table's cached records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

class OpenCursorsE2E : public OdbcFixture {
protected:
    // A small chunk size: later rows of the open cursor lie in chunks not yet loaded.
    std::string connectionString() const override { return "DSN=QBEmu;DOQUERYCHUNKSIZE=2"; }

    static std::string cell(SQLHSTMT stmt, SQLUSMALLINT column) {
        char text[256] = {};
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &indicator);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << describe(SQL_HANDLE_STMT, stmt);
        return indicator == SQL_NULL_DATA ? "NULL" : text;
    }

    static void run(SQLHSTMT stmt, const std::string& sql) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)))
            << sql << ": " << describe(SQL_HANDLE_STMT, stmt);
    }
};

const char* const CODES[] = {"C-001", "C-002", "C-003", "C-004", "C-005", "C-006"};
const char* const NAMES[] = {"Acme Corp", "Babbage & Sons", "O'Brien Ltd", "Société Générale d'Essai",
                             "",          "Lowercase inc"};

TEST_F(OpenCursorsE2E, AnotherStatementsExecutionLeavesTheOpenCursorsRows) {
    // The other statement reads the table with fields of its own, or the same
    // fields, and is left open or read to its end.
    const char* others[] = {"select City from bq9crmcst where City = 'Paris'",
                            "select Customer_Code, Name from bq9crmcst order by Customer_Code desc"};
    for (const char* other : others) {
        SCOPED_TRACE(other);
        SQLHSTMT a = newStatement(), b = newStatement();
        run(a, "select Customer_Code, Name from bq9crmcst order by Customer_Code");
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(a));
        EXPECT_EQ(CODES[0], cell(a, 1));
        run(b, other);
        EXPECT_EQ(NAMES[0], cell(a, 2));
        // B's own row is read after A's next step; A's rows stay A's.
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(a));
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(b));
        for (int row = 1; row < 6; ++row) {
            if (row > 1) {
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(a)) << row;
            }
            EXPECT_EQ(CODES[row], cell(a, 1));
            if (row == 3) {
                SQLFreeStmt(b, SQL_CLOSE);
                run(b, other);
            }
            EXPECT_EQ(NAMES[row], cell(a, 2)) << row;
        }
        EXPECT_EQ(SQL_NO_DATA, SQLFetch(a));
        SQLFreeHandle(SQL_HANDLE_STMT, a);
        SQLFreeHandle(SQL_HANDLE_STMT, b);
    }
}

TEST_F(OpenCursorsE2E, TheHeldRowCostsNoRequest) {
    SQLHSTMT a = newStatement(), b = newStatement();
    run(a, "select Customer_Code, Name, City from bq9crmcst where Customer_Code = 'C-004'");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(a));
    EXPECT_EQ("C-004", cell(a, 1));
    // Two runs of the other statement: the row held at the first stays held.
    for (int time = 0; time < 2; ++time) {
        SQLFreeStmt(b, SQL_CLOSE);
        run(b, "select Name from bq9crmcst where Customer_Code = 'C-004'");
    }
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(b));
    qbemu::clearLog();
    EXPECT_EQ("Paris", cell(a, 3));
    EXPECT_EQ("Société Générale d'Essai", cell(a, 2));
    EXPECT_EQ("Société Générale d'Essai", cell(b, 1));
    EXPECT_EQ(0u, qbemu::log().size());
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(a));
}

// The held row is read whole as it was fetched: a number cell too, though
// the other statement has loaded the record again since, changed by another
// user of the service.
TEST_F(OpenCursorsE2E, TheHeldRowKeepsItsNumbersToo) {
    SQLHSTMT a = newStatement(), b = newStatement();
    run(a, "select Customer_Code, Credit_Limit, fid3 from bq9crmcst where Customer_Code = 'C-004'");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(a));
    EXPECT_EQ("C-004", cell(a, 1));
    auto dsn = sampleDsn();
    qbemu::control(
        "POST",
        "/db/bq9crmcst?a=API_EditRecord&rid=4&_fid_9=99&username=" + dsn["UID"] + "&password=" + dsn["PWD"], "");
    run(b, "select Credit_Limit, Customer_Code from bq9crmcst where Customer_Code = 'C-004'");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(b));
    EXPECT_EQ("99.00", cell(b, 1));
    EXPECT_EQ("75000.00", cell(a, 2));
    EXPECT_EQ("4", cell(a, 3));
}

}  // namespace
