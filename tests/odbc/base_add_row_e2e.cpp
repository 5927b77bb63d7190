// LibreOffice Base adding a row in its table view, as its ODBC SDBC driver
// (LibreOffice 7.4, Debian 12) makes the calls: a keyset cursor with
// variable-length bookmarks over SELECT *, SQLBulkOperations SQL_ADD with the
// bookmark column bound to a temporary buffer, SQL_UNBIND, then fetches by
// bookmark and a new walk from the first row. The sequence is the one of a
// unixODBC trace of soffice; each answer is the one ODBC 3.52 prescribes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

const char* const CUSTOMERS = "bq9crmcst";
constexpr int CODE_FID = 6;
// Columns of SELECT * over the customers: 6 is Customer Code, 7 Name, 10 VIP.
constexpr SQLUSMALLINT CODE_COLUMN = 6;
constexpr SQLUSMALLINT NAME_COLUMN = 7;
constexpr SQLUSMALLINT VIP_COLUMN = 10;

class BaseAddRowE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLUSMALLINT status[1] = {99};  // Base's one-row status array

    void SetUp() override {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }

    SQLULEN rowNumber() {
        SQLULEN n = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &n, SQL_IS_UINTEGER, nullptr)) << diag();
        return n;
    }
    // SQLGetData of the bookmark column as Base reads it (SQL_C_VARBOOKMARK
    // into a large buffer): the bookmark as a number, its length in *length.
    SQLINTEGER bookmarkOfRow(SQLLEN* length) {
        unsigned char buffer[2048] = {};
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 0, SQL_C_VARBOOKMARK, buffer, sizeof buffer, length)) << diag();
        SQLINTEGER value = 0;
        std::memcpy(&value, buffer, sizeof value);
        return value;
    }
    std::string text(SQLUSMALLINT column) {
        char cell[256] = {};
        SQLLEN length = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, column, SQL_C_CHAR, cell, sizeof cell, &length)) << diag();
        return length == SQL_NULL_DATA ? "-" : cell;
    }
    // Base moves to a row by its bookmark: SQL_ATTR_FETCH_BOOKMARK_PTR, then
    // SQLFetchScroll(SQL_FETCH_BOOKMARK, 0).
    SQLRETURN fetchByBookmark(unsigned char* bookmark) {
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, bookmark, SQL_IS_POINTER));
        return SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0);
    }
    SQLLEN rowCount() {
        SQLLEN count = -99;
        EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count)) << diag();
        return count;
    }

    // The statement as Base opens a table: bookmarks on, a keyset cursor,
    // SQL_CONCUR_VALUES asked for, SELECT * prepared and executed, and its
    // one-row status array.
    void openAsBase() {
        SQLULEN value = 99;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, &value, SQL_IS_UINTEGER, nullptr));
        EXPECT_EQ(value, SQL_UB_OFF);
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_VARIABLE, SQL_IS_UINTEGER));
        SQLUINTEGER keyset1 = 0, keyset2 = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_KEYSET_CURSOR_ATTRIBUTES1, &keyset1, sizeof keyset1, nullptr));
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_KEYSET_CURSOR_ATTRIBUTES2, &keyset2, sizeof keyset2, nullptr));
        // What Base decides by: bookmarks, bulk add and fetch by bookmark on a keyset cursor.
        for (SQLUINTEGER bit :
             {SQL_CA1_BOOKMARK, SQL_CA1_BULK_ADD, SQL_CA1_BULK_FETCH_BY_BOOKMARK, SQL_CA1_ABSOLUTE})
            EXPECT_EQ(keyset1 & bit, bit) << std::hex << bit;
        EXPECT_EQ(keyset2 & SQL_CA2_SENSITIVITY_ADDITIONS,
                  static_cast<SQLUINTEGER>(SQL_CA2_SENSITIVITY_ADDITIONS));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN,
                                              SQL_IS_UINTEGER));
        (void)SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, (SQLPOINTER)SQL_SENSITIVE, SQL_IS_UINTEGER);
        // SQL_CONCUR_VALUES is not kept: the driver puts SQL_CONCUR_LOCK in its place.
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
                  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_VALUES, SQL_IS_UINTEGER));
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &value, SQL_IS_UINTEGER, nullptr));
        EXPECT_EQ(value, SQL_CONCUR_LOCK);
        const std::string sql = "SELECT * FROM \"Sales_CRM__Customers_bq9crmcst\"";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, SQL_IS_POINTER));
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
    }

    // Base's first look: the first row, its bookmark and number, then PRIOR
    // before it; then a walk forward from the first row by its bookmark.
    void walkAsBase(int rows) {
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << diag();
        SQLLEN length = 0;
        SQLINTEGER first = bookmarkOfRow(&length);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(rowNumber(), 1u);
        EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0));
        unsigned char bookmark[4];
        std::memcpy(bookmark, &first, sizeof bookmark);
        ASSERT_EQ(SQL_SUCCESS, fetchByBookmark(bookmark)) << diag();
        for (int row = 2; row <= rows; ++row) {
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 1)) << row << ": " << diag();
            EXPECT_EQ(bookmarkOfRow(&length), row);
            EXPECT_EQ(rowNumber(), static_cast<SQLULEN>(row));
        }
        EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 1));
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0)) << diag();
        EXPECT_EQ(rowNumber(), static_cast<SQLULEN>(rows));
    }

    static int storedWithCode(const std::string& code) {
        int n = 0;
        for (auto& r : qbemu::records(CUSTOMERS)) n += r[CODE_FID] == code;
        return n;
    }
};

}  // namespace

TEST_F(BaseAddRowE2E, AddedRowIsStoredOnceAndFetchedByItsBookmark) {
    openAsBase();
    walkAsBase(6);

    // insertRow: the updated columns bound (text with SQL_NTS and no buffer
    // length), the bookmark column bound to a 20-byte buffer, SQL_ADD.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
    char code[] = "C-078", name[] = "View Added";
    SQLSCHAR vip = 0;
    SQLLEN codeLength = SQL_NTS, nameLength = SQL_NTS, vipLength = sizeof vip;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, CODE_COLUMN, SQL_C_CHAR, code, 0, &codeLength));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, NAME_COLUMN, SQL_C_CHAR, name, 0, &nameLength));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, VIP_COLUMN, SQL_C_STINYINT, &vip, 0, &vipLength));
    unsigned char bookmark[20];
    std::memset(bookmark, 0xEE, sizeof bookmark);
    SQLLEN bookmarkLength = -77;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, bookmark, sizeof bookmark, &bookmarkLength));
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << diag();
    EXPECT_EQ(status[0], SQL_ROW_ADDED);
    // The new row's bookmark comes back in the bound bookmark column: four
    // bytes, the row's number in the cursor, the rest of the buffer untouched.
    EXPECT_EQ(bookmarkLength, 4);
    SQLINTEGER added = 0;
    std::memcpy(&added, bookmark, sizeof added);
    EXPECT_EQ(added, 7);
    EXPECT_EQ(bookmark[4], 0xEE);
    // SQLRowCount: the rows that SQL_ADD added.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(storedWithCode("C-078"), 1);

    // Base unbinds and moves to the new row by the bookmark it was given.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
    unsigned char kept[4];
    std::memcpy(kept, bookmark, sizeof kept);
    ASSERT_EQ(SQL_SUCCESS, fetchByBookmark(kept)) << diag();
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);  // SQL_ROW_ADDED is SQLBulkOperations' own
    EXPECT_EQ(rowNumber(), 7u);
    EXPECT_EQ(text(CODE_COLUMN), "C-078");
    EXPECT_EQ(text(NAME_COLUMN), "View Added");
    SQLLEN length = 0;
    EXPECT_EQ(bookmarkOfRow(&length), 7);
    EXPECT_EQ(length, 4);
    // The row count stays SQL_ADD's until the statement is executed again or closed.
    EXPECT_EQ(rowCount(), 1);

    // ODBC: SQL_UNBIND does not unbind the bookmark column, so the fetch
    // wrote the row's bookmark into the buffer bound before it. (LibreOffice
    // 7.4 binds a buffer of its own stack there for SQL_ADD and leaves it
    // bound: the fetches that follow write into memory it has reused.)
    EXPECT_EQ(bookmarkLength, 4);
    // The bookmark column is unbound by binding it to nothing.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, nullptr, 0, nullptr));
    bookmarkLength = -77;
    ASSERT_EQ(SQL_SUCCESS, fetchByBookmark(kept)) << diag();
    EXPECT_EQ(bookmarkLength, -77);
    // The next row after the new one: none.
    EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 1));

    // beforeFirst and a new walk: the new row is the seventh and last.
    walkAsBase(7);
    EXPECT_EQ(text(CODE_COLUMN), "C-078");
    EXPECT_EQ(storedWithCode("C-078"), 1);
}
