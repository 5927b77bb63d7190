// After a call fails, the statement is in the state the driver manager
// believes it is in: a failed or refused catalog call, a refused batch or
// preparation leave no cursor behind, SQLProcedures' placeholder column ends
// with its result, and a diagnostic carries only its own failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/internal_codes.h"
#include "tests/odbc/statement_e2e_fixture.h"

using namespace odbctest;

namespace {

const char* const PROJECTS = "Project_Tracker__Projects_bq8ptprjx";
const char* const MISSING = "Nosuch bq8ptzzzz";

class StatementStatesE2E : public StatementE2E {
protected:
    SQLRETURN tables(const char* name = nullptr) {
        return SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)name, name ? SQL_NTS : 0, nullptr, 0);
    }
    // The statement takes a new catalog call and a new statement without SQL_CLOSE.
    void expectFree() {
        EXPECT_EQ(SQL_SUCCESS, tables(PROJECTS)) << diag();
        EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
        EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt)) << diag();
        EXPECT_TRUE(SQL_SUCCEEDED(direct("SELECT 5"))) << diag();
        EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    }
};

TEST_F(StatementStatesE2E, FailedCatalogCallsLeaveNoResult) {
    const std::string dangling = std::string(PROJECTS) + "\\";
    struct Case {
        const char* name;
        std::function<SQLRETURN()> call;
        // clang-format off
    } cases[] = {
        {"SQLColumns", [&] { return SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)MISSING, SQL_NTS, nullptr, 0); }},
        {"SQLStatistics",
         [&] { return SQLStatistics(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)MISSING, SQL_NTS, SQL_INDEX_ALL, 0); }},
        {"SQLPrimaryKeys", [&] { return SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)MISSING, SQL_NTS); }},
        {"SQLSpecialColumns",
         [&] {
             return SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)MISSING, SQL_NTS,
                                      SQL_SCOPE_SESSION, SQL_NULLABLE);
         }},
        {"SQLTables", [&] { return tables(dangling.c_str()); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SQL_SUCCEEDED(direct("SELECT Record_ID_ FROM bq8ptprjx"))) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        EXPECT_EQ(SQL_ERROR, c.call());
        // Only this failure, without the text of the statement before it.
        EXPECT_EQ(std::string::npos, diag().find("SELECT")) << diag();
        expectFree();
    }
}

TEST_F(StatementStatesE2E, RefusalsWhileAResultIsOpenCloseIt) {
    // A second catalog call on an open, unfetched result is refused (1007).
    ASSERT_EQ(SQL_SUCCESS, tables());
    EXPECT_EQ(SQL_ERROR, tables());
    EXPECT_EQ(TLVX_ERR_SEQUENCE, first().native) << diag();
    expectFree();
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES));
    EXPECT_EQ(SQL_ERROR, SQLGetTypeInfo(stmt, SQL_ALL_TYPES));
    EXPECT_EQ(TLVX_ERR_SEQUENCE, first().native) << diag();
    expectFree();
    // A batch whose second statement would meet the first one's result is
    // refused before its first statement runs.
    EXPECT_EQ(SQL_ERROR, direct("SELECT Record_ID_ FROM bq8ptprjx; SELECT 5"));
    EXPECT_EQ(TLVX_ERR_NOT_SUPPORTED, first().native) << diag();
    expectFree();
    // SQLPrepare over an executed SELECT that was not fetched.
    ASSERT_TRUE(SQL_SUCCEEDED(direct("SELECT Record_ID_ FROM bq8ptprjx")));
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)"SELECT Budget FROM bq8ptprjx", SQL_NTS);
    if (rc == SQL_ERROR) {
        EXPECT_EQ(TLVX_ERR_SEQUENCE, first().native) << diag();
    }
    expectFree();
}

TEST_F(StatementStatesE2E, ProceduresPlaceholderEndsWithItsResult) {
    ASSERT_EQ(SQL_SUCCESS, SQLProcedures(stmt, nullptr, 0, nullptr, 0, nullptr, 0));
    SQLSMALLINT columns = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
    EXPECT_EQ(1, columns);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"DELETE FROM bq8ptscrx WHERE Record_ID_ = 0", SQL_NTS))
        << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns)) << diag();
    EXPECT_EQ(0, columns);
    SQLCHAR name[64] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_ERROR, SQLDescribeCol(stmt, 1, name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(StatementStatesE2E, DiagnosticsCarryOnlyTheCurrentFailure) {
    // The same refusal twice gives the same record, not one grown by the first.
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, 30999, (SQLPOINTER)1, 0));
    const std::string once = diag();
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, 30999, (SQLPOINTER)1, 0));
    EXPECT_EQ(once, diag());
    // A cut value after a failed SQLGetData reads as it does on a fresh statement.
    auto cutText = [&](SQLHSTMT h, bool failFirst) {
        const std::string sql = std::string("SELECT Project_Name FROM ") + PROJECTS;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS)));
        EXPECT_EQ(SQL_SUCCESS, SQLFetch(h));
        char small[3];
        SQLLEN length = 0;
        if (failFirst) {
            EXPECT_EQ(SQL_ERROR, SQLGetData(h, 1, 999, small, sizeof small, &length));
        }
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(h, 1, SQL_C_CHAR, small, sizeof small, &length));
        auto records = diagnostics(SQL_HANDLE_STMT, h);
        SQLFreeStmt(h, SQL_CLOSE);
        EXPECT_EQ(1u, records.size());
        return records.empty() ? std::string() : records[0].text;
    };
    EXPECT_EQ(cutText(newStatement(), false), cutText(stmt, true));
}

TEST_F(StatementStatesE2E, DescriptionWithoutANameBuffer) {
    ASSERT_TRUE(SQL_SUCCEEDED(direct(std::string("SELECT Project_Name, Budget FROM ") + PROJECTS))) << diag();
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, 1, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(12, length);
    // A text column is unsigned for the descriptor as for SQLColAttribute.
    SQLHDESC ird = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    SQLSMALLINT field = -1;
    SQLLEN attribute = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 1, SQL_DESC_UNSIGNED, &field, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &attribute));
    EXPECT_EQ(SQL_TRUE, field);
    EXPECT_EQ(attribute, field);
    // A number keeps its sign.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 2, SQL_DESC_UNSIGNED, &field, 0, nullptr));
    EXPECT_EQ(SQL_FALSE, field);
}

}  // namespace
