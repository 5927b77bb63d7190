// Binding, fetching and getting data through the driver manager, over the
// catalog results that need no table definitions (type information and the
// table list): row-wise and column-wise binding with offsets, block fetches
// with row statuses, piecewise SQLGetData, description, and the diagnostics
// of bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

class FetchE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }
    SQLINTEGER native() const { return firstNative(SQL_HANDLE_STMT, stmt); }

    // SQLGetTypeInfo for VARCHAR: two rows, "VARCHAR" then "FORMULA_URL".
    void varcharTypes() { ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_VARCHAR)) << diag(); }

    void setRowset(SQLULEN n) {
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ROWSET_SIZE, (SQLPOINTER)n, 0)) << diag();
    }
};

TEST_F(FetchE2E, DescribesCatalogColumns) {
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"TABLE", SQL_NTS))
        << diag();
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &count));
    EXPECT_EQ(5, count);
    SQLCHAR name[64];
    SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLDescribeCol(stmt, 3, name, sizeof name, &nameLength, &type, &size, &digits, &nullable));
    EXPECT_STREQ("TABLE_NAME", (char*)name);
    EXPECT_EQ(SQL_VARCHAR, type);
    EXPECT_EQ(128u, size);
    EXPECT_EQ(SQL_NO_NULLS, nullable);
    // A short name buffer: the name is cut and the full length reported.
    SQLCHAR small[4];
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              SQLDescribeCol(stmt, 4, small, sizeof small, &nameLength, &type, &size, &digits, &nullable));
    EXPECT_STREQ("TAB", (char*)small);
    EXPECT_EQ(10, nameLength);
    EXPECT_EQ(SQL_ERROR,
              SQLDescribeCol(stmt, 6, name, sizeof name, &nameLength, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1008, native()) << diag();
    SQLLEN value = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 3, SQL_DESC_CASE_SENSITIVE, nullptr, 0, nullptr, &value));
    EXPECT_EQ(0, value);
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));

    // Type codes are negative: numeric catalog columns are signed.
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES));
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 2, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &value));
    EXPECT_EQ(SQL_FALSE, value);
    SQLLEN rows = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &rows));
    EXPECT_EQ(-1, rows);
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt));
}

TEST_F(FetchE2E, RowWiseBlockWithOffsetAndStatuses) {
    varcharTypes();
    struct Row {
        char name[32];
        SQLLEN nameLength;
        SQLSMALLINT dataType;
        SQLLEN typeLength;
    };
    Row rows[4] = {};  // two leading rows left free by the bind offset
    SQLLEN offset = sizeof(Row);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(Row), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindCol(stmt, 1, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameLength));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_SSHORT, &rows[0].dataType, 0, &rows[0].typeLength));
    setRowset(3);
    SQLULEN fetched = 0;
    SQLUSMALLINT status[3] = {9, 9, 9};
    ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status)) << diag();
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[1]);
    EXPECT_EQ(SQL_ROW_NOROW, status[2]);
    EXPECT_STREQ("", rows[0].name);
    EXPECT_STREQ("VARCHAR", rows[1].name);
    EXPECT_EQ(7, rows[1].nameLength);
    EXPECT_EQ(SQL_VARCHAR, rows[1].dataType);
    EXPECT_STREQ("FORMULA_URL", rows[2].name);
    EXPECT_EQ(SQL_NO_DATA, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status));
    EXPECT_EQ(0u, fetched);
}

TEST_F(FetchE2E, ColumnWiseBlocksStayInsideTheirArrays) {
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES));
    // Exactly two rows of storage: a second block must start over at row 0.
    std::vector<SQLINTEGER> sizes(2);
    std::vector<SQLLEN> lengths(2);
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_SLONG, sizes.data(), 0, lengths.data()));
    setRowset(2);
    SQLULEN fetched = 0;
    SQLUSMALLINT status[2];
    ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status)) << diag();
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(1, sizes[0]);         // BIT
    EXPECT_EQ(10000000, sizes[1]);  // LONGVARBINARY
    ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status)) << diag();
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[1]);
    EXPECT_EQ(1048575, sizes[0]);  // LONGVARCHAR
    EXPECT_EQ(19, sizes[1]);       // NUMERIC
    EXPECT_EQ(4, lengths[1]);
    // The rowset's first row is the current one, and a catalog result holds
    // only its last: SQLGetData is refused rather than read another row (or
    // one past the arrays).
    SQLCHAR name[32] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &length));
    EXPECT_EQ(1003, native());
    EXPECT_STREQ("", (char*)name);
    EXPECT_EQ(SQL_ERROR, SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &fetched, status));
    EXPECT_EQ(1003, native());
}

TEST_F(FetchE2E, TruncationInABlockIsReported) {
    varcharTypes();
    char names[2][4];
    SQLLEN lengths[2];
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, names, sizeof names[0], lengths));
    setRowset(2);
    SQLULEN fetched = 0;
    SQLUSMALLINT status[2];
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, status[0]);
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, status[1]);
    EXPECT_STREQ("VAR", names[0]);
    EXPECT_STREQ("FOR", names[1]);
    EXPECT_EQ(7, lengths[0]);
    EXPECT_EQ(11, lengths[1]);
    EXPECT_EQ(1002, native()) << diag();
}

TEST_F(FetchE2E, PiecewiseGetDataEndsWithNoData) {
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_LONGVARBINARY));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
    // "LONGVARBINARY" (13 characters) in CHAR pieces of 4 + NUL.
    std::string whole;
    char piece[5];
    SQLLEN length = 0;
    SQLRETURN rc;
    std::vector<SQLLEN> reported;
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag();
        whole += piece;
        reported.push_back(length);
        ASSERT_LT(reported.size(), 10u) << "never ends";
    }
    EXPECT_EQ("LONGVARBINARY", whole);
    EXPECT_EQ((std::vector<SQLLEN>{13, 9, 5, 1}), reported);
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length));

    // The same value in WCHAR and in BINARY after moving to another column and back.
    SQLSMALLINT type = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, &length));
    EXPECT_EQ(SQL_LONGVARBINARY, type);
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, &length));
    std::u16string wide;
    SQLWCHAR wpiece[4];
    while ((rc = SQLGetData(stmt, 1, SQL_C_WCHAR, wpiece, sizeof wpiece, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag();
        for (SQLWCHAR* p = wpiece; *p; ++p) wide += static_cast<char16_t>(*p);
        ASSERT_LT(wide.size(), 20u);
    }
    EXPECT_EQ(u"LONGVARBINARY", wide);
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, &length));
    std::string bytes;
    char bpiece[6];
    while ((rc = SQLGetData(stmt, 1, SQL_C_BINARY, bpiece, sizeof bpiece, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag();
        bytes.append(bpiece, static_cast<size_t>(std::min<SQLLEN>(length, sizeof bpiece)));
        ASSERT_LT(bytes.size(), 20u);
    }
    EXPECT_EQ("LONGVARBINARY", bytes);
    // A NULL cell: the indicator says so, and there is nothing more after it.
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 6, SQL_C_CHAR, piece, sizeof piece, &indicator));
    EXPECT_EQ(SQL_NULL_DATA, indicator);
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 6, SQL_C_CHAR, piece, sizeof piece, &indicator));
}

TEST_F(FetchE2E, BadInputGetsADiagnostic) {
    varcharTypes();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    char buffer[8];
    SQLLEN length = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 99, SQL_C_CHAR, buffer, sizeof buffer, &length));
    EXPECT_EQ(1008, native()) << diag();
    // A buffer of length 0 reports the length and a truncation.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(stmt, 1, SQL_C_CHAR, buffer, 0, &length));
    EXPECT_EQ(7, length);
    EXPECT_EQ(1002, native());
    // A NULL cell without an indicator.
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 10, SQL_C_SSHORT, buffer, 0, nullptr));
    EXPECT_EQ(1086, native()) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    // A pattern whose escape has no character after it.
    EXPECT_EQ(SQL_ERROR, SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"Proj%\\", SQL_NTS, nullptr, 0));
    EXPECT_EQ(1010, native()) << diag();
}

TEST_F(FetchE2E, BookmarkColumnCountsRows) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_VARIABLE, 0));
    varcharTypes();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    SQLINTEGER bookmark = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 0, SQL_C_SLONG, &bookmark, 0, &length)) << diag();
    EXPECT_EQ(2, bookmark);
}

TEST_F(FetchE2E, ProceduresAndPrivileges) {
    ASSERT_EQ(SQL_SUCCESS, SQLProcedures(stmt, nullptr, 0, nullptr, 0, nullptr, 0));
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    SQLHSTMT other = newStatement();
    EXPECT_EQ(SQL_ERROR, SQLTablePrivileges(other, nullptr, 0, nullptr, 0, nullptr, 0));
}

}  // namespace
