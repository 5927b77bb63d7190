// Writes that fail, from C through the driver manager against the emulator:
// under autocommit a refused statement leaves nothing pending and its handles
// can be freed; a parameter array reports a status for every set and commits
// the sets that succeeded when its SQLExecute ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/odbc/statement_e2e_fixture.h"
#include "tests/qdb/fault_kinds.h"
#include "tests/support/emulator.h"

namespace {

const std::string CUSTOMERS = "bq9crmcst";
const std::string EVENTS = "bq6fwkevt";
const std::string SCRATCH = "bq8ptscrx";  // Code (9) is unique; Events has no unique field

// Counts requests, not occurrences: one import whose CSV holds the text twice adds one. Only
// entries still in the emulator's log are seen, so the result depends on where the caller last
// called clearLog.
size_t importsHolding(const std::string& text) {
    size_t n = 0;
    for (const auto& r : qbemu::log())
        if (r.action == "API_ImportFromCSV" && r.field("records_csv").find(text) != std::string::npos) ++n;
    return n;
}

// Compares the stored value as exact text. The count test must stay before at, so that a record
// without the field is passed over instead of being looked up by a missing key.
size_t recordsWith(const std::string& dbid, int fid, const std::string& value) {
    size_t n = 0;
    for (const auto& r : qbemu::records(dbid))
        if (r.count(fid) && r.at(fid) == value) ++n;
    return n;
}

class WriteFailuresE2E : public odbctest::StatementE2E {};

}  // namespace

// The first insert omits Customer Code and is refused. The rest shows that the refused row is
// neither kept nor sent again: a query and a good insert work on the same connection, and both
// handles can then be released.
TEST_F(WriteFailuresE2E, ARefusedAutocommitInsertLeavesTheConnectionUsableAndFreeable) {
    odbctest::Diagnostic refused = failure("INSERT INTO " + CUSTOMERS + " (Name) VALUES ('no id')");
    EXPECT_EQ(999, refused.native);
    EXPECT_NE(std::string::npos, refused.text.find("[QuickBase]")) << refused.text;
    // Clearing the log after the refusal drops the refused request itself, so the later count of
    // "no id" sees only a resend caused by the query, the second insert, the free or the
    // disconnect.
    qbemu::clearLog();
    EXPECT_EQ((odbctest::Rows{{"1"}}), query("SELECT 1"));
    ASSERT_EQ(SQL_SUCCESS,
              direct("INSERT INTO " + CUSTOMERS + " (Name, [Customer Code]) VALUES ('fine', 'C-900')"))
        << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
    // The handle is gone, so the member must not go on naming it.
    stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, disconnect()) << dbcDiagnostics();
    // Checked after the disconnect so that a write sent as late as that would still be counted.
    EXPECT_EQ(0u, importsHolding("no id"));
    EXPECT_EQ(1u, recordsWith(CUSTOMERS, 6, "C-900"));
}

// Three sets: the second fails (a value the driver cannot convert, or a row
// the service refuses). Every set gets a status, and what succeeded is
// stored when SQLExecute returns, before any close.
TEST_F(WriteFailuresE2E, AParameterArrayReportsEverySetAndCommitsTheSetsThatSucceeded) {
    // The two cases fail at different stages. A bad date stops at set two, so set three stays
    // unused and two sets count as processed. A refused row fails the whole import, so all three
    // sets are errors and three count as processed.
    struct Case {
        const char* what;
        std::string sql;
        const char* second;  // the second set's value of the second parameter
        std::vector<SQLUSMALLINT> statuses;
        SQLULEN processed;
        bool driverError;  // the driver's own diagnostic, not the service's
    } cases[] = {
        {"a value that is not a date",
         "INSERT INTO " + EVENTS + " (Title, Day) VALUES (?, ?)",
         "not a date",
         {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED},
         2,
         true},
        {"a row the service refuses",
         "INSERT INTO " + CUSTOMERS + " (Name, [Customer Code]) VALUES (?, ?)",
         "",
         {SQL_PARAM_ERROR, SQL_PARAM_ERROR, SQL_PARAM_ERROR},
         3,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qbemu::reset();
        const bool events = c.sql.find(EVENTS) != std::string::npos;
        const std::string table = events ? EVENTS : CUSTOMERS;
        // The first parameter lands in a different field in each table: Title is field 6 in
        // Events, while Name is field 7 in Customers, where field 6 holds the code.
        const int nameFid = events ? 6 : 7;
        const char* seconds[] = {events ? "2024-05-01" : "C-901", c.second, events ? "2024-05-03" : "C-903"};
        // Parameters are bound by column, so the driver steps from set to set by the buffer length
        // given to SQLBindParameter. With 16 bytes a name, "set three" starts at byte 32; the row
        // width and that length must agree.
        char names[3][16] = {"set one", "set two", "set three"};
        char values[3][16] = {};
        SQLLEN nameLengths[3], valueLengths[3];
        for (int i = 0; i < 3; ++i) {
            std::snprintf(values[i], sizeof values[i], "%s", seconds[i]);
            nameLengths[i] = SQL_NTS;
            valueLengths[i] = SQL_NTS;
        }
        // 99 is none of the expected statuses, so an entry the driver leaves unwritten makes the
        // comparison fail.
        SQLUSMALLINT statuses[3] = {99, 99, 99};
        SQLULEN processed = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)c.sql.c_str(), SQL_NTS)) << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, names,
                                                sizeof names[0], nameLengths));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, events ? SQL_TYPE_DATE : SQL_VARCHAR, 15,
                                   0, values, sizeof values[0], valueLengths));
        qbemu::clearLog();
        EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
        // Read before the SQLFreeStmt calls below, because a further ODBC call on the statement
        // discards its diagnostics.
        odbctest::Diagnostic d = first();
        EXPECT_EQ(c.statuses, std::vector<SQLUSMALLINT>(statuses, statuses + 3));
        EXPECT_EQ(c.processed, processed);
        if (c.driverError) {
            EXPECT_NE(999, d.native) << d.text;
            EXPECT_EQ(std::string::npos, d.text.find("[QuickBase]")) << d.text;
        } else {
            EXPECT_NE(std::string::npos, d.text.find("[QuickBase]")) << d.text;
        }
        // Set one is stored by the execution itself, once, and a close sends nothing more.
        EXPECT_EQ(c.driverError ? 1u : 0u, recordsWith(table, nameFid, "set one"));
        // Taken after the execution and before the close, so an import sent by the close would
        // make the two counts differ.
        const size_t imports = qbemu::count("API_ImportFromCSV");
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_RESET_PARAMS));
        EXPECT_EQ(imports, qbemu::count("API_ImportFromCSV"));
        EXPECT_EQ(0u, recordsWith(table, nameFid, "set three"));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0));
    }
}

// Each fault kind on the write request of an INSERT, UPDATE and DELETE, with
// and without autocommit, on a table with a unique field and one without.
// The application runs the statement again (under autocommit) or commits
// again (in a manual transaction) unless it was told that new records may
// have been added; then every change is stored once and nothing else.
TEST_F(WriteFailuresE2E, EveryFaultKindLeavesEachChangeStoredOnceOrReportedAsUnknown) {
    struct Statement {
        const char* kind;
        std::string sql;
    };
    // Narrower than the "may or may not" looked for below: only this wording, about added records,
    // tells the application not to run the statement again.
    const std::string unknownAdd = "may or may not have been added";
    for (const qdbtest::FaultKind& k : qdbtest::FAULT_KINDS) {
        // For these two kinds the message must not call the outcome uncertain; for the others it
        // must.
        const bool known = std::string(k.name) == "errcode" || std::string(k.name) == "header";
        for (const std::string& table : {SCRATCH, EVENTS}) {
            const bool scratch = table == SCRATCH;
            const std::string start = scratch ? "start" : "Survey";
            const std::string where = scratch ? " WHERE Code = 'S1'" : " WHERE Title = 'Survey'";
            const Statement statements[] = {
                {"insert",
                 "INSERT INTO " + table +
                     (scratch ? " (Name, Code) VALUES ('fault row', 'F1')" : " (Title) VALUES ('fault row')")},
                {"update", "UPDATE " + table + " SET " + (scratch ? "Name" : "Title") + " = 'changed'" + where},
                {"delete", "DELETE FROM " + table + where},
            };
            for (const Statement& st : statements) {
                for (bool autocommit : {true, false}) {
                    SCOPED_TRACE(std::string(k.name) + " " + st.kind + " on " + table +
                                 (autocommit ? " under autocommit" : " in a transaction"));
                    qbemu::reset();
                    // A new connection for each combination keeps the previous pass's autocommit
                    // setting and transaction out of this one. ODBC connections start in
                    // autocommit, so the seed row below is stored at once.
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                    ASSERT_TRUE(SQL_SUCCEEDED(disconnect()));
                    ASSERT_TRUE(SQL_SUCCEEDED(connect("DSN=QBEmu")));
                    stmt = newStatement();
                    if (scratch) {
                        ASSERT_EQ(SQL_SUCCESS,
                                  direct("INSERT INTO " + SCRATCH + " (Name, Code) VALUES ('start', 'S1')"))
                            << diag();
                    }
                    // The baseline includes the seed row and precedes the fault, so the checks at
                    // the end can tell a lost or doubled record by the total.
                    const size_t records = qbemu::records(table).size();
                    ASSERT_EQ(
                        SQL_SUCCESS,
                        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                          (SQLPOINTER)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
                    const std::string action = std::string(st.kind) == "delete" ? "API_PurgeRecords"
                                                                                : "API_ImportFromCSV";
                    std::string message;
                    // The write goes out at a different moment in each mode. Under autocommit the
                    // statement sends it, so the fault is set first and the message is read from
                    // the statement. In a transaction the statement succeeds and the commit sends
                    // it, so the fault is set in between and the message comes from the
                    // connection.
                    if (autocommit) {
                        qbemu::fault(k.on(action));
                        EXPECT_EQ(SQL_ERROR, direct(st.sql));
                        message = diag();
                    } else {
                        ASSERT_TRUE(SQL_SUCCEEDED(direct(st.sql))) << diag();
                        qbemu::fault(k.on(action));
                        EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
                        message = dbcDiagnostics();
                    }
                    EXPECT_NE(std::string::npos, message.find(k.shows)) << message;
                    EXPECT_EQ(!known, message.find("may or may not") != std::string::npos) << message;
                    // The second attempt must meet a working service.
                    qbemu::clearFaults();
                    SQLFreeStmt(stmt, SQL_CLOSE);

                    const bool told = message.find(unknownAdd) != std::string::npos;
                    // An autocommit insert reported as unknown is not repeated, since that could
                    // store the row twice. A transaction is committed again even then, and that
                    // commit must succeed without adding a second row.
                    if (autocommit && !told) {
                        EXPECT_TRUE(SQL_SUCCEEDED(direct(st.sql))) << diag();
                    } else if (!autocommit) {
                        EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
                    }
                    SQLFreeStmt(stmt, SQL_CLOSE);

                    const int fid = 6;
                    if (std::string(st.kind) == "insert") {
                        // After an unknown insert the count follows k.ran: one row if the faulted
                        // request took effect, none if it did not. Without that warning the second
                        // attempt must leave exactly one.
                        EXPECT_EQ(told ? (k.ran ? 1u : 0u) : 1u, recordsWith(table, fid, "fault row")) << message;
                        // With 4 records before and one fault row stored, the total must be 5; any
                        // other added record breaks the equality.
                        EXPECT_EQ(records + recordsWith(table, fid, "fault row"), qbemu::records(table).size());
                    } else if (std::string(st.kind) == "update") {
                        EXPECT_EQ(1u, recordsWith(table, fid, "changed")) << message;
                        // The old value must be gone and the total unchanged, which rules out an
                        // update that was stored as an extra record.
                        EXPECT_EQ(0u, recordsWith(table, fid, start));
                        EXPECT_EQ(records, qbemu::records(table).size());
                    } else {
                        EXPECT_EQ(0u, recordsWith(table, fid, start)) << message;
                        EXPECT_EQ(records - 1, qbemu::records(table).size());
                    }
                    // Nothing is left to keep the handles from being freed.
                    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
                    // The next pass begins by freeing stmt, so it needs a live handle here.
                    stmt = newStatement();
                    if (!autocommit) {
                        // Autocommit is still off, and a disconnect is refused while a transaction
                        // is open, so the transaction is ended before the next pass disconnects.
                        ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
                    }
                }
            }
        }
    }
}
