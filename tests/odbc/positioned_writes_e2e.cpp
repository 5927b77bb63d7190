// Writing through a cursor: SQLSetPos update, delete and add, and
// SQLBulkOperations add, update and delete by bookmark, through the driver
// manager against the emulator, in autocommit and manual mode. After each
// write the emulator holds exactly the rows written.
#include <gtest/gtest.h>

#include <cmath>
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
    // SQLRowCount: after a positioned write, the rows it affected.
    SQLLEN rowCount() const {
        SQLLEN count = -99;
        EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
        return count;
    }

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
    void fetchRow(SQLLEN row) { ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, row)) << diag(); }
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

TEST_F(PositionedWritesE2E, SetPosUpdateDeleteAndAddUnderAutocommit) {
    openCustomers();
    auto expected = sample();

    fetchRow(2);
    give("C-002", "Babbage Ltd", "");  // the city is left as it is
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(status, SQL_ROW_UPDATED);
    SQLLEN count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &count, 0, nullptr));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rowCount(), 1);
    expected["C-002"] = "Babbage Ltd/London";
    EXPECT_EQ(stored(), expected);

    fetchRow(3);
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(status, SQL_ROW_DELETED);
    EXPECT_EQ(rowCount(), 1);
    expected.erase("C-003");
    EXPECT_EQ(stored(), expected);
    // The deleted row is found gone when it is read again.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(status, SQL_ROW_DELETED);
    EXPECT_EQ(1074, native());

    give("C-007", "Newcomer", nullptr);
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(status, SQL_ROW_ADDED);
    expected["C-007"] = "Newcomer/";
    EXPECT_EQ(stored(), expected);
    // The new row joined the cursor: its bookmark fetches it.
    EXPECT_EQ(bookmark, 7);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark, 0));
    std::memset(code, 0, sizeof code);
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0)) << diag();
    EXPECT_STREQ(code, "C-007");
    EXPECT_STREQ(name, "Newcomer");
}

TEST_F(PositionedWritesE2E, ManualModeSendsAtCommitOnly) {
    manualCommit();
    openCustomers();
    fetchRow(1);
    give("C-001", "Acme Holdings", "Basel");
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();
    fetchRow(6);
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(stored(), sample());

    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
    auto expected = sample();
    expected["C-001"] = "Acme Holdings/Basel";
    expected.erase("C-006");
    EXPECT_EQ(stored(), expected);
}

TEST_F(PositionedWritesE2E, RolledBackWritesSendNothing) {
    manualCommit();
    openCustomers();
    fetchRow(4);
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << diag();
    give("C-008", "Never", "Nowhere");
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE)) << diag();
    qbemu::clearLog();
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)) << dbcDiagnostics();
    EXPECT_EQ(qbemu::count("API_ImportFromCSV") + qbemu::count("API_PurgeRecords") +
                  qbemu::count("API_DeleteRecord") + qbemu::count("API_AddRecord"),
              0u);
    EXPECT_EQ(stored(), sample());
}

TEST_F(PositionedWritesE2E, BulkOperationsByBookmark) {
    openCustomers();
    auto expected = sample();

    give("C-009", "Bulk Added", "Oslo");
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << diag();
    expected["C-009"] = "Bulk Added/Oslo";
    EXPECT_EQ(stored(), expected);

    // Bookmarks name rows by their number: update row 5, delete row 2.
    bookmark = 5;
    bookmarkLength = sizeof bookmark;
    give("C-005", "Filled In", "Bern");
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK)) << diag();
    EXPECT_EQ(rowCount(), 1);
    expected["C-005"] = "Filled In/Bern";
    EXPECT_EQ(stored(), expected);

    bookmark = 2;
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_DELETE_BY_BOOKMARK)) << diag();
    EXPECT_EQ(status, SQL_ROW_DELETED);
    expected.erase("C-002");
    EXPECT_EQ(stored(), expected);

    // The deleted row's bookmark now names a row that is gone.
    EXPECT_EQ(SQL_ERROR, SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK));
    EXPECT_EQ(status, SQL_ROW_DELETED);
    EXPECT_EQ(1074, native());
    bookmark = 5;
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK)) << diag();
    EXPECT_STREQ(name, "Filled In");
}

// The values of a write are checked against the select list before anything
// is written, and a bound array row beyond the rowset is refused.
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

// SQLBulkOperations adds every row of the rowset that the row-operation array
// does not ignore, each with its own status.
TEST_F(PositionedWritesE2E, BulkAddOfARowset) {
    for (auto [attribute, value] : {std::pair<SQLINTEGER, SQLULEN>{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN},
                                    {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK},
                                    {SQL_ATTR_ROW_ARRAY_SIZE, 3}})
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, attribute, (SQLPOINTER)value, 0)) << diag();
    SQLUSMALLINT statuses[3] = {99, 99, 99};
    SQLUSMALLINT operations[3] = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_PROCEED};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, operations, 0));
    std::string sql = std::string("SELECT [Customer Code], Name FROM ") + CUSTOMERS;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << diag();
    char codes[3][8] = {"C-011", "C-012", "C-013"};
    char names[3][16] = {"First", "Skipped", "Third"};
    SQLLEN codeLengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    SQLLEN nameLengths[3] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA};
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, codes, sizeof codes[0], codeLengths));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths));
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << diag();
    EXPECT_EQ(statuses[0], SQL_ROW_ADDED);
    EXPECT_EQ(statuses[1], 99);
    EXPECT_EQ(statuses[2], SQL_ROW_ADDED);
    EXPECT_EQ(rowCount(), 2);  // the two rows added
    auto expected = sample();
    expected["C-011"] = "First/";
    expected["C-013"] = "/";
    EXPECT_EQ(stored(), expected);
}

// A UNION's rows belong to no one table.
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

// A value given at execution arrives in pieces; the update is written when
// the last piece is in.
TEST_F(PositionedWritesE2E, UpdateWithDataAtExecution) {
    openCustomers();
    fetchRow(6);
    give("C-006", "", "");
    nameLength = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQL_NEED_DATA, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << diag();
    EXPECT_EQ(token, static_cast<SQLPOINTER>(name));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Uppercase ", SQL_NTS)) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Inc", SQL_NTS)) << diag();
    EXPECT_EQ(stored(), sample());
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diag();
    auto expected = sample();
    expected["C-006"] = "Uppercase Inc/london";
    EXPECT_EQ(stored(), expected);
}

// A write that fails leaves nothing of itself: a refused key change gives
// the cached record back its values, and a send that fails under autocommit
// is an error on the row and leaves nothing pending.
TEST_F(PositionedWritesE2E, FailedWritesAreErrorsAndLeaveNoPartialChanges) {
    openCustomers();
    fetchRow(2);
    give("C-020", "Renamed With Its Key", "");  // the key field, without ALLOWKEYFIELDUPDATES
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(status, SQL_ROW_ERROR);
    EXPECT_NE(diag().find("key field"), std::string::npos) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_STREQ(code, "C-002");
    EXPECT_STREQ(name, "Babbage & Sons");
    EXPECT_EQ(stored(), sample());

    qbemu::fault(
        R"({"kind":"errcode","action":"API_ImportFromCSV","code":24,"text":"Invalid Application Token","count":1})");
    fetchRow(1);
    give("C-001", "Acme Again", "");
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(status, SQL_ROW_ERROR);
    EXPECT_NE(diag().find("Invalid Application Token"), std::string::npos) << diag();
    EXPECT_EQ(stored(), sample());
    // The next write sends its own change alone.
    fetchRow(4);
    give("C-004", "Essai SA", "");
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();
    auto expected = sample();
    expected["C-004"] = "Essai SA/Paris";
    EXPECT_EQ(stored(), expected);
}

// A number written through the cursor: infinity is refused rather than stored
// as NULL, and a large value reaches the service in digits.
TEST_F(PositionedWritesE2E, NumbersAtTheirLimits) {
    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(stmt, (SQLCHAR*)"insert into bq8ptscrx (Code, Qty) values ('pw', 1)", SQL_NTS))
        << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)"select Qty from bq8ptscrx", SQL_NTS)) << diag();
    double qty = 0;
    SQLLEN qtyLength = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_DOUBLE, &qty, sizeof qty, &qtyLength));
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << diag();
    auto storedQty = [] { return qbemu::records("bq8ptscrx").at(0)[7]; };
    qty = HUGE_VAL;
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
    EXPECT_NE(diag().find("Qty"), std::string::npos) << diag();
    EXPECT_EQ(storedQty(), "1");
    qty = 1e20;
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(storedQty(), "100000000000000000000");
}

// A rowset of several rows: SQLSetPos on row n reads, updates and deletes the
// record of row n (the cursor stands on the rowset's last row after the fetch).
TEST_F(PositionedWritesE2E, SetPosActsOnTheRowOfTheRowsetItNames) {
    for (auto [attribute, value] : {std::pair<SQLINTEGER, SQLULEN>{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN},
                                    {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK},
                                    {SQL_ATTR_ROW_ARRAY_SIZE, 3}})
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, attribute, (SQLPOINTER)value, 0)) << diag();
    SQLUSMALLINT statuses[3] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0));
    std::string sql = std::string("SELECT [Customer Code], Name FROM ") + CUSTOMERS + " ORDER BY [Customer Code]";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << diag();
    char codes[3][8] = {}, names[3][32] = {};
    SQLLEN codeLengths[3] = {}, nameLengths[3] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, codes, sizeof codes[0], codeLengths));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths));
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 2)) << diag();  // C-002 .. C-004
    ASSERT_STREQ(codes[0], "C-002");

    // Positioned on row 2, SQLGetData reads that row.
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << diag();
    char code[8] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, code, sizeof code, &length)) << diag();
    EXPECT_STREQ(code, "C-003");

    std::strcpy(names[0], "Babbage Ltd");
    nameLengths[0] = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(statuses[0], SQL_ROW_UPDATED);
    std::strcpy(names[1], "changed in the buffer only");
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_STREQ(names[1], "O'Brien Ltd");
    EXPECT_STREQ(codes[0], "C-002");
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(statuses[2], SQL_ROW_DELETED);
    auto expected = sample();
    expected["C-002"] = "Babbage Ltd/London";
    expected.erase("C-004");
    EXPECT_EQ(stored(), expected);

    // A row beyond the rowset, and every row at once, are refused; nothing changes.
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 4, SQL_DELETE, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(1073, native());
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 0, SQL_DELETE, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(stored(), expected);

    // The next rowset follows the one the positioned calls worked in, also
    // when the last of them named an earlier row than the rowset's last.
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << diag();
    EXPECT_STREQ(codes[0], "C-005");
}

// An ARD record without buffers (its type set for SQLGetData with
// SQL_ARD_TYPE) binds nothing: an update writes the bound columns alone.
TEST_F(PositionedWritesE2E, UpdatePassesOverARecordThatBindsNothing) {
    openCustomers();
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_CHAR, nullptr, 0, nullptr));
    SQLHDESC ard = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 3, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_CHAR, 0));
    fetchRow(2);
    std::strcpy(name, "Babbage Ltd");
    nameLength = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();
    auto expected = sample();
    expected["C-002"] = "Babbage Ltd/London";
    EXPECT_EQ(stored(), expected);
}
