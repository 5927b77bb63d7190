// Statements through the driver manager: preparation and direct execution,
// their diagnostics (the parser's and the semantic check's messages), batches,
// cursor names, SQLNativeSql and the select of the catalogs; then SELECTs end
// to end over the emulator's sample tables, with the requests they cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/odbc/statement_e2e_fixture.h"

using namespace odbctest;

namespace {

// Sample tables by dbid: Customers (key Customer Code), Orders (Customer holds a
// customer's code), Projects, Events (dates, times, non-ASCII text), Readings
// (2500 generated records).
const char* const CUSTOMERS = "bq9crmcst";
const char* const ORDERS = "bq9crmrdr";
const char* const PROJECTS = "bq8ptprjx";
const char* const EVENTS = "bq6fwkevt";
const char* const READINGS = "bq6fwkrdg";
const char* const TASKS = "bq8pttskx";

std::string from(const char* table) { return std::string(" from ") + table; }

using odbctest::Rows;

class SelectE2E : public odbctest::StatementE2E {
protected:
    SQLRETURN prepare(const std::string& sql) { return SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); }

    // The first column of every row, sorted: for results whose order the query leaves open.
    std::vector<std::string> firstColumn(const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& row : query(sql)) out.push_back(row.at(0));
        std::sort(out.begin(), out.end());
        return out;
    }

    struct Column {
        std::string name;
        SQLSMALLINT type = 0;
    };
    std::vector<Column> describeColumns() {
        std::vector<Column> out;
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            SQLCHAR name[128] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            EXPECT_EQ(SQL_SUCCESS,
                      SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable))
                << diag();
            out.push_back({(char*)name, type});
        }
        return out;
    }

    // Whether the emulator was asked for the schema of a table.
    static bool schemaAsked(const std::string& dbid) {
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
        // clang-format off
    } cases[] = {
        {"selec * from bq9crmcst", 1015, "selec"},
        {"select * from bq9crmcst where", 1015, "did not expect"},
        {"select Name from bq9crmcst order", 1013, "the SQL text ends where 'BY' was expected"},
        {"select Name from bq9crmcst bq9crmrdr x", 1017, "x"},
        {"select 'unclosed from bq9crmcst", 1013, "the SQL text ends inside a text literal: 'unclosed from"},
    };
    // clang-format on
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
    // Any blank between its words, even one that no SQL statement may hold.
    ASSERT_EQ(SQL_SUCCESS, direct("select\v*\ffrom\tcatalogs")) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    // With a WHERE, or prepared, it names a table called catalogs.
    EXPECT_EQ(SQL_ERROR, direct("select * from catalogs where x = 1"));
    EXPECT_EQ(999, first().native) << diag();
    // So it does as a later statement of a batch: only the whole text is the catalogs' select.
    EXPECT_EQ(SQL_ERROR, direct("delete" + from(CUSTOMERS) + " where fid3 = 0; select * from catalogs"));
    EXPECT_EQ(999, first().native) << diag();
    EXPECT_EQ(SQL_ERROR, prepare("select * from catalogs"));
}

TEST_F(SelectE2E, BatchRestsNeverOutliveTheirText) {
    // A prepared text of two statements is refused (SQLExecute would run the
    // first only), and nothing of it is run by a later direct execution.
    ASSERT_EQ(SQL_ERROR,
              prepare(std::string("select Name from ") + CUSTOMERS + "; select Customer from " + ORDERS))
        << diag();
    EXPECT_EQ(1003, first().native) << diag();
    qbemu::clearLog();
    EXPECT_TRUE(SQL_SUCCEEDED(direct(std::string("select Project_Name from ") + PROJECTS))) << diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_FALSE(schemaAsked(ORDERS));

    // A batch stops at its first failing statement and reports that failure.
    qbemu::clearLog();
    ASSERT_EQ(SQL_ERROR,
              direct(std::string("select Nmae from ") + CUSTOMERS + "; select Customer from " + ORDERS));
    EXPECT_EQ(1021, first().native) << diag();
    EXPECT_FALSE(schemaAsked(ORDERS));
    // Only the failing statement's own text is shown with the message.
    EXPECT_EQ(std::string::npos, first().text.find(ORDERS)) << first().text;
}

TEST_F(SelectE2E, CancelWithoutPendingDataSucceeds) { EXPECT_EQ(SQL_SUCCESS, SQLCancel(stmt)); }

TEST_F(SelectE2E, SingleTableRowsNamesAndTypes) {
    ASSERT_EQ(SQL_SUCCESS,
              direct("select Customer_Code, Name, Credit_Limit, VIP, fid3" + from(CUSTOMERS) + " where fid3 <= 3"))
        << diag();
    std::vector<Column> columns = describeColumns();
    ASSERT_EQ(5u, columns.size());
    const char* names[] = {"Customer_Code", "Name", "Credit_Limit", "VIP", "fid3"};
    SQLSMALLINT types[] = {SQL_VARCHAR, SQL_VARCHAR, SQL_NUMERIC, SQL_BIT, SQL_INTEGER};
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(names[i], columns[i].name) << i;
        EXPECT_EQ(types[i], columns[i].type) << columns[i].name;
    }
    Rows expected = {{"C-001", "Acme Corp", "50000.00", "1", "1"},
                     {"C-002", "Babbage & Sons", "1200.50", "0", "2"},
                     {"C-003", "O'Brien Ltd", "NULL", "0", "3"}};
    EXPECT_EQ(expected, fetchAll());
}

TEST_F(SelectE2E, Joins) {
    struct Case {
        std::string sql;
        std::vector<std::string> names;  // Name of each row, sorted
        // clang-format off
    } cases[] = {
        {"select c.Name, o.Amount" + from(CUSTOMERS) + " c inner join " + ORDERS +
             " o on o.Customer = c.Customer_Code where o.Amount > 100",
         {"Acme Corp", "Acme Corp", "Lowercase inc", "Société Générale d'Essai"}},
        // The customer without orders comes once, with NULLs for the order.
        {"select c.Name, o.Amount" + from(CUSTOMERS) + " c left outer join " + ORDERS +
             " o on o.Customer = c.Customer_Code where o.Amount is null",
         {""}},
        {"select c.Name" + from(CUSTOMERS) + " c, " + ORDERS +
             " o where o.Customer = c.Customer_Code and o.Shipped = 1",
         {"Acme Corp", "Babbage & Sons", "Lowercase inc", "Société Générale d'Essai"}},
        {"select c.Name" + from(CUSTOMERS) + " c, " + ORDERS + " o where c.fid3 = 1 and o.fid3 < 3",
         {"Acme Corp", "Acme Corp"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.names, firstColumn(c.sql)) << c.sql;
    // A left join's unmatched row reads NULL in the right table's columns.
    Rows rows = query("select c.Customer_Code, o.Order_No" + from(CUSTOMERS) + " c left outer join " + ORDERS +
                      " o on o.Customer = c.Customer_Code where c.fid3 = 5");
    EXPECT_EQ((Rows{{"C-005", "NULL"}}), rows);
}

TEST_F(SelectE2E, EveryPredicate) {
    // Customers: 1 Acme Corp (Zürich, 50000, VIP), 2 Babbage & Sons (London, 1200.50), 3 O'Brien Ltd
    // (Dublin, no limit), 4 Société Générale d'Essai (Paris, 75000, VIP), 5 (no name, 0), 6 Lowercase inc
    // (london, 300). Text compares without regard to case, as the service does.
    struct Case {
        const char* where;
        std::vector<std::string> ids;
        // clang-format off
    } cases[] = {
        {"City = 'LONDON'", {"2", "6"}},
        {"City <> 'london'", {"1", "3", "4", "5"}},
        {"Credit_Limit < 1200.5", {"5", "6"}},
        {"Credit_Limit <= 1200.5", {"2", "5", "6"}},
        {"Credit_Limit > 50000", {"4"}},
        {"Credit_Limit >= 50000", {"1", "4"}},
        {"Credit_Limit between 300 and 1200.50", {"2", "6"}},
        {"Credit_Limit not between 300 and 1200.50", {"1", "4", "5"}},
        {"City in ('Paris', 'Dublin')", {"3", "4"}},
        {"City not in ('Paris', 'Dublin', 'london')", {"1", "5"}},
        {"Name like '%Ltd'", {"3"}},
        {"Name like 'B_bbage%'", {"2"}},
        {"Name not like '%o%'", {"5"}},
        {"Credit_Limit is null", {"3"}},
        {"Credit_Limit is not null and VIP = 0", {"2", "5", "6"}},
        {"VIP = 1 or City = 'Dublin'", {"1", "3", "4"}},
        {"not (VIP = 1 or City = 'Dublin')", {"2", "5", "6"}},
        {"(fid3 < 3 or fid3 > 5) and not VIP = 1", {"2", "6"}},
        {"Customer_Code in (select Customer from bq9crmrdr where Shipped = 1)", {"1", "2", "4", "6"}},
        {"exists (select * from bq9crmrdr o where o.Customer = Customer_Code and o.Amount < 0)", {"3"}},
        {"not exists (select * from bq9crmrdr o where o.Customer = Customer_Code)", {"5"}},
        {"Credit_Limit > (select Amount from bq9crmrdr where Order_No = 1004)", {"1", "4"}},
        {"Credit_Limit < any (select Amount from bq9crmrdr where Customer = 'C-004')", {"2", "5", "6"}},

    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(c.ids, firstColumn(std::string("select fid3") + from(CUSTOMERS) + " where " + c.where))
            << c.where;
}

TEST_F(SelectE2E, TopLimitAndDerivedTables) {
    EXPECT_EQ(2u, query("select top 2 Name" + from(CUSTOMERS)).size());
    EXPECT_EQ(3u, query("select Name" + from(CUSTOMERS) + " limit 3").size());
    // A limit belongs to its own statement: the next text on the handle reads every row.
    EXPECT_EQ(6u, query("select Name" + from(CUSTOMERS)).size());
    EXPECT_EQ((std::vector<std::string>{"Babbage & Sons", "Lowercase inc"}),
              firstColumn("select * from (select Name, City" + from(CUSTOMERS) + " where City = 'london') x"));
    EXPECT_EQ((Rows{{"C-004", "12000.00"}}),
              query("select * from (select Customer, Amount" + from(ORDERS) + " where Amount > 1000) big"));
}

TEST_F(SelectE2E, OrderByUnionAndAggregates) {
    // NULLs sort first; ties keep record order under the second key.
    EXPECT_EQ((Rows{{"3", "NULL"}, {"6", "300.00"}, {"2", "1200.50"}}),
              query("select fid3, Credit_Limit" + from(CUSTOMERS) +
                    " where VIP = 0 and fid3 <> 5 order by Credit_Limit, fid3"));
    EXPECT_EQ((Rows{{"london"}, {"London"}, {"Paris"}}),
              query("select top 3 City" + from(CUSTOMERS) + " where City > 'e' order by City, fid3 desc"));
    // UNION removes duplicates across its branches, UNION ALL keeps them.
    EXPECT_EQ((Rows{{"C-001"}, {"C-002"}, {"C-004"}}),
              query("select Customer_Code" + from(CUSTOMERS) + " where VIP = 1 union select Customer" +
                    from(ORDERS) + " where Order_No < 1004 order by 1"));
    EXPECT_EQ(9u, query("select Customer_Code" + from(CUSTOMERS) + " where VIP = 1 union all select Customer" +
                        from(ORDERS) + " where Order_No < 1004 union all select Customer" + from(ORDERS) +
                        " where Amount < 50")
                      .size());
    EXPECT_EQ((Rows{{"8", "8"}}), query("select count(*), count(Customer)" + from(CUSTOMERS) + " c, " + ORDERS +
                                        " o where c.fid3 = 1"));
    EXPECT_EQ((Rows{{"C-001", "2", "1199.99"}, {"C-004", "2", "12000.01"}}),
              query("select Customer, count(*), sum(Amount)" + from(ORDERS) +
                    " group by Customer having count(*) > 1 order by Customer"));
}

TEST_F(SelectE2E, PreparedSelectRunsAgain) {
    ASSERT_EQ(SQL_SUCCESS, prepare("select Name" + from(CUSTOMERS) + " where VIP = 1")) << diag();
    // Described before it runs.
    ASSERT_EQ(1u, describeColumns().size());
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diag();
        EXPECT_EQ(2u, fetchAll().size()) << run;
    }
    // Executing while the result is open is refused.
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt));
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_EQ(1007, first().native) << diag();
}

TEST_F(SelectE2E, RequestsAtTheFloor) {
    qbemu::clearLog();
    EXPECT_EQ(2500u, query(std::string("select Sensor, Value") + from(READINGS)).size());
    size_t idLists = 0, chunks = 0;
    for (const auto& r : qbemu::log()) {
        if (r.target != READINGS) continue;
        if (r.action == "API_GenResultsTable") ++idLists;
        if (r.action == "API_DoQuery") {
            ++chunks;
            EXPECT_EQ("6.7", r.field("clist")) << "only the selected fields are asked for";
        }
    }
    // One id list and ceil(2500 / 1000) chunks.
    EXPECT_EQ(1u, idLists);
    EXPECT_EQ(3u, chunks);
}

TEST_F(SelectE2E, NonAsciiAndDateTimeValuesThroughGetData) {
    ASSERT_EQ(SQL_SUCCESS, direct("select Title, Day, Logged_At, Starts, Note_____Caf______" + from(EVENTS) +
                                  " where fid3 = 1"))
        << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
    SQLLEN indicator = 0;
    DATE_STRUCT day{};
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_TYPE_DATE, &day, sizeof day, &indicator)) << diag();
    EXPECT_EQ(2024, day.year);
    EXPECT_EQ(3, day.month);
    EXPECT_EQ(9, day.day);
    TIMESTAMP_STRUCT at{};
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 3, SQL_C_TYPE_TIMESTAMP, &at, sizeof at, &indicator)) << diag();
    EXPECT_EQ((std::vector<int>{2024, 3, 10, 3, 30, 0}),
              (std::vector<int>{at.year, at.month, at.day, at.hour, at.minute, at.second}));
    TIME_STRUCT starts{};
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 4, SQL_C_TYPE_TIME, &starts, sizeof starts, &indicator)) << diag();
    EXPECT_EQ((std::vector<int>{7, 45, 0}), (std::vector<int>{starts.hour, starts.minute, starts.second}));
    char text[64] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 5, SQL_C_CHAR, text, sizeof text, &indicator)) << diag();
    EXPECT_STREQ("Café ☕", text);
    EXPECT_EQ(static_cast<SQLLEN>(std::string("Café ☕").size()), indicator);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    // As UTF-16.
    ASSERT_EQ(SQL_SUCCESS, direct("select Note_____Caf______" + from(EVENTS) + " where fid3 = 1")) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
    SQLWCHAR wide[16] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &indicator)) << diag();
    EXPECT_EQ((std::vector<int>{'C', 'a', 'f', 0xE9, ' ', 0x2615, 0}), (std::vector<int>(wide, wide + 7)));
    EXPECT_EQ(12, indicator);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    // The same values as text.
    EXPECT_EQ((Rows{{"2024-03-09", "2024-03-10 03:30:00.000", "07:45:00"}}),
              query("select Day, Logged_At, Starts" + from(EVENTS) + " where fid3 = 1"));
    EXPECT_EQ((Rows{{"Zürich"}, {"Paris"}}), query("select City" + from(CUSTOMERS) + " where VIP = 1"));
}

// Timestamps read as text, with SQLGetData and bound, are the local time of
// the zone the host set before each fetch (with or without its own tzset),
// though the driver looks at TZ once per fetch call: the value's second
// column, read after the host set the next zone, comes from the same look.
TEST_F(SelectE2E, TimestampTextFollowsTheZoneOfEachFetch) {
    const struct {
        const char* tz;
        const char* text[3];  // rows 1 to 3: 2024-03-10 03:30, 2024-01-01 04:59:59, 1969-07-21 02:56:15 UTC
    } zones[] = {
        {"UTC", {"2024-03-10 03:30:00.000", "2024-01-01 04:59:59.000", "1969-07-21 02:56:15.000"}},
        {"Asia/Kolkata", {"2024-03-10 09:00:00.000", "2024-01-01 10:29:59.000", "1969-07-21 08:26:15.000"}},
        {"America/New_York", {"2024-03-09 22:30:00.000", "2023-12-31 23:59:59.000", "1969-07-20 22:56:15.000"}},
    };
    for (bool bound : {false, true}) {
        for (int shift = 0; shift < 3; ++shift) {
            setenv("TZ", "UTC", 1);
            tzset();
            ASSERT_EQ(SQL_SUCCESS, direct("select fid3, Logged_At, Logged_At" + from(EVENTS) + " order by fid3"))
                << diag();
            char text[32] = {}, again[32] = {};
            SQLLEN length = 0;
            if (bound) {
                ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, text, sizeof text, &length));
            }
            for (int row = 0; row < 3; ++row) {
                const auto& zone = zones[(row + shift) % 3];
                setenv("TZ", zone.tz, 1);
                if (shift == 1) tzset();
                std::memset(text, 0, sizeof text);
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
                if (!bound) {
                    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length)) << diag();
                }
                EXPECT_STREQ(zone.text[row], text) << zone.tz << (bound ? " bound" : " got");
                EXPECT_EQ(23, length);
                setenv("TZ", zones[(row + shift + 1) % 3].tz, 1);  // counts from the next fetch on
                ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 3, SQL_C_CHAR, again, sizeof again, &length)) << diag();
                EXPECT_STREQ(zone.text[row], again) << zone.tz;
            }
            ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
            ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        }
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

// UTF-16 in pieces never splits a surrogate pair: the pieces join to the whole
// text, and a buffer with room for one unit only refuses the pair instead of
// answering "truncated" with nothing written for ever.
TEST_F(SelectE2E, WideTextInPiecesKeepsSurrogatePairsWhole) {
    ASSERT_EQ(SQL_SUCCESS, direct("insert into bq8ptscrx (Code, Name) values ('pairs', 'a\xF0\x9F\x98\x80"
                                  "b\xF0\x9F\x98\x81')"))
        << diag();
    const std::vector<int> whole{'a', 0xD83D, 0xDE00, 'b', 0xD83D, 0xDE01};
    const std::string select = "select Name from bq8ptscrx where Code = 'pairs'";
    for (SQLLEN units : {2, 3, 4}) {
        ASSERT_EQ(SQL_SUCCESS, direct(select)) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
        std::vector<int> joined;
        SQLRETURN rc = SQL_SUCCESS;
        for (int call = 0; call < 10; ++call) {
            SQLWCHAR piece[4] = {};
            SQLLEN indicator = 0;
            rc = SQLGetData(stmt, 1, SQL_C_WCHAR, piece, units * sizeof(SQLWCHAR), &indicator);
            if (!SQL_SUCCEEDED(rc)) break;
            for (SQLLEN i = 0; i < units && piece[i]; ++i) joined.push_back(piece[i]);
        }
        if (units == 2) {
            // 'a' fits; the pair after it needs two units and a NUL.
            EXPECT_EQ(SQL_ERROR, rc) << diag();
            EXPECT_EQ(1011, first().native) << diag();
            EXPECT_EQ(std::vector<int>{'a'}, joined);
        } else {
            EXPECT_EQ(SQL_NO_DATA, rc) << units << " " << diag();
            EXPECT_EQ(whole, joined) << units;
        }
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    }
}

// A number read as text: the stored text where it is the value's own text
// (Priority, a DOUBLE), the same results as the converted value where a buffer
// cuts it, the decimal column (Hours, NUMERIC) by its own rules, and a value
// read whole is read once.
TEST_F(SelectE2E, NumbersAsTextKeepTheirCutRules) {
    const struct {
        SQLUSMALLINT column;
        SQLLEN buffer;
        SQLRETURN rc;
        const char* text;
        SQLLEN indicator;
        const char* state;
        // clang-format off
    } cases[] = {
        {1, 64, SQL_SUCCESS, "5", 1, ""},
        {1, 2, SQL_SUCCESS, "5", 1, ""},
        {1, 1, SQL_ERROR, "", 0, "1011"},  // no digit is cut
        {2, 64, SQL_SUCCESS, "12.5", 4, ""},
        {2, 4, SQL_SUCCESS_WITH_INFO, "12.", 4, "1002"},
        {2, 2, SQL_SUCCESS_WITH_INFO, "1", 4, "1002"},
    };
    // clang-format on
    for (const auto& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, direct("select Priority, Hours" + from(TASKS) + " where fid3 = 1")) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
        char text[64] = {};
        SQLLEN indicator = 0;
        const std::string name = std::to_string(c.column) + "/" + std::to_string(c.buffer);
        EXPECT_EQ(c.rc, SQLGetData(stmt, c.column, SQL_C_CHAR, text, c.buffer, &indicator))
            << name << " " << diag();
        EXPECT_STREQ(c.text, text) << name;
        EXPECT_EQ(c.indicator, indicator) << name;
        EXPECT_NE(std::string::npos, diag().find(c.state)) << name << " " << diag();
        if (c.rc == SQL_SUCCESS && c.buffer > 0) {
            EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, c.column, SQL_C_CHAR, text, sizeof text, &indicator)) << name;
        }
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    }
    EXPECT_EQ((Rows{{"5", "12.5", "5400000"}, {"NULL", ".5", "NULL"}}),
              query("select Priority, Hours, [Time Spent]" + from(TASKS) + " where fid3 = 1 or fid3 = 5"));
}

}  // namespace
