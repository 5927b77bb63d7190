// Statement parameters through the driver manager against the emulator:
// markers counted and described, binding refused where it cannot work, arrays
// of parameter sets with their status and processed count, data at execution
// in pieces for one set and for several, and values that hold the characters
// of QuickBase's query language.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

const std::string TASKS = "bq8pttskx";
const std::string CUSTOMERS = "bq9crmcst";  // Customer Code (6), Name (7)
const std::string READINGS = "bq6fwkrdg";   // Sensor (6), Value (7), Day (8), Taken At (9), Checked (10)

// The Sensor of every record of the readings table from record `from` on, in
// record order; a long one as its length and first character.
std::vector<std::string> sensors(size_t from) {
    std::vector<std::string> names;
    auto records = qbemu::records(READINGS);
    for (size_t i = from; i < records.size(); ++i) {
        const std::string& name = records[i][6];
        names.push_back(name.size() > 64 ? std::to_string(name.size()) + " x " + name.substr(0, 1) : name);
    }
    return names;
}

class ParametersE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    SQLINTEGER native() const { return firstNative(SQL_HANDLE_STMT, stmt); }
    std::string diagnostics() const { return describe(SQL_HANDLE_STMT, stmt); }

    void prepare(const std::string& sql) {
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << diagnostics();
    }

    // Binds parameter `n` as text in `buffer` (one element per set of `width` bytes).
    void bindText(SQLUSMALLINT n, char* buffer, SQLLEN width, SQLLEN* lengths) {
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, buffer,
                                                width, lengths))
            << diagnostics();
    }

    // The first column of every row of the open result; the cursor is closed.
    std::vector<std::string> column() {
        std::vector<std::string> out;
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
            char cell[256] = {};
            SQLLEN length = 0;
            EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &length)));
            out.push_back(length == SQL_NULL_DATA ? "-" : cell);
        }
        EXPECT_EQ(SQL_NO_DATA, rc) << diagnostics();
        SQLCloseCursor(stmt);
        return out;
    }
};

TEST_F(ParametersE2E, MarkersAreCountedAndDescribed) {
    SQLSMALLINT count = -1;
    EXPECT_EQ(SQL_ERROR, SQLNumParams(stmt, &count));
    prepare("SELECT Task FROM " + TASKS + " WHERE Task = ? AND Hours > ? AND [Due Date] < ?");
    ASSERT_EQ(SQL_SUCCESS, SQLNumParams(stmt, &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(SQL_SUCCESS, SQLNumParams(stmt, nullptr));

    // As the columns they meet are typed; decimal digits 0 where they do not
    // apply (pyodbc's fast_executemany checks a Decimal's places against them).
    const SQLSMALLINT types[] = {SQL_VARCHAR, SQL_NUMERIC, SQL_TYPE_DATE};
    const SQLSMALLINT places[] = {0, 1, 0};
    for (SQLUSMALLINT n = 1; n <= 3; ++n) {
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLDescribeParam(stmt, n, &type, &size, &digits, &nullable)) << diagnostics();
        EXPECT_EQ(types[n - 1], type) << "parameter " << n;
        EXPECT_EQ(places[n - 1], digits) << "parameter " << n;
        EXPECT_EQ(SQL_NULLABLE_UNKNOWN, nullable);
    }
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQL_ERROR, SQLDescribeParam(stmt, 4, &type, nullptr, nullptr, nullptr));
    EXPECT_EQ(1068, native());
}

TEST_F(ParametersE2E, BindingThatCannotWorkIsRefused) {
    prepare("SELECT Task FROM " + TASKS + " WHERE Task = ? AND Hours > ?");
    char text[32] = "Punch cards";
    SQLLEN length = SQL_NTS;
    // No statement of the dialect gives a value back through a parameter.
    EXPECT_EQ(SQL_ERROR, SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 31, 0, text,
                                          sizeof text, &length));
    EXPECT_EQ(1003, native());
    EXPECT_NE(std::string::npos, diagnostics().find("output parameters")) << diagnostics();
    EXPECT_EQ(SQL_ERROR, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_WCHAR, 31, 0, text,
                                          sizeof text, &length));
    EXPECT_EQ(1003, native());
    // Input-output binds as input; the second marker has no value.
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 31, 0, text,
                                            sizeof text, &length));
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_EQ(1041, native());
    double hours = 1;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_DOUBLE, 0, 0, &hours, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ(std::vector<std::string>{"Punch cards"}, column());
}

// A bound text is taken with its length: one holding a character the service
// cannot store (a NUL first of all) is refused before anything is sent, never
// cut at it and sent shorter; no record changes.
TEST_F(ParametersE2E, TextQuickBaseCannotHoldIsRefusedBeforeAnythingIsSent) {
    const auto before = qbemu::records(TASKS);
    struct Case {
        std::string sql;
        std::string value;
        // clang-format off
    } cases[] = {
        {"DELETE FROM " + TASKS + " WHERE Status = ?", std::string("In Progress\0 or not", 19)},
        {"UPDATE " + TASKS + " SET Notes = ? WHERE Task = 'Punch cards'", std::string("a\0b", 3)},
        {"UPDATE " + TASKS + " SET Notes = ? WHERE Task = 'Punch cards'", "bell\x07"},
        {"UPDATE " + TASKS + " SET Notes = ? WHERE Task = 'Punch cards'", "not a character: \xEF\xBF\xBF"},
        {"INSERT INTO " + TASKS + " (Task) VALUES (?)", std::string("new\0", 4)},
        {"SELECT Task FROM " + TASKS + " WHERE Task = ?", std::string("Punch cards\0", 12)},
    };
    // clang-format on
    for (const Case& c : cases) {
        prepare(c.sql);
        std::string buffer = c.value;
        SQLLEN length = static_cast<SQLLEN>(buffer.size());
        bindText(1, buffer.data(), length, &length);
        qbemu::clearLog();
        EXPECT_EQ(SQL_ERROR, SQLExecute(stmt)) << c.sql;
        EXPECT_EQ(1012, native()) << diagnostics();
        EXPECT_EQ(0u, qbemu::log().size()) << c.sql;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // The same as UTF-16, and split between pieces of data at execution.
    prepare("DELETE FROM " + TASKS + " WHERE Status = ?");
    const SQLWCHAR wide[] = {'I', 'n', ' ', 'P', 'r', 'o', 'g', 'r', 'e', 's', 's', 0, 'x'};
    SQLLEN wideLength = sizeof wide;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 20, 0,
                                            (SQLPOINTER)wide, sizeof wide, &wideLength));
    qbemu::clearLog();
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_EQ(1012, native()) << diagnostics();
    char unused[8];
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    bindText(1, unused, sizeof unused, &atExecution);
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "In Progress \xEF", 13));
    EXPECT_EQ(SQL_ERROR, SQLPutData(stmt, (SQLPOINTER) "\xBF\xBE", 2));
    EXPECT_EQ(1012, native()) << diagnostics();
    SQLCancel(stmt);
    EXPECT_EQ(0u, qbemu::log().size());
    EXPECT_EQ(before, qbemu::records(TASKS));
}

// The criteria the service was asked for, in order.
std::vector<std::string> queriesSent() {
    std::vector<std::string> queries;
    for (auto& request : qbemu::log())
        if (request.action == "API_GenResultsTable" || request.action == "API_DoQuery")
            queries.push_back(request.field("query"));
    return queries;
}

// A value holding a quote, a brace, a backslash or " OR " selects exactly the
// rows that hold it. A value that goes to the service goes as one term with
// its quotes and backslashes doubled; one holding " OR " never goes there.
TEST_F(ParametersE2E, ValuesWithQueryCharactersSelectOnlyTheirRows) {
    prepare("SELECT Task FROM " + TASKS + " WHERE Task = ?");
    char text[64];
    SQLLEN length = SQL_NTS;
    bindText(1, text, sizeof text, &length);
    struct Case {
        const char* value;
        std::vector<std::string> rows;
        const char* term;  // as the service may receive it
    };
    // clang-format off
    const Case cases[] = {
        {"It's a 'quoted' task", {"It's a 'quoted' task"},
         "{'6'.EX.'It''s a ''quoted'' task'}OR{'6'.SW.'It''s a ''quoted'' task '}"},
        {"back\\slash & <angle>", {"back\\slash & <angle>"},
         "{'6'.EX.'back\\\\slash & <angle>'}OR{'6'.SW.'back\\\\slash & <angle> '}"},
        {"}", {}, "{'6'.EX.'}'}OR{'6'.SW.'} '}"},
        {"x'} OR {'6'.EX.'Punch cards", {}, ""},
        {"Punch cards' OR 'a'='a", {}, ""},
        {"Punch cards OR Print tables", {}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::strcpy(text, c.value);
        qbemu::clearLog();
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << c.value << diagnostics();
        EXPECT_EQ(c.rows, column()) << c.value;
        for (const std::string& query : queriesSent())
            EXPECT_TRUE(query.empty() || query == c.term) << c.value << " sent as " << query;
    }
}

TEST_F(ParametersE2E, ArraysRunEverySetThatIsNotIgnored) {
    prepare("SELECT Task FROM " + TASKS + " WHERE Task LIKE ?");
    const int sets = 4;
    char patterns[sets][16] = {"Punch%", "Print%", "Zero%", "Write%"};
    SQLLEN lengths[sets] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUSMALLINT operations[sets] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_IGNORE};
    SQLUSMALLINT statuses[sets] = {99, 99, 99, 99};
    SQLULEN processed = 0;
    bindText(1, patterns[0], sizeof patterns[0], lengths);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)sets, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    qbemu::clearLog();
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ(4u, processed);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_UNUSED, statuses[1]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[2]);
    EXPECT_EQ(SQL_PARAM_UNUSED, statuses[3]);
    // The result is that of the last set that ran.
    EXPECT_EQ(std::vector<std::string>{"Zero hours"}, column());

    // Every set ignored: nothing runs, and nothing is asked of the service.
    for (auto& op : operations) op = SQL_PARAM_IGNORE;
    qbemu::clearLog();
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ(0u, qbemu::log().size());
    for (auto status : statuses) EXPECT_EQ(SQL_PARAM_UNUSED, status);
}

TEST_F(ParametersE2E, DataAtExecutionInPiecesRunsTheSetOnceAfterItsData) {
    prepare("SELECT Task FROM " + TASKS + " WHERE Task = ? AND ? LIKE 'A%Z'");
    char task[32], longValue[16];
    SQLLEN atExecution[2] = {SQL_LEN_DATA_AT_EXEC(0), SQL_DATA_AT_EXEC};
    bindText(1, task, sizeof task, &atExecution[0]);
    bindText(2, longValue, sizeof longValue, &atExecution[1]);
    qbemu::clearLog();
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ(0u, qbemu::log().size()) << "nothing runs before the data has arrived";

    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    EXPECT_EQ(task, token);
    // Naming the next value needs a piece of this one first.
    EXPECT_EQ(SQL_ERROR, SQLParamData(stmt, &token));
    for (const char* piece : {"Punch", " ", "cards"})
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)piece, SQL_NTS)) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    EXPECT_EQ(longValue, token);
    // A long value: 'A', 200,000 characters in pieces of 10,000, 'Z'.
    const std::string middle(10000, 'm');
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "A", 1));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)middle.data(), (SQLLEN)middle.size()));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Z", 1));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
    const size_t requests = qbemu::log().size();
    EXPECT_EQ(std::vector<std::string>{"Punch cards"}, column());

    // The same statement without data at execution asks the service as often.
    char longText[] = "AmmmZ";
    SQLLEN nts = SQL_NTS;
    std::strcpy(task, "Punch cards");
    bindText(1, task, sizeof task, &nts);
    bindText(2, longText, sizeof longText, &nts);
    qbemu::clearLog();
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ(requests, qbemu::log().size());
    EXPECT_EQ(std::vector<std::string>{"Punch cards"}, column());
}

// Only text and binary values come in several pieces, and only to a text or
// binary column: a second piece of a number is refused, not put in place of
// the first, and nothing is written.
TEST_F(ParametersE2E, DataAtExecutionRefusesASecondPieceOfANumber) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    const std::string scratch = "bq8ptscrx";  // Name (6), Qty (7)
    prepare("INSERT INTO " + scratch + " (Name, Qty) VALUES (?, ?)");
    SQLLEN atExecution[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0,
                                            (SQLPOINTER)1, 0, &atExecution[0]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DOUBLE, 15, 0, (SQLPOINTER)2,
                                            0, &atExecution[1]));
    const size_t before = qbemu::records(scratch).size();
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    for (const char* piece : {"in ", "pieces"})
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)piece, SQL_NTS)) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "1", SQL_NTS)) << diagnostics();
    EXPECT_EQ(SQL_ERROR, SQLPutData(stmt, (SQLPOINTER) "2.5", SQL_NTS));
    EXPECT_EQ(1010, native()) << diagnostics();
    EXPECT_NE(std::string::npos, diagnostics().find("parameter 2")) << diagnostics();
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(before, qbemu::records(scratch).size());

    // The statement runs again, the number in one piece.
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "whole", SQL_NTS));
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "12.5", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    auto records = qbemu::records(scratch);
    ASSERT_EQ(before + 1, records.size());
    EXPECT_EQ("whole", records.back()[6]);
    EXPECT_EQ("12.5", records.back()[7]);
}

TEST_F(ParametersE2E, DataAtExecutionWalksOnThroughEverySet) {
    prepare("SELECT Task FROM " + TASKS + " WHERE Task LIKE ?");
    const int sets = 3;
    char buffers[sets][16];
    SQLLEN lengths[sets] = {SQL_DATA_AT_EXEC, SQL_NTS, SQL_DATA_AT_EXEC};
    std::strcpy(buffers[1], "Print%");
    SQLUSMALLINT statuses[sets] = {99, 99, 99};
    SQLULEN processed = 0;
    bindText(1, buffers[0], sizeof buffers[0], lengths);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)sets, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));

    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    EXPECT_EQ(1u, processed);
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Punch%", SQL_NTS));
    // Completing the first set runs it and the second, and names the third's value.
    token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << diagnostics();
    EXPECT_EQ(buffers[0], token);
    EXPECT_EQ(3u, processed);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[1]);
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Ze", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "ro%", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[2]);
    EXPECT_EQ(std::vector<std::string>{"Zero hours"}, column());

    // A cancel in the middle ends the execution: the next one starts again at the first set.
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt));
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Punch%", SQL_NTS));
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(stmt)) << diagnostics();
    processed = 0;
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    EXPECT_EQ(1u, processed);
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(stmt));
}

TEST_F(ParametersE2E, DirectExecutionWithDataAtExecution) {
    char task[32];
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    bindText(1, task, sizeof task, &atExecution);
    const std::string sql = "SELECT Task FROM " + TASKS + " WHERE Task = ?";
    EXPECT_EQ(SQL_ERROR, SQLPutData(stmt, (SQLPOINTER) "x", 1));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << diagnostics();
    // The statement is busy until its data has arrived.
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Print tables", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
    EXPECT_EQ(std::vector<std::string>{"Print tables"}, column());
    // Direct execution leaves nothing prepared once its result is closed.
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
}

// UTF-16 text in pieces that end inside a character: the odd byte and the
// first half of a surrogate pair wait for the next piece.
TEST_F(ParametersE2E, WideTextInPiecesArrivesWhole) {
    // "A", U+1F600 as the pair D83D DE00, "B", little-endian.
    const unsigned char wide[] = {'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 'B', 0};
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0,
                                            (SQLPOINTER)wide, sizeof wide, &atExecution));
    const std::string sql = "SELECT Task FROM " + TASKS +
                            " WHERE ? = 'A\xF0\x9F\x98\x80"
                            "B' AND Task LIKE 'Z%'";
    prepare(sql);
    for (std::vector<size_t> cuts : {std::vector<size_t>{8}, {1, 4}, {3, 2, 1, 2}, {4, 4}}) {
        ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
        size_t at = 0;
        for (size_t length : cuts) {
            ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)(wide + at), (SQLLEN)length)) << diagnostics();
            at += length;
        }
        if (at < sizeof wide) {
            ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)(wide + at), (SQLLEN)(sizeof wide - at)));
        }
        ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
        EXPECT_EQ(std::vector<std::string>{"Zero hours"}, column()) << "pieces of " << cuts.size();
    }
}

// A numeric parameter set up as applications do (bound, then its type,
// precision, scale and data pointer set on the APD) keeps its indicator: a
// NULL stays NULL.
TEST_F(ParametersE2E, NumericParameterSetUpThroughTheDescriptorKeepsItsIndicator) {
    prepare("SELECT Task FROM " + TASKS + " WHERE Hours IS NULL OR Hours = ?");
    SQL_NUMERIC_STRUCT value{};
    value.precision = 19;
    value.scale = 1;
    value.sign = 1;
    value.val[0] = 125;  // 12.5
    SQLLEN indicator = SQL_NULL_DATA;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 19, 1, &value,
                                            sizeof value, &indicator));
    SQLHDESC apd = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_NUMERIC, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 1, SQL_DESC_PRECISION, (SQLPOINTER)19, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 1, SQL_DESC_SCALE, (SQLPOINTER)1, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, &value, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ(std::vector<std::string>{"Orphan task"}, column());
    indicator = sizeof value;
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ((std::vector<std::string>{"Design the mill", "Orphan task"}), column());
}

// Rows packed by the application: lengths and indicators need not be aligned.
TEST_F(ParametersE2E, RowWiseArraysOfPackedRows) {
    prepare("SELECT Task FROM " + TASKS + " WHERE Task LIKE ?");
    // Each row: 7 bytes of pattern, then its length at an odd offset.
    constexpr size_t rowSize = 7 + sizeof(SQLLEN);
    alignas(8) char rows[2 * rowSize] = {};
    const char* patterns[2] = {"Print%", "Zero%"};
    const SQLLEN lengths[2] = {SQL_NTS, 5};
    for (int i = 0; i < 2; ++i) {
        std::strcpy(rows + i * rowSize, patterns[i]);
        std::memcpy(rows + i * rowSize + 7, &lengths[i], sizeof(SQLLEN));
    }
    SQLUSMALLINT statuses[2] = {99, 99};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)rowSize, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 6, 0, rows, 7,
                                            reinterpret_cast<SQLLEN*>(rows + 7)));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagnostics();
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[1]);
    EXPECT_EQ(std::vector<std::string>{"Zero hours"}, column());
}

// Arrays of parameter sets write every set that is not ignored, go on after a
// warning, and commit once, after the last set.
TEST_F(ParametersE2E, InsertArraysWriteEverySetAndCommitOnce) {
    prepare("INSERT INTO " + READINGS + " (Sensor, Value) VALUES (?, ?)");
    const int sets = 4;
    char names[sets][8] = {"one", "two", "three", "four"};
    SQLLEN nameLengths[sets] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
    // The third quantity has more digits than the column keeps: a cut, a warning.
    char quantities[sets][16] = {"1", "2", "3.14159", "4"};
    SQLLEN quantityLengths[sets] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NULL_DATA};
    SQLUSMALLINT operations[sets] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    SQLUSMALLINT statuses[sets] = {99, 99, 99, 99};
    SQLULEN processed = 0;
    bindText(1, names[0], sizeof names[0], nameLengths);
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, 2,
                                            quantities[0], sizeof quantities[0], quantityLengths));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)sets, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    const size_t before = qbemu::records(READINGS).size();
    qbemu::clearLog();
    SQLRETURN rc = SQLExecute(stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diagnostics();
    EXPECT_EQ(4u, processed);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_UNUSED, statuses[1]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[3]);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc);
    EXPECT_EQ(SQL_PARAM_SUCCESS_WITH_INFO, statuses[2]);
    SQLLEN rows = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &rows));
    EXPECT_EQ(3, rows);
    EXPECT_EQ(1u, qbemu::count("API_ImportFromCSV"));
    EXPECT_EQ((std::vector<std::string>{"one", "three", "four"}), sensors(before));
}

// Data at execution on an INSERT: a long value in pieces, several sets, each
// record written once; pending changes of another statement are kept.
TEST_F(ParametersE2E, InsertWithDataAtExecutionWritesEachSetOnce) {
    const size_t before = qbemu::records(READINGS).size();
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    SQLHSTMT other = newStatement();
    const std::string pending = "INSERT INTO " + READINGS + " (Sensor) VALUES ('pending before')";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)pending.c_str(), SQL_NTS))
        << describe(SQL_HANDLE_STMT, other);

    prepare("INSERT INTO " + READINGS + " (Sensor, Day) VALUES (?, ?)");
    const int sets = 2;
    char names[sets][8];
    char codes[sets][12] = {"2024-05-01", "2024-05-02"};
    SQLLEN nameLengths[sets] = {SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(5)};
    SQLLEN codeLengths[sets] = {SQL_NTS, SQL_NTS};
    bindText(1, names[0], sizeof names[0], nameLengths);
    bindText(2, codes[0], sizeof codes[0], codeLengths);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)sets, 0));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    const std::string piece(25000, 'n');
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)piece.data(), (SQLLEN)piece.size())) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << diagnostics();
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "short", 5));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
    EXPECT_EQ(0u, qbemu::count("API_ImportFromCSV")) << "manual mode sends nothing before the commit";
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << dbcDiagnostics();
    EXPECT_EQ((std::vector<std::string>{"pending before", "100000 x n", "short"}), sensors(before));

    // Under autocommit the commit follows the last set.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0));
    std::strcpy(codes[0], "2024-05-03");
    qbemu::clearLog();
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "auto", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
    EXPECT_EQ(1u, qbemu::count("API_ImportFromCSV"));
    EXPECT_EQ((std::vector<std::string>{"pending before", "100000 x n", "short", "auto"}), sensors(before));
}

// A positioned update whose column waits for data: SQLParamData names the
// column's bound buffer, SQLPutData gives the value, and the completing
// SQLParamData writes the row.
TEST_F(ParametersE2E, PositionedUpdateWithDataAtExecution) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_KEYSET_DRIVEN, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    const std::string sql = "SELECT Name, [Credit Limit] FROM " + CUSTOMERS + " WHERE [Customer Code] = 'C-001'";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << diagnostics();
    char name[64] = {}, limit[32] = {};
    SQLLEN length = 0, limitLength = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &length));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, limit, sizeof limit, &limitLength));
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << diagnostics();
    length = SQL_DATA_AT_EXEC;
    limitLength = SQL_COLUMN_IGNORE;
    ASSERT_EQ(SQL_NEED_DATA, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diagnostics();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << diagnostics();
    EXPECT_EQ(name, token);
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Acme ", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "Renamed", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << diagnostics();
    auto stored = [] {
        for (auto& record : qbemu::records(CUSTOMERS))
            if (record[6] == "C-001") return record[7] + "/" + record[9];
        return std::string();
    };
    EXPECT_EQ("Acme Renamed/50000", stored());

    // A number comes in one piece: a second is refused and nothing is written.
    length = SQL_COLUMN_IGNORE;
    limitLength = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQL_NEED_DATA, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << diagnostics();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << diagnostics();
    EXPECT_EQ(limit, token);
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "1", SQL_NTS));
    EXPECT_EQ(SQL_ERROR, SQLPutData(stmt, (SQLPOINTER) "2", SQL_NTS));
    EXPECT_EQ(1010, native()) << diagnostics();
    SQLCloseCursor(stmt);
    EXPECT_EQ("Acme Renamed/50000", stored());
}

}  // namespace
