// Statements through the driver manager: preparation and direct execution,
// their diagnostics (the parser's and the semantic check's messages), batches,
// cursor names, SQLNativeSql and the select of the catalogs; then SELECTs end
// to end over the emulator's sample tables, with the requests they cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

// Sample tables by dbid: Customers (key Customer Code), Orders, Projects.
const char* const CUSTOMERS = "bq9crmcst";
const char* const ORDERS = "bq9crmrdr";
const char* const PROJECTS = "bq8ptprjx";

using Rows = std::vector<std::vector<std::string>>;

class SelectE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override
    {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    SQLRETURN direct(const std::string& sql) { return SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); }
    SQLRETURN prepare(const std::string& sql) { return SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); }

    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }
    Diagnostic first() const
    {
        auto all = diagnostics(SQL_HANDLE_STMT, stmt);
        return all.empty() ? Diagnostic{} : all.front();
    }

    // Whether the emulator was asked for the schema of a table.
    static bool schemaAsked(const std::string& dbid)
    {
        for (const auto& r : qbemu::log())
            if (r.action == "API_GetSchema" && r.target == dbid) return true;
        return false;
    }
};

TEST_F(SelectE2E, SyntaxErrorsCarryTheParsersMessage) {
    struct Case {
        const char* sql;
        SQLINTEGER native;
        const char* words;  // part of the parser's message
    } cases[] = {
        {"selec * from bq9crmcst", 1015, "selec"},
        {"select * from bq9crmcst where", 1015, "did not expect"},
        {"select Name from bq9crmcst order", 1013, "'order' instead of"},
        {"select Name from bq9crmcst bq9crmrdr x", 1017, "x"},
        {"select 'unclosed from bq9crmcst", 1013, ""},
    };
    for (const Case& c : cases) {
        for (bool prepared : {false, true}) {
            ASSERT_EQ(SQL_ERROR, prepared ? prepare(c.sql) : direct(c.sql)) << c.sql;
            Diagnostic d = first();
            EXPECT_EQ(c.native, d.native) << c.sql << " " << diag();
            EXPECT_EQ("S0000", d.state);
            const std::string prefix = "ErrCode:" + std::to_string(c.native) + ": ";
            EXPECT_EQ(0u, d.text.find(prefix)) << d.text;
            EXPECT_NE(std::string::npos, d.text.find(c.words, prefix.size())) << d.text;
            // The statement's text follows the message.
            EXPECT_NE(std::string::npos, d.text.find(std::string("\n") + c.sql)) << d.text;
        }
    }
}

TEST_F(SelectE2E, SemanticErrorsNameWhatIsWrong) {
    struct Case {
        std::string sql;
        SQLINTEGER native;
        const char* words;
    } cases[] = {
        {std::string("select Nmae from ") + CUSTOMERS, 1021, "Nmae"},
        {std::string("select c.Name from ") + CUSTOMERS + " x", 1021, "c.Name"},
        {std::string("select Name from ") + CUSTOMERS + ", " + CUSTOMERS, 1032, ""},
        {std::string("select Customer from ") + ORDERS + " where Nothing = 1", 1021, "Nothing"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SQL_ERROR, prepare(c.sql)) << c.sql;
        Diagnostic d = first();
        EXPECT_EQ(c.native, d.native) << c.sql << " " << diag();
        EXPECT_NE(std::string::npos, d.text.find(c.words)) << d.text;
        // A failed preparation leaves nothing to execute.
        EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    }
    // A table the service does not know: its own diagnostic.
    ASSERT_EQ(SQL_ERROR, direct("select * from bq9nosuch"));
    Diagnostic d = first();
    EXPECT_EQ(999, d.native);
    EXPECT_EQ("IM", d.state.substr(0, 2)) << d.state;
    EXPECT_NE(std::string::npos, d.text.find("[Tolvex][QuickBase]")) << d.text;
}

TEST_F(SelectE2E, CursorNames) {
    SQLHSTMT other = newStatement();
    SQLCHAR name[32] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, prepare(std::string("select Name from ") + CUSTOMERS)) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(stmt, name, sizeof name, &length));
    EXPECT_STREQ("SQL_CUR_0", (char*)name);
    // Names compare without regard to case, so the generator skips a taken number.
    ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(other, (SQLCHAR*)"sql_cur_1", SQL_NTS));
    SQLHSTMT third = newStatement();
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(third, (SQLCHAR*)"select Name from bq9crmcst", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(third, name, sizeof name, &length));
    EXPECT_STREQ("SQL_CUR_2", (char*)name);
    // A cut name: the first characters, the full length, a warning.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetCursorName(stmt, name, 5, &length));
    EXPECT_STREQ("SQL_", (char*)name);
    EXPECT_EQ(9, length);

    EXPECT_EQ(SQL_SUCCESS, SQLSetCursorName(other, (SQLCHAR*)"abcdefghijklmnopqr", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLSetCursorName(other, (SQLCHAR*)"abcdefghijklmnopqr", SQL_NTS));
    EXPECT_EQ(SQL_ERROR, SQLSetCursorName(other, (SQLCHAR*)"abcdefghijklmnopqrs", SQL_NTS));
    EXPECT_EQ(1004, firstNative(SQL_HANDLE_STMT, other));
    EXPECT_EQ(SQL_ERROR, SQLSetCursorName(other, (SQLCHAR*)"SQL_cur_0", SQL_NTS));
    EXPECT_EQ(1005, firstNative(SQL_HANDLE_STMT, other));
}

TEST_F(SelectE2E, NativeSqlHandsTheTextBack) {
    const std::string text = "select {fn UCASE(Name)} from bq9crmcst where fid3 > 1";
    SQLCHAR out[128] = {};
    SQLINTEGER length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSql(dbc, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out, &length));
    EXPECT_EQ(text, (char*)out);
    EXPECT_EQ(static_cast<SQLINTEGER>(text.size()), length);
    out[0] = 'x';
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSql(dbc, (SQLCHAR*)text.c_str(), SQL_NTS, out, 1, &length));
    EXPECT_EQ('\0', out[0]);
    EXPECT_EQ(SQL_ERROR, SQLNativeSql(dbc, (SQLCHAR*)"select from", SQL_NTS, out, sizeof out, &length));
    EXPECT_EQ(1013, firstNative(SQL_HANDLE_DBC, dbc)) << dbcDiagnostics();
}

TEST_F(SelectE2E, CatalogsSelectOnlyThroughDirectExecution) {
    ASSERT_EQ(SQL_SUCCESS, direct("  SELECT *\n FROM   Catalogs ")) << diag();
    std::vector<std::string> catalogs;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLCHAR name[128] = {};
        SQLLEN indicator = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &indicator)));
        catalogs.push_back((char*)name);
    }
    EXPECT_NE(catalogs.end(), std::find(catalogs.begin(), catalogs.end(), "Sales_CRM"));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    // With a WHERE, or prepared, it names a table called catalogs.
    EXPECT_EQ(SQL_ERROR, direct("select * from catalogs where x = 1"));
    EXPECT_EQ(999, first().native) << diag();
    EXPECT_EQ(SQL_ERROR, prepare("select * from catalogs"));
}

TEST_F(SelectE2E, BatchRestsNeverOutliveTheirText) {
    // The rest after the ";" of a prepared text is not run by a later direct execution.
    ASSERT_EQ(SQL_SUCCESS, prepare(std::string("select Name from ") + CUSTOMERS + "; select Customer from " +
                                   ORDERS)) << diag();
    qbemu::clearLog();
    direct(std::string("select Project_Name from ") + PROJECTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_FALSE(schemaAsked(ORDERS));

    // A batch stops at its first failing statement and reports that failure.
    qbemu::clearLog();
    ASSERT_EQ(SQL_ERROR, direct(std::string("select Nmae from ") + CUSTOMERS + "; select Customer from " + ORDERS));
    EXPECT_EQ(1021, first().native) << diag();
    EXPECT_FALSE(schemaAsked(ORDERS));
    // Only the failing statement's own text is shown with the message.
    EXPECT_EQ(std::string::npos, first().text.find(ORDERS)) << first().text;
}

TEST_F(SelectE2E, CancelWithoutPendingDataSucceeds) {
    EXPECT_EQ(SQL_SUCCESS, SQLCancel(stmt));
}

}  // namespace
