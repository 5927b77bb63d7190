// Nothing an application sends is dropped while the call reports success,
// through the driver manager against the emulator: a batch is run whole or
// refused before anything of it runs, a failed fetch leaves no row to read, a
// deleted row of a keyset rowset is reported as such beside the rows that
// exist, and a number that overflows or is no number fails the statement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/odbc/statement_e2e_fixture.h"

using namespace odbctest;

namespace {

const char* const SCRATCH = "bq8ptscrx";
const char* const CUSTOMERS = "bq9crmcst";
const char* const ORDERS = "bq9crmrdr";
constexpr int SCRATCH_NAME = 6;

// The Scratch Pad's Name values, in record order.
std::vector<std::string> scratchNames() {
    std::vector<std::string> out;
    for (auto& record : qbemu::records(SCRATCH))
        out.push_back(record.count(SCRATCH_NAME) ? record.at(SCRATCH_NAME) : "");
    return out;
}

// Requests that read records.
size_t readRequests() { return qbemu::count("API_DoQuery") + qbemu::count("API_GenResultsTable"); }

class NothingDroppedE2E : public StatementE2E {
protected:
    SQLRETURN prepare(const std::string& sql) { return SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); }

    std::string insert(const std::string& value) {
        return std::string("INSERT INTO ") + SCRATCH + " (Name) VALUES (" + value + ")";
    }

    // Runs `sql` and reads every cell of every row: "ok", or "error <native>"
    // of the first call that failed (its message in `message`).
    std::string runAll(const std::string& sql) {
        message.clear();
        SQLRETURN rc = direct(sql);
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
                for (SQLUSMALLINT c = 1; c <= columns && SQL_SUCCEEDED(rc); ++c) {
                    char cell[128] = {};
                    SQLLEN length = 0;
                    rc = SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &length);
                }
                if (!SQL_SUCCEEDED(rc)) break;
            }
        }
        std::string out = rc == SQL_NO_DATA ? "ok" : "error " + std::to_string(first().native);
        if (rc != SQL_NO_DATA) message = first().text;
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }
    std::string message;

    // A keyset cursor over the customers' codes in rowsets of four, bound,
    // its status and fetched counts set, on its first rowset.
    struct KeysetCodes {
        SQLUSMALLINT statuses[4] = {};
        SQLULEN fetched = 0;
        char codes[4][16] = {};
        SQLLEN lengths[4] = {};
    };
    void openKeysetCodes(KeysetCodes& k) {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)4, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, k.statuses, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &k.fetched, 0));
        ASSERT_EQ(SQL_SUCCESS,
                  direct(std::string("SELECT [Customer Code] FROM ") + CUSTOMERS + " ORDER BY [Customer Code]"))
            << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, k.codes, sizeof k.codes[0], k.lengths));
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 1)) << diag();
    }
    // The first rowset fetched again once C-002 is gone: that row is
    // SQL_ROW_DELETED, the rows around it are read, and the call warns.
    void expectSecondRowDeleted(KeysetCodes& k) {
        std::memset(k.codes, 0, sizeof k.codes);
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 1)) << diag();
        EXPECT_EQ(first().native, 1074) << diag();
        EXPECT_EQ(k.fetched, 4u);
        EXPECT_EQ(k.statuses[0], SQL_ROW_SUCCESS);
        EXPECT_EQ(k.statuses[1], SQL_ROW_DELETED);
        EXPECT_EQ(k.statuses[2], SQL_ROW_SUCCESS);
        EXPECT_STREQ(k.codes[0], "C-001");
        EXPECT_STREQ(k.codes[2], "C-003");
        EXPECT_STREQ(k.codes[3], "C-004");
    }
};

}  // namespace

// A prepared text of several statements is refused at SQLPrepare, saying to
// run it by SQLExecDirect or one statement at a time; nothing is stored. One
// statement with a ";" after it is no batch.
TEST_F(NothingDroppedE2E, PreparedBatchIsRefusedAtPrepare) {
    qbemu::clearLog();
    ASSERT_EQ(SQL_ERROR, prepare(insert("'one'") + "; " + insert("'two'")));
    Diagnostic d = first();
    EXPECT_EQ(d.native, 1003) << diag();
    EXPECT_NE(d.text.find("SQLExecDirect"), std::string::npos) << d.text;
    EXPECT_NE(d.text.find("one statement at a time"), std::string::npos) << d.text;
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));

    // With a parameter, as pyodbc and DBI send it.
    char value[16] = "three";
    SQLLEN length = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, value, 0, &length));
    ASSERT_EQ(SQL_ERROR, prepare(insert("?") + ";\n" + insert("'four'")));
    EXPECT_EQ(first().native, 1003) << diag();
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_TRUE(scratchNames().empty());
    EXPECT_EQ(qbemu::count("API_ImportFromCSV") + qbemu::count("API_AddRecord"), 0u);

    // A statement that ends in ";" (and blanks or a comment) prepares and runs.
    ASSERT_EQ(SQL_SUCCESS, prepare(insert("?") + "; /* the end */\n")) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diag();
    EXPECT_EQ(scratchNames(), std::vector<std::string>{"three"});
}

// A batch that would leave a result before its end is refused before any of
// its statements runs, with a message that names the batch; a batch whose only
// SELECT is its last statement runs every statement and gives that result.
TEST_F(NothingDroppedE2E, DirectBatchWithAResultBeforeItsEndIsRefusedWhole) {
    const std::string select = std::string("SELECT Name FROM ") + CUSTOMERS;
    const std::string cases[] = {
        select + "; " + select,
        select + "; " + insert("'after'"),
        insert("'before'") + "; " + select + "; " + insert("'after'"),
    };
    for (const std::string& sql : cases) {
        qbemu::clearLog();
        ASSERT_EQ(SQL_ERROR, direct(sql)) << sql;
        Diagnostic d = first();
        EXPECT_EQ(d.native, 1003) << sql << " " << diag();
        EXPECT_NE(d.text.find("batch"), std::string::npos) << d.text;
        EXPECT_EQ(d.text.find("SQLPrepare"), std::string::npos) << d.text;
        // Nothing ran: no record read or written, no result open.
        EXPECT_EQ(readRequests(), 0u) << sql;
        EXPECT_TRUE(scratchNames().empty()) << sql;
        EXPECT_EQ(SQL_ERROR, SQLFetch(stmt)) << sql;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    // Writes, then the one SELECT last: all of it runs.
    ASSERT_TRUE(SQL_SUCCEEDED(direct(insert("'first'") + "; " + insert("'second'") + "; SELECT Name FROM " +
                                     SCRATCH + " ORDER BY Name")))
        << diag();
    EXPECT_EQ(fetchAll(), (Rows{{"first"}, {"second"}}));
}

// Parameter markers are numbered across a batch's whole text: a batch whose
// later statements hold markers would bind them to the first statement's
// values, so it is refused before anything runs.
TEST_F(NothingDroppedE2E, DirectBatchWithMarkersAfterItsFirstStatementIsRefused) {
    char one[8] = "one", two[8] = "two";
    SQLLEN length = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, one, 0, &length));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, two, 0, &length));
    ASSERT_EQ(SQL_ERROR, direct(insert("?") + "; " + insert("?")));
    EXPECT_EQ(first().native, 1003) << diag();
    EXPECT_NE(first().text.find("batch"), std::string::npos) << first().text;
    EXPECT_TRUE(scratchNames().empty());
    // Markers in the first statement only are the statement's own.
    ASSERT_TRUE(SQL_SUCCEEDED(direct(insert("?") + "; " + insert("'plain'")))) << diag();
    EXPECT_EQ(scratchNames(), (std::vector<std::string>{"one", "plain"}));
}

// After a fetch that failed (a page of the keyset's reload broken) there is
// no current row: SQLGetData and SQLSetPos fail until a fetch succeeds.
TEST_F(NothingDroppedE2E, NoRowToReadAfterAFailedFetch) {
    for (const char* kind : {"malformed", "truncate"}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0));
        ASSERT_EQ(SQL_SUCCESS, direct(std::string("SELECT City FROM ") + CUSTOMERS + " ORDER BY [Customer Code]"))
            << diag();
        char city[32] = {};
        SQLLEN length = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, city, sizeof city, &length)) << diag();
        EXPECT_STREQ(city, "Zürich");
        // Another statement's pass over the table flushes the records: the
        // next fetch loads its record again.
        EXPECT_EQ(textRows(std::string("SELECT Name FROM ") + CUSTOMERS).size(), 6u);
        qbemu::fault(std::string(R"({"action":"API_DoQuery","kind":")") + kind + R"(","count":2})");
        ASSERT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 3));
        std::memset(city, 0, sizeof city);
        EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, city, sizeof city, &length)) << city;
        EXPECT_EQ(first().native, 1088) << diag();
        EXPECT_NE(first().text.find("no current row"), std::string::npos) << first().text;
        EXPECT_STREQ(city, "");
        EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
        EXPECT_NE(first().text.find("no current row"), std::string::npos) << first().text;
        qbemu::clearFaults();
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 3)) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, city, sizeof city, &length)) << diag();
        EXPECT_STREQ(city, "Dublin");
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

// A keyset rowset over a row whose record was deleted since (by another
// connection): that row is SQL_ROW_DELETED, the rows after it are fetched,
// and the call warns.
TEST_F(NothingDroppedE2E, KeysetRowsetOverADeletedRow) {
    KeysetCodes k;
    openKeysetCodes(k);
    if (HasFatalFailure()) return;
    auto& [statuses, fetched, codes, lengths] = k;
    ASSERT_STREQ(codes[3], "C-004");

    SQLHDBC second = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &second));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(second, nullptr, (SQLCHAR*)"DSN=QBEmu", SQL_NTS, nullptr, 0,
                                               nullptr, SQL_DRIVER_NOPROMPT)));
    SQLHSTMT other = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, second, &other));
    const std::string del = std::string("DELETE FROM ") + CUSTOMERS + " WHERE [Customer Code] = 'C-002'";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)del.c_str(), SQL_NTS))
        << describe(SQL_HANDLE_STMT, other);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    SQLDisconnect(second);
    SQLFreeHandle(SQL_HANDLE_DBC, second);
    // Another pass over the table on this connection flushes its records:
    // the rowset's are loaded again.
    EXPECT_EQ(textRows(std::string("SELECT Name FROM ") + CUSTOMERS).size(), 5u);

    expectSecondRowDeleted(k);
    EXPECT_EQ(statuses[3], SQL_ROW_SUCCESS);
    // Positioned on the deleted row, there is nothing to read: SQLGetData
    // fails as after a failed fetch, and the row keeps its status; the row
    // after it reads as fetched.
    char code[16] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(statuses[1], SQL_ROW_DELETED);
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, code, sizeof code, &length)) << code;
    EXPECT_EQ(first().native, 1088) << diag();
    EXPECT_NE(first().text.find("no current row"), std::string::npos) << first().text;
    EXPECT_STREQ(code, "");
    EXPECT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << diag();
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, code, sizeof code, &length)) << diag();
    EXPECT_STREQ(code, "C-003");
    // The next rowset follows the whole rowset.
    EXPECT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << diag();
    EXPECT_STREQ(codes[0], "C-005");

    // The deleted row alone, in a rowset of one row: a warning too.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 2)) << diag();
    EXPECT_EQ(statuses[0], SQL_ROW_DELETED);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, code, sizeof code, &length));
    EXPECT_EQ(first().native, 1088) << diag();
}

// In a transaction, a row the transaction deleted after the keyset cursor
// was opened reads as deleted on the next fetch, as one the service deleted
// does; the commit then purges it.
TEST_F(NothingDroppedE2E, KeysetRowsetOverARowDeletedInTheTransaction) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    KeysetCodes k;
    openKeysetCodes(k);
    if (HasFatalFailure()) return;
    auto& [statuses, fetched, codes, lengths] = k;
    ASSERT_STREQ(codes[1], "C-002");

    SQLHSTMT other = newStatement();
    const std::string del = std::string("DELETE FROM ") + CUSTOMERS + " WHERE [Customer Code] = 'C-002'";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)del.c_str(), SQL_NTS))
        << describe(SQL_HANDLE_STMT, other);
    ASSERT_EQ(qbemu::records(CUSTOMERS).size(), 6u);  // nothing sent yet

    expectSecondRowDeleted(k);
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << describe(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(qbemu::records(CUSTOMERS).size(), 5u);
}

// Arithmetic and functions whose result is no finite number fail as a number
// literal beyond the range does (1011); TOP takes no negative count; CONVERT
// to a long type says what it refuses.
TEST_F(NothingDroppedE2E, ValuesThatAreNotNumbers) {
    const std::string orders = std::string(" FROM ") + ORDERS;
    EXPECT_EQ(runAll("SELECT 1e400" + orders), "error 1011") << message;
    EXPECT_EQ(runAll("SELECT Amount * 1e308 * 1e308" + orders), "error 1011") << message;
    EXPECT_EQ(runAll("SELECT {fn POWER(Amount, 1e6)}" + orders + " WHERE Amount > 1"), "error 1011") << message;
    EXPECT_EQ(runAll("SELECT {fn EXP(1000.0)}" + orders), "error 1011") << message;
    EXPECT_EQ(runAll("SELECT Order_No" + orders + " WHERE Amount * 1e308 * 10 > 0"), "error 1011") << message;
    EXPECT_EQ(runAll("SELECT {fn SQRT(-1.0)}" + orders), "error 1059") << message;
    EXPECT_EQ(runAll("SELECT {fn POWER(Amount, 2)}" + orders), "ok") << message;

    EXPECT_EQ(runAll("SELECT TOP -1 Order_No" + orders), "error 1015") << message;
    EXPECT_NE(message.find("TOP"), std::string::npos) << message;
    EXPECT_EQ(runAll("SELECT TOP 0 Order_No" + orders), "ok") << message;

    for (const char* column : {"Task", "Notes"}) {
        EXPECT_EQ(runAll(std::string("SELECT {fn CONVERT(") + column + ", SQL_LONGVARCHAR)} FROM bq8pttskx"),
                  "error 1003");
        // The message itself, before the statement's text.
        const std::string said = message.substr(0, message.find('\n'));
        EXPECT_NE(said.find("SQL_LONGVARCHAR"), std::string::npos) << message;
        EXPECT_NE(said.find("SQL_VARCHAR"), std::string::npos) << message;
    }
    EXPECT_EQ(runAll("SELECT {fn CONVERT(Notes, SQL_VARCHAR)} FROM bq8pttskx"), "ok") << message;
}
