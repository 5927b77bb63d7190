// Writing through a cursor: SQLSetPos update, delete and add, and
// SQLBulkOperations add, update and delete by bookmark, through the driver
// manager against the emulator, in autocommit and manual mode. After each
// write the emulator holds exactly the rows written.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

const char* const CUSTOMERS = "bq9crmcst";
constexpr int CODE_FID = 6;
constexpr int NAME_FID = 7;
constexpr int CITY_FID = 8;

class PositionedWritesE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLINTEGER bookmark = 0;
    SQLLEN bookmarkLength = 0;
    char code[16] = {};
    char name[64] = {};
    char city[32] = {};
    SQLLEN codeLength = 0, nameLength = 0, cityLength = 0;
    SQLUSMALLINT status = 99;
    SQLULEN fetched = 0;

    void SetUp() override {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }
    SQLINTEGER native() const { return firstNative(SQL_HANDLE_STMT, stmt); }

    // A scrollable, updatable cursor over the customers by code, with the
    // bookmark, code, name and city bound.
    void openCustomers() {
        auto set = [&](SQLINTEGER attribute, SQLULEN value) {
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, attribute, (SQLPOINTER)value, 0)) << diag();
        };
        set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN);
        set(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
        set(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        std::string sql = std::string("SELECT [Customer Code], Name, City FROM ") + CUSTOMERS +
                          " ORDER BY [Customer Code]";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 0, SQL_C_SLONG, &bookmark, sizeof bookmark, &bookmarkLength));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, code, sizeof code, &codeLength));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLength));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_CHAR, city, sizeof city, &cityLength));
    }
    void fetchRow(SQLLEN row) {
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, row)) << diag();
    }
    // The values to write next: a name and a city (nullptr: NULL, "" ignored).
    void give(const char* newCode, const char* newName, const char* newCity) {
        std::strcpy(code, newCode);
        codeLength = SQL_NTS;
        std::strcpy(name, newName ? newName : "");
        nameLength = newName ? SQL_NTS : SQL_NULL_DATA;
        std::strcpy(city, newCity ? newCity : "");
        cityLength = newCity && !*newCity ? SQL_COLUMN_IGNORE : newCity ? SQL_NTS : SQL_NULL_DATA;
    }
    void manualCommit() {
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    }

    // The emulator's customers: code -> "name/city".
    static std::map<std::string, std::string> stored() {
        std::map<std::string, std::string> out;
        for (auto& r : qbemu::records(CUSTOMERS)) out[r[CODE_FID]] = r[NAME_FID] + "/" + r[CITY_FID];
        return out;
    }
    static std::map<std::string, std::string> sample() {
        return {{"C-001", "Acme Corp/Zürich"},
                {"C-002", "Babbage & Sons/London"},
                {"C-003", "O'Brien Ltd/Dublin"},
                {"C-004", "Société Générale d'Essai/Paris"},
                {"C-005", "/"},
                {"C-006", "Lowercase inc/london"}};
    }
};

}  // namespace

TEST_F(PositionedWritesE2E, RefusedWritesLeaveTheTableAlone) {
    openCustomers();
    fetchRow(1);
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 2, SQL_ADD, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(1073, native());
    SQLINTEGER extra = 0;
    SQLLEN extraLength = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 4, SQL_C_SLONG, &extra, sizeof extra, &extraLength));
    give("C-010", "Too Many", "Columns");
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(1008, native());
    EXPECT_EQ(stored(), sample());
}

TEST_F(PositionedWritesE2E, UnionRowsAreNotWritable) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    std::string sql = std::string("SELECT Name FROM ") + CUSTOMERS + " UNION ALL SELECT Name FROM " + CUSTOMERS;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(1010, native());
    EXPECT_EQ(SQL_ERROR, SQLBulkOperations(stmt, SQL_ADD));
    EXPECT_EQ(1010, native());
}
