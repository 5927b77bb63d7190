// SQLError, called straight into the driver (the driver manager answers an
// application's SQLError itself): which handle is read, consumption, the ODBC 2
// and ODBC 3 states, "%s" and truncation.
#include <gtest/gtest.h>

#include <string>

#include "odbc/diagnostics.h"
#include "tests/odbc/diagnostics_handles.h"

namespace {

struct Read {
    SQLRETURN rc;
    std::string state;
    SQLINTEGER native;
    std::string message;
    SQLSMALLINT length;
};

class SqlError : public frametest::Handles {
protected:
    Read read(SQLHENV e, SQLHDBC c, SQLHSTMT s, SQLSMALLINT size = 600) {
        SQLCHAR state[6] = {};
        std::string msg(700, '\0');
        Read r{};
        r.native = -1;
        r.rc = SQLError(e, c, s, state, &r.native, reinterpret_cast<SQLCHAR*>(msg.data()), size, &r.length);
        r.state = reinterpret_cast<char*>(state);
        r.message = msg.c_str();
        return r;
    }
};

TEST_F(SqlError, InternalCodeIsReadOnce) {
    (void)stmt->error.set(1003);
    Read first = read(env, dbc, stmt);
    EXPECT_EQ(SQL_SUCCESS, first.rc);
    EXPECT_EQ("S0000", first.state);
    EXPECT_EQ(1003, first.native);
    EXPECT_EQ("ErrCode:1003", first.message);  // no statement text with SQLError
    Read second = read(env, dbc, stmt);
    EXPECT_EQ(SQL_NO_DATA, second.rc);
    EXPECT_EQ("S0000", second.state);
    EXPECT_EQ(0, second.native);
    EXPECT_EQ("ErrCode:0", second.message);
}

TEST_F(SqlError, StateFollowsTheEnvironmentsVersion) {
    for (int version : {2, 3}) {
        env->odbcVersion = version;
        (void)dbc->error.set(999);
        dbc->error.setMessage("S1000 HY000 [Tolvex][QuickBase]failed");
        Read r = read(env, dbc, nullptr);
        EXPECT_EQ(SQL_SUCCESS, r.rc);
        EXPECT_EQ(version == 2 ? "S1000" : "HY000", r.state);
        EXPECT_EQ("[Tolvex][QuickBase]failed", r.message);
        EXPECT_EQ(0, dbc->error.code());
    }
}

TEST_F(SqlError, OnlyTheFirstGivenHandleIsRead) {
    (void)dbc->error.set(1010);
    EXPECT_EQ(SQL_NO_DATA, read(env, dbc, stmt).rc);
    EXPECT_EQ(1010, dbc->error.code());
    (void)env->error.set(1084);
    Read r = read(env, nullptr, nullptr);
    EXPECT_EQ(1084, r.native);
    EXPECT_EQ(SQL_INVALID_HANDLE, read(nullptr, nullptr, nullptr).rc);
}

TEST_F(SqlError, DetailAndTruncation) {
    (void)stmt->error.set(17);
    stmt->error.setMessage("08S01 08S01 no route to %s");
    stmt->error.setDetail("host.example");
    EXPECT_EQ("no route to host.example", read(env, dbc, stmt).message);

    // A detail longer than the room left to 511 characters is cut.
    (void)stmt->error.set(17);
    stmt->error.setDetail(std::string(600, 'd'));
    Read cut = read(env, dbc, stmt);
    EXPECT_EQ(12u + (511u - 14u), cut.message.size());  // room left by the 14-character message

    // 40 characters into 10 bytes: 9 and a NUL, the full length, a warning.
    (void)stmt->error.set(17);
    stmt->error.setMessage("08S01 08S01 " + std::string(40, 'x'));
    Read small = read(env, dbc, stmt, 10);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, small.rc);
    EXPECT_EQ(std::string(9, 'x'), small.message);
    EXPECT_EQ(40, small.length);

    // A stored text too short to reach the message gives none.
    (void)stmt->error.set(5);
    stmt->error.setMessage("08S01");
    Read shortText = read(env, dbc, stmt);
    EXPECT_EQ("S0000", shortText.state);  // ODBC 3: positions 6..10 are missing
    EXPECT_EQ("", shortText.message);
}

}  // namespace
