// SQLGetInfo, SQLGetFunctions and SQLGetTypeInfo workers on a connection that
// has no session: the table's answers, widths, truncation and bitmaps.
#include "odbc/info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "odbc/diagnostics.h"
#include "sql/node.h"
#include "tests/odbc/diagnostics_handles.h"

namespace {

// Calls the driver's information workers directly on bare handles and compares what they write
// with expected tables. The helpers make the SQLGetInfo call and check its return code and
// reported length, so a test built on them states only the value. Buffers start with filler, so an
// answer that was not written, or only partly written, shows up as a wrong value. Settings, the
// ODBC version and statement state are put straight into the handles' fields before a call.
class Info : public frametest::Handles {
protected:
    std::string text(SQLUSMALLINT type) {
        // With this start value even an empty answer has to be written: if the driver left the
        // buffer alone, "junk" would come back and the length would still be -1.
        char buf[256] = "junk";
        SQLSMALLINT len = -1;
        // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(SQL_SUCCESS, qdbSQLGetInfo(dbc, type, buf, sizeof buf, &len)) << type;
        EXPECT_EQ(static_cast<SQLSMALLINT>(std::strlen(buf)), len) << type;
        return buf;
    }
    // A numeric answer, written over a filler and reported with its width.
    template <class Number>
    Number number(SQLUSMALLINT type, Number filler) {
        // Too narrow a write leaves filler behind: on a little-endian machine, a two-byte 18
        // stored over 0xdeadbeef reads 0xdead0012.
        Number v = filler;
        SQLSMALLINT len = -1;
        // The buffer length is passed as 0 on purpose: a numeric answer must be written in full
        // whatever length is given.
        EXPECT_EQ(SQL_SUCCESS, qdbSQLGetInfo(dbc, type, &v, 0, &len)) << type;
        EXPECT_EQ(static_cast<SQLSMALLINT>(sizeof(Number)), len) << type;
        return v;
    }
    SQLUSMALLINT u16(SQLUSMALLINT type) { return number<SQLUSMALLINT>(type, 0xbeef); }
    SQLUINTEGER u32(SQLUSMALLINT type) { return number<SQLUINTEGER>(type, 0xdeadbeef); }
};

TEST_F(Info, Answers) {
    // clang-format off
    struct { SQLUSMALLINT type; const char* answer; } texts[] = {
        {SQL_DRIVER_NAME, "libtolvex32.so"}, {SQL_DRIVER_VER, "6.21.9.77"},
        {SQL_DBMS_NAME, "Microsoft SQL Server"}, {SQL_DBMS_VER, "6.21.9.77"},
        {SQL_DRIVER_ODBC_VER, "03.52"}, {SQL_SEARCH_PATTERN_ESCAPE, "\\"},
        {SQL_IDENTIFIER_QUOTE_CHAR, "\""}, {SQL_TABLE_TERM, "table"},
        {SQL_MULTIPLE_ACTIVE_TXN, "Y"}, {SQL_PROCEDURES, "N"}, {SQL_OUTER_JOINS, "Y"},
        {SQL_DATA_SOURCE_NAME, ""}, {SQL_DATABASE_NAME, ""}, {SQL_USER_NAME, ""},
        {SQL_KEYWORDS, ""}, {SQL_DM_VER, "03.00.0000"},
    };
    // clang-format on
    for (const auto& t : texts) EXPECT_EQ(t.answer, text(t.type)) << t.type;

    // clang-format off
    struct { SQLUSMALLINT type; SQLUSMALLINT answer; } shorts[] = {
        {SQL_TXN_CAPABLE, SQL_TC_ALL}, {SQL_MAX_CURSOR_NAME_LEN, 18},
        {SQL_MAX_COLUMN_NAME_LEN, 127}, {SQL_MAX_TABLE_NAME_LEN, 127},
        {SQL_IDENTIFIER_CASE, SQL_IC_MIXED}, {SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_CLOSE},
        {SQL_MAX_COLUMNS_IN_GROUP_BY, 20}, {SQL_MAX_COLUMNS_IN_ORDER_BY, 20},
        {SQL_MAX_IDENTIFIER_LEN, 255}, {SQL_GROUP_BY, SQL_GB_GROUP_BY_CONTAINS_SELECT},
    };
    // clang-format on
    for (const auto& s : shorts) EXPECT_EQ(s.answer, u16(s.type)) << s.type;

    // clang-format off
    struct { SQLUSMALLINT type; SQLUINTEGER answer; } ints[] = {
        {SQL_FETCH_DIRECTION, 0xbf}, {SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_READ_COMMITTED},
        {SQL_TXN_ISOLATION_OPTION, SQL_TXN_READ_COMMITTED}, {SQL_CONVERT_CHAR, 0x3fdff},
        {SQL_CONVERT_INTEGER, 0x7dff}, {SQL_CONVERT_TIMESTAMP, 0x38d01},
        {SQL_BOOKMARK_PERSISTENCE, 0x52}, {SQL_KEYSET_CURSOR_ATTRIBUTES1, 0xf1e4f},
        {SQL_OJ_CAPABILITIES, 0x79}, {65003, 0x79}, {SQL_DESCRIBE_PARAMETER, 0},
        {SQL_MAX_BINARY_LITERAL_LEN, 510}, {SQL_GETDATA_EXTENSIONS, 0xb},
    };
    // clang-format on
    for (const auto& i : ints) EXPECT_EQ(i.answer, u32(i.type)) << i.type;
}

// Settings are changed between calls on the same connection, so each answer has to follow the
// current value. One setting feeds both column limits.
TEST_F(Info, SettingsReachTheAnswers) {
    dbc->settings["MAXGROUPBYCOLUMNS"] = "50";
    EXPECT_EQ(50, u16(SQL_MAX_COLUMNS_IN_GROUP_BY));
    EXPECT_EQ(50, u16(SQL_MAX_COLUMNS_IN_ORDER_BY));
    // Text that is no number gives 0, not the 20 that Answers expects when the setting is absent.
    dbc->settings["MAXGROUPBYCOLUMNS"] = "many";
    EXPECT_EQ(0, u16(SQL_MAX_COLUMNS_IN_GROUP_BY));
    dbc->settings["DSN"] = " ";
    EXPECT_EQ("", text(SQL_DATA_SOURCE_NAME));
    dbc->settings["DSN"] = "QBEmu";
    EXPECT_EQ("QBEmu", text(SQL_DATA_SOURCE_NAME));
}

TEST_F(Info, TruncationUnknownTypesAndNullBuffers) {
    char buf[32];
    SQLSMALLINT len = 0;
    // The name has 20 characters, so 21 bytes are just enough with the terminator. With 20 bytes,
    // 19 characters and the terminator fit, while the length still reports the full 20.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetInfo(dbc, SQL_DBMS_NAME, buf, 21, &len));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLGetInfo(dbc, SQL_DBMS_NAME, buf, 20, &len));
    EXPECT_EQ(20, len);
    EXPECT_EQ(19u, std::strlen(buf));
    EXPECT_EQ(1002, dbc->error.code());

    // The driver manager answers these types itself, so the driver refuses them.
    for (SQLUSMALLINT type : {SQL_ODBC_VER, SQL_DRIVER_HDBC, SQL_DRIVER_HDESC}) {
        EXPECT_EQ(SQL_ERROR, qdbSQLGetInfo(dbc, type, buf, sizeof buf, &len)) << type;
        EXPECT_EQ(1003, dbc->error.code());
    }
    // The record names the type asked for, not what an older failure left.
    dbc->error.setDetail("SQLEndTran is not supported yet");
    ASSERT_EQ(SQL_ERROR, qdbSQLGetInfo(dbc, SQL_ODBC_VER, buf, sizeof buf, &len));
    char text[128] = {};
    ASSERT_EQ(SQL_SUCCESS, qdbSQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, nullptr, nullptr,
                                            reinterpret_cast<SQLCHAR*>(text), sizeof text, &len));
    // The 10 is the numeric value of SQL_ODBC_VER.
    EXPECT_STREQ("ErrCode:1003: SQLGetInfo: information type 10", text);
    // A null buffer only learns the length, for numbers as for texts.
    len = 0;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetInfo(dbc, SQL_TXN_CAPABLE, nullptr, 0, &len));
    EXPECT_EQ(2, len);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetInfo(dbc, SQL_SCROLL_OPTIONS, nullptr, 0, &len));
    EXPECT_EQ(4, len);
    // The length leaves out the terminator: "libtolvex32.so" has 14 characters.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetInfo(dbc, SQL_DRIVER_NAME, nullptr, 0, &len));
    EXPECT_EQ(14, len);
}

// Asks for function support in its three forms, one id, the 100-entry array and the ODBC 3 bitmap,
// and holds them against each other.
TEST_F(Info, FunctionsSingleAndBitmaps) {
    // clang-format off
    struct { SQLUSMALLINT id; SQLUSMALLINT yes; } ids[] = {
        {SQL_API_SQLBROWSECONNECT, SQL_TRUE}, {SQL_API_SQLGETSTMTATTR, SQL_TRUE},
        {SQL_API_SQLFETCHSCROLL, SQL_TRUE}, {SQL_API_SQLGETDIAGREC, SQL_TRUE},
        {SQL_API_SQLCOLUMNPRIVILEGES, SQL_FALSE}, {SQL_API_SQLPROCEDURECOLUMNS, SQL_FALSE},
        {SQL_API_SQLTABLEPRIVILEGES, SQL_FALSE}, {SQL_API_SQLBINDPARAM, SQL_FALSE},
        {SQL_API_SQLSETPARAM, SQL_FALSE}, {SQL_API_SQLDRIVERS, SQL_FALSE}, {1013, SQL_FALSE},
    };
    // clang-format on
    for (const auto& f : ids) {
        // 7 is neither SQL_TRUE nor SQL_FALSE, so an unwritten answer fails either way.
        SQLUSMALLINT v = 7;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLGetFunctions(dbc, f.id, &v));
        EXPECT_EQ(f.yes, v) << f.id;
    }

    SQLUSMALLINT all[100];
    // Filled with ones, so the driver has to clear the entries of unsupported functions too, not
    // just set the supported ones.
    std::memset(all, 0xff, sizeof all);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetFunctions(dbc, SQL_API_ALL_FUNCTIONS, all));
    EXPECT_EQ(0, all[0]);
    EXPECT_EQ(SQL_TRUE, all[SQL_API_SQLTRANSACT]);
    EXPECT_EQ(SQL_FALSE, all[SQL_API_SQLDATASOURCES]);

    SQLUSMALLINT bits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    std::memset(bits, 0xff, sizeof bits);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bits));
    // The supported ids written out apart from the driver's own table, so that a
    // change to that table shows here.
    std::set<int> supported{23, 24, 72, 1001, 1014};
    // Both ends of a range are included. The gaps matter as much: 1013, for one, is expected to be
    // unsupported above.
    for (auto [first, last] : {std::pair{1, 21}, {40, 55}, {58, 65}, {67, 69}, {1003, 1012}, {1016, 1021}})
        for (int id = first; id <= last; ++id) supported.insert(id);
    int set = 0;
    // Sixteen ids to a word: id 1001 is bit 9 of word 62, as 62 * 16 + 9 = 1001. The loop covers
    // every bit, so a stray one beyond the known ids is caught.
    for (int i = 0; i < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++i) {
        bool on = SQL_FUNC_EXISTS(bits, i);
        EXPECT_EQ(supported.count(i) == 1, on) << i;
        set += on;
        // For these two ids the driver writes a whole array, which would overrun the single
        // variable below.
        if (i == SQL_API_ALL_FUNCTIONS || i == SQL_API_ODBC3_ALL_FUNCTIONS) continue;  // arrays
        SQLUSMALLINT single = 7;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLGetFunctions(dbc, static_cast<SQLUSMALLINT>(i), &single));
        EXPECT_EQ(on ? SQL_TRUE : SQL_FALSE, single) << i;
        // The older array has entries for ids below 100 only. Its entry 0 is skipped by the loop
        // and so is checked on its own above.
        if (i < 100) {
            EXPECT_EQ(all[i], single) << i;
        }
    }
    EXPECT_FALSE(SQL_FUNC_EXISTS(bits, 0));
    EXPECT_FALSE(SQL_FUNC_EXISTS(bits, SQL_API_ODBC3_ALL_FUNCTIONS));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLALLOCHANDLE));
    // One term for each run of ids in ascending order, 69 in all; a slip in the list above shows
    // here.
    EXPECT_EQ(21 + 2 + 16 + 8 + 3 + 1 + 1 + 10 + 1 + 6, set);
}

TEST_F(Info, TypeInfoOpensOneResult) {
    // Set before the call, since the version decides which of the two date codes is stored.
    env->odbcVersion = 2;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetTypeInfo(stmt, SQL_TYPE_DATE));
    EXPECT_EQ(5, stmt->resultKind);
    EXPECT_EQ(-1, stmt->catalog.catalogRow);
    EXPECT_EQ(SQL_DATE, stmt->catalog.typeInfoType);  // as an ODBC 2 application reads it
    // The first result is still open, so a second request on the same statement is refused. The
    // cases below therefore each take a new statement.
    EXPECT_EQ(SQL_ERROR, qdbSQLGetTypeInfo(stmt, SQL_ALL_TYPES));
    EXPECT_EQ(1007, stmt->error.code());

    STMT* other = newStatement();
    env->odbcVersion = 3;
    SQLULEN fetched = 9;
    // Points the driver at the test's own variable, which must be reset from 9 to -1, all bits set
    // in the unsigned type. The stale row number must go back to 0 as well.
    other->ird.rowsProcessedPtr = &fetched;
    other->fetch.rowNumber = 5;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetTypeInfo(other, SQL_DATE));
    EXPECT_EQ(SQL_TYPE_DATE, other->catalog.typeInfoType);
    EXPECT_EQ(static_cast<SQLULEN>(-1), fetched);
    EXPECT_EQ(0, other->fetch.rowNumber);
    EXPECT_EQ(-1, other->rowCount);

    // A prepared statement loses its preparation to the type-information result.
    STMT* prepared = newStatement();
    // The statement is given a real tree with a root node, so that there is a preparation to
    // discard.
    prepared->parseTree.reset(new SQLNODELIST);
    ASSERT_NE(nullptr, AllocateNode(prepared->parseTree.slot(), NODE_ROOT));
    prepared->prepared = true;
    prepared->putDataLength = 7;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetTypeInfo(prepared, SQL_ALL_TYPES));
    EXPECT_EQ(nullptr, prepared->parseTree);
    EXPECT_FALSE(prepared->prepared);
    EXPECT_EQ(-1, prepared->putDataLength);

    STMT* waiting = newStatement();
    // A statement still waiting for parameter data is refused, and the result kind of 0 shows that
    // no result was opened on it.
    waiting->needData = true;
    EXPECT_EQ(SQL_ERROR, qdbSQLGetTypeInfo(waiting, SQL_ALL_TYPES));
    EXPECT_EQ(0, waiting->resultKind);
}

}  // namespace
