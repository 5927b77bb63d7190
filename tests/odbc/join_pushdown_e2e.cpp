// Joins through the driver manager against the emulator: the inner tables are
// fetched by batches of join keys ahead of the rows, not asked once per outer
// row, and the rows are those of the nested loop.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

namespace {

using Rows = std::vector<std::string>;

// Customers C-001..C-006 (bq9crmcst), Orders 1001..1008 (bq9crmrdr) of C-001,
// C-001, C-002, C-004, C-004, none, C-003, C-006; Readings (bq6fwkrdg), 2500
// generated records.
class JoinPushdownE2E : public odbctest::OdbcFixture {
protected:
    Rows rows(const std::string& sql) { return textRows(sql); }

    static Rows sorted(Rows r) {
        std::sort(r.begin(), r.end());
        return r;
    }

    // The id-list queries sent for a table, in order.
    static std::vector<std::string> listQueries(const std::string& dbid) {
        std::vector<std::string> out;
        for (const auto& r : qbemu::log())
            if (r.action == "API_GenResultsTable" && r.target == dbid) out.push_back(r.field("query"));
        return out;
    }

    static size_t terms(const std::string& query) { return std::count(query.begin(), query.end(), '{'); }

    // A record written straight to the service, as another of its users would.
    static void addRecord(const std::string& dbid, const std::string& fields) {
        auto dsn = odbctest::sampleDsn();
        qbemu::control(
            "POST",
            "/db/" + dbid + "?a=API_AddRecord&username=" + dsn["UID"] + "&password=" + dsn["PWD"] + "&" + fields,
            "");
    }
};

}  // namespace

TEST_F(JoinPushdownE2E, InnerTableComesInKeyBatches) {
    qbemu::clearLog();
    // Six customers against eight orders: the customers are read first, and the
    // orders asked for by the customers' codes.
    EXPECT_EQ(sorted(rows("SELECT o.[Order No], c.Name FROM bq9crmrdr o INNER JOIN bq9crmcst c "
                          "ON o.Customer = c.[Customer Code]")),
              sorted({"1001|Acme Corp", "1002|Acme Corp", "1003|Babbage & Sons", "1004|Société Générale d'Essai",
                      "1005|Société Générale d'Essai", "1007|O'Brien Ltd", "1008|Lowercase inc"}));
    EXPECT_EQ(qbemu::count("API_DoQueryCount"), 2u);
    const auto customers = listQueries("bq9crmcst");
    const auto orders = listQueries("bq9crmrdr");
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0], "");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_NE(orders[0].find("{'7'.EX.'C-001'}"), std::string::npos) << orders[0];
    EXPECT_EQ(terms(orders[0]), 12u) << orders[0];  // each code, or it and a blank first
    // One page of records per table; the rows come from the record cache.
    EXPECT_EQ(qbemu::count("API_DoQuery"), 2u);
}

TEST_F(JoinPushdownE2E, LargeTableIsAskedOnlyForTheSmallOnesKeys) {
    qbemu::clearLog();
    // 2500 readings against eight orders: the orders go first, and of the
    // readings only those whose record id is an order number come.
    EXPECT_EQ(
        sorted(rows("SELECT r.fid3, o.Customer FROM bq6fwkrdg r INNER JOIN bq9crmrdr o ON r.fid3 = o.[Order No]")),
        sorted({"1001|C-001", "1002|C-001", "1003|C-002", "1004|C-004", "1005|C-004", "1006|", "1007|C-003",
                "1008|C-006"}));
    const auto readings = listQueries("bq6fwkrdg");
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(terms(readings[0]), 8u) << readings[0];
    EXPECT_NE(readings[0].find("{'3'.EX.'1008'}"), std::string::npos) << readings[0];
    EXPECT_EQ(qbemu::count("API_DoQuery"), 2u);
}

TEST_F(JoinPushdownE2E, InnerTableKeyedByEveryRecordIdIsReadWhole) {
    qbemu::clearLog();
    // The customers are read first and without criteria, so their record ids
    // are keys that nearly every order matches: batches of them would ask for
    // the same pages and an id list each besides.
    EXPECT_EQ(
        sorted(rows("SELECT o.[Order No], c.Name FROM bq9crmrdr o INNER JOIN bq9crmcst c ON o.fid3 = c.fid3")),
        sorted({"1001|Acme Corp", "1002|Babbage & Sons", "1003|O'Brien Ltd", "1004|Société Générale d'Essai",
                "1005|", "1006|Lowercase inc"}));
    EXPECT_EQ(listQueries("bq9crmcst"), std::vector<std::string>{""});
    EXPECT_EQ(listQueries("bq9crmrdr"), std::vector<std::string>{""});
    EXPECT_EQ(qbemu::count("API_DoQuery"), 2u);
}

TEST_F(JoinPushdownE2E, LeftOuterJoinKeepsItsLeftRowsInOrder) {
    qbemu::clearLog();
    // The right side has fewer records, but it is never read before the left.
    EXPECT_EQ(rows("SELECT o.[Order No], c.[Customer Code] FROM bq9crmrdr o LEFT OUTER JOIN bq9crmcst c "
                   "ON c.[Customer Code] = o.Customer"),
              (Rows{"1001|C-001", "1002|C-001", "1003|C-002", "1004|C-004", "1005|C-004", "1006|-", "1007|C-003",
                    "1008|C-006"}));
    EXPECT_EQ(qbemu::count("API_DoQueryCount"), 0u);
    const auto customers = listQueries("bq9crmcst");
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_NE(customers[0].find("{'6'.EX.'C-004'}"), std::string::npos) << customers[0];
}

TEST_F(JoinPushdownE2E, JoinWithoutKeysReadsEachTableOnce) {
    qbemu::clearLog();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM bq9crmrdr o, bq9crmcst c").front(), "48");
    for (const char* dbid : {"bq9crmrdr", "bq9crmcst"}) {
        const auto lists = listQueries(dbid);
        ASSERT_EQ(lists.size(), 1u) << dbid;
        EXPECT_EQ(lists[0], "") << dbid;
    }
}

TEST_F(JoinPushdownE2E, StoredValueThatWouldWidenAQueryIsNotSent) {
    // "C-009 OR C-001" written into a key would ask for C-001's orders as well.
    addRecord("bq9crmcst", "_fid_6=C-009%20OR%20C-001&_fid_7=Either");
    addRecord("bq9crmrdr", "_fid_6=1009&_fid_7=C-009%20OR%20C-001");
    qbemu::clearLog();
    EXPECT_EQ(sorted(rows("SELECT o.[Order No], c.Name FROM bq9crmrdr o INNER JOIN bq9crmcst c "
                          "ON o.Customer = c.[Customer Code]")),
              sorted({"1001|Acme Corp", "1002|Acme Corp", "1003|Babbage & Sons", "1004|Société Générale d'Essai",
                      "1005|Société Générale d'Essai", "1007|O'Brien Ltd", "1008|Lowercase inc", "1009|Either"}));
    for (const auto& r : qbemu::log())
        EXPECT_EQ(r.field("query").find("C-009"), std::string::npos) << r.field("query");
    // The orders come whole, once, and the join index serves them.
    EXPECT_EQ(listQueries("bq9crmrdr"), std::vector<std::string>{""});
}

TEST_F(JoinPushdownE2E, ChainOfThreeTablesReversedGivesTheSameRows) {
    // Eight orders, six customers, six customers again: the last table is the
    // smallest, so the list is read from its end, each table restricted by
    // the one now before it.
    const Rows expected = sorted(
        {"1001|C-001", "1002|C-001", "1003|C-002", "1004|C-004", "1005|C-004", "1007|C-003", "1008|C-006"});
    qbemu::clearLog();
    EXPECT_EQ(sorted(rows("SELECT o.[Order No], d.[Customer Code] FROM bq9crmrdr o INNER JOIN bq9crmcst c "
                          "INNER JOIN bq9crmcst d ON d.Name = c.Name ON c.[Customer Code] = o.Customer")),
              expected);
    EXPECT_EQ(qbemu::count("API_DoQueryCount"), 2u);
    const auto orders = listQueries("bq9crmrdr");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_NE(orders[0].find("{'7'.EX.'C-001'}"), std::string::npos) << orders[0];
}

// Keys the driver cannot send exactly stay with it: a stored CR LF reads back
// as a line feed, and non-breaking spaces around "OR" are blanks to the
// service, which would split the key into alternatives. Every matching row
// still comes, and neither key is sent.
TEST_F(JoinPushdownE2E, KeysThatCannotBeSentExactlyAreMatchedLocally) {
    addRecord("bq9crmcst", "_fid_6=C-010%0D%0AX&_fid_7=Broken");
    addRecord("bq9crmrdr", "_fid_6=1010&_fid_7=C-010%0D%0AX");
    addRecord("bq9crmcst", "_fid_6=C-011%C2%A0OR%C2%A0C-001&_fid_7=Spaced");
    addRecord("bq9crmrdr", "_fid_6=1011&_fid_7=C-011%C2%A0OR%C2%A0C-001");
    ASSERT_EQ(qbemu::records("bq9crmrdr").back()[7], "C-011\u00a0OR\u00a0C-001");
    ASSERT_EQ(qbemu::records("bq9crmrdr")[8][7], "C-010\r\nX");
    qbemu::clearLog();
    EXPECT_EQ(sorted(rows("SELECT o.[Order No], c.Name FROM bq9crmrdr o INNER JOIN bq9crmcst c "
                          "ON o.Customer = c.[Customer Code]")),
              sorted({"1001|Acme Corp", "1002|Acme Corp", "1003|Babbage & Sons", "1004|Société Générale d'Essai",
                      "1005|Société Générale d'Essai", "1007|O'Brien Ltd", "1008|Lowercase inc", "1010|Broken",
                      "1011|Spaced"}));
    for (const auto& r : qbemu::log())
        for (const char* key : {"C-010", "C-011"})
            EXPECT_EQ(r.field("query").find(key), std::string::npos) << r.field("query");
}

// A NULL number joins nothing, not even another NULL, though the join index
// keys both alike.
TEST_F(JoinPushdownE2E, NullNumberKeysJoinNothing) {
    addRecord("bq9crmrdr", "_fid_7=C-001");
    addRecord("bq9crmrdr", "_fid_7=C-002");
    EXPECT_EQ(sorted(rows(
                  "SELECT o.fid3, p.fid3 FROM bq9crmrdr o INNER JOIN bq9crmrdr p ON p.[Order No] = o.[Order No]")),
              sorted({"1|1", "2|2", "3|3", "4|4", "5|5", "6|6", "7|7", "8|8"}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM bq9crmrdr o LEFT OUTER JOIN bq9crmrdr p ON p.[Order No] = o.[Order No] "
                   "WHERE p.fid3 IS NULL"),
              (Rows{"2"}));
}

// The key rule, case by case: texts equal without regard to ASCII case and
// trailing blanks (on either side, though the service compares them as they
// stand), numbers by value however written, NULL equal to nothing; outer joins
// keep their unmatched rows, and a condition beyond the equalities still holds.
TEST_F(JoinPushdownE2E, KeysMatchAsTheComparisonDoes) {
    addRecord("bq9crmcst", "_fid_6=C-007&_fid_7=Trailing&_fid_8=Paris%20%20");
    addRecord("bq9crmcst", "_fid_6=C-008&_fid_7=Upper&_fid_8=PARIS");
    addRecord("bq9crmrdr", "_fid_6=1009&_fid_7=c-002%20&_fid_9=5");  // C-002's, no date
    addRecord("bq6fwkrdg", "_fid_7=1001");                           // read back as 1001.00
    const struct {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        {"SELECT o.[Order No], c.Name FROM bq9crmrdr o INNER JOIN bq9crmcst c ON o.Customer = c.[Customer Code]",
         {"1001|Acme Corp", "1002|Acme Corp", "1003|Babbage & Sons", "1004|Société Générale d'Essai",
          "1005|Société Générale d'Essai", "1007|O'Brien Ltd", "1008|Lowercase inc", "1009|Babbage & Sons"}},
        {"SELECT o.[Order No], c.[Customer Code] FROM bq9crmrdr o LEFT OUTER JOIN bq9crmcst c "
         "ON c.[Customer Code] = o.Customer",
         {"1001|C-001", "1002|C-001", "1003|C-002", "1004|C-004", "1005|C-004", "1006|-", "1007|C-003",
          "1008|C-006", "1009|C-002"}},
        {"SELECT c.[Customer Code], o.[Order No] FROM bq9crmcst c LEFT OUTER JOIN bq9crmrdr o "
         "ON o.Customer = c.[Customer Code]",
         {"C-001|1001", "C-001|1002", "C-002|1003", "C-002|1009", "C-003|1007", "C-004|1004", "C-004|1005",
          "C-005|-", "C-006|1008", "C-007|-", "C-008|-"}},
        // An empty text is a text: C-005 has no city and meets itself.
        {"SELECT c.[Customer Code], d.[Customer Code] FROM bq9crmcst c INNER JOIN bq9crmcst d ON d.City = c.City",
         {"C-001|C-001", "C-002|C-002", "C-002|C-006", "C-003|C-003", "C-004|C-004", "C-004|C-007", "C-004|C-008",
          "C-005|C-005", "C-006|C-002", "C-006|C-006", "C-007|C-004", "C-007|C-007", "C-007|C-008", "C-008|C-004",
          "C-008|C-007", "C-008|C-008"}},
        {"SELECT o.[Order No], p.[Order No] FROM bq9crmrdr o LEFT OUTER JOIN bq9crmrdr p "
         "ON p.[Ordered On] = o.[Ordered On]",
         {"1001|1001", "1002|1002", "1003|1003", "1004|1004", "1005|1005", "1006|-", "1007|1007", "1008|1008",
          "1009|-"}},
        {"SELECT o.[Order No], r.Value FROM bq9crmrdr o INNER JOIN bq6fwkrdg r ON r.Value = o.[Order No]",
         {"1001|1001.00"}},
        {"SELECT o.[Order No], c.Name FROM bq9crmrdr o INNER JOIN bq9crmcst c "
         "ON o.Customer = c.[Customer Code] AND o.Amount > 100",
         {"1001|Acme Corp", "1002|Acme Corp", "1004|Société Générale d'Essai", "1008|Lowercase inc"}},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(sorted(rows(c.sql)), sorted(c.rows)) << c.sql;
    // The customers' codes are asked for as the comparison takes them.
    qbemu::clearLog();
    (void)rows(cases[0].sql);
    const auto orders = listQueries("bq9crmrdr");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_NE(orders[0].find("({'7'.EX.'C-002'}OR{'7'.SW.'C-002 '})"), std::string::npos) << orders[0];
}

// Record-id and user cells of joined rows, read as text: a stored record's
// id in decimal, a pending new record's id NULL, every cell of an outer
// join's unmatched row NULL, user ids as names; a buffer too small for an
// id is out of range, as the conversion has it.
TEST_F(JoinPushdownE2E, RecordIdAndUserCellsOfJoinedRows) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    (void)rows("INSERT INTO bq9crmrdr ([Order No], Customer) VALUES (1009, 'C-002')");
    EXPECT_EQ(
        sorted(rows("SELECT o.fid3, o.[Order No], c.fid3, c.Name FROM bq9crmrdr o LEFT OUTER JOIN bq9crmcst c "
                    "ON c.[Customer Code] = o.Customer")),
        sorted({"1|1001|1|Acme Corp", "2|1002|1|Acme Corp", "3|1003|2|Babbage & Sons",
                "4|1004|4|Société Générale d'Essai", "5|1005|4|Société Générale d'Essai", "6|1006|-|-",
                "7|1007|3|O'Brien Ltd", "8|1008|6|Lowercase inc", "-|1009|2|Babbage & Sons"}));
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
    EXPECT_EQ(rows("SELECT t.fid3, t.Watchers, t.[Assigned To] FROM bq8pttskx t INNER JOIN bq8pttskx u "
                   "ON u.fid3 = t.fid3 WHERE t.fid3 < 3 ORDER BY t.fid3"),
              (Rows{"1|Ada Lovelace;Grace Hopper|Ada Lovelace", "2||Grace Hopper"}));

    SQLHSTMT stmt = newStatement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, (SQLCHAR*)"SELECT o.fid3 FROM bq9crmrdr o INNER JOIN bq9crmcst c ON c.fid3 = o.fid3", SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    char cell[1] = {'x'};
    SQLLEN length = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &length));
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT size = 0;
    SQLCHAR text[512] = {};
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &size);
    EXPECT_EQ(std::string("S0000"), reinterpret_cast<char*>(state));
    EXPECT_NE(std::string(reinterpret_cast<char*>(text)).find("ErrCode:1011"), std::string::npos) << text;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}
