// End-to-end tests of handles and connecting through the unixODBC driver
// manager: environment versions, the settings merge (connection string over
// odbc.ini section over defaults) seen in SQLDriverConnect's output string,
// its round trip, refusals, and disconnect/free.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::OdbcFixture;
using odbctest::OdbcUnconnectedFixture;

// The pairs of an output connection string in the order written (values as
// written, braces kept).
std::vector<std::pair<std::string, std::string>> pairsInOrder(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t eq = out.find('=', start);
        if (eq == std::string::npos) break;
        std::size_t end = eq + 1;
        if (end < out.size() && out[end] == '{') {
            for (++end; end < out.size(); ++end) {
                if (out[end] == '}') {
                    if (end + 1 < out.size() && out[end + 1] == '}') ++end;
                    else
                        break;
                }
            }
        }
        end = out.find(';', end);
        if (end == std::string::npos) end = out.size();
        pairs.emplace_back(out.substr(start, eq - start), out.substr(eq + 1, end - eq - 1));
        start = end + 1;
    }
    return pairs;
}

std::map<std::string, std::string> pairsOf(const std::string& out) {
    auto pairs = pairsInOrder(out);
    return {pairs.begin(), pairs.end()};
}

TEST(Environment, TakesOdbcVersionsAndAllocatesConnections) {
    for (SQLINTEGER version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
        SQLHENV env = SQL_NULL_HENV;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        EXPECT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(version), 0));
        SQLHDBC dbc = SQL_NULL_HDBC;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, dbc));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, env));
    }
}

TEST_F(OdbcUnconnectedFixture, DataSourceSettingsMergeUnderTheConnectionString) {
    auto dsn = odbctest::sampleDsn();
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, connect("DSN=QBEmu;DOQUERYCHUNKSIZE=250;MYKEY=mine", &out)) << dbcDiagnostics();
    auto pairs = pairsOf(out);
    EXPECT_EQ(0u, pairs.count("DSN")) << out;
    EXPECT_EQ(dsn["QUICKBASESERVER"], pairs["QUICKBASESERVER"]);  // from odbc.ini
    EXPECT_EQ(dsn["UID"], pairs["UID"]);
    EXPECT_EQ(dsn["PWD"], pairs["PWD"]);
    EXPECT_EQ(dsn["APPTOKEN"], pairs["APPTOKEN"]);
    EXPECT_EQ("250", pairs["DOQUERYCHUNKSIZE"]);       // the connection string wins
    EXPECT_EQ("mine", pairs["MYKEY"]);                 // unknown keys are kept
    EXPECT_EQ("lnunc", pairs["FIELDNAMECHARACTERS"]);  // defaults of the table
    EXPECT_EQ("20", pairs["MAXGROUPBYCOLUMNS"]);
    EXPECT_EQ("1", pairs["PWDISPASSWORD"]);  // derived: a password of 20 or fewer
    EXPECT_EQ("Tolvex ODBC for QuickBase", pairs["DRIVER"]);
    EXPECT_EQ(0u, pairs.count("APPID"));  // empty settings are not listed

    // Names in ascending order as written, each pair ended by ";".
    std::string previous;
    for (const auto& [name, value] : pairsInOrder(out)) {
        EXPECT_LT(previous, name) << out;
        previous = name;
    }
    EXPECT_EQ(';', out.back());
}

TEST_F(OdbcUnconnectedFixture, TokenDataSourceIsRecognisedAsAUserToken) {
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, connect("DSN=QBEmuToken", &out)) << dbcDiagnostics();
    EXPECT_EQ("0", pairsOf(out)["PWDISPASSWORD"]);
}

TEST_F(OdbcUnconnectedFixture, OutputStringWithoutDataSourceRoundTrips) {
    // A braced value holding a pair keeps it inside: the server is not replaced.
    std::string in = driverConnectionString() + ";XNOTE={a;QUICKBASESERVER=evil;b}}c=d};TEXTNULL= on ";
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, connect(in, &out)) << dbcDiagnostics();
    auto pairs = pairsOf(out);
    EXPECT_EQ("{a;QUICKBASESERVER=evil;b}}c=d}", pairs["XNOTE"]) << out;
    EXPECT_EQ("on", pairs["TEXTNULL"]);
    EXPECT_EQ(odbctest::sampleDsn()["QUICKBASESERVER"], pairs["QUICKBASESERVER"]) << out;

    // The output string connects again and comes back the same.
    ASSERT_EQ(SQL_SUCCESS, disconnect()) << dbcDiagnostics();
    std::string again;
    ASSERT_EQ(SQL_SUCCESS, connect(out, &again)) << dbcDiagnostics();
    EXPECT_EQ(out, again);
}

TEST_F(OdbcUnconnectedFixture, BadConnectionStringsAreRefusedWithTheirCodes) {
    // Out of grammar: refused with a diagnostic that says what is wrong and
    // shows nothing of the values; nothing is sent.
    struct Bad {
        std::string tail;
        const char* says;
    } bad[] = {
        {";=x", "ErrCode:1039: SQLDriverConnect: the connection string has \"=\" without a keyword"},
        {";UID={ada@example.com;PWD=secret", "ErrCode:1039: SQLDriverConnect: the value of UID opens a brace"},
        {";UID={a}b", "ErrCode:1039: SQLDriverConnect: the value of UID has text after its closing brace"},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(SQL_ERROR, connect(driverConnectionString() + b.tail)) << b.tail;
        auto refused = odbctest::diagnostics(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(1u, refused.size()) << b.tail;
        EXPECT_EQ(1039, refused[0].native);
        EXPECT_EQ("S0000", refused[0].state);
        EXPECT_NE(std::string::npos, refused[0].text.find(b.says)) << refused[0].text;
        EXPECT_EQ(std::string::npos, refused[0].text.find("secret")) << refused[0].text;
    }
    EXPECT_TRUE(qbemu::log().empty());

    SQLCHAR buffer[512];
    SQLSMALLINT length = 0;
    std::string noPassword = "DRIVER={Tolvex ODBC for QuickBase};QUICKBASESERVER=" +
                             odbctest::sampleDsn()["QUICKBASESERVER"] + ";UID=x";
    EXPECT_EQ(SQL_ERROR, SQLDriverConnect(dbc, nullptr, (SQLCHAR*)noPassword.c_str(), SQL_NTS, buffer,
                                          sizeof buffer, &length, SQL_DRIVER_COMPLETE_REQUIRED));
    auto refused = odbctest::diagnostics(SQL_HANDLE_DBC, dbc);
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(1003, refused[0].native);
    EXPECT_NE(std::string::npos,
              refused[0].text.find("ErrCode:1003: SQLDriverConnect: prompting for a missing UID or PWD"))
        << refused[0].text;
}

TEST_F(OdbcUnconnectedFixture, ShortOutputBufferGivesAWarning) {
    std::string in = "DSN=QBEmu";
    SQLCHAR buffer[16] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLDriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, buffer,
                                                      sizeof buffer, &length, SQL_DRIVER_NOPROMPT))
        << dbcDiagnostics();
    connected = true;
    EXPECT_GT(length, 16);
    EXPECT_EQ(15u, std::string(reinterpret_cast<char*>(buffer)).size());
}

TEST_F(OdbcUnconnectedFixture, SqlConnectTakesCredentialsFromTheDataSource) {
    ASSERT_EQ(SQL_SUCCESS, SQLConnect(dbc, (SQLCHAR*)"QBEmu", SQL_NTS, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0))
        << dbcDiagnostics();
    connected = true;
    // Connecting sends nothing: credentials meet the service at the first request.
    EXPECT_EQ(0u, qbemu::log().size());
}

TEST_F(OdbcFixture, DisconnectWithStatementsAndDescriptorsThenFree) {
    SQLHSTMT s1 = newStatement();
    SQLHSTMT s2 = newStatement();
    SQLHDESC desc = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc)) << dbcDiagnostics();
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(s1, SQL_CLOSE));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(s1, SQL_UNBIND));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(s1, SQL_RESET_PARAMS));
    EXPECT_EQ(SQL_ERROR, SQLCloseCursor(s1));  // no cursor open
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, s2));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, desc));
    EXPECT_EQ(SQL_SUCCESS, disconnect()) << dbcDiagnostics();
}

}  // namespace
