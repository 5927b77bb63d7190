// INSERT, UPDATE and DELETE through the driver manager against the emulator,
// with autocommit on and off: what the statements report, which requests go
// out and when, and what the service holds afterwards. The writes go to the
// sample account's empty Scratch Pad table.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

namespace {

using Rows = std::vector<std::string>;

constexpr const char* SCRATCH = "bq8ptscrx";
constexpr int NAME = 6, QTY = 7, CODE = 9, FILE_FID = 10;

// Replaces {S} by the Scratch Pad's table name and {Tasks} by the Tasks table's.
std::string sampleNames(std::string sql) {
    for (auto [name, dbid] : {std::pair{"{S}", SCRATCH}, {"{Tasks}", "bq8pttskx"}})
        for (size_t at; (at = sql.find(name)) != std::string::npos;)
            sql.replace(at, std::string(name).size(), dbid);
    return sql;
}

// The Scratch Pad's records as "Name|Qty|Code", sorted.
Rows scratchRecords() {
    Rows out;
    for (auto& record : qbemu::records(SCRATCH)) {
        auto cell = [&](int fid) { return record.count(fid) ? record.at(fid) : std::string(); };
        out.push_back(cell(NAME) + "|" + cell(QTY) + "|" + cell(CODE));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Requests that change records: imports, adds, edits, deletes, purges and uploads.
size_t writeRequests() {
    size_t n = 0;
    for (const char* action : {"API_ImportFromCSV", "API_AddRecord", "API_EditRecord", "API_DeleteRecord",
                               "API_PurgeRecords", "API_UploadFile"})
        n += qbemu::count(action);
    return n;
}

class DmlFixture : public odbctest::OdbcFixture {
protected:
    bool autocommit = true;

    void TearDown() override {
        // Nothing may stay pending into the disconnect.
        if (connected && !autocommit) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        OdbcFixture::TearDown();
    }

    void manualMode() {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0)))
            << dbcDiagnostics();
        autocommit = false;
    }

    // Runs `sql` with SQLExecDirect; the row count, or -100 - native code on failure.
    SQLLEN exec(const std::string& text) {
        SQLHSTMT stmt = newStatement();
        std::string sql = sampleNames(text);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLLEN count = -1;
        if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
            // The header's row count of a write is SQLRowCount's, also after an autocommit.
            SQLLEN diagnosed = -1;
            EXPECT_EQ(SQL_SUCCESS,
                      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &diagnosed, 0, nullptr));
            EXPECT_TRUE(SQL_SUCCEEDED(SQLRowCount(stmt, &count)));
            if (sql.rfind("SELECT", 0) != 0) {
                EXPECT_EQ(diagnosed, count) << sql;
            }
        } else {
            lastError = odbctest::describe(SQL_HANDLE_STMT, stmt);
            count = -100 - odbctest::firstNative(SQL_HANDLE_STMT, stmt);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return count;
    }

    // Ends the transaction in manual mode; nothing to do with autocommit on.
    void commit() {
        if (!autocommit) {
            ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
        }
    }

    // The cells of `sql` as "a|b" rows, in the order read.
    Rows select(const std::string& text) { return textRows(sampleNames(text)); }

    // Three records to change: alpha (Qty 1, A), beta (2, B), gamma (3, C).
    void seed() {
        for (const char* values : {"'alpha', 1, 'A'", "'beta', 2, 'B'", "'gamma', 3, 'C'"})
            ASSERT_EQ(1, exec(std::string("INSERT INTO {S} (Name, Qty, Code) VALUES (") + values + ")"))
                << lastError;
        commit();
        ASSERT_EQ(scratchRecords(), (Rows{"alpha|1|A", "beta|2|B", "gamma|3|C"}));
        qbemu::clearLog();
    }

    std::string lastError;
};

// Each behaviour under autocommit (true) and in a manual transaction (false).
class DmlE2E : public DmlFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DmlFixture::SetUp();
        if (!GetParam()) manualMode();
    }

    // Before the commit of a manual transaction nothing was written; afterwards
    // the service holds `expected`.
    void committedAs(const Rows& expected) {
        if (!autocommit) {
            EXPECT_EQ(writeRequests(), 0u) << "sent before the commit";
            commit();
        }
        EXPECT_EQ(scratchRecords(), expected);
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, DmlE2E, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Autocommit" : "Manual"; });

TEST_P(DmlE2E, InsertValuesDirectAndPrepared) {
    qbemu::clearLog();
    EXPECT_EQ(1, exec("INSERT INTO {S} (Name, Qty, Code) VALUES ('alpha', 1.5, 'A')")) << lastError;
    SQLHSTMT stmt = newStatement();
    std::string sql = sampleNames("INSERT INTO {S} (Code, Name) VALUES ('B', 'beta')");
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << odbctest::describe(SQL_HANDLE_STMT, stmt);
    SQLLEN count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
    EXPECT_EQ(count, 1);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    committedAs({"alpha|1.5|A", "beta||B"});
}

TEST_P(DmlE2E, InsertSelectCopiesEveryRowOfTheSource) {
    const Rows source = select("SELECT Task, Hours FROM {Tasks} WHERE Hours > 8");
    ASSERT_FALSE(source.empty());
    qbemu::clearLog();
    EXPECT_EQ(static_cast<SQLLEN>(source.size()),
              exec("INSERT INTO {S} (Name, Qty) SELECT Task, Hours FROM {Tasks} WHERE Hours > 8"))
        << lastError;
    Rows expected;
    for (const std::string& row : source) {
        std::string hours = row.substr(row.find('|') + 1);
        if (hours.size() > 2 && hours.compare(hours.size() - 2, 2, ".0") == 0) hours.resize(hours.size() - 2);
        expected.push_back(row.substr(0, row.find('|')) + "|" + hours + "|");
    }
    std::sort(expected.begin(), expected.end());
    committedAs(expected);
    // A source without rows makes nothing; every branch of a UNION gives its rows.
    EXPECT_EQ(0, exec("INSERT INTO {S} (Name) SELECT Task FROM {Tasks} WHERE Hours > 1000")) << lastError;
    EXPECT_EQ(2, exec("INSERT INTO {S} (Name, Code) SELECT Task, 'U' FROM {Tasks} WHERE Hours = 0 "
                      "UNION ALL SELECT Task, 'V' FROM {Tasks} WHERE Hours = 0"))
        << lastError;
    commit();
    Rows all = scratchRecords();
    EXPECT_EQ(all.size(), source.size() + 2);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Zero hours||U"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Zero hours||V"), 1);
}

TEST_P(DmlE2E, UpdateChangesTheMatchingRowsFromTheirOldValues) {
    seed();
    EXPECT_EQ(2, exec("UPDATE {S} SET Qty = Qty * 10 WHERE Code <> 'C'")) << lastError;
    // Every new value is read from the record before the change.
    EXPECT_EQ(1, exec("UPDATE {S} SET Name = Code, Code = Name WHERE Qty = 3")) << lastError;
    committedAs({"C|3|gamma", "alpha|10|A", "beta|20|B"});
    // An UPDATE that meets no row changes nothing and counts 0.
    EXPECT_EQ(0, exec("UPDATE {S} SET Qty = 0 WHERE Name = 'nobody'")) << lastError;
    commit();
    EXPECT_EQ(scratchRecords(), (Rows{"C|3|gamma", "alpha|10|A", "beta|20|B"}));
}

// An array of parameter sets counts the rows of every set, in SQLRowCount and
// in the header's row count alike.
TEST_P(DmlE2E, AParameterArrayCountsTheRowsOfEverySet) {
    seed();
    SQLHSTMT stmt = newStatement();
    std::string sql = sampleNames("UPDATE {S} SET Qty = Qty + 100 WHERE Qty >= ?");
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
    double floors[3] = {2, 1000, 3};  // beta and gamma, nothing, both again
    SQLLEN lengths[3] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, floors, 0, lengths));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << odbctest::describe(SQL_HANDLE_STMT, stmt);
    SQLLEN diagnosed = -1, count = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &diagnosed, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(diagnosed, 4);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    committedAs({"alpha|1|A", "beta|202|B", "gamma|203|C"});
}

TEST_P(DmlE2E, DeleteRemovesExactlyTheMatchingRows) {
    seed();
    EXPECT_EQ(2, exec("DELETE FROM {S} WHERE Qty >= 2")) << lastError;
    committedAs({"alpha|1|A"});
    EXPECT_EQ(0, exec("DELETE FROM {S} WHERE Name = 'nobody'")) << lastError;
    commit();
    EXPECT_EQ(scratchRecords(), (Rows{"alpha|1|A"}));
}

TEST_P(DmlE2E, DeleteWithoutWhereEmptiesTheTable) {
    seed();
    EXPECT_EQ(3, exec("DELETE FROM {S}")) << lastError;
    committedAs({});
    // With autocommit one purge request does it all.
    if (autocommit) {
        EXPECT_EQ(qbemu::count("API_PurgeRecords"), 1u);
    }
}

TEST_P(DmlE2E, DeleteOfOneRecordIdCountsWhatWasDeleted) {
    seed();
    const Rows ids = select("SELECT [Record ID#] FROM {S} WHERE Code = 'B'");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(0, exec("DELETE FROM {S} WHERE [Record ID#] = 9999")) << lastError;
    EXPECT_EQ(1, exec("DELETE FROM {S} WHERE [Record ID#] = " + ids[0])) << lastError;
    committedAs({"alpha|1|A", "gamma|3|C"});
}

TEST_P(DmlE2E, SubqueryInTheWhereDoesNotWidenTheDelete) {
    seed();
    // 'Zero hours' is a task with no hours: the subquery's run must not make
    // the outer comparisons true for every record.
    EXPECT_EQ(1, exec("INSERT INTO {S} (Name, Code) VALUES ('Zero hours', 'Z')")) << lastError;
    commit();
    qbemu::clearLog();
    EXPECT_EQ(2, exec("DELETE FROM {S} WHERE Code = 'A' OR Name IN (SELECT Task FROM {Tasks} WHERE Hours = 0)"))
        << lastError;
    committedAs({"beta|2|B", "gamma|3|C"});
    EXPECT_EQ(
        1, exec("UPDATE {S} SET Qty = 7 WHERE Code = 'B' OR Name IN (SELECT Task FROM {Tasks} WHERE Hours = 0)"))
        << lastError;
    commit();
    EXPECT_EQ(scratchRecords(), (Rows{"beta|7|B", "gamma|3|C"}));
}

TEST_P(DmlE2E, HostileLikePatternDeletesNothingElse) {
    seed();
    // Read as query text, the value would select every record.
    EXPECT_EQ(0, exec("DELETE FROM {S} WHERE Name LIKE 'x''}OR{''3''.GT.''0%'")) << lastError;
    EXPECT_EQ(1, exec("DELETE FROM {S} WHERE Name LIKE 'al%'")) << lastError;
    committedAs({"beta|2|B", "gamma|3|C"});
}

TEST_F(DmlFixture, ValuesAreStoredAsTheirColumnsHoldThem) {
    SQLHSTMT stmt = newStatement();
    // A currency column keeps two places: the third is cut, and the statement says so.
    std::string sql = "INSERT INTO bq9crmcst (Customer_Code, Name, Credit_Limit) VALUES ('C-9', 'Nine', 123.456)";
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
    EXPECT_EQ(odbctest::firstNative(SQL_HANDLE_STMT, stmt), 1002);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(select("SELECT Name, Credit_Limit FROM bq9crmcst WHERE Customer_Code = 'C-9'"),
              (Rows{"Nine|123.45"}));
    EXPECT_EQ(1, exec("INSERT INTO {S} (Name, Qty, [When]) VALUES ('t', NULL, {ts '2024-02-29 13:45:00'})"))
        << lastError;
    EXPECT_EQ(1, exec("UPDATE {S} SET Qty = 2.5 * 2, Name = {fn UCASE(Name)} WHERE Name = 't'")) << lastError;
    EXPECT_EQ(select("SELECT Name, Qty, [When] FROM {S}"), (Rows{"T|5|2024-02-29 13:45:00.000"}));
}

TEST_F(DmlFixture, RollbackSendsNothingAndKeepsTheRecords) {
    seed();
    manualMode();
    EXPECT_EQ(1, exec("INSERT INTO {S} (Name) VALUES ('delta')")) << lastError;
    EXPECT_EQ(1, exec("UPDATE {S} SET Qty = 9 WHERE Code = 'A'")) << lastError;
    EXPECT_EQ(1, exec("DELETE FROM {S} WHERE Code = 'B'")) << lastError;
    EXPECT_EQ(3, exec("DELETE FROM {S}")) << lastError;
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)) << dbcDiagnostics();
    EXPECT_EQ(writeRequests(), 0u);
    EXPECT_EQ(scratchRecords(), (Rows{"alpha|1|A", "beta|2|B", "gamma|3|C"}));
}

TEST_F(DmlFixture, RecordsReadBeforeAPurgeAreNotServedAfterIt) {
    // Without FLUSHONREWIND the record cache would otherwise serve the old rows.
    ASSERT_TRUE(SQL_SUCCEEDED(disconnect()));
    ASSERT_TRUE(SQL_SUCCEEDED(connect("DSN=QBEmu;FLUSHONREWIND=")));
    seed();
    EXPECT_EQ(select("SELECT Name FROM {S} ORDER BY Name"), (Rows{"alpha", "beta", "gamma"}));
    EXPECT_EQ(3, exec("DELETE FROM {S}")) << lastError;
    EXPECT_EQ(select("SELECT Name FROM {S} ORDER BY Name"), Rows{});
}

TEST_F(DmlFixture, FailedWritesReportTheServiceDiagnostic) {
    seed();
    // The import of an autocommit INSERT is refused once: nothing of it stays pending.
    qbemu::fault(R"({"action":"API_ImportFromCSV","kind":"errcode","code":3,"count":1})");
    EXPECT_EQ(exec("INSERT INTO {S} (Name, Code) VALUES ('delta', 'D')"), -100 - 999);
    EXPECT_NE(lastError.find("[QuickBase]"), std::string::npos) << lastError;
    EXPECT_EQ(3, exec("DELETE FROM {S}")) << lastError;
    EXPECT_EQ(scratchRecords(), Rows{});
    EXPECT_EQ(1, exec("INSERT INTO {S} (Name, Code) VALUES ('epsilon', 'E')")) << lastError;
    qbemu::fault(R"({"action":"API_PurgeRecords","kind":"errcode","code":3,"count":1})");
    EXPECT_EQ(exec("DELETE FROM {S}"), -100 - 999);
    EXPECT_NE(lastError.find("[QuickBase]"), std::string::npos) << lastError;
    EXPECT_EQ(scratchRecords(), (Rows{"epsilon||E"}));
}

TEST_F(DmlFixture, ValuesCopiedFromServiceDataNeverNameALocalFile) {
    // A record whose text names a file on this machine.
    char path[] = "/tmp/dml-e2e-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "local secret";
    EXPECT_EQ(1, exec(std::string("INSERT INTO {S} (Name, Code) VALUES ('") + path + "', 'P')")) << lastError;
    qbemu::clearLog();
    EXPECT_EQ(1, exec("INSERT INTO {S} (Name, Code, File) SELECT Name, 'Q', Name FROM {S} WHERE Code = 'P'"))
        << lastError;
    EXPECT_EQ(2, exec("UPDATE {S} SET File = Name")) << lastError;
    std::remove(path);
    EXPECT_EQ(qbemu::count("API_UploadFile"), 0u);
    for (const auto& r : qbemu::log())
        for (const auto& [name, value] : r.fields)
            EXPECT_EQ(value.find("local secret"), std::string::npos) << r.action << " sent the file in " << name;
    for (auto& record : qbemu::records(SCRATCH)) EXPECT_TRUE(record[FILE_FID].empty()) << record[FILE_FID];
}

}  // namespace
