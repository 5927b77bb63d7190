// Reading query cells through the driver manager as applications do: long
// texts in pieces to SQL_NO_DATA (plain, through a function, as a DISTINCT
// key), every column as SQL_C_WCHAR, numbers as SQL_C_BINARY within the
// buffer, NULLs without an indicator and a bound column that cannot be filled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/internal_codes.h"
#include "tests/odbc/statement_e2e_fixture.h"

using namespace odbctest;

namespace {

const char* const SCRATCH = "bq8ptscrx";  // Name and Code: single-line text without a maximum length
const char* const TASKS = "bq8pttskx";

// 350 characters: ASCII, two-byte letters and characters outside the BMP at
// odd UTF-16 positions, so that a 64-byte wide piece would end inside a pair.
std::string longText() {
    std::string s;
    for (int i = 0; s.size() < 600; ++i) s += i % 7 == 3 ? "\xF0\x9F\x98\x80" : i % 5 == 0 ? "\xC3\xA9" : "x";
    return s;
}

std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80) cp = c, n = 1;
        else if (c < 0xE0)
            cp = c & 0x1F, n = 2;
        else if (c < 0xF0)
            cp = c & 0x0F, n = 3;
        else
            cp = c & 0x07, n = 4;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<size_t>(n);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

class GetDataE2E : public StatementE2E {
protected:
    std::string name = longText();

    // Three Scratch Pad records: the long text, the same with one more
    // character, and the long text again; Qty and When are left NULL.
    void addLongRecords() {
        const std::string values[] = {name, name + "!", name};
        for (const std::string& v : values) {
            SQLLEN length = static_cast<SQLLEN>(v.size());
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1000, 0,
                                                    (SQLPOINTER)v.data(), length, &length));
            ASSERT_TRUE(SQL_SUCCEEDED(direct(std::string("INSERT INTO ") + SCRATCH + " (Name) VALUES (?)")))
                << diag();
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        }
        auto stored = qbemu::records(SCRATCH);
        ASSERT_EQ(3u, stored.size());
        EXPECT_EQ(name, stored[0][6]);
    }

    void open(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_TRUE(SQL_SUCCEEDED(direct(sql))) << sql << " " << diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << diag();
    }

    // Column 1 of the current row in pieces of `bytes`, as ODBC has them: with
    // information while data remains (the indicator the length left, at least
    // the buffer's room), success on the last piece, no data after it.
    template <typename Unit>
    std::basic_string<Unit> pieces(SQLSMALLINT cType, size_t bytes) {
        std::basic_string<Unit> whole;
        std::vector<Unit> piece(bytes / sizeof(Unit));
        for (int call = 0; call < 2000; ++call) {
            SQLLEN indicator = -99;
            SQLRETURN rc = SQLGetData(stmt, 1, cType, piece.data(), static_cast<SQLLEN>(bytes), &indicator);
            if (rc == SQL_NO_DATA) {
                ADD_FAILURE() << "no data before a last piece";
                return whole;
            }
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag();
            if (!SQL_SUCCEEDED(rc)) return whole;
            const bool binary = cType == SQL_C_BINARY;
            const SQLLEN room = static_cast<SQLLEN>(bytes - (binary ? 0 : sizeof(Unit)));
            if (rc == SQL_SUCCESS_WITH_INFO) {
                EXPECT_TRUE(indicator == SQL_NO_TOTAL || indicator > room) << indicator;
                std::basic_string<Unit> got = binary ? std::basic_string<Unit>(piece.data(), piece.size())
                                                     : std::basic_string<Unit>(piece.data());
                // A wide piece never ends inside a pair.
                if (sizeof(Unit) == 2 && !got.empty()) {
                    EXPECT_FALSE(got.back() >= 0xD800 && got.back() < 0xDC00);
                }
                whole += got;
                continue;
            }
            EXPECT_LE(indicator, room);
            whole.append(piece.data(), static_cast<size_t>(indicator) / sizeof(Unit));
            SQLLEN after = 0;
            EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 1, cType, piece.data(), static_cast<SQLLEN>(bytes), &after));
            return whole;
        }
        ADD_FAILURE() << "never ends";
        return whole;
    }
};

TEST_F(GetDataE2E, LongTextIsReadWholeInPiecesOnEveryPath) {
    addLongRecords();
    const std::string from = std::string(" FROM ") + SCRATCH + " WHERE Record_ID_ = 1";
    struct Case {
        std::string select;
        std::string expected;
    } cases[] = {
        {"SELECT Name" + from, name},
        {"SELECT {fn RTRIM(Name)}" + from, name},
        {std::string("SELECT DISTINCT Name FROM ") + SCRATCH, name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        open(c.select);
        EXPECT_EQ(utf16(c.expected), pieces<char16_t>(SQL_C_WCHAR, 64));
        open(c.select);
        EXPECT_EQ(c.expected, pieces<char>(SQL_C_CHAR, 17));
        open(c.select);
        EXPECT_EQ(c.expected, pieces<char>(SQL_C_BINARY, 16)) << "binary";
        // One wide buffer that holds it all: success, and the whole length.
        open(c.select);
        std::vector<char16_t> all(2000);
        SQLLEN length = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, all.data(), 4000, &length)) << diag();
        EXPECT_EQ(static_cast<SQLLEN>(2 * utf16(c.expected).size()), length);
    }
}

TEST_F(GetDataE2E, LongValuesKeepTheirRowsUnderDistinctAndGroupBy) {
    addLongRecords();
    Rows distinct = query(std::string("SELECT DISTINCT Name FROM ") + SCRATCH + " ORDER BY 1");
    ASSERT_EQ(2u, distinct.size());
    EXPECT_EQ(name, distinct[0][0]);
    EXPECT_EQ(name + "!", distinct[1][0]);
    Rows grouped = query(std::string("SELECT Name, COUNT(*) FROM ") + SCRATCH + " GROUP BY Name");
    ASSERT_EQ(2u, grouped.size());
    EXPECT_EQ((Rows{{name, "2"}, {name + "!", "1"}}), grouped);
    EXPECT_EQ(distinct.size(), query(std::string("SELECT DISTINCT {fn LCASE(Name)} FROM ") + SCRATCH).size());
    // Aggregates over them compare and return them whole.
    EXPECT_EQ((Rows{{name + "!", name, "2"}}),
              query(std::string("SELECT MAX(Name), MIN(Name), COUNT(DISTINCT Name) FROM ") + SCRATCH));
    // Sorted by the whole text: two values alike for their first 300 characters.
    const std::string alike(300, 'p');
    for (const char* tail : {"b", "a", "c"}) {
        const std::string v = alike + tail;
        SQLLEN length = static_cast<SQLLEN>(v.size());
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1000, 0,
                                                (SQLPOINTER)v.data(), length, &length));
        ASSERT_TRUE(SQL_SUCCEEDED(direct(std::string("INSERT INTO ") + SCRATCH + " (Code) VALUES (?)"))) << diag();
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    const std::string sorted = std::string("SELECT Code FROM ") + SCRATCH + " WHERE Record_ID_ > 3 ORDER BY Code";
    EXPECT_EQ((Rows{{alike + "a"}, {alike + "b"}, {alike + "c"}}), query(sorted));
    EXPECT_EQ((Rows{{alike + "c"}, {alike + "b"}, {alike + "a"}}), query(sorted + " DESC"));
}

TEST_F(GetDataE2E, EveryColumnReadsAsWideTheTextItReadsAsChar) {
    open(std::string("SELECT * FROM ") + TASKS + " WHERE Record_ID_ = 1");
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
    std::vector<std::string> narrow(static_cast<size_t>(columns) + 1);
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        std::vector<char> cell(70000);
        SQLLEN indicator = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_CHAR, cell.data(), cell.size(), &indicator)))
            << diag();
        narrow[c] = indicator == SQL_NULL_DATA ? "NULL" : cell.data();
    }
    open(std::string("SELECT * FROM ") + TASKS + " WHERE Record_ID_ = 1");
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SCOPED_TRACE(c);
        std::vector<char16_t> cell(70000);
        SQLLEN indicator = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_WCHAR, cell.data(), cell.size() * 2, &indicator))
            << diag();
        if (narrow[c] == "NULL") {
            EXPECT_EQ(SQL_NULL_DATA, indicator);
            continue;
        }
        EXPECT_EQ(utf16(narrow[c]), std::u16string(cell.data()));
        EXPECT_EQ(static_cast<SQLLEN>(2 * utf16(narrow[c]).size()), indicator);
    }
    // Bound as SQL_C_WCHAR too; a short buffer cuts a text with 01004 and the
    // full length, a number only where it keeps its integer digits.
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLWCHAR task[3], id[5];
    SQLLEN taskLength = 0, idLength = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_WCHAR, task, sizeof task, &taskLength));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_WCHAR, id, sizeof id, &idLength));
    ASSERT_TRUE(SQL_SUCCEEDED(
        direct(std::string("SELECT Task, 1000 + Record_ID_ FROM ") + TASKS + " WHERE Record_ID_ = 1")));
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(stmt)) << diag();
    EXPECT_EQ(1002, first().native);
    EXPECT_EQ(static_cast<SQLLEN>(2 * utf16(narrow[6]).size()), taskLength);
    EXPECT_EQ(utf16(narrow[6]).substr(0, 2), std::u16string(reinterpret_cast<char16_t*>(task)));
    EXPECT_EQ(8, idLength);
    EXPECT_EQ(u"1001", std::u16string(reinterpret_cast<char16_t*>(id)));
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_WCHAR, id, sizeof id, &idLength));
    ASSERT_TRUE(
        SQL_SUCCEEDED(direct(std::string("SELECT 10000 + Record_ID_ FROM ") + TASKS + " WHERE Record_ID_ = 1")));
    EXPECT_EQ(SQL_ERROR, SQLFetch(stmt));
    EXPECT_EQ(CONV_OUT_OF_RANGE, first().native) << diag();
    SQLFreeStmt(stmt, SQL_UNBIND);
}

// A number read as SQL_C_BINARY: written only into a buffer that holds all of
// it, never past BufferLength (the bytes after it are a guard).
TEST_F(GetDataE2E, NumbersAsBinaryKeepToTheBuffer) {
    const std::string from = std::string(" FROM ") + TASKS + " WHERE Record_ID_ = 1";
    struct Case {
        std::string select;
        SQLLEN size;
    } cases[] = {
        {"SELECT Record_ID_" + from, 4},
        {"SELECT Record_ID_ + 1" + from, 4},
        {"SELECT COUNT(*)" + from, 4},
        {"SELECT Hours * 2.5E0" + from, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        for (bool bound : {false, true}) {
            unsigned char area[32];
            std::memset(area, 0xAB, sizeof area);
            SQLLEN length = -99;
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_UNBIND);
            if (bound) {
                ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_BINARY, area, 2, &length));
            }
            ASSERT_TRUE(SQL_SUCCEEDED(direct(c.select))) << diag();
            SQLRETURN rc = SQLFetch(stmt);
            if (!bound) rc = SQLGetData(stmt, 1, SQL_C_BINARY, area, 2, &length);
            EXPECT_EQ(SQL_ERROR, rc);
            EXPECT_EQ(CONV_OUT_OF_RANGE, first().native) << diag();
            for (size_t i = 2; i < sizeof area; ++i)
                ASSERT_EQ(0xAB, area[i]) << "written past the buffer at " << i;
        }
        SQLFreeStmt(stmt, SQL_UNBIND);
        open(c.select);
        unsigned char whole[16];
        SQLLEN length = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_BINARY, whole, sizeof whole, &length)) << diag();
        EXPECT_EQ(c.size, length);
    }
}

// A NULL into a buffer without an indicator is 22002 on every path, and a
// single-row fetch whose bound column cannot be filled fails.
TEST_F(GetDataE2E, RowsThatCannotBeFilledFail) {
    addLongRecords();
    const std::string from = std::string(" FROM ") + SCRATCH + " WHERE Record_ID_ = 1";
    for (const char* column : {"Qty", "Qty + 1", "When", "{fn ABS(Qty)}"}) {
        SCOPED_TRACE(column);
        open(std::string("SELECT ") + column + from);
        char buffer[64] = "previous";
        EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr));
        EXPECT_EQ(1086, first().native) << diag();
        EXPECT_EQ(1086, first().native);
        SQLFreeStmt(stmt, SQL_CLOSE);
        double number = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_DOUBLE, &number, 0, nullptr));
        ASSERT_TRUE(SQL_SUCCEEDED(direct(std::string("SELECT ") + column + from))) << diag();
        EXPECT_EQ(SQL_ERROR, SQLFetch(stmt));
        EXPECT_EQ(1086, first().native) << diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
    }
    // Text that is no date: SQLFetch fails as SQLFetchScroll does.
    for (bool scroll : {false, true}) {
        SQL_DATE_STRUCT date{};
        SQLINTEGER id = 0;
        SQLLEN dateLength = 0, idLength = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_TYPE_DATE, &date, 0, &dateLength));
        ASSERT_TRUE(SQL_SUCCEEDED(direct(std::string("SELECT Record_ID_, Name") + from))) << diag();
        EXPECT_EQ(SQL_ERROR, scroll ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt));
        EXPECT_EQ(CONV_BAD_DATETIME, first().native) << diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
    }
}

}  // namespace
