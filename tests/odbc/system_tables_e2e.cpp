// System variables, selects of a bare number, record counts answered by the
// service, and the system tables, end to end through the driver manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/odbc/statement_e2e_fixture.h"

using namespace odbctest;

namespace {

const std::string APP = "bq8ptappx";       // Project Tracker
const std::string PROJECTS = "bq8ptprjx";  // 4 records, fields 1 to 14

class SystemTablesE2E : public StatementE2E {
protected:
    // The column names that SQLColumns lists for a table, in order.
    std::vector<std::string> catalogColumns(const std::string& table) {
        EXPECT_TRUE(
            SQL_SUCCEEDED(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)table.c_str(), SQL_NTS, nullptr, 0)))
            << diag();
        std::vector<std::string> names;
        for (const auto& row : fetchAll()) names.push_back(row.at(3));
        return names;
    }
    // One value of a one-row, one-column answer.
    std::string single(const std::string& sql) {
        Rows rows = query(sql);
        EXPECT_EQ(1u, rows.size()) << sql;
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
};

TEST_F(SystemTablesE2E, SystemVariablesAnswerOneRow) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    struct Case {
        std::string sql, column, value;
        // clang-format off
    } cases[] = {
        {"select @@version", "Version", "6.21.9.77"},
        {"  SELECT\n @@VERSION  ", "Version", "6.21.9.77"},
        {"select @@servername", "ServerName", host},
        {"select @@uid", "uid", "57210433.bq2a"},
        {"select @@newdbid", "dbid", ""},
        {"select 42", "", "42"},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(SQL_SUCCEEDED(direct(c.sql))) << c.sql << " " << diag();
        EXPECT_EQ(std::vector<std::string>{c.column}, columnNames()) << c.sql;
        EXPECT_EQ((Rows{{c.value}}), fetchAll()) << c.sql;
    }
    EXPECT_FALSE(single("select @@modulename").empty());
    // A prepared variable runs again with one row each time.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"select @@version", SQL_NTS));
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << diag();
        EXPECT_EQ((Rows{{"6.21.9.77"}}), fetchAll());
    }
}

TEST_F(SystemTablesE2E, TicketsAndIdentity) {
    // Signed in with a user token, the connection holds no ticket yet.
    qbemu::clearLog();
    EXPECT_EQ("", single("select @@ticket"));
    EXPECT_TRUE(qbemu::log().empty());
    const std::string fresh = single("select @@newticket");
    EXPECT_FALSE(fresh.empty());
    EXPECT_EQ(1u, qbemu::count("API_Authenticate"));
    EXPECT_EQ(1u, qbemu::log().size());
    // The new ticket is the one every later request carries.
    EXPECT_EQ(fresh, single("select @@ticket"));
    EXPECT_EQ((Rows{{"4"}}), query("select count(*) from " + PROJECTS));

    // No record was written on this connection: nothing to report, also
    // after a select of a bare number.
    single("select 7");
    Diagnostic d = failure("select @@identity");
    EXPECT_EQ(1090, d.native) << d.text;
    // Not a variable: the parser's message.
    EXPECT_NE(0, failure("select @@countall").native);
}

TEST_F(SystemTablesE2E, CountsGoToTheServiceOnce) {
    // A WHERE that push-down writes as criteria is counted by the service too.
    struct Case {
        std::string where, count;
        int countRequests;
        // clang-format off
    } cases[] = {
        {"", "4", 1},
        {" where 1 = 0", "0", 0},
        // Equal numbers written differently: every record counts.
        {" where 1 = 1.0", "4", 0},
        // A literal that would close the query's value must stay a literal.
        {" where \"Project Name\" >= 'x''}OR{''3''.GT.''0'", "0", 1},
        {" where \"Project Name\" >= 'Difference Engine'", "2", 1},
        // The service's count of a text equality would miss stored trailing
        // blanks: the driver counts the records the criteria select.
        {" where \"Project Name\" = 'Difference Engine'", "1", 0},
        // Ordering the one row of a count leaves it as it is.
        {" order by 1", "4", 1},
        {" where \"Project Name\" >= 'Difference Engine' order by count(*) desc", "2", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        qbemu::clearLog();
        const std::string sql = "select count(*) from " + PROJECTS + c.where;
        EXPECT_EQ((Rows{{c.count}}), query(sql)) << sql;
        EXPECT_EQ(static_cast<size_t>(c.countRequests), qbemu::count("API_DoQueryCount")) << sql;
        if (c.countRequests) {
            // Nothing else asks for records.
            EXPECT_EQ(0u, qbemu::count("API_DoQuery") + qbemu::count("API_GenResultsTable")) << sql;
            for (const auto& r : qbemu::log()) {
                if (r.action == "API_DoQueryCount") {
                    EXPECT_EQ(c.where.find(" where ") == std::string::npos, r.field("query").empty())
                        << r.field("query");
                }
            }
        }
    }
    // COUNT of a column leaves out NULLs (one project has no budget), and
    // HAVING still filters: both are counted here, not by the service.
    qbemu::clearLog();
    EXPECT_EQ((Rows{{"3"}}), query("select count(Budget) from " + PROJECTS));
    EXPECT_EQ(Rows{}, query("select count(*) from " + PROJECTS + " having count(*) > 10"));
    // A count that starts a UNION is one row of several.
    EXPECT_EQ((Rows{{"4"}, {"1"}}), query("select count(*) from " + PROJECTS + " union all select count(*) from " +
                                          PROJECTS + " where \"Project Name\" = 'Difference Engine'"));
    EXPECT_EQ(0u, qbemu::count("API_DoQueryCount"));

    // A prepared count counts again on every execution, ordered or not.
    for (const char* order : {"", " order by 1"}) {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLPrepare(stmt, (SQLCHAR*)("select count(*) from " + PROJECTS + order).c_str(), SQL_NTS));
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << diag();
            EXPECT_EQ(std::vector<std::string>{"Count_of_records"}, columnNames());
            EXPECT_EQ((Rows{{"4"}}), fetchAll());
        }
    }
}

TEST_F(SystemTablesE2E, CountFallsBackToTheRecordIds) {
    qbemu::fault(R"({"action":"API_DoQueryCount","kind":"errcode","code":3,"count":1})");
    qbemu::clearLog();
    EXPECT_EQ((Rows{{"4"}}), query("select count(*) from " + PROJECTS));
    EXPECT_EQ(1u, qbemu::count("API_GenResultsTable"));
    // Another failure is the statement's.
    qbemu::fault(R"({"action":"API_DoQueryCount","kind":"errcode","code":75,"count":1})");
    EXPECT_EQ(999, failure("select count(*) from " + PROJECTS).native);
}

TEST_F(SystemTablesE2E, EverySystemTableWithItsColumns) {
    struct Case {
        std::string table;
        std::vector<std::string> columns;  // empty: not checked here
        size_t rows;
        // clang-format off
    } cases[] = {
        {"MSysConf", {"Config", "nValue"}, 0},
        {"apps", {"application", "name", "dbid"}, 3},
        {"TABLES", {"application", "name", "dbid"}, 0},
        {APP + "~vars", {"Name", "Value"}, 3},
        {APP + "~aliases", {"Name", "Value"}, 3},
        {APP + "~pages", {"Name", "Value"}, 0},
        {APP + "~usersroles",
         {"UserId", "UserType", "UserName", "UserLastAccess", "UserLastAccessAppLocal", "UserFirstName",
          "UserLastName", "RoleAccessId", "RoleAccessName", "RoleId", "RoleName"},
         3},
        {PROJECTS + "~fields", {}, 14},
        {PROJECTS + "~flush", {"Flush_status"}, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(SQL_SUCCEEDED(direct("select * from " + c.table))) << c.table << " " << diag();
        std::vector<std::string> names = columnNames();
        Rows rows = fetchAll();
        if (!c.columns.empty()) {
            EXPECT_EQ(c.columns, names) << c.table;
        }
        if (c.table != "TABLES") {
            EXPECT_EQ(c.rows, rows.size()) << c.table;
        } else {
            EXPECT_LT(3u, rows.size());
        }
        // The catalog describes the table as the select reads it.
        EXPECT_EQ(names, catalogColumns(c.table)) << c.table;
    }
}

TEST_F(SystemTablesE2E, RowsOfTheSystemTables) {
    EXPECT_EQ(
        (Rows{
            {"Blue", "14"}, {"Release Name", "Spring \"24\" & more"}, {"TOLVEX_FILE_PATH_FIELD_bq8pttskx", "6"}}),
        query("select * from " + APP + "~VARS"));
    EXPECT_EQ(
        (Rows{{"57210433.bq2a", "user", "12", "Administrator"}, {"57210434.cm5b", "user", "10", "Viewer"}}),
        query("select UserId, UserType, RoleId, RoleName from " + APP + "~usersroles where UserType = 'user'"));

    // One row per field: 58 columns, the key field marked, its SQL name shown.
    ASSERT_TRUE(SQL_SUCCEEDED(direct("select * from " + PROJECTS + "~fields")));
    std::vector<std::string> names = columnNames();
    ASSERT_EQ(58u, names.size());
    EXPECT_EQ("label", names[0]);
    EXPECT_EQ("isunique", names[51]);
    EXPECT_EQ("snapfid", names[57]);
    fetchAll();
    EXPECT_EQ((Rows{{"3", "Record_ID_", "1"}, {"6", "Project_Name", "0"}}),
              query("select fid, COLUMN_NAME, iskey from " + PROJECTS + "~fields where fid = '3' or fid = '6'"));
    EXPECT_EQ((Rows{{"2", "$"}}),
              query("select decimal_places, currency_symbol from " + PROJECTS + "~fields where label = 'Budget'"));

    // A page is read by the name that the WHERE clause gives.
    qbemu::clearLog();
    EXPECT_EQ((Rows{{"notes.txt", "Line one\nLine two"}}),
              query("select * from " + APP + "~pages where Name = 'notes.txt'"));
    EXPECT_EQ(1u, qbemu::count("API_GetDBPage"));

    // Flushing empties the table's cached records and answers once.
    EXPECT_EQ((Rows{{"Success!"}}), query("select * from " + PROJECTS + "~flush"));
    EXPECT_EQ(4u, query("select * from " + PROJECTS).size());
}

TEST_F(SystemTablesE2E, RefusedSystemTables) {
    // Variables, pages and roles belong to applications, not tables.
    Diagnostic d = failure("select * from " + PROJECTS + "~vars");
    EXPECT_EQ(999, d.native);
    EXPECT_NE(std::string::npos, d.text.find("Not a parent")) << d.text;
    qbemu::fault(R"({"action":"API_UserRoles","kind":"errcode","code":2,"count":1})");
    EXPECT_EQ(999, failure("select * from " + APP + "~usersroles").native);
    // The lists of tables and applications report a failed listing too.
    for (const char* list : {"tables", "apps"}) {
        qbemu::fault(R"({"action":"API_GrantedDBs","kind":"errcode","code":2,"count":1})");
        Diagnostic listing = failure(std::string("select * from ") + list);
        EXPECT_EQ(999, listing.native) << list;
        EXPECT_EQ("IM", listing.state.substr(0, 2)) << listing.state << " " << listing.text;
    }
}

// Rows written to the system tables reach the service at once.
TEST_F(SystemTablesE2E, WritesReachTheService) {
    // No transaction holds them back: they are sent while the statement runs.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0)));
    struct Case {
        std::string sql, action;
        // clang-format off
    } cases[] = {
        {"insert into " + APP + "~vars (Name, Value) values ('Green', '7')", "API_SetDBVar"},
        {"update " + APP + "~vars set Value = '15' where Name = 'Blue'", "API_SetDBVar"},
        {"insert into " + APP + "~pages (Name, Value) values ('new.html', '<p>new</p>')", "API_AddReplaceDBPage"},
        {"insert into " + APP + "~usersroles (UserId, RoleId) values ('57210435.dk7c', '10')", "API_AddUserToRole"},
        {"update " + APP + "~usersroles set RoleId = '11' where UserId = '57210434.cm5b'", "API_ChangeUserRole"},
        {"insert into " + PROJECTS + "~fields (label, field_type) values ('Extra', 'text')", "API_AddField"},
        {"update " + PROJECTS + "~FIELDS set fieldhelp = 'What it cost' where fid = '7'", "API_SetFieldProperties"},
    };
    // clang-format on
    for (const Case& c : cases) {
        qbemu::clearLog();
        ASSERT_TRUE(SQL_SUCCEEDED(direct(c.sql))) << c.sql << " " << diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(1u, qbemu::count(c.action)) << c.sql;
        // Nothing of it takes the CSV road.
        EXPECT_EQ(0u, qbemu::count("API_ImportFromCSV") + qbemu::count("API_PurgeRecords")) << c.sql;
    }
    const qbemu::Json app = qbemu::Json::parse(qbemu::state("apps/" + APP));
    EXPECT_EQ("7", app["variables"]["Green"].str());
    EXPECT_EQ("15", app["variables"]["Blue"].str());
    std::map<std::string, std::string> roles;
    for (const qbemu::Json& m : app["members"].elements()) roles[m["id"].str()] = m["roles"][0].str();
    EXPECT_EQ("11", roles["57210434.cm5b"]);
    EXPECT_EQ("10", roles["57210435.dk7c"]);
    // The written variables and fields read back from the service.
    EXPECT_EQ((Rows{{"7"}}), query("select Value from " + APP + "~vars where Name = 'Green'"));
    EXPECT_EQ((Rows{{"What it cost"}}), query("select fieldhelp from " + PROJECTS + "~fields where fid = '7'"));
    EXPECT_EQ(1u, query("select fid from " + PROJECTS + "~fields where label = 'Extra'").size());

    // Both ids make the key: nothing is sent without one, and nothing changes.
    qbemu::clearLog();
    Diagnostic d = failure("insert into " + APP + "~usersroles (UserId) values ('57210433.bq2a')");
    EXPECT_NE(std::string::npos, d.text.find("Need both UserId and RoleId")) << d.text;
    EXPECT_EQ(0u, qbemu::count("API_AddUserToRole"));
    EXPECT_EQ(app["members"].size(), qbemu::Json::parse(qbemu::state("apps/" + APP))["members"].size());
}

}  // namespace
