// Scrolling through a result with SQLFetchScroll, bookmarks and the
// positioned calls that read (SQLSetPos position and refresh, SQLBulkOperations
// fetch by bookmark), through the driver manager against the emulator: which
// rows each rowset holds, the row statuses and the rows-fetched count, and the
// refusals of calls the result or cursor does not allow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

const char* const CUSTOMERS = "bq9crmcst";

// Rowsets of up to kRows rows bound column-wise: the customer code and name.
constexpr int kRows = 4;

class FetchScrollE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    char codes[kRows][16] = {};
    SQLLEN codeLengths[kRows] = {};
    SQLUSMALLINT statuses[kRows] = {};
    SQLULEN fetched = 0;

    void SetUp() override {
        OdbcFixture::SetUp();
        fresh();
    }

    // A new statement whose rowsets report into statuses and fetched.
    void fresh() {
        stmt = newStatement();
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    }

    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }
    SQLINTEGER native() const { return firstNative(SQL_HANDLE_STMT, stmt); }

    void scrollable() {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0));
    }
    void rowset(SQLULEN rows) {
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rows, 0));
    }
    void run(const std::string& sql) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << diag();
    }
    // Customer codes in order, C-001 to C-006.
    void sortedCodes() {
        run(std::string("SELECT [Customer Code], Name FROM ") + CUSTOMERS + " ORDER BY [Customer Code]");
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, codes, sizeof codes[0], codeLengths));
    }

    // The rows of the rowset by status: the code of each fetched row, "-" for
    // a row the rowset does not hold; "none" for SQL_NO_DATA.
    std::string scroll(SQLSMALLINT orientation, SQLLEN offset = 0) {
        std::memset(codes, 0, sizeof codes);
        std::fill(std::begin(statuses), std::end(statuses), SQLUSMALLINT(99));
        SQLRETURN rc = SQLFetchScroll(stmt, orientation, offset);
        if (rc == SQL_NO_DATA) return "none";
        if (!SQL_SUCCEEDED(rc)) return "(error " + diag() + ")";
        SQLULEN rows = 0;
        SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &rows, 0, nullptr);
        std::string out;
        for (SQLULEN i = 0; i < rows; ++i) {
            if (!out.empty()) out += " ";
            out += statuses[i] == SQL_ROW_SUCCESS ? std::string(codes[i])
                   : statuses[i] == SQL_ROW_NOROW ? "-"
                                                  : "?";
        }
        return out + " (" + std::to_string(fetched) + ")";
    }
    SQLLEN rowNumber() {
        SQLULEN n = 0;
        SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &n, 0, nullptr);
        return static_cast<SQLLEN>(n);
    }
};

struct Step {
    SQLSMALLINT orientation;
    SQLLEN offset;
    const char* rows;
};

const char* orientationName(SQLSMALLINT o) {
    switch (o) {
    case SQL_FETCH_NEXT: return "NEXT";
    case SQL_FETCH_PRIOR: return "PRIOR";
    case SQL_FETCH_FIRST: return "FIRST";
    case SQL_FETCH_LAST: return "LAST";
    case SQL_FETCH_ABSOLUTE: return "ABSOLUTE";
    case SQL_FETCH_RELATIVE: return "RELATIVE";
    default: return "?";
    }
}

}  // namespace

TEST_F(FetchScrollE2E, SingleRowsInEveryDirection) {
    scrollable();
    sortedCodes();
    // clang-format off
    const Step steps[] = {
        {SQL_FETCH_NEXT, 0, "C-001 (1)"},     {SQL_FETCH_LAST, 0, "C-006 (1)"},
        {SQL_FETCH_PRIOR, 0, "C-005 (1)"},    {SQL_FETCH_ABSOLUTE, 2, "C-002 (1)"},
        {SQL_FETCH_RELATIVE, 3, "C-005 (1)"}, {SQL_FETCH_ABSOLUTE, -1, "C-006 (1)"},
        {SQL_FETCH_ABSOLUTE, -6, "C-001 (1)"}, {SQL_FETCH_ABSOLUTE, -7, "none"},
        {SQL_FETCH_NEXT, 0, "C-001 (1)"},     {SQL_FETCH_RELATIVE, 9, "none"},
        {SQL_FETCH_PRIOR, 0, "C-006 (1)"},    {SQL_FETCH_FIRST, 0, "C-001 (1)"},
        {SQL_FETCH_PRIOR, 0, "none"},         {SQL_FETCH_RELATIVE, 2, "C-002 (1)"},
    };
    // clang-format on
    for (const Step& s : steps)
        EXPECT_EQ(scroll(s.orientation, s.offset), s.rows) << orientationName(s.orientation) << " " << s.offset;
    EXPECT_EQ(rowNumber(), 2);
}

// Rowsets are placed as ODBC places them: a rowset starts where the
// orientation says, PRIOR and NEXT move by whole rowsets, and a rowset at the
// end holds the rows that are left.
TEST_F(FetchScrollE2E, RowsetsOfSeveralRows) {
    scrollable();
    rowset(3);
    sortedCodes();
    // clang-format off
    const Step steps[] = {
        {SQL_FETCH_NEXT, 0, "C-001 C-002 C-003 (3)"},
        {SQL_FETCH_NEXT, 0, "C-004 C-005 C-006 (3)"},
        {SQL_FETCH_NEXT, 0, "none"},
        {SQL_FETCH_PRIOR, 0, "C-004 C-005 C-006 (3)"},
        {SQL_FETCH_PRIOR, 0, "C-001 C-002 C-003 (3)"},
        {SQL_FETCH_PRIOR, 0, "none"},
        {SQL_FETCH_ABSOLUTE, 5, "C-005 C-006 - (2)"},
        {SQL_FETCH_RELATIVE, -2, "C-003 C-004 C-005 (3)"},
        {SQL_FETCH_PRIOR, 0, "C-001 C-002 C-003 (3)"},  // fewer rows before it than a rowset
        {SQL_FETCH_LAST, 0, "C-004 C-005 C-006 (3)"},
        {SQL_FETCH_ABSOLUTE, -2, "C-005 C-006 - (2)"},
        {SQL_FETCH_ABSOLUTE, -7, "none"},
        {SQL_FETCH_FIRST, 0, "C-001 C-002 C-003 (3)"},
        {SQL_FETCH_RELATIVE, 4, "C-005 C-006 - (2)"},
    };
    // clang-format on
    for (const Step& s : steps)
        EXPECT_EQ(scroll(s.orientation, s.offset), s.rows) << orientationName(s.orientation) << " " << s.offset;
}

// A changed rowset size counts from the next call on: NEXT starts after the
// rows of the rowset before it, whatever its size, so no row is skipped or
// given twice; PRIOR ends before the rowset by the new size.
TEST_F(FetchScrollE2E, NextFollowsTheRowsetBeforeItWhenTheSizeChanges) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant == 0   ? "forward-only, sorted"
                     : variant == 1 ? "scrollable"
                                    : "forward-only, streamed");
        fresh();
        if (variant == 1) scrollable();
        rowset(2);
        if (variant == 2) {
            run(std::string("SELECT [Customer Code] FROM ") + CUSTOMERS);
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, codes, sizeof codes[0], codeLengths));
        } else {
            sortedCodes();
        }
        EXPECT_EQ(scroll(SQL_FETCH_NEXT), "C-001 C-002 (2)");
        rowset(3);
        EXPECT_EQ(scroll(SQL_FETCH_NEXT), "C-003 C-004 C-005 (3)");
        rowset(1);
        EXPECT_EQ(scroll(SQL_FETCH_NEXT), "C-006 (1)");
        EXPECT_EQ(scroll(SQL_FETCH_NEXT), "none");
    }
    fresh();
    scrollable();
    sortedCodes();
    EXPECT_EQ(scroll(SQL_FETCH_ABSOLUTE, 5), "C-005 (1)");
    rowset(3);
    EXPECT_EQ(scroll(SQL_FETCH_PRIOR), "C-002 C-003 C-004 (3)");
    rowset(2);
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "C-005 C-006 (2)");
}

// SQL_ATTR_MAX_ROWS limits what a result held whole (sorted by text, in the
// driver) counts, as it limits the rows fetched.
TEST_F(FetchScrollE2E, MaxRowsLimitsTheRowCountOfAHeldResult) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)4, 0));
    rowset(kRows);
    sortedCodes();
    SQLLEN count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "C-001 C-002 C-003 C-004 (4)");
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "none");
    EXPECT_EQ(count, 4);
}

// A forward-only cursor streams rowsets forward; the last one is short.
TEST_F(FetchScrollE2E, ForwardOnlyRowsetsAndRefusedScrolling) {
    rowset(4);
    sortedCodes();
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "C-001 C-002 C-003 C-004 (4)");
    EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0));
    EXPECT_EQ(1071, native());
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "C-005 C-006 - - (2)");
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "none");
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(statuses[0], SQL_ROW_NOROW);
}

// A value cut to its buffer marks its own row; the rowset is still filled
// and the call warns.
TEST_F(FetchScrollE2E, CutValueInsideARowsetWarnsForItsRowOnly) {
    rowset(3);
    run(std::string("SELECT Name FROM ") + CUSTOMERS + " ORDER BY [Customer Code]");
    char names[3][12] = {};
    SQLLEN lengths[3] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, names, sizeof names[0], lengths));
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(1002, native()) << diag();
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        got.push_back(names[i]);
        EXPECT_EQ(statuses[i], lengths[i] >= 12 ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS) << i;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Acme Corp", "Babbage & S", "O'Brien Ltd"}));
}

// A bookmark read with SQLGetData finds its row again through the fetch
// bookmark pointer and through SQLBulkOperations.
TEST_F(FetchScrollE2E, BookmarksFindTheirRowsAgain) {
    scrollable();
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_VARIABLE, 0));
    sortedCodes();
    ASSERT_EQ(scroll(SQL_FETCH_ABSOLUTE, 4), "C-004 (1)");
    SQLINTEGER bookmark = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 0, SQL_C_SLONG, &bookmark, sizeof bookmark, &length)) << diag();
    EXPECT_EQ(bookmark, 4);

    // SQL_FETCH_BOOKMARK without a pointer, then through it with offsets.
    EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0));
    EXPECT_EQ(1072, native());
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark, 0));
    EXPECT_EQ(scroll(SQL_FETCH_FIRST), "C-001 (1)");
    EXPECT_EQ(scroll(SQL_FETCH_BOOKMARK, 0), "C-004 (1)");
    EXPECT_EQ(scroll(SQL_FETCH_BOOKMARK, -1), "C-003 (1)");
    SQLINTEGER unknown = -3;
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &unknown, 0));
    EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0));
    EXPECT_EQ(1088, native());

    // Fetch by the bound bookmark: the columns of row 2.
    SQLINTEGER wanted = 2;
    SQLLEN wantedLength = sizeof wanted;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 0, SQL_C_SLONG, &wanted, sizeof wanted, &wantedLength));
    std::memset(codes, 0, sizeof codes);
    fetched = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK)) << diag();
    EXPECT_STREQ(codes[0], "C-002");
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(statuses[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(wanted, 2);
    EXPECT_EQ(rowNumber(), 2);
}

// A row whose record left the cache (another statement's pass over the table
// flushed it and kept other fields) is loaded again; when that load fails the
// fetch fails with the service's error, never a row of empty cells or a row
// said deleted. The same fetch succeeds once the service answers.
TEST_F(FetchScrollE2E, ReloadThatFailsFailsTheFetch) {
    scrollable();
    run(std::string("SELECT City FROM ") + CUSTOMERS + " ORDER BY [Customer Code]");
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, codes, sizeof codes[0], codeLengths));
    ASSERT_EQ(scroll(SQL_FETCH_FIRST), "Zürich (1)");
    EXPECT_EQ(textRows(std::string("SELECT Name FROM ") + CUSTOMERS).size(), 6u);
    qbemu::fault(R"({"action":"API_DoQuery","kind":"errcode","code":1,"count":2})");
    const std::string failed = scroll(SQL_FETCH_ABSOLUTE, 3);
    EXPECT_EQ(failed.rfind("(error [IM001 999 ", 0), 0u) << failed;
    qbemu::clearFaults();
    EXPECT_EQ(scroll(SQL_FETCH_ABSOLUTE, 3), "Dublin (1)");
}

// SQLSetPos SQL_POSITION keeps the row; SQL_REFRESH fills the bound buffers
// from it again.
TEST_F(FetchScrollE2E, SetPosPositionsAndRefreshes) {
    scrollable();
    sortedCodes();
    ASSERT_EQ(scroll(SQL_FETCH_ABSOLUTE, 3), "C-003 (1)");
    std::strcpy(codes[0], "scribbled");
    statuses[0] = 99;
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_STREQ(codes[0], "scribbled");
    EXPECT_EQ(statuses[0], SQL_ROW_SUCCESS);
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_STREQ(codes[0], "C-003");
    char name[32] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &length)) << diag();
    EXPECT_STREQ(name, "O'Brien Ltd");
}

// The calls a result or cursor does not allow are refused with their codes.
TEST_F(FetchScrollE2E, RefusedPositionedCalls) {
    struct Case {
        const char* what;
        SQLRETURN (*call)(SQLHSTMT);
        SQLINTEGER code;
        const char* detail;
    };
    // clang-format off
    const Case cases[] = {
        {"bulk add, read-only", [](SQLHSTMT h) { return SQLBulkOperations(h, SQL_ADD); }, 1084,
         "SQLBulkOperations SQL_ADD read-only cursor."},
        {"bulk delete, read-only", [](SQLHSTMT h) { return SQLBulkOperations(h, SQL_DELETE_BY_BOOKMARK); },
         1084, "SQLBulkOperations SQL_UPDATE/DELETE_BY_BOOKMARK read-only cursor."},
        {"bulk, unknown operation", [](SQLHSTMT h) { return SQLBulkOperations(h, 42); }, 1010, nullptr},
        {"update, read-only", [](SQLHSTMT h) { return SQLSetPos(h, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE); }, 1075,
         nullptr},
        {"delete, read-only", [](SQLHSTMT h) { return SQLSetPos(h, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE); }, 1075,
         nullptr},
        {"lock", [](SQLHSTMT h) { return SQLSetPos(h, 1, SQL_POSITION, SQL_LOCK_EXCLUSIVE); }, 1010, nullptr},
        {"refresh row 2", [](SQLHSTMT h) { return SQLSetPos(h, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE); }, 1073,
         nullptr},
    };
    // clang-format on
    sortedCodes();
    ASSERT_EQ(scroll(SQL_FETCH_NEXT), "C-001 (1)");
    for (const Case& c : cases) {
        EXPECT_EQ(SQL_ERROR, c.call(stmt)) << c.what;
        EXPECT_EQ(c.code, native()) << c.what << " " << diag();
        if (c.detail) {
            EXPECT_NE(diag().find(c.detail), std::string::npos) << c.what << " " << diag();
        }
    }
}

// Grouped rows have no record to write or to find again, and a catalog result
// moves forward only.
TEST_F(FetchScrollE2E, GroupedAndCatalogResults) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    run(std::string("SELECT City, COUNT(*) FROM ") + CUSTOMERS + " GROUP BY City");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0))) << diag();
    EXPECT_EQ(SQL_ERROR, SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK));
    EXPECT_EQ(1003, native());
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(1003, native());

    fresh();
    rowset(2);
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"TABLE", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << diag();
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(statuses[1], SQL_ROW_SUCCESS);
    EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0));
    EXPECT_EQ(1003, native());

    fresh();
    ASSERT_EQ(SQL_SUCCESS, SQLProcedures(stmt, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
}

// A value given at execution waits for SQLParamData on a one-row write; a
// rowset of several rows cannot take one, since only one write can wait.
TEST_F(FetchScrollE2E, DataAtExecutionWaitsForOneRowOnly) {
    scrollable();
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    sortedCodes();
    ASSERT_EQ(scroll(SQL_FETCH_FIRST), "C-001 (1)");
    codeLengths[0] = SQL_DATA_AT_EXEC;
    EXPECT_EQ(SQL_NEED_DATA, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diag();

    fresh();
    scrollable();
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    rowset(2);
    sortedCodes();
    codeLengths[0] = SQL_NTS;
    codeLengths[1] = SQL_LEN_DATA_AT_EXEC(10);
    EXPECT_EQ(SQL_ERROR, SQLBulkOperations(stmt, SQL_ADD));
    EXPECT_EQ(1003, native());
    EXPECT_NE(diag().find("data at execution for more than one row"), std::string::npos) << diag();
}

// SQLGetData after a fetch of several rows reads ODBC's current row: the
// rowset's first, or the row SQLSetPos named since. A result that is neither
// scrollable nor held whole cannot go back to that row and refuses (1003)
// rather than read another row's values.
TEST_F(FetchScrollE2E, GetDataReadsTheCurrentRowOfTheRowset) {
    auto getCode = [&]() -> std::string {
        char code[16] = {};
        SQLLEN length = 0;
        SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_CHAR, code, sizeof code, &length);
        return SQL_SUCCEEDED(rc) ? std::string(code) : "error " + std::to_string(native());
    };
    auto position = [&](SQLSETPOSIROW row) {
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, row, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << diag();
    };
    scrollable();
    rowset(3);
    sortedCodes();
    ASSERT_EQ(scroll(SQL_FETCH_FIRST), "C-001 C-002 C-003 (3)");
    EXPECT_EQ(getCode(), "C-001");
    position(3);
    EXPECT_EQ(getCode(), "C-003");
    position(2);
    EXPECT_EQ(getCode(), "C-002");
    ASSERT_EQ(scroll(SQL_FETCH_NEXT), "C-004 C-005 C-006 (3)");
    EXPECT_EQ(getCode(), "C-004");
    ASSERT_EQ(scroll(SQL_FETCH_ABSOLUTE, 5), "C-005 C-006 - (2)");
    EXPECT_EQ(getCode(), "C-005");

    // Forward-only and sorted: held whole, so row 1 is read.
    fresh();
    rowset(3);
    sortedCodes();
    ASSERT_EQ(scroll(SQL_FETCH_NEXT), "C-001 C-002 C-003 (3)");
    EXPECT_EQ(getCode(), "C-001");

    // Forward-only and read as it comes: only the rowset's last row, once named.
    fresh();
    rowset(3);
    run(std::string("SELECT [Customer Code] FROM ") + CUSTOMERS);
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, codes, sizeof codes[0], codeLengths));
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << diag();
    const std::string last = codes[2];
    EXPECT_EQ(getCode(), "error 1003");
    position(3);
    EXPECT_EQ(getCode(), last);
    EXPECT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << diag();
    EXPECT_EQ(getCode(), "error 1003");

    // A catalog result streams its rows: the same refusal.
    fresh();
    rowset(2);
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"TABLE", SQL_NTS))
        << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << diag();
    char name[128] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, &length));
    EXPECT_EQ(native(), 1003);
}
