// What an application learns of computed result columns through the driver
// manager: SQLDescribeCol after SQLPrepare for arithmetic, concatenation, date
// arithmetic and aggregates over the emulator's Tasks table, the values those
// columns then hold, and the messages of operators that do not apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

// Tasks: Task VARCHAR(255), Hours NUMERIC(19,1), Due Date DATE, Last Worked TIMESTAMP.
const char* const TASKS = "bq8pttskx";

// Holds what SQLDescribeCol reports for one column. The zeros stay when the call fails, so a
// failed description also misses the expected type.
struct Described {
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};

// Gives each test one statement handle that the helpers share. A test calls prepare() first, may
// call describeColumn() before any execution, and reads cells with text() only after SQLExecute
// and a successful SQLFetch. Another prepare() reuses the handle for the next query.
class ResultTypesE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override {
        // The base set-up has to run first, because an ODBC statement can only be allocated on an
        // open connection.
        OdbcFixture::SetUp();
        stmt = newStatement();
    }

    // Replaces each "Tasks" in the text, wherever it stands, so a literal or column name holding
    // that word would change too. The search restarts at the beginning each time and ends because
    // the table id does not contain "Tasks"; 5 is the length of the word.
    static std::string withTable(std::string sql) {
        for (size_t at; (at = sql.find("Tasks")) != std::string::npos;) sql.replace(at, 5, TASKS);
        return sql;
    }
    SQLRETURN prepare(const std::string& sql) {
        // Closes the cursor an earlier query may have left open, as the tests that fetch a single
        // row do; SQLPrepare would otherwise fail with an invalid cursor state. With no open
        // cursor this does nothing.
        SQLFreeStmt(stmt, SQL_CLOSE);
        std::string text = withTable(sql);
        return SQLPrepare(stmt, (SQLCHAR*)text.c_str(), SQL_NTS);
    }
    // Needs a prepared statement but no execution. Only SQL_SUCCESS passes, so a column name too
    // long for the 128-byte buffer, which gives SQL_SUCCESS_WITH_INFO, counts as a failure. The
    // check is not fatal: the caller still gets a Described.
    Described describeColumn(SQLUSMALLINT column) {
        Described d;
        SQLCHAR name[128];
        SQLSMALLINT nameLength = 0, nullable = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &d.type, &d.size,
                                              &d.digits, &nullable))
            << describe(SQL_HANDLE_STMT, stmt);
        return d;
    }
    // Reads a cell of the current row, with columns counted from 1. SQL NULL comes back as the
    // word "NULL", while an empty string stays empty. A value over 511 characters would be cut
    // without failing, since SQL_SUCCESS_WITH_INFO also counts as success.
    std::string text(SQLUSMALLINT column) {
        char buffer[512] = {};
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << describe(SQL_HANDLE_STMT, stmt);
        return indicator == SQL_NULL_DATA ? "NULL" : buffer;
    }
};

}  // namespace

// Looks at the description alone; nothing is executed. Hours has one decimal place, so adding 1
// keeps scale 1, while multiplying by 2.5 adds the literal's own place and gives scale 2. A
// literal with an exponent, 1.5e0, makes the product a double.
TEST_F(ResultTypesE2E, ComputedColumnsAreDescribedByTheirTypes) {
    struct Case {
        const char* sql;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        // clang-format off
    } cases[] = {
        {"SELECT Hours + 1 FROM Tasks", SQL_NUMERIC, 19, 1},
        {"SELECT Hours * 2.5 FROM Tasks", SQL_DECIMAL, 19, 2},
        {"SELECT fid3 * 2 FROM Tasks", SQL_INTEGER, 10, 0},
        {"SELECT Hours * 1.5e0 FROM Tasks", SQL_DOUBLE, 15, 0},
        {"SELECT Task + '!' FROM Tasks", SQL_VARCHAR, 255, 0},
        {"SELECT [Due Date] + 3 FROM Tasks", SQL_TYPE_DATE, 10, 0},
        {"SELECT [Due Date] - {d '2024-01-01'} FROM Tasks", SQL_INTEGER, 10, 0},
        {"SELECT -5 FROM Tasks", SQL_INTEGER, 10, 0},
        {"SELECT COUNT(*) FROM Tasks", SQL_INTEGER, 10, 0},
        {"SELECT AVG(Hours) FROM Tasks", SQL_DOUBLE, 15, 0},
        {"SELECT SUM(Hours) FROM Tasks", SQL_NUMERIC, 19, 1},
        {"SELECT MAX(Task) FROM Tasks", SQL_VARCHAR, 255, 0},
        {"SELECT MIN([Last Worked]) FROM Tasks", SQL_TYPE_TIMESTAMP, 23, 3},
        // A UNION column is described by the widest type of its members.
        {"SELECT fid3 FROM Tasks UNION SELECT Hours FROM Tasks", SQL_NUMERIC, 19, 1},
        {"SELECT Hours FROM Tasks UNION ALL SELECT {fn SQRT(fid3)} FROM Tasks", SQL_DOUBLE, 15, 0},
        {"SELECT [Due Date] FROM Tasks UNION SELECT [Last Worked] FROM Tasks", SQL_TYPE_TIMESTAMP, 23, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Stops the test when a statement does not prepare, since there would be no column to
        // describe. The three checks below are not fatal, so one run shows each attribute that
        // differs.
        ASSERT_EQ(SQL_SUCCESS, prepare(c.sql)) << c.sql << " " << describe(SQL_HANDLE_STMT, stmt);
        Described d = describeColumn(1);
        EXPECT_EQ(d.type, c.type) << c.sql;
        EXPECT_EQ(d.size, c.size) << c.sql;
        EXPECT_EQ(d.digits, c.digits) << c.sql;
    }
}

TEST_F(ResultTypesE2E, ComputedColumnsHoldTheirValues) {
    // The quoted '2024-02-01' is taken as a date because it is subtracted from a date column, and
    // the result is a number of days.
    ASSERT_EQ(SQL_SUCCESS, prepare("SELECT Hours + 1, Hours * 2.5, Task + '!', [Due Date] + 3, [Due Date] - "
                                   "'2024-02-01' FROM Tasks WHERE fid3 = 1"))
        << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    // Record 1 has 12.5 hours and is due on 2024-02-15: 12.5 + 1 = 13.5, 12.5 * 2.5 = 31.25, three
    // days later is 2024-02-18, and 2024-02-01 lies 14 days before.
    EXPECT_EQ(text(1), "13.5");
    EXPECT_EQ(text(2), "31.25");
    EXPECT_EQ(text(3), "Design the mill!");
    EXPECT_EQ(text(4), "2024-02-18");
    EXPECT_EQ(text(5), "14");
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));

    ASSERT_EQ(SQL_SUCCESS, prepare("SELECT COUNT(*), MAX([Due Date]), MIN([Due Date]) FROM Tasks"));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    // COUNT(*) counts rows, not values, so the task whose Hours is NULL is among the ten.
    EXPECT_EQ(text(1), "10");
    EXPECT_EQ(text(2), "2024-07-01");
    EXPECT_EQ(text(3), "1843-09-01");
}

TEST_F(ResultTypesE2E, DerivedTableOfColumnsReadsItsTable) {
    // The inner condition keeps the tasks above 5 hours and the outer one drops those of 15 or
    // more, so 40.0 and 20.0 go and 12.5 and 8.0 stay. The outer query reaches Task only through
    // its alias n, which ORDER BY uses as well.
    ASSERT_EQ(SQL_SUCCESS, prepare("SELECT x.n, Hours FROM (SELECT Task AS n, Hours FROM Tasks WHERE Hours > 5) x "
                                   "WHERE x.Hours < 15 ORDER BY n"))
        << describe(SQL_HANDLE_STMT, stmt);
    SQLCHAR name[64] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_NAME, name, sizeof name, &length, nullptr));
    EXPECT_STREQ(reinterpret_cast<char*>(name), "n");  // the derived table's name for it
    EXPECT_EQ(describeColumn(2).type, SQL_NUMERIC);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
    std::vector<std::string> rows;
    while (SQLFetch(stmt) == SQL_SUCCESS) rows.push_back(text(1) + " " + text(2));
    EXPECT_EQ(rows, (std::vector<std::string>{"Design the mill 12.5", "Punch cards 8.0"}));

    // Joined inside: the rows of the join that pass both conditions.
    ASSERT_EQ(SQL_SUCCESS, prepare("SELECT x.Task, x.Budget FROM (SELECT t.Task, p.Budget, t.Hours FROM Tasks t "
                                   "INNER JOIN bq8ptprjx p ON t.[Related Project] = p.fid3 WHERE t.Hours > 5) x "
                                   "WHERE x.Hours < 15 ORDER BY x.Task"))
        << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
    // The vector is reused, so the two rows of the first query must go before the join's rows are
    // collected.
    rows.clear();
    while (SQLFetch(stmt) == SQL_SUCCESS) rows.push_back(text(1) + " " + text(2));
    // The fetch loop ends on an error just as it does after the last row, so the diagnostics are
    // printed with a mismatch to tell the two apart.
    EXPECT_EQ(rows, (std::vector<std::string>{"Design the mill 125000.00", "Punch cards 125000.00"}))
        << describe(SQL_HANDLE_STMT, stmt);
}

TEST_F(ResultTypesE2E, OperatorsThatDoNotApplyAreNamed) {
    // The words need only occur somewhere in the message, so the rest of its text may change
    // without breaking a case.
    struct Case {
        const char* sql;
        SQLINTEGER native;
        const char* words;
    } cases[] = {
        {"SELECT Task FROM Tasks WHERE Task = 5", 1024, "CHAR (in fid 6, Task) = INTEGER"},
        {"SELECT Task FROM Tasks WHERE [Due Date] = 'soon'", 1024,
         "DATE (in fid 13, Due Date) = CHAR: write the date as {d 'yyyy-mm-dd'}"},
        {"SELECT AVG(Task) FROM Tasks", 1024, "AVG"},
    };
    for (const Case& c : cases) {
        // The type mismatch has to surface at prepare, before any row is read.
        ASSERT_EQ(SQL_ERROR, prepare(c.sql)) << c.sql;
        // Read straight after the failure, because the next ODBC call on the handle discards its
        // diagnostic records.
        auto all = diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_FALSE(all.empty()) << c.sql;
        EXPECT_EQ(all.front().native, c.native) << c.sql;
        EXPECT_NE(all.front().text.find(c.words), std::string::npos) << all.front().text;
    }
}

TEST_F(ResultTypesE2E, OrderByThePositionOfAnAggregate) {
    ASSERT_EQ(SQL_SUCCESS, prepare("SELECT Status, COUNT(*) FROM Tasks GROUP BY Status ORDER BY 2 DESC, 1"))
        << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(describeColumn(2).type, SQL_INTEGER);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
    std::vector<std::string> rows;
    while (SQLFetch(stmt) == SQL_SUCCESS) rows.push_back(text(1) + ":" + text(2));
    // Three groups tie at 3, and the second sort key puts them in order of Status. The group
    // without a status reads as an empty string and comes last because its count is 1; together
    // the counts make the ten tasks.
    EXPECT_EQ(rows, (std::vector<std::string>{"Completed:3", "In Progress:3", "Not Started:3", ":1"}));
}

// Number literals at the ends of the double's range, and integers past 64
// bits, keep their values: read as a double, described by their type.
TEST_F(ResultTypesE2E, LiteralsAtTheEndsOfTheirRange) {
    struct Case {
        const char* sql;
        double value;
        // SQL_BIGINT is listed only where the value fits 64 bits: 9223372036854775807 does,
        // -9223372036854775809 is one too low. SQL_INTEGER is never accepted, as even 2147483648
        // is one past its largest value.
        std::vector<SQLSMALLINT> types;  // any of these
        // clang-format off
    } cases[] = {
        {"SELECT 1.7976931348623157E308", 1.7976931348623157E308, {SQL_DOUBLE}},
        {"SELECT -1.7976931348623157E308", -1.7976931348623157E308, {SQL_DOUBLE}},
        {"SELECT 2.2250738585072014E-308", 2.2250738585072014E-308, {SQL_DOUBLE}},
        {"SELECT 1E-300", 1E-300, {SQL_DOUBLE}},
        {"SELECT 4.9E-324", 4.9E-324, {SQL_DOUBLE}},
        {"SELECT 123456789012345678901234567890E-30", 0.12345678901234568, {SQL_DOUBLE}},
        {"SELECT 9223372036854775807", 9223372036854775807.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_BIGINT, SQL_DOUBLE}},
        {"SELECT -9999999999999999999", -9999999999999999999.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE}},
        {"SELECT 18446744073709551617", 18446744073709551617.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE}},
        {"SELECT 2147483648", 2147483648.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_BIGINT, SQL_DOUBLE}},
        {"SELECT -2147483649", -2147483649.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_BIGINT, SQL_DOUBLE}},
        {"SELECT fid3 + 4294967295", 4294967296.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_BIGINT, SQL_DOUBLE}},
        {"SELECT -9223372036854775809", -9223372036854775809.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE}},
        {"SELECT fid3 * 99999999999999999999", 99999999999999999999.0, {SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE}},
        {"SELECT 123456789012345678901234567890", 123456789012345678901234567890.0,
         {SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Restricting the query to record 1 gives a single row and fixes fid3 at 1, so fid3 +
        // 4294967295 must be 4294967296 and the product with fid3 equals the other factor.
        ASSERT_EQ(SQL_SUCCESS, prepare(std::string(c.sql) + " FROM Tasks WHERE fid3 = 1"))
            << describe(SQL_HANDLE_STMT, stmt);
        const SQLSMALLINT type = describeColumn(1).type;
        EXPECT_NE(std::find(c.types.begin(), c.types.end(), type), c.types.end()) << "type " << type;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
        double value = 0;
        SQLLEN indicator = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_DOUBLE, &value, sizeof value, &indicator)))
            << describe(SQL_HANDLE_STMT, stmt);
        // Compared exactly, with no tolerance: the driver must arrive at the same double the
        // compiler makes of the expected literal. text(1) is evaluated only when the check fails.
        EXPECT_EQ(value, c.value) << text(1);
    }
}

namespace {

// A NUMERIC column read straight from the record cache gives what its
// evaluated value gave: the text fitted to the column's scale, whole or cut
// with a warning, and numbers of the other C types.
TEST_F(ResultTypesE2E, NumericColumnInEachCType) {
    ASSERT_EQ(
        SQL_SUCCESS,
        prepare("SELECT Hours, Hours, Hours, Hours, Hours FROM Tasks WHERE fid3 IN (1, 8, 9) ORDER BY fid3"));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
    std::vector<std::string> seen;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        std::string row = text(1);
        // Room for two characters and the terminator: "12.5" is cut to "12" with return code 1 and
        // length 4, the full length. For NULL the buffer stays empty and the length is -1.
        char small[3] = {};
        SQLLEN length = 0;
        const SQLRETURN cut = SQLGetData(stmt, 2, SQL_C_CHAR, small, sizeof small, &length);
        row += " " + std::to_string(cut) + ":" + small + ":" + std::to_string(length);
        double d = 0;
        SQLINTEGER n = 0;
        SQL_NUMERIC_STRUCT numeric{};
        // The buffer size may be 0 here and below, because ODBC ignores it for fixed-length C
        // types. NULL shows only in the length, as d keeps its initial 0.
        const SQLRETURN asDouble = SQLGetData(stmt, 3, SQL_C_DOUBLE, &d, 0, &length);
        row += " " + std::to_string(asDouble) + ":" + (length == SQL_NULL_DATA ? "NULL" : std::to_string(d));
        const SQLRETURN asLong = SQLGetData(stmt, 4, SQL_C_SLONG, &n, 0, &length);
        row += " " + std::to_string(asLong) + ":" + std::to_string(n);
        // SQL_C_NUMERIC holds an unscaled integer, lowest byte first, beside its scale: 12.5 is
        // 125 with scale 1. The first byte is enough because 125 and 12 are below 256. The struct
        // starts zeroed, so the NULL row shows 0/0.
        const SQLRETURN asNumeric = SQLGetData(stmt, 5, SQL_C_NUMERIC, &numeric, 0, &length);
        row += " " + std::to_string(asNumeric) + ":" + std::to_string(numeric.val[0]) + "/" +
               std::to_string(numeric.scale);
        seen.push_back(row);
    }
    // Row 9 holds 1.25: fitted to one place. A cut text and a dropped fraction warn (1).
    EXPECT_EQ(seen, (std::vector<std::string>{"12.5 1:12:4 0:12.500000 1:12 0:125/1",
                                              "NULL 0::-1 0:NULL 0:0 0:0/0", "1.2 1:1.:3 0:1.200000 1:1 0:12/1"}));
}

}  // namespace

namespace {

// A date or timestamp column as text: whole into a buffer one byte longer than
// it, cut with a warning into one of its own length, the whole length said.
TEST_F(ResultTypesE2E, DateColumnsAsTextAtTheBufferEdge) {
    // Each column appears twice so that the whole read and the cut read both start at the first
    // character.
    ASSERT_EQ(SQL_SUCCESS, prepare("SELECT [Due Date], [Due Date], [Last Worked], [Last Worked] FROM Tasks "
                                   "WHERE fid3 = 2"));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    // The size includes the terminator: a date of 10 characters needs 11 bytes, and with 10 bytes
    // it loses its last digit. A timestamp of 23 characters needs 24 in the same way.
    const struct {
        SQLUSMALLINT column;
        SQLLEN size;
        SQLRETURN rc;
        const char* text;
        SQLLEN length;
    } reads[] = {{1, 11, SQL_SUCCESS, "2024-01-31", 10},
                 {2, 10, SQL_SUCCESS_WITH_INFO, "2024-01-3", 10},
                 {3, 24, SQL_SUCCESS, "2024-01-30 17:45:10.000", 23},
                 {4, 23, SQL_SUCCESS_WITH_INFO, "2024-01-30 17:45:10.00", 23}};
    for (const auto& r : reads) {
        char buffer[32] = {};
        SQLLEN length = 0;
        // Passes the size from the table, not that of the 32-byte array, so the driver sees the
        // smaller buffer.
        EXPECT_EQ(r.rc, SQLGetData(stmt, r.column, SQL_C_CHAR, buffer, r.size, &length)) << r.column;
        EXPECT_STREQ(r.text, buffer) << r.column;
        EXPECT_EQ(r.length, length) << r.column;
    }
}

}  // namespace
