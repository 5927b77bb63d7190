// The wide (W) entry points through the driver manager, as a Unicode C client
// calls them, in the C locale (a program that never calls setlocale) and in a
// UTF-8 one: a correctly quoted literal holding U+0127 (whose low byte is a
// quote) touches and counts nothing; literals, names and messages with
// characters of every width come back as written; lengths count characters or
// bytes as ODBC gives them for each W function, cuts are 1002 with the full
// length; a text that is not UTF-16 is refused and never sent.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <clocale>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::describe;

// UTF-8 as UTF-16 and back (the test's own, beside the driver's).
std::u16string w(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes the character takes. The input must be valid UTF-8,
        // since neither the lead byte nor the bytes after it are checked.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask removes the length bits of the lead byte, and each following byte adds six
        // bits. For ħ, C4 gives 4 and A7 gives 0x27, so the result is 4 * 64 + 0x27 = 0x127.
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            // Characters above U+FFFF need two units. For U+1F600 the rest is 0xF600, whose upper
            // ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // A high half is joined with the unit after it, and ++i skips that unit in the loop. The
        // second unit is taken as a low half without a check. A surrogate that is not joined falls
        // through to the three-byte form, so a message can still be printed.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Two bytes: U+0127 gives C4 from its upper bits and A7 from its lower six.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three bytes: U+65E5 splits into 6, 0x17 and 0x25, which become E6 97 A5.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Four bytes: U+1F600 splits into 0, 0x1F, 0x18 and 0, which become F0 9F 98 80.
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Points into the string without copying, so the string must outlive the call, and the non-const
// reference keeps temporaries out. It relies on SQLWCHAR being two bytes wide. The data ends in a
// NUL, so SQL_NTS can be passed with it.
SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

const std::string READINGS = "Field_Log__Readings_bq6fwkrdg";  // 2500 generated records, Sensor (6) a text
const std::string TASKS = "Project_Tracker__Tasks_bq8pttskx";  // 10 records, Status (24) a text
// "aħb日本語😀": eight UTF-16 units, the last two a pair.
const std::string NAME =
    "a\xC4\xA7"
    "b\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xF0\x9F\x98\x80";
// Cut to its low byte, U+0127 is 0x27, the single quote. A driver that narrows the text would
// therefore see a literal end here.
const std::string HBAR = "\xC4\xA7";                                  // ħ, U+0127
const std::string JAPANESE = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
const std::string EMOJI = "\xF0\x9F\x98\x80";                         // 😀, U+1F600

// One diagnostic record as a Unicode client reads it.
struct WideDiagnostic {
    std::u16string state;
    SQLINTEGER native = 0;
    std::u16string text;
    // Stays -1 when no record could be read, which tells that case from a message of length 0.
    SQLSMALLINT length = -1;
};

// The process's locale for the test (the driver manager reads it), the
// emulator reset, and a connection made with SQLDriverConnectW.
class WideE2E : public ::testing::TestWithParam<const char*> {
protected:
    // The null starting values let TearDown free just the handles that SetUp got as far as
    // allocating.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;

    // SetUp runs on the finished object, so an override in a derived fixture is the one used to
    // connect.
    virtual std::string connectionString() const { return "DSN=QBEmu"; }

    void SetUp() override {
        // The locale is set before the handles are allocated, because the driver manager picks it
        // up from there. A null result means that the system lacks this locale.
        ASSERT_NE(nullptr, std::setlocale(LC_ALL, GetParam())) << GetParam();
        qbemu::reset();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        // The ODBC version has to be set before a connection can be allocated from the
        // environment.
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::u16string in = w(connectionString());
        SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, W(in), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << describe(SQL_HANDLE_DBC, dbc);
        connected = true;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }

    void TearDown() override {
        // Handles go in the reverse order of their making, and a connection must be disconnected
        // before it is freed. This also runs when an ASSERT in SetUp failed, hence the checks.
        if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected) SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
        // The locale belongs to the whole process, so it is put back for the tests that follow.
        std::setlocale(LC_ALL, "C");
    }

    // The UTF-16 copy lives until the call returns. The result may not be ignored, so a failed
    // statement cannot pass unnoticed.
    [[nodiscard]] SQLRETURN direct(const std::string& sql) {
        std::u16string text = w(sql);
        return SQLExecDirectW(stmt, W(text), SQL_NTS);
    }

    // The room is in characters and includes the NUL, as SQLGetDiagRecW counts it. Reading leaves
    // the record in place, so a test can call this repeatedly with different sizes.
    WideDiagnostic diagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT room = 1024) {
        WideDiagnostic d;
        std::vector<SQLWCHAR> state(6), text(room > 0 ? room : 1);
        SQLRETURN rc = SQLGetDiagRecW(type, handle, 1, state.data(), &d.native, text.data(), room, &d.length);
        // A cut message returns SQL_SUCCESS_WITH_INFO, which counts as success here, so the
        // shortened text and the full length both reach the caller.
        if (!SQL_SUCCEEDED(rc)) return d;
        d.state = reinterpret_cast<const char16_t*>(state.data());
        d.text = reinterpret_cast<const char16_t*>(text.data());
        return d;
    }
    // Holds the narrow and the wide reading of the message, so characters lost in the narrow one
    // can still be seen in the test output.
    std::string diag() { return describe(SQL_HANDLE_STMT, stmt) + utf8(diagnostic(SQL_HANDLE_STMT, stmt).text); }

    // Every cell of the open result read as SQL_C_WCHAR; closes the cursor.
    std::vector<std::vector<std::u16string>> rows() {
        std::vector<std::vector<std::u16string>> out;
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
        // The loop ends on any code that is not a success, so a fetch error looks like the end of
        // the rows and shows up as missing rows in the caller's comparison.
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            std::vector<std::u16string> row;
            for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                // Room for 4096 characters, given to SQLGetData in bytes. The cell starts zeroed,
                // so the text read from it ends at a NUL.
                std::vector<SQLWCHAR> cell(4096);
                SQLLEN indicator = 0;
                EXPECT_TRUE(SQL_SUCCEEDED(
                    SQLGetData(stmt, c, SQL_C_WCHAR, cell.data(), cell.size() * sizeof(SQLWCHAR), &indicator)))
                    << diag();
                // A null cell becomes the text NULL, which a comparison cannot tell from a stored
                // string of that spelling.
                row.push_back(indicator == SQL_NULL_DATA ? u"NULL"
                                                         : reinterpret_cast<const char16_t*>(cell.data()));
            }
            out.push_back(row);
        }
        // Without the close the statement could not run the next query, since its cursor would
        // still be open.
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }

    std::vector<std::vector<std::u16string>> query(const std::string& sql) {
        // A failure is reported with the SQL text and yields no rows. Execution goes on because a
        // function that returns a value cannot use ASSERT.
        SQLRETURN rc = direct(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << " " << diag();
        return SQL_SUCCEEDED(rc) ? rows() : std::vector<std::vector<std::u16string>>{};
    }
};

INSTANTIATE_TEST_SUITE_P(Locales, WideE2E, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // gtest allows no dot or hyphen in a test name, so the name cannot be
                             // the locale itself. The second character tells the two apart: it is
                             // the NUL in "C" and a dot in "C.UTF-8".
                             return std::string(info.param[1] == '\0' ? "C" : "Utf8");
                         });

TEST_P(WideE2E, AQuotedLiteralWhoseCharactersEndInAQuoteByteTouchesAndCountsNothing) {
    qbemu::clearLog();
    // The whole condition is one literal. With each ħ turned into a quote it would read Sensor =
    // '' OR Record_ID_ > 1990 OR Sensor = '', and every record above 1990 would be deleted.
    SQLRETURN rc = direct("DELETE FROM " + READINGS + " WHERE Sensor = '" + HBAR +
                          " OR Record_ID_ > 1990 OR Sensor = " + HBAR + "'");
    // ODBC 3 lets a DELETE that matches no record return SQL_NO_DATA, so both codes are accepted
    // and the row count decides.
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << diag();
    SQLLEN count = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
    EXPECT_EQ(0, count);
    // Deletions can go out as a purge or as single record requests, so both have to be absent.
    EXPECT_EQ(0u, qbemu::count("API_PurgeRecords"));
    EXPECT_EQ(0u, qbemu::count("API_DeleteRecord"));
    EXPECT_EQ(2500u, qbemu::records("bq6fwkrdg").size());

    // The same trick on a query: had the literal been broken, Record_ID_ > 0 would have matched
    // all ten records. The plain count after it shows that the 0 does not come from an empty
    // table.
    EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"0"}}),
              query("SELECT COUNT(*) FROM " + TASKS + " WHERE Status = '" + HBAR +
                    " OR Record_ID_ > 0 OR Status = " + HBAR + "'"));
    EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"10"}}), query("SELECT COUNT(*) FROM " + TASKS));
}

TEST_P(WideE2E, LiteralsComeBackAsWritten) {
    // The condition picks one record, so the four literals come back as exactly one row.
    const auto got = query("SELECT 'a" + HBAR + "b', '" + JAPANESE + "', '" + EMOJI + "', '" + NAME + "' FROM " +
                           READINGS + " WHERE Record_ID_ = 1");
    const std::vector<std::vector<std::u16string>> expected = {
        {w("a" + HBAR + "b"), w(JAPANESE), w(EMOJI), w(NAME)}};
    EXPECT_EQ(expected, got);

    // Read as SQL_C_CHAR, the same text is UTF-8.
    ASSERT_TRUE(SQL_SUCCEEDED(direct("SELECT '" + NAME + "' FROM " + READINGS + " WHERE Record_ID_ = 1")))
        << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    char cell[64] = {};
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &indicator));
    EXPECT_EQ(NAME, std::string(cell));
    // The indicator counts bytes without the NUL: 1 + 2 + 1 + 9 + 4 = 17 for NAME, against 8 units
    // in UTF-16.
    EXPECT_EQ(static_cast<SQLLEN>(NAME.size()), indicator);
}

TEST_P(WideE2E, ColumnNamesInDescriptionsCountCharactersOrBytes) {
    ASSERT_TRUE(
        SQL_SUCCEEDED(direct("SELECT Sensor AS \"" + NAME + "\" FROM " + READINGS + " WHERE Record_ID_ = 1")))
        << diag();
    // SQLDescribeColW: characters.
    SQLWCHAR name[32] = {};
    // Starting values of -1 cannot be mistaken for a result that the driver wrote.
    SQLSMALLINT length = -1, type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeColW(stmt, 1, name, 32, &length, &type, &size, &digits, &nullable))
        << diag();
    EXPECT_EQ(w(NAME), std::u16string(reinterpret_cast<char16_t*>(name)));
    EXPECT_EQ(8, length);
    EXPECT_EQ(SQL_VARCHAR, type);

    // Room for seven characters and the NUL: the pair does not fit, and is not split.
    std::fill(std::begin(name), std::end(name), 0x7777);
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO,
              SQLDescribeColW(stmt, 1, name, 8, &length, nullptr, nullptr, nullptr, nullptr));
    // Six characters come back, not seven, because the seventh place would have held the first
    // half of the pair. The length still tells the full 8, so a client knows how much room to
    // provide.
    EXPECT_EQ(w("a" + HBAR + "b" + JAPANESE), std::u16string(reinterpret_cast<char16_t*>(name)));
    EXPECT_EQ(8, length);
    EXPECT_EQ(1002, diagnostic(SQL_HANDLE_STMT, stmt).native);

    // SQLColAttributeW: bytes.
    SQLWCHAR text[32] = {};
    SQLSMALLINT bytes = -1;
    SQLLEN number = 0;
    // The buffer size is passed in bytes here, 64 for 32 units, and the 8 units of the name are
    // reported as 16.
    ASSERT_EQ(SQL_SUCCESS, SQLColAttributeW(stmt, 1, SQL_DESC_NAME, text, sizeof text, &bytes, &number)) << diag();
    EXPECT_EQ(w(NAME), std::u16string(reinterpret_cast<char16_t*>(text)));
    EXPECT_EQ(16, bytes);
    ASSERT_EQ(SQL_SUCCESS, SQLColAttributeW(stmt, 1, SQL_DESC_LABEL, text, sizeof text, &bytes, &number));
    EXPECT_EQ(w(NAME), std::u16string(reinterpret_cast<char16_t*>(text)));
    // 8 bytes are room for four units, three characters and the NUL, hence "aħb". The length stays
    // at the full 16 bytes.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLColAttributeW(stmt, 1, SQL_DESC_NAME, text, 8, &bytes, &number));
    EXPECT_EQ(w("a" + HBAR + "b"), std::u16string(reinterpret_cast<char16_t*>(text)));
    EXPECT_EQ(16, bytes);
    // A number goes where it went.
    number = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLColAttributeW(stmt, 1, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &number));
    EXPECT_EQ(SQL_VARCHAR, number);

    // The IRD: SQLGetDescFieldW in bytes, SQLGetDescRecW in characters.
    SQLHDESC ird = SQL_NULL_HDESC;
    // This descriptor belongs to the statement and ends with it, so the test does not free it.
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    SQLINTEGER fieldBytes = -1;
    // Cleared first, since the buffer still holds text from the calls above that could hide a call
    // which wrote nothing.
    std::fill(std::begin(text), std::end(text), 0);
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, text, sizeof text, &fieldBytes));
    EXPECT_EQ(w(NAME), std::u16string(reinterpret_cast<char16_t*>(text)));
    EXPECT_EQ(16, fieldBytes);
    SQLSMALLINT descType = 0;
    std::fill(std::begin(name), std::end(name), 0);
    // The same name and the same descriptor, but this function takes its buffer size as 32
    // characters and reports 8, not 16.
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDescRecW(ird, 1, name, 32, &length, &descType, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(w(NAME), std::u16string(reinterpret_cast<char16_t*>(name)));
    EXPECT_EQ(8, length);
    EXPECT_EQ(SQL_VARCHAR, descType);
}

class WideCatalogE2E : public WideE2E {
protected:
    // The names as QuickBase writes them, characters of every width kept.
    std::string connectionString() const override { return "DSN=QBEmu;FIELDNAMECHARACTERS=all"; }
};

// A derived fixture needs its own instantiation. It runs the tests written for WideCatalogE2E and
// does not repeat those of WideE2E.
INSTANTIATE_TEST_SUITE_P(Locales, WideCatalogE2E, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[1] == '\0' ? "C" : "Utf8");
                         });

TEST_P(WideCatalogE2E, TableAndColumnNamesComeBackAsWritten) {
    const std::string column = "\xE5\x88\x97" + HBAR + EMOJI;  // 列ħ😀
    // The name holds characters of one, two, three and four UTF-8 bytes, followed by the id of the
    // application that is to get the table.
    ASSERT_TRUE(SQL_SUCCEEDED(
        direct("CREATE TABLE \"T" + HBAR + JAPANESE + EMOJI + " bq8ptappx\" (\"" + column + "\" VARCHAR(20))")))
        << diag();
    // The emulator assigns the new table's id, so it has to be asked for before the full name can
    // be built.
    const auto dbid = query("SELECT @@newdbid");
    ASSERT_EQ(1u, dbid.size());
    // The driver lists a table as application, colon, table name and id. With this connection
    // setting the space and the colon stay, where the default one gives names such as
    // Project_Tracker__Tasks_bq8pttskx.
    const std::string table = "Project Tracker: T" + HBAR + JAPANESE + EMOJI + " " + utf8(dbid[0][0]);

    std::u16string tableName = w(table), columnName = w(column);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTablesW(stmt, nullptr, 0, nullptr, 0, W(tableName), SQL_NTS, nullptr, 0)))
        << diag();
    auto got = rows();
    ASSERT_EQ(1u, got.size());
    // In the ODBC catalog results the table name is the third column and the column name the
    // fourth, so they are found at 2 and 3.
    EXPECT_EQ(w(table), got[0][2]);

    // One name is given with its length in characters and the other as SQL_NTS, so both ways of
    // passing a length are covered.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, W(tableName),
                                          static_cast<SQLSMALLINT>(tableName.size()), W(columnName), SQL_NTS)))
        << diag();
    got = rows();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(w(table), got[0][2]);
    EXPECT_EQ(w(column), got[0][3]);

    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, W(tableName), SQL_NTS))) << diag();
    got = rows();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(w(table), got[0][2]);
    // The key column keeps its space and number sign under this setting. The tests on the default
    // connection have to write it as Record_ID_.
    EXPECT_EQ(u"Record ID#", got[0][3]);

    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLStatisticsW(stmt, nullptr, 0, nullptr, 0, W(tableName), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK)))
        << diag();
    got = rows();
    // Statistics may return more than one row for a table, so the number of rows is left open.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(w(table), got[0][2]);

    ASSERT_TRUE(SQL_SUCCEEDED(SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, W(tableName),
                                                 SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE)))
        << diag();
    got = rows();
    ASSERT_EQ(1u, got.size());
    // SQLSpecialColumns has no table columns in its result, and the column name comes second.
    EXPECT_EQ(u"Record ID#", got[0][1]);

    // The column reads and writes by its name, and describes itself so.
    ASSERT_TRUE(
        SQL_SUCCEEDED(direct("INSERT INTO \"" + table + "\" (\"" + column + "\") VALUES ('" + NAME + "')")))
        << diag();
    ASSERT_TRUE(SQL_SUCCEEDED(direct("SELECT \"" + column + "\" FROM \"" + table + "\""))) << diag();
    SQLWCHAR name[16] = {};
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeColW(stmt, 1, name, 16, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(w(column), std::u16string(reinterpret_cast<char16_t*>(name)));
    // Four units for three characters: one for 列, one for ħ and two for 😀.
    EXPECT_EQ(4, length);
    // rows() also closes the cursor, which frees the statement for the DROP below.
    EXPECT_EQ((std::vector<std::vector<std::u16string>>{{w(NAME)}}), rows());
    ASSERT_TRUE(SQL_SUCCEEDED(direct("DROP TABLE \"" + table + "\""))) << diag();
}

TEST_P(WideE2E, MessagesWithCharactersOfEveryWidthComeBackWhole) {
    // The literal is split after \xBC because the c of "chtern" is a hex digit and would otherwise
    // be read as part of the escape.
    const std::string column =
        "n"
        "\xC3\xBC"
        "chtern" +
        JAPANESE + EMOJI;  // nüchtern日本語😀
    // The column does not exist, so the driver's message has to quote the name. That gives a text
    // with characters of every width to read back.
    ASSERT_EQ(SQL_ERROR, direct("SELECT \"" + column + "\" FROM " + READINGS));
    const WideDiagnostic d = diagnostic(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(1021, d.native);
    EXPECT_EQ(u"S0000", d.state);
    EXPECT_NE(std::u16string::npos, d.text.find(w("'" + column + "'"))) << utf8(d.text);
    // SQLGetDiagRecW counts characters without the NUL, which makes the length equal to the size
    // of the text.
    EXPECT_EQ(static_cast<SQLSMALLINT>(d.text.size()), d.length);

    // SQLGetDiagFieldW counts bytes.
    std::vector<SQLWCHAR> text(1024);
    SQLSMALLINT bytes = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, text.data(),
                                            static_cast<SQLSMALLINT>(text.size() * 2), &bytes));
    EXPECT_EQ(d.text, std::u16string(reinterpret_cast<char16_t*>(text.data())));
    EXPECT_EQ(static_cast<SQLSMALLINT>(2 * d.text.size()), bytes);
    SQLWCHAR state[6] = {};
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &bytes));
    EXPECT_EQ(u"S0000", std::u16string(reinterpret_cast<char16_t*>(state)));
    SQLINTEGER native = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_NATIVE, &native, 0, nullptr));
    EXPECT_EQ(1021, native);

    // A short buffer: the cut keeps whole characters, the length is the whole
    // message's, and the record read is left as it was.
    const WideDiagnostic cut = diagnostic(SQL_HANDLE_STMT, stmt, 12);
    EXPECT_EQ(d.text.substr(0, 11), cut.text);
    EXPECT_EQ(d.length, cut.length);
    EXPECT_EQ(d.text, diagnostic(SQL_HANDLE_STMT, stmt).text);

    // The ODBC 2 reader gives the same text, and consumes the record.
    SQLWCHAR state2[6] = {};
    SQLINTEGER native2 = 0;
    SQLSMALLINT length2 = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLErrorW(SQL_NULL_HENV, dbc, stmt, state2, &native2, text.data(),
                                     static_cast<SQLSMALLINT>(text.size()), &length2));
    EXPECT_EQ(1021, native2);
    const std::u16string odbc2 = reinterpret_cast<char16_t*>(text.data());
    EXPECT_NE(std::u16string::npos, odbc2.find(w("'" + column + "'"))) << utf8(odbc2);
    // The length is compared with this text's own size, so the check holds whatever else the ODBC
    // 2 message contains.
    EXPECT_EQ(static_cast<SQLSMALLINT>(odbc2.size()), length2);
}

TEST_P(WideE2E, ATextThatIsNotUtf16IsRefusedAndNeverSent) {
    qbemu::clearLog();
    // The text before the surrogate, SELECT 'a, has 9 units, so the bad one is character 10
    // counted from 1, as the message says. The b after it is no low half, which leaves it
    // unpaired.
    std::u16string sql = w("SELECT 'a") + u'\xD800' + w("b' FROM " + READINGS);
    ASSERT_EQ(SQL_ERROR, SQLExecDirectW(stmt, W(sql), SQL_NTS));
    WideDiagnostic d = diagnostic(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(1012, d.native);
    EXPECT_NE(std::u16string::npos,
              d.text.find(
                  u"SQLExecDirectW: the text is not valid UTF-16: an unpaired surrogate (U+D800) at character 10"))
        << utf8(d.text);

    // A lone low half, and a high half at the end of the given length.
    std::u16string low = u"SELECT 1 FROM bq6fwkrdg WHERE Sensor = '";
    low += u'\xDC00';
    low += u"'";
    // The refusal already comes when the statement is prepared, before anything is executed.
    ASSERT_EQ(SQL_ERROR, SQLPrepareW(stmt, W(low), SQL_NTS));
    EXPECT_EQ(1012, diagnostic(SQL_HANDLE_STMT, stmt).native);
    std::u16string pair = w("SELECT '" + EMOJI + "' FROM " + READINGS);
    // The string itself is valid. The length 9 covers the 8 units of SELECT ' and the first half
    // of the pair, so the given length makes the text invalid.
    ASSERT_EQ(SQL_ERROR, SQLExecDirectW(stmt, W(pair), 9));
    EXPECT_EQ(1012, diagnostic(SQL_HANDLE_STMT, stmt).native);

    std::u16string table = u"T";
    // The high half is the last unit before the NUL, so the check must not take the terminator for
    // its partner. The message names the function that was called.
    table += u'\xDBFF';
    ASSERT_EQ(SQL_ERROR, SQLTablesW(stmt, nullptr, 0, nullptr, 0, W(table), SQL_NTS, nullptr, 0));
    d = diagnostic(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(1012, d.native);
    EXPECT_NE(std::u16string::npos, d.text.find(u"SQLTablesW: ")) << utf8(d.text);
    // Covers all four refusals above: the texts were turned down before any request was made.
    EXPECT_TRUE(qbemu::log().empty());

    // Nor does a connection string that is not UTF-16 connect.
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &other));
    std::u16string in = w("DSN=QBEmu;PWD=x");
    in += u'\xDE00';
    // The keywords alone would connect, so the error has to come from the lone low half at the
    // end. The handle was never connected and can be freed at once.
    ASSERT_EQ(SQL_ERROR,
              SQLDriverConnectW(other, nullptr, W(in), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ(1012, diagnostic(SQL_HANDLE_DBC, other).native);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
    EXPECT_TRUE(qbemu::log().empty());

    // The statement is usable after a refusal.
    EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"2500"}}), query("SELECT COUNT(*) FROM " + READINGS));
}

TEST_P(WideE2E, StatementAndConnectionTextsCountCharacters) {
    // SQLNativeSqlW gives the text back in characters.
    std::u16string in = w("SELECT '" + NAME + "' FROM " + READINGS);
    std::vector<SQLWCHAR> out(200);
    SQLINTEGER length = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSqlW(dbc, W(in), SQL_NTS, out.data(), 200, &length))
        << describe(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(in, std::u16string(reinterpret_cast<char16_t*>(out.data())));
    EXPECT_EQ(static_cast<SQLINTEGER>(in.size()), length);
    // Room for 10 units gives 9 characters and the NUL, here SELECT 'a, while the length stays
    // that of the whole statement.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSqlW(dbc, W(in), SQL_NTS, out.data(), 10, &length));
    EXPECT_EQ(in.substr(0, 9), std::u16string(reinterpret_cast<char16_t*>(out.data())));
    EXPECT_EQ(static_cast<SQLINTEGER>(in.size()), length);

    // Cursor names.
    std::u16string cursor = w("C" + HBAR + "1");
    ASSERT_EQ(SQL_SUCCESS, SQLSetCursorNameW(stmt, W(cursor), SQL_NTS));
    SQLWCHAR name[20] = {};
    SQLSMALLINT nameLength = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorNameW(stmt, name, 20, &nameLength));
    EXPECT_EQ(cursor, std::u16string(reinterpret_cast<char16_t*>(name)));
    EXPECT_EQ(3, nameLength);
    // Two units hold one character and the NUL, so C comes back, with the full length of 3.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetCursorNameW(stmt, name, 2, &nameLength));
    EXPECT_EQ(u"C", std::u16string(reinterpret_cast<char16_t*>(name)));
    EXPECT_EQ(3, nameLength);

    // The output connection string of SQLDriverConnectW.
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &other));
    std::u16string dsn = w("DSN=QBEmu");
    std::vector<SQLWCHAR> connection(2048);
    SQLSMALLINT connectionLength = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLDriverConnectW(other, nullptr, W(dsn), SQL_NTS, connection.data(), 2048,
                                             &connectionLength, SQL_DRIVER_NOPROMPT))
        << describe(SQL_HANDLE_DBC, other);
    // The driver's output is longer than the input DSN=QBEmu, since the settings of the data
    // source are filled in. The whole text is kept for comparison with the cut one below.
    const std::u16string whole = reinterpret_cast<char16_t*>(connection.data());
    EXPECT_NE(std::u16string::npos, whole.find(u"QUICKBASESERVER=")) << utf8(whole);
    EXPECT_EQ(static_cast<SQLSMALLINT>(whole.size()), connectionLength);
    SQLDisconnect(other);
    // A cut output string gives SQL_SUCCESS_WITH_INFO, but the connection is made all the same, so
    // the handle has to be disconnected again before it is freed.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLDriverConnectW(other, nullptr, W(dsn), SQL_NTS, connection.data(), 10,
                                                       &connectionLength, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ(whole.substr(0, 9), std::u16string(reinterpret_cast<char16_t*>(connection.data())));
    EXPECT_EQ(static_cast<SQLSMALLINT>(whole.size()), connectionLength);
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

TEST_P(WideE2E, InformationAndAttributesCountBytes) {
    SQLWCHAR text[64] = {};
    SQLSMALLINT bytes = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfoW(dbc, SQL_DBMS_NAME, text, sizeof text, &bytes));
    EXPECT_EQ(u"Microsoft SQL Server", std::u16string(reinterpret_cast<char16_t*>(text)));
    // 20 characters in two bytes each. A buffer of 10 bytes then holds four characters and the
    // NUL, while the reported length stays at 40.
    EXPECT_EQ(40, bytes);
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfoW(dbc, SQL_DBMS_NAME, text, 10, &bytes));
    EXPECT_EQ(u"Micr", std::u16string(reinterpret_cast<char16_t*>(text)));
    EXPECT_EQ(40, bytes);
    EXPECT_EQ(1002, diagnostic(SQL_HANDLE_DBC, dbc).native);
    SQLUSMALLINT txn = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfoW(dbc, SQL_TXN_CAPABLE, &txn, sizeof txn, &bytes));
    EXPECT_EQ(SQL_TC_ALL, txn);
    // For a value that is a number the length is its own size, two bytes for an SQLUSMALLINT.
    EXPECT_EQ(2, bytes);

    // The current catalog, set and read in bytes.
    std::u16string catalog = w("K" + HBAR + JAPANESE + EMOJI);
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, W(catalog),
                                              static_cast<SQLINTEGER>(2 * catalog.size())))
        << describe(SQL_HANDLE_DBC, dbc);
    SQLINTEGER attrBytes = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, text, sizeof text, &attrBytes));
    EXPECT_EQ(catalog, std::u16string(reinterpret_cast<char16_t*>(text)));
    EXPECT_EQ(static_cast<SQLINTEGER>(2 * catalog.size()), attrBytes);
    SQLUINTEGER autocommit = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr));
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON), autocommit);
    SQLULEN rows = 0;
    // An integer attribute travels as the pointer value itself, so the 7 is not an address and the
    // wide form must not treat it as text.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttrW(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)7, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttrW(stmt, SQL_ATTR_MAX_ROWS, &rows, 0, nullptr));
    EXPECT_EQ(7u, rows);

    // Every function with a wide form is reported as its ANSI form is.
    for (SQLUSMALLINT id : {SQL_API_SQLCONNECT,       SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLEXECDIRECT,
                            SQL_API_SQLPREPARE,       SQL_API_SQLNATIVESQL,      SQL_API_SQLGETCURSORNAME,
                            SQL_API_SQLSETCURSORNAME, SQL_API_SQLGETDIAGREC,     SQL_API_SQLGETDIAGFIELD,
                            SQL_API_SQLERROR,         SQL_API_SQLDESCRIBECOL,    SQL_API_SQLCOLATTRIBUTE,
                            SQL_API_SQLGETDESCFIELD,  SQL_API_SQLGETDESCREC,     SQL_API_SQLSETDESCFIELD,
                            SQL_API_SQLGETINFO,       SQL_API_SQLGETCONNECTATTR, SQL_API_SQLSETCONNECTATTR,
                            SQL_API_SQLGETSTMTATTR,   SQL_API_SQLSETSTMTATTR,    SQL_API_SQLTABLES,
                            SQL_API_SQLCOLUMNS,       SQL_API_SQLSTATISTICS,     SQL_API_SQLSPECIALCOLUMNS,
                            SQL_API_SQLPRIMARYKEYS,   SQL_API_SQLFOREIGNKEYS,    SQL_API_SQLPROCEDURES,
                            SQL_API_SQLGETTYPEINFO,   SQL_API_SQLBROWSECONNECT}) {
        // Starting from SQL_FALSE, a call that succeeds without writing anything still fails the
        // test.
        SQLUSMALLINT supported = SQL_FALSE;
        ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(dbc, id, &supported));
        EXPECT_EQ(SQL_TRUE, supported) << id;
    }
}

// An application that connects through a wide function and then calls an ANSI
// one: the driver manager sends that call to the wide entry point, its text
// read in the locale of the connection's allocation, so in a UTF-8 one the
// UTF-8 text arrives whole, and what comes back to the ANSI call is UTF-8 again.
// (Its conversion is to UCS-2: only characters of the BMP.)
class WideThenAnsiE2E : public WideE2E {};

// Only the UTF-8 locale is used, because in the C locale the driver manager could not convert
// these characters on the way to the wide entry point.
INSTANTIATE_TEST_SUITE_P(Utf8Locale, WideThenAnsiE2E, ::testing::Values("C.UTF-8"));

TEST_P(WideThenAnsiE2E, AnsiTextReachesTheDriverWholeInAUtf8Locale) {
    // NAME without its last character, which lies outside the BMP and would not survive the
    // conversion to UCS-2.
    const std::string bmp = "a" + HBAR + "b" + JAPANESE;
    const std::string select = "SELECT Sensor, '" + bmp + "' FROM " + READINGS + " WHERE Record_ID_ = 1";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)select.c_str(), SQL_NTS)) << diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    char cell[64] = {};
    SQLLEN indicator = 0;
    // The literal is the second column. Read as SQL_C_CHAR it must give the same UTF-8 bytes that
    // the statement was written with.
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, cell, sizeof cell, &indicator));
    EXPECT_EQ(bmp, std::string(cell));
    SQLFreeStmt(stmt, SQL_CLOSE);

    // The driver's message holds the name it received; the wide reading shows
    // it before the driver manager narrows it again for the ANSI one.
    const std::string bad = "SELECT \"" + bmp + "\" FROM " + READINGS;
    ASSERT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)bad.c_str(), SQL_NTS));
    const std::string wide = utf8(diagnostic(SQL_HANDLE_STMT, stmt).text);
    EXPECT_NE(std::string::npos, wide.find("'" + bmp + "'")) << wide;
    // The narrow reading comes second and has to hold the same name, which covers the way back
    // from the driver to an ANSI caller.
    const auto d = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(d.empty());
    EXPECT_NE(std::string::npos, d[0].text.find("'" + bmp + "'")) << d[0].text;
}

// An application that connects and calls through the ANSI entry points (isql,
// DBI and the C tests) is served by them as before, its text UTF-8 bytes.
TEST(WideAndAnsiE2E, AnAnsiClientIsServedByTheAnsiEntryPointsAsBefore) {
    // The test makes its own handles because the fixture connects through SQLDriverConnectW, and
    // this client must use no wide function at all.
    qbemu::reset();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLDriverConnect(dbc, nullptr, (SQLCHAR*)"DSN=QBEmu", SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    // The literal from the wide test, here as plain bytes: ħ is C4 A7, neither of which is a
    // quote, so the condition stays one literal and matches nothing.
    const std::string count = "SELECT COUNT(*) FROM " + TASKS + " WHERE Status = '" + HBAR +
                              " OR Record_ID_ > 0 OR Status = " + HBAR + "'";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)count.c_str(), SQL_NTS))
        << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    char cell[64] = {};
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &indicator));
    EXPECT_STREQ("0", cell);
    SQLFreeStmt(stmt, SQL_CLOSE);

    // NAME can be used whole, with the character outside the BMP, because no conversion to UCS-2
    // takes place on this way.
    const std::string select = "SELECT Sensor AS \"" + NAME + "\", '" + NAME + "' FROM " + READINGS +
                               " WHERE Record_ID_ = 1";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)select.c_str(), SQL_NTS))
        << describe(SQL_HANDLE_STMT, stmt);
    SQLCHAR name[64] = {};
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQL_SUCCESS,
              SQLDescribeCol(stmt, 1, name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(NAME, std::string(reinterpret_cast<char*>(name)));
    // The ANSI form counts bytes, so the name has length 17 where SQLDescribeColW gives 8.
    EXPECT_EQ(static_cast<SQLSMALLINT>(NAME.size()), length);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, cell, sizeof cell, &indicator));
    EXPECT_EQ(NAME, std::string(cell));
    SQLFreeStmt(stmt, SQL_CLOSE);

    const std::string bad = "SELECT \"" + NAME + "\" FROM " + READINGS;
    ASSERT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)bad.c_str(), SQL_NTS));
    const auto d = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(d.empty());
    EXPECT_NE(std::string::npos, d[0].text.find("'" + NAME + "'")) << d[0].text;

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
