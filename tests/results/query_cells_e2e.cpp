// Text, number, date and time columns of a query are read from the record
// cache's storage and converted there, by a route each column keeps for the
// statement, without evaluating the column; a DISTINCT query reads the same
// columns the evaluated way. Every cell of the
// emulator's Tasks table, read both ways into every C type and into short
// buffers, must give the same return code, SQLSTATE, length and bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

const char* const COLUMNS = "fid3, fid8, fid10, fid11, fid12, fid13, fid14, fid15, fid16, fid17";
const int COLUMN_COUNT = 10;
// Text columns (one of them often empty) beside the record id, and user
// columns read as names: the owner, the last modifier, a user and a list.
const char* const TEXT_COLUMNS = "fid3, fid6, fid24, fid28, fid4, fid5, fid21, fid22";
const int TEXT_COLUMN_COUNT = 8;

struct Target {
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    bool indicator;
};

class QueryCellsE2E : public OdbcFixture {
protected:
    // Every cell of the query read into `target`, one line per cell.
    std::vector<std::string> read(const std::string& select, const Target& target, int columns = COLUMN_COUNT) {
        std::vector<std::string> out;
        SQLHSTMT stmt = newStatement();
        const std::string sql = select + " FROM bq8pttskx ORDER BY fid3";
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))
            << describe(SQL_HANDLE_STMT, stmt);
        SQLRETURN fetched;
        while (SQL_SUCCEEDED(fetched = SQLFetch(stmt))) {
            for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                unsigned char buffer[64];
                std::fill(std::begin(buffer), std::end(buffer), 0xAB);
                SQLLEN indicator = -99;
                const SQLRETURN rc = SQLGetData(stmt, c, target.cType, buffer, target.bufferLength,
                                                target.indicator ? &indicator : nullptr);
                std::string line = "column " + std::to_string(c) + " rc " + std::to_string(rc);
                if (rc != SQL_SUCCESS) {
                    const auto all = diagnostics(SQL_HANDLE_STMT, stmt);
                    line += " " + (all.empty() ? std::string("-") : all.front().state);
                }
                line += " indicator " + std::to_string(indicator) + " bytes";
                for (unsigned char b : buffer) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", b);
                    line += hex;
                }
                out.push_back(line);
            }
        }
        EXPECT_EQ(SQL_NO_DATA, fetched) << describe(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return out;
    }

    // Every cell of `columns` read into `target` by route and, through
    // DISTINCT, evaluated: the same line for each.
    void expectBothWaysAlike(const char* columns, int count, const Target& target) {
        const std::vector<std::string> stored = read(std::string("SELECT ") + columns, target, count);
        const std::vector<std::string> evaluated = read(std::string("SELECT DISTINCT ") + columns, target, count);
        ASSERT_EQ(stored.size(), evaluated.size());
        ASSERT_FALSE(stored.empty());
        for (size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(stored[i], evaluated[i])
                << "C type " << target.cType << ", buffer " << target.bufferLength << ", row " << i / count + 1;
    }
};

// The number columns again with durations read in hours (fid16 divides).
class QueryCellsInHoursE2E : public QueryCellsE2E {
protected:
    std::string connectionString() const override { return "DSN=QBEmu;DURATION=hour"; }
};

TEST_F(QueryCellsInHoursE2E, DurationsReadAsTheirEvaluatedValues) {
    const Target targets[] = {{SQL_C_CHAR, 64, true},
                              {SQL_C_CHAR, 3, true},
                              {SQL_C_DOUBLE, 8, true},
                              {SQL_C_SLONG, 4, true},
                              {SQL_C_WCHAR, 64, true}};
    for (const Target& target : targets) expectBothWaysAlike(COLUMNS, COLUMN_COUNT, target);
}

TEST_F(QueryCellsE2E, StoredCellsReadAsTheirEvaluatedValues) {
    // clang-format off
    const Target targets[] = {
        {SQL_C_CHAR, 64, true},          {SQL_C_CHAR, 6, true},         {SQL_C_CHAR, 1, true},
        {SQL_C_WCHAR, 64, true},         {SQL_C_SLONG, 4, true},        {SQL_C_SSHORT, 2, true},
        {SQL_C_UTINYINT, 1, true},       {SQL_C_SBIGINT, 8, true},      {SQL_C_DOUBLE, 8, true},
        {SQL_C_FLOAT, 4, true},          {SQL_C_NUMERIC, 19, true},     {SQL_C_BIT, 1, true},
        {SQL_C_TYPE_DATE, 6, true},      {SQL_C_TYPE_TIME, 6, true},    {SQL_C_TYPE_TIMESTAMP, 16, true},
        {SQL_C_BINARY, 64, true},        {SQL_C_BINARY, 2, true},       {SQL_C_DEFAULT, 64, true},
        {SQL_C_CHAR, 64, false},
    };
    // clang-format on
    for (const Target& target : targets) expectBothWaysAlike(COLUMNS, COLUMN_COUNT, target);
}

TEST_F(QueryCellsE2E, StoredTextsReadAsTheirEvaluatedValues) {
    const Target targets[] = {
        {SQL_C_CHAR, 64, true}, {SQL_C_CHAR, 6, true},  {SQL_C_CHAR, 1, true},     {SQL_C_WCHAR, 64, true},
        {SQL_C_WCHAR, 7, true}, {SQL_C_WCHAR, 2, true}, {SQL_C_DEFAULT, 64, true}, {SQL_C_CHAR, 64, false},
    };
    for (const Target& target : targets) expectBothWaysAlike(TEXT_COLUMNS, TEXT_COLUMN_COUNT, target);
}

// User cells whose cached text is an id or a name, as writes in the
// transaction leave them: the route reads them as the general way does.
TEST_F(QueryCellsE2E, UserCellsWrittenInTheTransactionReadAsEvaluated) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    SQLHSTMT update = newStatement();
    for (const char* sql : {"UPDATE bq8pttskx SET fid21 = 'Grace Hopper' WHERE fid3 = 2",
                            "UPDATE bq8pttskx SET fid21 = '57210434.cm5b' WHERE fid3 = 1",
                            "UPDATE bq8pttskx SET fid4 = '57210433.bq2a' WHERE fid3 = 3"})
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(update, (SQLCHAR*)sql, SQL_NTS)) << describe(SQL_HANDLE_STMT, update);
    for (const Target& target : {Target{SQL_C_CHAR, 64, true}, Target{SQL_C_CHAR, 8, true}})
        expectBothWaysAlike("fid3, fid21, fid4, fid22", 4, target);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
}

// One row's cells read around another statement of the connection that
// changes and reloads the same table's records: each cell is the record as
// the connection holds it at its read, as a row read whole after it gives.
// (The first row reads whole: its columns' routes are decided there.)
TEST_F(QueryCellsE2E, CellsReadAroundAnotherStatementFollowItsChanges) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    const char* const select =
        "SELECT fid3, fid24, fid6, fid7, fid10, fid14 FROM bq8pttskx WHERE fid3 <= 2 ORDER BY fid3";
    auto cell = [&](SQLHSTMT stmt, SQLUSMALLINT column) {
        char buffer[64] = {};
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        return std::to_string(rc) + " " + (indicator == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer));
    };
    auto secondRow = [&](SQLHSTMT stmt) {
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)select, SQL_NTS)) << describe(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
        for (SQLUSMALLINT c = 1; c <= 6; ++c) cell(stmt, c);
        EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    };
    SQLHSTMT reader = newStatement();
    secondRow(reader);
    std::vector<std::string> around = {cell(reader, 1), cell(reader, 2)};
    SQLHSTMT other = newStatement();
    for (const char* sql : {"UPDATE bq8pttskx SET fid6 = 'Changed between two cells', fid10 = 7 WHERE fid3 = 2",
                            "SELECT fid3, fid6, fid7, fid10, fid14, fid19, fid24, fid28 FROM bq8pttskx"}) {
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)sql, SQL_NTS)) << describe(SQL_HANDLE_STMT, other);
        while (SQL_SUCCEEDED(SQLFetch(other))) {
        }
        SQLCloseCursor(other);
    }
    for (SQLUSMALLINT c = 3; c <= 6; ++c) around.push_back(cell(reader, c));
    SQLFreeHandle(SQL_HANDLE_STMT, reader);
    SQLHSTMT whole = newStatement();
    secondRow(whole);
    std::vector<std::string> after;
    for (SQLUSMALLINT c = 1; c <= 6; ++c) after.push_back(cell(whole, c));
    EXPECT_EQ(after, around);
    EXPECT_EQ("0 Changed between two cells", around[2]);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
}

}  // namespace
