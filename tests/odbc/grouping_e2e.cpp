// GROUP BY, HAVING, aggregates, SELECT DISTINCT and keyset cursors through the
// driver manager against the emulator's sample tables (Customers bq9crmcst:
// City holds "London" and "london"; Orders bq9crmrdr: one order without a
// customer and one without a date, NUMERIC amounts, one negative).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

using namespace odbctest;

namespace {

class GroupingE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    std::string diag() const { return describe(SQL_HANDLE_STMT, stmt); }

    // Every row of the current result, cells as text joined by "|", NULL as "NULL".
    std::vector<std::string> fetchAll() {
        std::vector<std::string> rows;
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns)) << diag();
        for (;;) {
            SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA) break;
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag();
            if (!SQL_SUCCEEDED(rc)) break;
            rows.push_back(row(columns));
        }
        return rows;
    }

    std::string row(SQLSMALLINT columns) {
        std::string line;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            char buffer[512] = {};
            SQLLEN length = 0;
            SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer,
                                      &length);
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag();
            if (c > 1) line += "|";
            line += length == SQL_NULL_DATA ? "NULL" : buffer;
        }
        return line;
    }

    std::vector<std::string> query(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << diag();
        if (!SQL_SUCCEEDED(rc)) return {};
        return fetchAll();
    }

    using Rows = std::vector<std::string>;

    // A record put in the service's state as it is stored, past the driver.
    static void addRecord(const std::string& dbid, const std::string& fields) {
        auto dsn = sampleDsn();
        qbemu::control(
            "POST",
            "/db/" + dbid + "?a=API_AddRecord&username=" + dsn["UID"] + "&password=" + dsn["PWD"] + "&" + fields,
            "");
    }
};

// Letter case apart, "London" and "london" are one city: one group, shown as
// the first of them; NULL is a group of its own; the groups come in the order
// of the aggregate asked for.
TEST_F(GroupingE2E, GroupsWithNullGroupOrderedByAnAggregate) {
    EXPECT_EQ((Rows{"C-001|2|1199.99", "C-004|2|12000.01", "|1|10.00", "C-002|1|45.50", "C-003|1|-25.00",
                    "C-006|1|300.00"}),
              query("SELECT Customer, COUNT(*), SUM(Amount) FROM bq9crmrdr GROUP BY Customer "
                    "ORDER BY COUNT(*) DESC, Customer"));
    EXPECT_EQ((Rows{"|1", "Dublin|1", "London|2", "Paris|1", "Zürich|1"}),
              query("SELECT City, COUNT(*) FROM bq9crmcst GROUP BY City"));
    EXPECT_EQ(
        (Rows{"C-001|0|1", "C-001|1|1", "C-004|0|1", "C-004|1|1"}),
        query("SELECT Customer, Shipped, COUNT(*) FROM bq9crmrdr WHERE Customer = 'C-001' OR Customer = 'C-004' "
              "GROUP BY Customer, Shipped"));
    EXPECT_EQ((Rows{"C-004|12000.01", "C-001|1199.99"}),
              query("SELECT Customer, SUM(Amount) FROM bq9crmrdr GROUP BY Customer HAVING COUNT(*) > 1 "
                    "ORDER BY SUM(Amount) DESC"));
}

TEST_F(GroupingE2E, CountsSumsAveragesAndExtremes) {
    // COUNT(DISTINCT) passes over NULL; the dates of one month are not one value.
    EXPECT_EQ((Rows{"8|7|6|7"}),
              query("SELECT COUNT(*), COUNT([Ordered On]), COUNT(DISTINCT Customer), COUNT(DISTINCT [Ordered On]) "
                    "FROM bq9crmrdr"));
    EXPECT_EQ((Rows{"5|5"}), query("SELECT COUNT(DISTINCT City), COUNT(DISTINCT [Credit Limit]) FROM bq9crmcst"));
    // Sums past 32 bits stay exact in every numeric type.
    EXPECT_EQ((Rows{"8036|1004.5|13530.50|1691.3125|36000000000|13530500000.00"}),
              query("SELECT SUM([Order No]), AVG([Order No]), SUM(Amount), AVG(Amount), SUM(fid3 * 1000000000), "
                    "SUM(Amount * 1000000) FROM bq9crmrdr"));
    EXPECT_EQ((Rows{"2024-03-01|2024-06-01|-25.00|12000.00|1001|1008"}),
              query("SELECT MIN([Ordered On]), MAX([Ordered On]), MIN(Amount), MAX(Amount), MIN([Order No]), "
                    "MAX([Order No]) FROM bq9crmrdr"));
    EXPECT_EQ((Rows{"Acme Corp|Société Générale d'Essai"}),
              query("SELECT MIN(Name), MAX(Name) FROM bq9crmcst WHERE Name <> ''"));
    // Over no rows: one row, COUNT 0, the others NULL.
    EXPECT_EQ(
        (Rows{"0|NULL|NULL|NULL"}),
        query("SELECT COUNT(*), SUM(Amount), AVG(Amount), MAX(Customer) FROM bq9crmrdr WHERE Amount > 1000000"));
}

// A member of a UNION that aggregates without GROUP BY gives its one row even
// over no records, and takes the UNION's wider column type.
TEST_F(GroupingE2E, AggregateMembersOfAUnion) {
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT COUNT(*) FROM bq9crmcst WHERE 1=0 UNION ALL SELECT COUNT(*) FROM bq9crmrdr", {"0", "8"}},
        {"SELECT COUNT(*) FROM bq9crmrdr UNION ALL SELECT COUNT(*) FROM bq9crmcst WHERE Name = 'nobody'", {"8", "0"}},
        {"SELECT COUNT(*), MAX(Name) FROM bq9crmcst WHERE 1=0 UNION SELECT COUNT(*), MAX(Name) FROM bq9crmcst "
         "WHERE 1=0", {"0|NULL"}},
        {"SELECT MAX(Day) FROM bq6fwkevt UNION ALL SELECT MAX([Logged At]) FROM bq6fwkevt",
         {"2024-03-09 00:00:00.000", "2024-03-10 03:30:00.000"}},
        {"SELECT COUNT(*) FROM bq9crmrdr UNION ALL SELECT SUM(Amount) FROM bq9crmrdr", {"8.00", "13530.50"}},
        {"SELECT COUNT(*), SUM(Amount) FROM bq9crmrdr WHERE 1=0 UNION ALL SELECT COUNT(*), MIN(Amount) FROM "
         "bq9crmrdr UNION ALL SELECT COUNT(*), MAX([Credit Limit]) FROM bq9crmcst WHERE 1=0", {"0|NULL", "8|-25.00", "0|NULL"}},
        {"SELECT COUNT(*) FROM bq9crmrdr UNION SELECT SUM(Amount) FROM bq9crmrdr UNION SELECT MAX([Order No]) - 1000 FROM bq9crmrdr",
         {"8", "13530.5"}},  // a float member makes the column DOUBLE
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.rows, query(c.sql)) << c.sql;
}

// Each member of a UNION gives the rows it gives alone, whether it aggregates,
// groups or neither and whichever comes first; UNION ALL keeps the members'
// order and UNION removes duplicates across them all.
TEST_F(GroupingE2E, AggregateBesidePlainMembersOfAUnion) {
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT COUNT(*) FROM bq9crmrdr UNION ALL SELECT [Order No] FROM bq9crmrdr WHERE [Order No] < 1003",
         {"8", "1001", "1002"}},
        {"SELECT [Order No] FROM bq9crmrdr WHERE [Order No] < 1003 UNION ALL SELECT COUNT(*) FROM bq9crmrdr",
         {"1001", "1002", "8"}},
        {"SELECT COUNT(*) + 1000 FROM bq9crmrdr UNION SELECT [Order No] FROM bq9crmrdr WHERE [Order No] > 1006",
         {"1007", "1008"}},
        {"SELECT [Order No] FROM bq9crmrdr WHERE [Order No] > 1006 UNION SELECT MAX([Order No]) FROM bq9crmrdr",
         {"1007", "1008"}},
        {"SELECT MAX([Order No]) FROM bq9crmrdr WHERE 1=0 UNION ALL SELECT [Order No] FROM bq9crmrdr WHERE "
         "[Order No] = 1001 UNION ALL SELECT COUNT(*) FROM bq9crmrdr WHERE [Order No] < 1003", {"NULL", "1001", "2"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Rows rows = query(c.sql);
        // A UNION without ALL asks for no order.
        if (!std::strstr(c.sql, "UNION ALL")) std::sort(rows.begin(), rows.end());
        EXPECT_EQ(c.rows, rows) << c.sql;
    }
    // GROUP BY stays refused in a UNION, in any member.
    SQLCHAR grouped[] =
        "SELECT [Order No] FROM bq9crmrdr UNION ALL SELECT Customer FROM bq9crmrdr GROUP BY Customer";
    SQLCloseCursor(stmt);
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, grouped, SQL_NTS));
    EXPECT_NE(std::string::npos, diag().find("GROUP BY is not allowed with UNION ALL")) << diag();
}

// The DISTINCT key of an aggregate laid out with no width of its own: the
// counts still come once each.
TEST_F(GroupingE2E, DistinctOverAggregates) {
    EXPECT_EQ((Rows{"8"}), query("SELECT DISTINCT COUNT(*) FROM bq9crmrdr"));
    EXPECT_EQ((Rows{"8|8"}), query("SELECT DISTINCT COUNT(*), COUNT(*) FROM bq9crmrdr"));
    EXPECT_EQ((Rows{"1", "2"}), query("SELECT DISTINCT COUNT(*) FROM bq9crmrdr GROUP BY Customer ORDER BY 1"));
}

TEST_F(GroupingE2E, DistinctKeepsTheRequestedOrder) {
    EXPECT_EQ((Rows{"Zürich", "Paris", "London", "Dublin", ""}),
              query("SELECT DISTINCT City FROM bq9crmcst ORDER BY City DESC"));
    EXPECT_EQ((Rows{"", "Dublin", "London", "Paris", "Zürich"}), query("SELECT DISTINCT City FROM bq9crmcst"));
    EXPECT_EQ((Rows{"x"}), query("SELECT DISTINCT 'x' FROM bq9crmrdr"));
    EXPECT_EQ((Rows{"C-001|1", "C-004|1"}),
              query("SELECT DISTINCT Customer, VIP FROM bq9crmrdr, bq9crmcst WHERE Customer = [Customer Code] AND "
                    "Amount > 150 AND Customer <> 'C-006' ORDER BY Customer"));
}

// A non-ASCII text key holds its whole value: the key is no place to cut a
// character, whether the text is short or longer than its column, and what
// is shown is the whole value.
TEST_F(GroupingE2E, NonAsciiTextKeysKeepWholeCharacters) {
    const struct {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT DISTINCT {fn CHAR(233)} FROM bq9crmrdr", {"\u00e9"}},
        {"SELECT DISTINCT {fn CHAR(233)}, {fn CHAR(228)} FROM bq9crmrdr", {"\u00e9|\u00e4"}},
        {"SELECT DISTINCT {fn CHAR(233)} FROM bq9crmrdr ORDER BY 1", {"\u00e9"}},
        {"SELECT DISTINCT {fn CONCAT({fn CHAR(252)}, City)} FROM bq9crmcst WHERE City = 'Paris'", {"\u00fcParis"}},
        {"SELECT DISTINCT {fn UCASE(City)} FROM bq9crmcst WHERE City LIKE 'Z%' ORDER BY 1", {"Z\u00fcRICH"}},
        {"SELECT DISTINCT {fn LEFT(City, 2)} FROM bq9crmcst WHERE City LIKE 'Z%'", {"Z\u00fc"}},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(c.rows, query(c.sql)) << c.sql;
}

// A GROUP BY key computed by a function of no column, without an alias to
// name it, is one group over all the records, whatever its text.
TEST_F(GroupingE2E, FunctionKeysWithoutAliasGroup) {
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"SELECT {fn CHAR(65)}, COUNT(*) FROM bq9crmrdr GROUP BY {fn CHAR(65)}", {"A|8"}},
        {"SELECT {fn CHAR(233)}, COUNT(*) FROM bq9crmrdr GROUP BY {fn CHAR(233)}", {"\u00e9|8"}},
        {"SELECT COUNT(*) FROM bq9crmrdr GROUP BY {fn CHAR(65)}", {"8"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rows, query(c.sql)) << c.sql;
}

// MIN and MAX keep a whole non-ASCII text, however few characters its type
// holds: the slot is sized in bytes.
TEST_F(GroupingE2E, ExtremesKeepWholeNonAsciiTexts) {
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"SELECT MAX({fn CHAR(233)}) FROM bq9crmrdr", {"\u00e9"}},
        {"SELECT MIN({fn LEFT(City, 2)}) FROM bq9crmcst WHERE City LIKE 'Z%'", {"Z\u00fc"}},
        {"SELECT City, MAX({fn CONCAT({fn CHAR(252)}, {fn CHAR(233)})}) FROM bq9crmcst WHERE City = 'Paris' GROUP "
         "BY City",
         {"Paris|\u00fc\u00e9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rows, query(c.sql)) << c.sql;
}

// A keyset cursor scrolls both ways over the same rows it gave forwards
// (SQLExtendedFetch, one row per call).
TEST_F(GroupingE2E, KeysetCursorScrollsBothWays) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0))
        << diag();
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT [Customer Code], City FROM bq9crmcst", SQL_NTS)))
        << diag();
    SQLULEN fetched = 0;
    SQLUSMALLINT status[1] = {};
    auto scroll = [&](SQLUSMALLINT orientation, SQLLEN offset) {
        return SQLExtendedFetch(stmt, orientation, offset, &fetched, status);
    };
    Rows forwards;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = scroll(SQL_FETCH_NEXT, 0))) forwards.push_back(row(2));
    EXPECT_EQ(SQL_NO_DATA, rc) << diag();
    ASSERT_EQ(6u, forwards.size());
    Rows backwards;
    for (rc = scroll(SQL_FETCH_LAST, 0); SQL_SUCCEEDED(rc); rc = scroll(SQL_FETCH_PRIOR, 0))
        backwards.insert(backwards.begin(), row(2));
    EXPECT_EQ(SQL_NO_DATA, rc) << diag();
    EXPECT_EQ(forwards, backwards);
    ASSERT_EQ(SQL_SUCCESS, scroll(SQL_FETCH_ABSOLUTE, 3)) << diag();
    EXPECT_EQ(forwards[2], row(2));
    ASSERT_EQ(SQL_SUCCESS, scroll(SQL_FETCH_RELATIVE, -1)) << diag();
    EXPECT_EQ(forwards[1], row(2));
    ASSERT_EQ(SQL_SUCCESS, scroll(SQL_FETCH_FIRST, 0)) << diag();
    EXPECT_EQ(forwards[0], row(2));
}

}  // namespace

// The fields of the API_DoQuery pages sent for a table since the log was cleared.
static std::set<std::string> clists(const std::string& dbid) {
    std::set<std::string> out;
    for (const auto& r : qbemu::log())
        if (r.action == "API_DoQuery" && r.target == dbid) out.insert(r.field("clist"));
    return out;
}

// Grouping, DISTINCT and joins ask only for the fields they use; records read
// that narrowly are read again, never taken as NULL, when a later statement of
// the connection needs more of their fields.
TEST_F(GroupingE2E, NarrowReadsThenAWideOneOnTheSameConnection) {
    const std::string wide =
        "SELECT [Order No], Customer, [Customer Name], Amount, [Ordered On], Shipped FROM bq9crmrdr "
        "ORDER BY [Order No]";
    const Rows expected = query(wide);
    ASSERT_EQ(8u, expected.size());
    ASSERT_EQ(SQL_SUCCESS, disconnect());
    ASSERT_TRUE(SQL_SUCCEEDED(connect(connectionString()))) << describe(SQL_HANDLE_DBC, dbc);
    stmt = newStatement();

    struct Case {
        std::string sql, dbid;
        std::set<std::string> clist;
    };
    const Case cases[] = {
        {"SELECT Customer, COUNT(*), SUM(Amount) FROM bq9crmrdr GROUP BY Customer", "bq9crmrdr", {"7.9"}},
        {"SELECT DISTINCT Shipped FROM bq9crmrdr", "bq9crmrdr", {"11"}},
        {"SELECT Day, COUNT(*), MAX(Value) FROM bq6fwkrdg GROUP BY Day", "bq6fwkrdg", {"7.8"}},
        {"SELECT DISTINCT Sensor FROM bq6fwkrdg", "bq6fwkrdg", {"6"}},
        {"SELECT o.Amount, c.Name FROM bq9crmrdr o INNER JOIN bq9crmcst c ON o.Customer = c.[Customer Code]",
         "bq9crmcst",
         {"6.7"}},
    };
    for (const Case& c : cases) {
        qbemu::clearLog();
        EXPECT_FALSE(query(c.sql).empty()) << c.sql;
        EXPECT_EQ(c.clist, clists(c.dbid)) << c.sql;
    }
    qbemu::clearLog();
    EXPECT_EQ(expected, query(wide));
    EXPECT_EQ((std::set<std::string>{"6.7.8.9.10.11"}), clists("bq9crmrdr"));
}

// A transaction's pending change is folded into a narrow read and into the
// wide one after it.
TEST_F(GroupingE2E, PendingChangeSeenByNarrowAndWideReads) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, (SQLCHAR*)"UPDATE bq9crmrdr SET Amount = 77, Shipped = 1 WHERE [Order No] = 1003", SQL_NTS)))
        << diag();
    EXPECT_EQ((Rows{"C-002|77.00"}), query("SELECT Customer, SUM(Amount) FROM bq9crmrdr WHERE Customer = 'C-002' "
                                           "GROUP BY Customer"));
    EXPECT_EQ((Rows{"1003|C-002|77.00|1"}),
              query("SELECT [Order No], Customer, Amount, Shipped FROM bq9crmrdr WHERE [Order No] = 1003"));
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
}

// A decimal sum is written in the normal form of every other decimal value
// (a column, an arithmetic result): below one without a leading zero, whether
// it was added in 64-bit units or by the exact arithmetic.
TEST_F(GroupingE2E, DecimalSumsTakeTheFormOfOtherDecimals) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, (SQLCHAR*)"UPDATE bq9crmrdr SET Amount = 0.24 WHERE [Order No] = 1006", SQL_NTS)))
        << diag();
    const struct {
        const char* sql;
        std::vector<std::string> rows;
    } cases[] = {
        {"SELECT Amount, Amount + 0.24 FROM bq9crmrdr WHERE [Order No] = 1005", {".01|.25"}},
        {"SELECT SUM(Amount) FROM bq9crmrdr WHERE [Order No] = 1005", {".01"}},
        {"SELECT SUM(Amount) FROM bq9crmrdr WHERE [Order No] IN (1005, 1006)", {".25"}},
        {"SELECT SUM(Amount), SUM(Amount * -1) FROM bq9crmrdr WHERE [Order No] IN (1005, 1006)", {".25|-.25"}},
        {"SELECT Shipped, SUM(Amount) FROM bq9crmrdr WHERE [Order No] IN (1005, 1006, 1008) GROUP BY Shipped",
         {"0|.24", "1|300.01"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rows, query(c.sql)) << c.sql;
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
}

// GROUP BY stays allowed in a UNION inside a subquery: the grouped member's
// records are sorted on its own keys, so that groups whose records lie apart
// (Shipped alternates) still give one sum each.
TEST_F(GroupingE2E, GroupedMemberOfAUnionInASubquery) {
    EXPECT_EQ((Rows{"4"}), query("SELECT COUNT(*) FROM bq9crmrdr WHERE Shipped IN (SELECT Shipped FROM bq9crmrdr "
                                 "GROUP BY Shipped HAVING SUM(Amount) = 545.50 UNION ALL SELECT Shipped FROM "
                                 "bq9crmrdr WHERE 1 = 0)"));
    EXPECT_EQ((Rows{"8"}),
              query("SELECT COUNT(*) FROM bq9crmrdr WHERE Shipped IN (SELECT Shipped FROM bq9crmrdr "
                    "GROUP BY Shipped HAVING COUNT(*) = 4 UNION SELECT Shipped FROM bq9crmrdr WHERE 1 = 0)"));
    EXPECT_EQ((Rows{"4"}), query("SELECT COUNT(*) FROM bq9crmrdr WHERE Shipped IN (SELECT Shipped FROM bq9crmrdr "
                                 "WHERE 1 = 0 UNION ALL SELECT Shipped FROM bq9crmrdr GROUP BY Shipped HAVING "
                                 "SUM(Amount) > 12000)"));
}

// Records folded into a group found by the stored texts of its keys: a pending
// update and a pending new record count with their new values, a key spelled
// with other letter case and a trailing blank joins the group of its first
// spelling, and the empty key stays a group of its own.
TEST_F(GroupingE2E, GroupsFoundByStoredKeysSeePendingChanges) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    for (const char* change : {"UPDATE bq9crmrdr SET Customer = 'c-001 ', Amount = 5 WHERE [Order No] = 1007",
                               "INSERT INTO bq9crmrdr ([Order No], Customer, Amount, [Ordered On], Shipped) "
                               "VALUES (1009, 'C-001', 0.5, {d '2024-01-01'}, 1)"})
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)change, SQL_NTS))) << change << ": " << diag();
    const struct {
        const char* sql;
        std::vector<std::string> rows;
    } cases[] = {
        {"SELECT Customer, COUNT(*), SUM(Amount), MIN([Ordered On]), MAX(Amount) FROM bq9crmrdr GROUP BY Customer",
         {"|1|10.00|NULL|10.00", "C-001|4|1205.49|2024-01-01|1000.00", "C-002|1|45.50|2024-03-15|45.50",
          "C-004|2|12000.01|2024-04-01|12000.00", "C-006|1|300.00|2024-06-01|300.00"}},
        {"SELECT Shipped, COUNT(*), COUNT([Ordered On]), SUM(Amount), AVG([Order No]) FROM bq9crmrdr "
         "GROUP BY Shipped",
         {"0|4|3|13015.00|1004.75", "1|5|5|546.00|1005.2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rows, query(c.sql)) << c.sql;
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
}

// Decimals folded into a known group read as the column reads them, whatever
// form they are stored in: more places than the field's are cut, leading
// zeros, a point with no integer digit and a sign are read as numbers, and a
// text that is no plain number reads the general way.
TEST_F(GroupingE2E, StoredDecimalsFoldAsTheColumnReadsThem) {
    int order = 2000;
    for (const char* amount : {"1", "2.345", "007.10", "-3.5", ".25", "0.5", "-0", "12.999"})
        addRecord("bq9crmrdr", "_fid_6=" + std::to_string(++order) + "&_fid_7=C-777&_fid_9=" + amount);
    const Rows read = query("SELECT Amount FROM bq9crmrdr WHERE Customer = 'C-777'");
    EXPECT_EQ((Rows{"1.00", "2.34", "7.10", "-3.50", ".25", ".50", ".00", "12.99"}), read);
    EXPECT_EQ((Rows{"C-777|8|20.68|-3.50|12.99"}),
              query("SELECT Customer, COUNT(*), SUM(Amount), MIN(Amount), MAX(Amount) FROM bq9crmrdr "
                    "WHERE Customer = 'C-777' GROUP BY Customer"));
    // Without MIN and MAX the sum is counted straight from the stored texts.
    EXPECT_EQ((Rows{"C-777|8|20.68"}), query("SELECT Customer, COUNT(*), SUM(Amount) FROM bq9crmrdr "
                                             "WHERE Customer = 'C-777' GROUP BY Customer"));
}

// Numbers folded into a known group straight from their stored texts give what
// their slots give: a NULL first value taken over by the next, exact doubles
// (0.1 + 0.2 is no 0.3, and MAX is exactly 0.3), -0, and a text of more digits
// than the plain reading takes beside plain ones in one group.
TEST_F(GroupingE2E, StoredNumbersFoldAsTheirSlotsWould) {
    for (const char* record : {"a&_fid_6=0.1", "b&_fid_6=", "a&_fid_6=0.2", "b&_fid_6=4", "c&_fid_6=1",
                               "a&_fid_6=0.3", "b&_fid_6=-0", "c&_fid_6=12345678901234567", "b&_fid_6=2"})
        addRecord("bq9crmrdr", std::string("_fid_7=") + record);
    const std::string from = " FROM bq9crmrdr WHERE Customer IN ('a', 'b', 'c') GROUP BY Customer";
    EXPECT_EQ((Rows{"a|3|3|0.6|0.2|0.1|0.3", "b|4|3|6|2|0|4",
                    "c|2|2|1.23456789012346e+16|6.17283945061728e+15|1|1.23456789012346e+16"}),
              query("SELECT Customer, COUNT(*), COUNT([Order No]), SUM([Order No]), AVG([Order No]), "
                    "MIN([Order No]), MAX([Order No])" +
                    from));
    EXPECT_EQ((Rows{"a"}),
              query("SELECT Customer" + from +
                    " HAVING MAX([Order No]) = 0.3 AND MIN([Order No]) = 0.1 AND SUM([Order No]) <> 0.6"));
}

// Keys and arguments all of an outer join's inner table fold from their stored
// texts, except on the NULL row of an outer record without a match, which
// reads as NULL: the same groups as arguments that take the general way.
TEST_F(GroupingE2E, StoredInputsOfAnOuterJoinsInnerTableSeeItsNullRow) {
    const std::string from =
        " FROM bq9crmcst c LEFT OUTER JOIN bq9crmrdr o ON o.Customer = c.[Customer Code] GROUP BY o.Customer";
    const Rows stored = query("SELECT o.Customer, COUNT(*), COUNT(o.Amount), SUM(o.Amount), MAX(o.[Order No])" +
                              from);
    EXPECT_EQ(stored, query("SELECT o.Customer, COUNT(*), COUNT(o.Amount + 0), SUM(o.Amount + 0), "
                            "MAX(o.[Order No] + 0)" +
                            from));
    EXPECT_EQ((Rows{"NULL|1|0|NULL|NULL", "C-001|2|2|1199.99|1002", "C-002|1|1|45.50|1003",
                    "C-003|1|1|-25.00|1007", "C-004|2|2|12000.01|1005", "C-006|1|1|300.00|1008"}),
              stored);
}
