// Moving over a query's rows through the driver manager: a scrollable cursor
// over sorted rows in every direction, a forward-only cursor that refuses to
// scroll, and UNION branches read one after the other, also when the prepared
// statement runs again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

const char* const CUSTOMERS = "bq9crmcst";
const char* const ORDERS = "bq9crmrdr";

class ScrollE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    SQLRETURN direct(const std::string& sql) { return SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); }
    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }

    // Column 1 of the current row as text.
    std::string text() {
        char buffer[256] = {};
        SQLLEN length = 0;
        SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
        if (!SQL_SUCCEEDED(rc)) return "(error " + diag() + ")";
        return length == SQL_NULL_DATA ? "-" : buffer;
    }
    // The fetch's row, or "none" for SQL_NO_DATA.
    std::string scroll(SQLSMALLINT orientation, SQLLEN offset = 0) {
        SQLULEN fetched = 0;
        SQLUSMALLINT status = 0;
        SQLRETURN rc = SQLExtendedFetch(stmt, orientation, offset, &fetched, &status);
        if (rc == SQL_NO_DATA) return "none";
        if (!SQL_SUCCEEDED(rc)) return "(error " + diag() + ")";
        return text();
    }
    std::vector<std::string> all() {
        std::vector<std::string> out;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) out.push_back(text());
        EXPECT_EQ(rc, SQL_NO_DATA) << diag();
        return out;
    }
};

}  // namespace

TEST_F(ScrollE2E, ScrollableCursorMovesOverSortedRowsInEveryDirection) {
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(
        direct(std::string("SELECT [Customer Code] FROM ") + CUSTOMERS + " ORDER BY [Customer Code] DESC")))
        << diag();
    struct Step {
        SQLSMALLINT orientation;
        SQLLEN offset;
        const char* row;
        // clang-format off
    } steps[] = {
        {SQL_FETCH_FIRST, 0, "C-006"},    {SQL_FETCH_NEXT, 0, "C-005"},     {SQL_FETCH_LAST, 0, "C-001"},
        {SQL_FETCH_PRIOR, 0, "C-002"},    {SQL_FETCH_ABSOLUTE, 3, "C-004"}, {SQL_FETCH_RELATIVE, -1, "C-005"},
        {SQL_FETCH_RELATIVE, 4, "C-001"}, {SQL_FETCH_NEXT, 0, "none"},      {SQL_FETCH_PRIOR, 0, "C-001"},
        {SQL_FETCH_ABSOLUTE, -6, "C-006"}, {SQL_FETCH_ABSOLUTE, 7, "none"},  {SQL_FETCH_PRIOR, 0, "C-001"},
        {SQL_FETCH_FIRST, 0, "C-006"},    {SQL_FETCH_PRIOR, 0, "none"},     {SQL_FETCH_NEXT, 0, "C-006"},
    };
    // clang-format on
    for (const Step& s : steps)
        EXPECT_EQ(scroll(s.orientation, s.offset), s.row) << "orientation " << s.orientation << " " << s.offset;
}

TEST_F(ScrollE2E, ForwardOnlyCursorRefusesToScroll) {
    ASSERT_TRUE(SQL_SUCCEEDED(direct(std::string("SELECT Name FROM ") + CUSTOMERS))) << diag();
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "Acme Corp");
    SQLULEN fetched = 0;
    SQLUSMALLINT status = 0;
    EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &fetched, &status), SQL_ERROR);
    EXPECT_EQ(scroll(SQL_FETCH_NEXT), "Babbage & Sons");
}

TEST_F(ScrollE2E, UnionBranchesFollowEachOtherAndAPreparedUnionRunsAgain) {
    std::string sql = std::string("SELECT Name FROM ") + CUSTOMERS + " UNION ALL SELECT Customer FROM " + ORDERS;
    ASSERT_EQ(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS) << diag();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << diag();
    std::vector<std::string> rows = all();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], "Acme Corp");
    EXPECT_EQ(rows[6], "C-001");
    EXPECT_EQ(rows[13], "C-006");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLCloseCursor(stmt))) << diag();

    qbemu::clearLog();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << diag();
    EXPECT_EQ(all(), rows);
    // Every branch's table is read afresh: one id list and one page each.
    EXPECT_EQ(qbemu::count("API_GenResultsTable"), 2u);
    EXPECT_EQ(qbemu::count("API_DoQuery"), 2u);
}

TEST_F(ScrollE2E, UnionWithoutAllGivesEachRowOnce) {
    // London and london are one city: text compares without regard to case.
    ASSERT_TRUE(SQL_SUCCEEDED(
        direct(std::string("SELECT City FROM ") + CUSTOMERS + " UNION SELECT City FROM " + CUSTOMERS)))
        << diag();
    std::vector<std::string> rows = all();
    EXPECT_EQ(rows.size(), 5u);
}
