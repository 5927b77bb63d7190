// Diagnostics as an application reads them through the driver manager: the
// driver's internal codes arrive as SQLSTATE "S0000" with "ErrCode:<n>", on the
// handle that failed, and reading them sends nothing to the service.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::diagnostics;

// Each test makes one call fail or warn on a handle from the fixture's live connection, then reads
// the record back through `diagnostics`, `firstNative`, SQLError, SQLGetDiagRec or SQLGetDiagField
// and compares state, native code and text. The read has to follow the failing call directly,
// because a further call on the same handle replaces or clears what is there. Texts are matched by
// fragments where the driver puts more around them.
class DiagnosticsE2E : public odbctest::OdbcFixture {};

TEST_F(DiagnosticsE2E, UnknownStatementAttributeReadsAsItsCode) {
    SQLHSTMT stmt = newStatement();
    SQLULEN v = 0;
    // The attribute number is one the driver refuses; `v` only gives the call somewhere to write.
    ASSERT_EQ(SQL_ERROR, SQLGetStmtAttr(stmt, 4711, &v, 0, nullptr));
    auto all = diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("S0000", all[0].state);
    EXPECT_EQ(1084, all[0].native);
    // A position of 0 means the text starts with the code, so no bracketed prefix comes before it.
    EXPECT_EQ(0u, all[0].text.find("ErrCode:1084")) << all[0].text;

    // The next call on the handle clears the record.
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &v, 0, nullptr));
    EXPECT_TRUE(diagnostics(SQL_HANDLE_STMT, stmt).empty());
}

TEST_F(DiagnosticsE2E, CallsNotSupportedYetNameThemselves) {
    SQLHSTMT stmt = newStatement();
    SQLCHAR createIndex[] = "CREATE INDEX ix ON bq8pttskx (Task)";
    ASSERT_EQ(SQL_ERROR, SQLExecDirect(stmt, createIndex, SQL_NTS));
    auto all = diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(1u, all.size());
    // Code 3 does not fix the state: it reads as HYC00 here, while the refused isolation level in
    // ConnectionRecordAndItsFields gives the same code with S0000.
    EXPECT_EQ(3, all[0].native);
    EXPECT_EQ("HYC00", all[0].state);
    EXPECT_NE(std::string::npos, all[0].text.find("index statements are not supported")) << all[0].text;

    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[256] = {};
    SQLSMALLINT length = 0;
    // SQLError removes the record it returns, so the older call gets a fresh statement with its
    // own failure instead of sharing the one already read above.
    SQLHSTMT other = newStatement();
    ASSERT_EQ(SQL_ERROR, SQLExecDirect(other, createIndex, SQL_NTS));
    // With the environment and connection handles null, SQLError reads the statement's record.
    ASSERT_EQ(SQL_SUCCESS,
              SQLError(SQL_NULL_HENV, SQL_NULL_HDBC, other, state, &native, text, sizeof text, &length));
    EXPECT_EQ(3, native);
    EXPECT_NE(std::string::npos, std::string(reinterpret_cast<char*>(text)).find("index statements")) << text;
}

TEST_F(DiagnosticsE2E, ConnectionRecordAndItsFields) {
    ASSERT_EQ(SQL_ERROR, SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0));
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[256] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &length));
    EXPECT_STREQ("S0000", reinterpret_cast<char*>(state));
    EXPECT_EQ(3, native);
    // The driver keeps one record here, so number 2 ends the list. Reading record 1 did not
    // consume it, which is why the field calls below still find it.
    EXPECT_EQ(SQL_NO_DATA, SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 2, state, &native, text, sizeof text, &length));

    char origin[32] = {};
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_CLASS_ORIGIN, origin, sizeof origin, &len));
    EXPECT_STREQ("ISO 9075", origin);
    char server[64] = {};
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SERVER_NAME, server, sizeof server, &len));
    EXPECT_STREQ("QBEmu", server);
    // Starts at -1 so that a count the driver never wrote cannot pass. The count is a header
    // field, hence record number 0.
    SQLINTEGER count = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, &count, 0, nullptr));
    EXPECT_EQ(1, count);

    // Reading a diagnostic is local.
    EXPECT_TRUE(qbemu::log().empty());
}

TEST_F(DiagnosticsE2E, WarningsComeWithSuccessWithInfo) {
    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)30, 0));
    EXPECT_EQ(1069, odbctest::firstNative(SQL_HANDLE_STMT, stmt));
    // Room for seven characters and the terminator. The name has 20, so the call warns with code
    // 1002 and still reports the full length. The warning lands on the connection, the handle
    // SQLGetInfo was given.
    SQLCHAR name[8] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length));
    EXPECT_EQ(20, length);
    EXPECT_EQ(1002, odbctest::firstNative(SQL_HANDLE_DBC, dbc));
}

// The driver manager answers most sequence errors itself; those that reach the
// driver say which call met which state.
TEST_F(DiagnosticsE2E, SequenceErrorsNameTheCallAndWhatIsInTheWay) {
    SQLHSTMT stmt = newStatement();
    // No row of this result is fetched, so its cursor is still open when the call under test runs.
    SQLCHAR select[] = "SELECT Name FROM Sales_CRM__Customers_bq9crmcst";
    SQLCHAR again[] = "SELECT 1";
    const struct {
        const char* call;  // as the detail names it
        std::function<SQLRETURN()> run;
    } calls[] = {
        {"catalog function", [&] { return SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"SQLPrepare", [&] { return SQLPrepare(stmt, again, SQL_NTS); }},
    };
    // Each pass executes the SELECT again on the same statement, which also proves that the
    // previous refusal left it usable.
    for (const auto& c : calls) {
        // The refusal closes the cursor, as the driver manager then believes.
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, select, SQL_NTS));
        EXPECT_EQ(SQL_ERROR, c.run()) << c.call;
        auto all = diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_FALSE(all.empty()) << c.call;
        EXPECT_EQ(1007, all[0].native) << c.call << ": " << all[0].text;
        EXPECT_NE(
            std::string::npos,
            all[0].text.find(std::string(c.call) + ": a result set is open: fetch to its end or close the cursor"))
            << all[0].text;
    }
}

TEST_F(DiagnosticsE2E, ACellThatDoesNotConvertNamesItsColumn) {
    SQLHSTMT stmt = newStatement();
    SQLCHAR select[] = "SELECT Customer_Code, Name FROM Sales_CRM__Customers_bq9crmcst WHERE fid3 = 1";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, select, SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    SQLINTEGER number = 0;
    SQLLEN length = 0;
    // Name holds text that is no number, so the conversion to a long fails. Column 2 is read
    // before column 1 on purpose: the failure must leave the row readable, in either column order.
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 2, SQL_C_LONG, &number, 0, &length));
    auto all = diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ("S0000", all[0].state);
    EXPECT_NE(std::string::npos, all[0].text.find(": result column 2 (Name)")) << all[0].text;
    // Three characters and the terminator fit, fewer than the code has, so this read is a
    // truncation warning and not an error.
    char shortText[4] = {};
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(stmt, 1, SQL_C_CHAR, shortText, sizeof shortText, &length));
    all = diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(std::string::npos, all[0].text.find("ErrCode:1002: result column 1 (Customer_Code)")) << all[0].text;
}

}  // namespace
