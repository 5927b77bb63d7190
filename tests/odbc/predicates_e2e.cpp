// WHERE predicates and computed cells through the driver manager against the
// emulator: comparisons with NULLs, IN lists, BETWEEN, LIKE, subqueries, outer
// joins, arithmetic and scalar functions, and the diagnostics of a failed
// evaluation.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

namespace {

using Rows = std::vector<std::string>;

class PredicatesE2E : public odbctest::OdbcFixture {
protected:
    // Every row of `sql` as its cells read as text joined by "|" ("-" for
    // NULL); a failure gives one entry "error <native>".
    Rows rows(std::string sql) {
        for (auto [name, dbid] : {std::pair{"{Tasks}", "bq8pttskx"}, {"{C}", "bq9crmcst"}, {"{O}", "bq9crmrdr"}})
            for (size_t at; (at = sql.find(name)) != std::string::npos;)
                sql.replace(at, std::string(name).size(), dbid);
        SQLHSTMT stmt = newStatement();
        Rows out;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (SQL_SUCCEEDED(rc)) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
                std::string row;
                for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                    char cell[512] = {};
                    SQLLEN length = 0;
                    rc = SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &length);
                    if (!SQL_SUCCEEDED(rc)) break;
                    row += (c > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("-") : std::string(cell));
                }
                if (!SQL_SUCCEEDED(rc)) break;
                out.push_back(row);
            }
        }
        if (rc != SQL_NO_DATA)
            out.push_back("error " + std::to_string(odbctest::firstNative(SQL_HANDLE_STMT, stmt)));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return out;
    }
};

struct Case {
    const char* sql;
    Rows rows;
};

TEST_F(PredicatesE2E, WhereConditionsKeepTheRowsSqlKeeps) {
    // clang-format off
    const Case cases[] = {
        {"SELECT Task FROM {Tasks} WHERE Hours > 10 AND Status = 'in progress'", {"Design the mill", "Table of differences"}},
        {"SELECT Task FROM {Tasks} WHERE Hours IS NULL", {"Orphan task"}},
        {"SELECT Task FROM {Tasks} WHERE NOT (Hours <= 8) OR Task LIKE 'Zero%'",
         {"Design the mill", "Table of differences", "Translate the paper", "Zero hours"}},
        {"SELECT Task FROM {Tasks} WHERE Hours IN (0, 0.5, 3)", {"Write the notes", "Print tables", "Zero hours"}},
        {"SELECT Task FROM {Tasks} WHERE Hours NOT IN (0, 0.5, 3) AND Hours < 5", {"It's a 'quoted' task", "back\\slash & <angle>"}},
        {"SELECT Task FROM {Tasks} WHERE Hours BETWEEN 8 AND 20", {"Design the mill", "Punch cards", "Table of differences"}},
        {"SELECT Task FROM {Tasks} WHERE Hours BETWEEN 20 AND 8", {}},
        {"SELECT Task FROM {Tasks} WHERE Hours NOT BETWEEN 1 AND 40", {"Print tables", "Zero hours"}},
        {"SELECT Task FROM {Tasks} WHERE Notes LIKE '%first%store%'", {"Design the mill"}},
        {"SELECT Task FROM {Tasks} WHERE Task LIKE '%\\_%' OR Task LIKE '%''quoted''%'", {"It's a 'quoted' task"}},
        {"SELECT Task FROM {Tasks} WHERE [Due Date] < {d '1900-01-01'}", {"Translate the paper"}},
        {"SELECT c.Customer_Code FROM {C} c WHERE EXISTS "
         "(SELECT o.Amount FROM {O} o WHERE o.Customer = c.Customer_Code AND o.Amount > 500)",
         {"C-001", "C-004"}},
        {"SELECT c.Customer_Code FROM {C} c WHERE c.Credit_Limit > ALL "
         "(SELECT o.Amount FROM {O} o WHERE o.Customer = c.Customer_Code)",
         {"C-001", "C-002", "C-004", "C-005"}},
        {"SELECT o.Order_No FROM {O} o WHERE o.Amount NOT IN (SELECT c.Credit_Limit FROM {C} c)", {}},
        {"SELECT c.Customer_Code, o.Order_No FROM {C} c LEFT OUTER JOIN {O} o ON o.Customer = c.Customer_Code "
         "WHERE o.Amount IS NULL OR o.Amount < 0",
         {"C-003|1007", "C-005|-"}},
        // A later UNION branch whose WHERE the service does not take whole tests it itself.
        {"SELECT Task FROM {Tasks} WHERE Hours = 8 UNION SELECT Task FROM {Tasks} WHERE {fn LENGTH(Task)} = 15",
         {"Design the mill", "Punch cards", "Write the notes"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

// The same through a keyset cursor, which lists the rows of every branch.
TEST_F(PredicatesE2E, KeysetOverUnionBranchesKeepsEachBranchesWhere) {
    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0));
    const char* sql =
        "SELECT Task FROM bq8pttskx WHERE Hours = 8 UNION ALL SELECT Task FROM bq8pttskx WHERE "
        "{fn LENGTH(Task)} = 15";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)))
        << odbctest::describe(SQL_HANDLE_STMT, stmt);
    Rows out;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char cell[64] = {};
        SQLLEN n = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &n);
        out.push_back(cell);
    }
    EXPECT_EQ(out, (Rows{"Punch cards", "Design the mill", "Write the notes"}));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

TEST_F(PredicatesE2E, ComputedCellsAndScalarFunctions) {
    // clang-format off
    const Case cases[] = {
        {"SELECT {fn UCASE(Task)}, {fn LENGTH(Task)}, {fn IFNULL(Hours, -1)} FROM {Tasks} WHERE Hours IS NULL",
         {"ORPHAN TASK|11|-1.0"}},
        {"SELECT {fn MONTH([Due Date])}, {fn DAYNAME([Due Date])} FROM {Tasks} WHERE Task = 'Translate the paper'",
         {"9|Friday"}},
        {"SELECT {fn CONCAT(Task, '!')}, {fn LEFT(Task, 3)} FROM {Tasks} WHERE Hours < 1", {"Print tables!|Pri", "Zero hours!|Zer"}},
        {"SELECT {fn CONVERT(Hours, SQL_DOUBLE)} FROM {Tasks} WHERE Hours < 1", {"0.5", "0"}},
        {"SELECT Hours * 2, Task + '!', [Due Date] + 1 FROM {Tasks} WHERE Hours > 30", {"80.0|Translate the paper!|1843-09-02"}},
        {"SELECT {fn TIMESTAMPADD(SQL_TSI_DAY, 40000, [Due Date])} FROM {Tasks} WHERE Hours > 30", {"1953-03-08 00:00:00.000"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

TEST_F(PredicatesE2E, RandFollowsItsSeedOnEachConnection) {
    Rows first = rows("SELECT {fn RAND(7)}, {fn RAND()} FROM {Tasks} WHERE Hours = 0");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(rows("SELECT {fn RAND(7)}, {fn RAND()} FROM {Tasks} WHERE Hours = 0"), first);
}

TEST_F(PredicatesE2E, ConnectionStateFunctions) {
    auto dsn = odbctest::sampleDsn();
    const Rows expected{"57210433.bq2a|" + dsn["UID"] + "|" + dsn["QUICKBASESERVER"]};
    qbemu::clearLog();
    const char* sql = "SELECT {fn USER()}, USER, {fn DATABASE()} FROM {Tasks} WHERE Hours = 0";
    EXPECT_EQ(rows(sql), expected);
    EXPECT_EQ(rows(sql), expected);
    // The service user id is asked for once per connection at most.
    int asked = 0;
    for (const auto& r : qbemu::log()) asked += r.action == "API_GetUserInfo";
    EXPECT_LE(asked, 1);
}

TEST_F(PredicatesE2E, FailedEvaluationsReportTheirCode) {
    // Two orders for C-001: a single-value subquery may give one row at most.
    EXPECT_EQ(rows("SELECT c.Customer_Code FROM {C} c WHERE c.Credit_Limit = "
                   "(SELECT o.Amount FROM {O} o WHERE o.Customer = c.Customer_Code)"),
              (Rows{"error 1067"}));
    EXPECT_EQ(rows("SELECT Task FROM {Tasks} WHERE {fn MOD({fn LENGTH(Task)}, 0)} > 1"), (Rows{"error 1053"}));
    EXPECT_EQ(rows("SELECT Task FROM {Tasks} WHERE Hours / (Hours - Hours) > 1"), (Rows{"error 1053"}));
}

// A literal beyond the double's range is refused as out of range, not read as
// infinite; one below it is zero.
TEST_F(PredicatesE2E, LiteralsBeyondTheDoublesRangeAreRefused) {
    const std::string huge = "1" + std::string(100000, '0');
    for (const std::string& literal :
         {huge, "-" + huge, huge + ".5", std::string("1.5e999"), std::string("9e+400")})
        EXPECT_EQ(rows("SELECT Task FROM {Tasks} WHERE Hours < " + literal), (Rows{"error 1011"}))
            << literal.size();
    EXPECT_EQ(rows("SELECT " + huge + " FROM {Tasks}"), (Rows{"error 1011"}));
    EXPECT_EQ(rows("SELECT Task FROM {Tasks} WHERE Hours = 8 AND Hours > 1e-999"), (Rows{"Punch cards"}));
    EXPECT_EQ(rows("SELECT Task FROM {Tasks} WHERE Hours = 12." + std::string(400, '5') + "e-1 * 10"), (Rows{}));
}

// A subquery that reads nothing of the outer row runs once per execution,
// however deeply nested and however many outer rows ask, and gives the rows
// SQL says. The record cache serves repeated runs without a request, so the
// runs are counted by RAND, whose sequence each call advances: a run of the
// subquery over the eight orders draws eight values.
TEST_F(PredicatesE2E, UncorrelatedSubqueriesRunOncePerExecution) {
    // clang-format off
    const Case cases[] = {
        {"SELECT o.Order_No FROM {O} o WHERE o.Customer IN (SELECT c.Customer_Code FROM {C} c WHERE c.City IN "
         "(SELECT d.City FROM {C} d WHERE d.VIP = 1 AND d.Name IN (SELECT e.Name FROM {C} e WHERE e.Credit_Limit "
         "> 1000))) ORDER BY 1",
         {"1001", "1002", "1004", "1005"}},
        {"SELECT o.Order_No FROM {O} o WHERE o.Amount > ALL (SELECT p.Amount FROM {O} p WHERE p.Customer = "
         "'C-004') AND NOT EXISTS (SELECT * FROM {C} c WHERE c.City = 'Nowhere') ORDER BY 1",
         {}},
        {"SELECT o.Order_No FROM {O} o WHERE o.Amount >= ALL (SELECT p.Amount FROM {O} p WHERE p.Customer = "
         "'C-004') OR o.Amount = (SELECT MAX(q.Amount) FROM {O} q WHERE q.Customer = 'C-001') ORDER BY 1",
         {"1002", "1004"}},
        {"SELECT o.Order_No FROM {O} o WHERE o.Customer NOT IN (SELECT c.Customer_Code FROM {C} c WHERE c.VIP = 0 "
         "UNION SELECT p.Customer FROM {O} p WHERE p.Amount < 0) ORDER BY 1",
         {"1001", "1002", "1004", "1005", "1006"}},
        // A record count the service cannot answer alone: its subquery reads its own table.
        {"SELECT COUNT(*) FROM {O} o WHERE o.Amount > 100 AND o.Customer IN (SELECT c.Customer_Code FROM {C} c "
         "WHERE c.VIP = 1)",
         {"3"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;

    // Whether `sql`, run after seeding RAND, leaves it where one run of the
    // subquery (eight draws) leaves it.
    auto drawsOneRun = [&](const std::string& sql, const Rows& expected) {
        const std::string seed = "SELECT {fn RAND(7)} FROM {Tasks} WHERE Hours = 0";
        const std::string next = "SELECT {fn RAND()} FROM {Tasks} WHERE Hours = 0";
        EXPECT_EQ(rows(seed).size(), 1u);
        EXPECT_EQ(rows(sql), expected) << sql;
        const Rows after = rows(next);
        EXPECT_EQ(rows(seed).size(), 1u);
        EXPECT_EQ(rows("SELECT {fn RAND()} FROM {O}").size(), 8u);
        return after == rows(next);
    };
    EXPECT_TRUE(
        drawsOneRun("SELECT o.Order_No FROM {O} o WHERE o.Order_No IN (SELECT p.Order_No FROM {O} p "
                    "WHERE {fn RAND()} < 2) AND o.Amount > 1000 ORDER BY 1",
                    {"1004"}));
    // One that reads the outer row runs for each: 1004 costs the eight draws again.
    EXPECT_FALSE(
        drawsOneRun("SELECT o.Order_No FROM {O} o WHERE o.Amount > 1000 AND o.Order_No IN (SELECT "
                    "p.Order_No FROM {O} p WHERE {fn RAND()} < 2 AND p.Customer = o.Customer) ORDER BY 1",
                    {"1004"}));
}

// Held rows last one execution: a prepared statement run again with another
// value, or after the table changed, reads the subquery afresh.
TEST_F(PredicatesE2E, HeldSubqueryRowsAreReadAgainOnEveryExecution) {
    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt,
                                      (SQLCHAR*)"SELECT o.Order_No FROM bq9crmrdr o WHERE o.Customer IN "
                                                "(SELECT c.Customer_Code FROM bq9crmcst c WHERE c.City = ?) "
                                                "ORDER BY 1",
                                      SQL_NTS));
    char city[32];
    SQLLEN length = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 31, 0, city,
                                            sizeof city, &length));
    auto run = [&](const char* value) {
        std::strcpy(city, value);
        Rows out;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << odbctest::describe(SQL_HANDLE_STMT, stmt);
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char cell[32] = {};
            SQLLEN n = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &n);
            out.push_back(cell);
        }
        SQLCloseCursor(stmt);
        return out;
    };
    EXPECT_EQ(run("Paris"), (Rows{"1004", "1005"}));
    EXPECT_EQ(run("Dublin"), (Rows{"1007"}));
    SQLHSTMT update = newStatement();
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(update,
                                         (SQLCHAR*)"UPDATE bq9crmcst SET City = 'Dublin' WHERE "
                                                   "Customer_Code = 'C-002'",
                                         SQL_NTS))
        << odbctest::describe(SQL_HANDLE_STMT, update);
    SQLFreeHandle(SQL_HANDLE_STMT, update);
    EXPECT_EQ(run("Dublin"), (Rows{"1003", "1007"}));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

}  // namespace
