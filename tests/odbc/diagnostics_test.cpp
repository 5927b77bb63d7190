// Diagnostic texts and qdbSQLGetDiagField/qdbSQLGetDiagRec on handles made by
// the driver's allocation workers: layouts, "%s", record numbers, truncation.
#include "odbc/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/odbc/diagnostics_handles.h"

namespace {

// Checks how a stored error turns into what an application reads, in two layers. The
// DiagnosticText tests pass plain strings to the functions that split, compose and fill in message
// texts. The DiagField tests write a code, message or detail straight into a handle's `error` and
// read it back through the two diagnostic workers. Code 999 shows the stored message, whereas
// codes such as 1002 get a text built from their number. Since reading keeps the record, one error
// can serve several field reads.
struct SplitCase {
    const char* text;
    const char* state2;
    const char* state3;
    const char* class3;
    const char* message;
};

// In the two-state layout characters 0-4 are `state2`, 6-10 are `state3` and the message starts at
// 12: "01004 HY000 cut" gives 01004, HY000 and "cut".
TEST(DiagnosticText, SplitsByFixedPositions) {
    // clang-format off
    const SplitCase cases[] = {
        {"08S01 08S01 [Tolvex][HTTP]down x", "08S01", "08S01", "08", "[Tolvex][HTTP]down x"},
        {"01004 HY000 cut", "01004", "HY000", "HY", "cut"},
        {"IM017 IM017 [Tolvex][QuickBase]bad", "IM017", "IM017", "IM", "[Tolvex][QuickBase]bad"},
        // The one-state default text of an internal code is recognised.
        {"S0000 ErrCode:1002", "S0000", "S0000", "S0", "ErrCode:1002"},
        // Too short for the layout: the text is its own state and message.
        {"08S01", "08S01", "S0000", "08", "08S01"},
        // A state that is not five characters reads as the driver's generic one.
        {"", "S0000", "S0000", "", ""},
        {"ab", "S0000", "S0000", "ab", "ab"},
    };
    // clang-format on
    for (const auto& c : cases) {
        DiagnosticParts p = SplitDiagnosticText(c.text);
        EXPECT_EQ(c.state2, p.state2) << c.text;
        EXPECT_EQ(c.state3, p.state3) << c.text;
        // For short texts the class is cut from the text itself and not from the fallback state:
        // "08S01" has class 08 beside state S0000, and "ab" has class "ab".
        EXPECT_EQ(c.class3, p.class3) << c.text;
        EXPECT_EQ(c.message, p.message) << c.text;
    }
}

TEST(DiagnosticText, DefaultAndComposedTexts) {
    // This is the one-state layout that SplitDiagnosticText has to recognise; read by the
    // two-state positions, "ErrCo" would become the second state.
    EXPECT_EQ("S0000 ErrCode:1084", DefaultDiagnosticText(1084));
    EXPECT_EQ("28000 28000 [Tolvex]x", ComposeDiagnosticText("28000", "28000", "[Tolvex]x"));
    // The stored text counts for 999 only in this pair: 1001 ignores it and takes its default.
    EXPECT_EQ("stored", DiagnosticTextOf(999, "stored"));
    EXPECT_EQ("S0000 ErrCode:1001", DiagnosticTextOf(1001, "stored"));
}

TEST(DiagnosticText, SubstitutesDetailInOnePass) {
    EXPECT_EQ("table T1 not found", SubstituteDetail("table %s not found", "T1"));
    EXPECT_EQ("a-X-b-X", SubstituteDetail("a-%s-b-%s", "X"));
    // An empty detail removes just the directive; the blank before it stays.
    EXPECT_EQ("gone ", SubstituteDetail("gone %s", ""));
    // Inserted text is not searched again, and printf directives mean nothing.
    EXPECT_EQ("v=%s%d", SubstituteDetail("v=%s", "%s%d"));
    // The detail is cut to the room left up to 511 characters.
    std::string message(500, 'm');
    // The room is measured while "%s" still counts towards the length, so the result ends at 509
    // characters, two short of the limit.
    message += "%s";
    std::string out = SubstituteDetail(message, std::string(100, 'd'));
    EXPECT_EQ(500u + 9u, out.size());  // 502 - 2 for "%s", detail cut to 511 - 502
}

class DiagField : public frametest::Handles {
protected:
    // Reads record 1 of a character field and checks the return code; the length is not checked.
    // The buffer starts zeroed, so a field that is not written reads as "". Callers expecting
    // SQL_NO_DATA ignore the result.
    std::string text(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT id, SQLRETURN expect = SQL_SUCCESS) {
        char buf[1024] = {};
        SQLSMALLINT len = -1;
        EXPECT_EQ(expect, qdbSQLGetDiagField(type, h, 1, id, buf, sizeof buf, &len)) << id;
        return buf;
    }
};

TEST_F(DiagField, InternalCodeOnStatementAppendsStatementText) {
    (void)stmt->error.set(1002);
    // The statement's SQL is appended to the message after a blank and a newline.
    stmt->sqlText = "select 1";
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR msg[256] = {};
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, &len));
    EXPECT_STREQ("S0000", reinterpret_cast<char*>(state));
    EXPECT_EQ(1002, native);
    EXPECT_STREQ("ErrCode:1002 \nselect 1", reinterpret_cast<char*>(msg));
    // 12 characters of "ErrCode:1002", 2 for the separator and 8 of "select 1".
    EXPECT_EQ(len, 22);
    // Reading has a side effect: the composed message is also stored on the environment, although
    // the statement's own record stays as it was.
    EXPECT_EQ("ErrCode:1002 \nselect 1", env->error.message());  // what LASTERROR falls back to
    EXPECT_EQ("ISO 9075", text(SQL_HANDLE_STMT, stmt, SQL_DIAG_CLASS_ORIGIN));
    EXPECT_EQ("ISO 9075", text(SQL_HANDLE_STMT, stmt, SQL_DIAG_SUBCLASS_ORIGIN));
    // Reading leaves the record in place.
    EXPECT_EQ(1002, stmt->error.code());
}

TEST_F(DiagField, ServiceErrorOnConnection) {
    (void)dbc->error.set(999);
    dbc->error.setMessage("08S01 08S01 [Tolvex][HTTP]connection refused");
    // The message has no "%s", so the detail has no place to go and must not appear.
    dbc->error.setDetail("not shown");
    EXPECT_EQ("08S01", text(SQL_HANDLE_DBC, dbc, SQL_DIAG_SQLSTATE));
    // Class and subclass are judged separately: 08 is an ISO class, but the S01 subclass belongs
    // to ODBC. In the IM004 case below the class itself is ODBC's.
    EXPECT_EQ("ODBC 3.0", text(SQL_HANDLE_DBC, dbc, SQL_DIAG_SUBCLASS_ORIGIN));
    EXPECT_EQ("ISO 9075", text(SQL_HANDLE_DBC, dbc, SQL_DIAG_CLASS_ORIGIN));
    EXPECT_EQ("[Tolvex][HTTP]connection refused", text(SQL_HANDLE_DBC, dbc, SQL_DIAG_MESSAGE_TEXT));

    dbc->error.setMessage("IM004 IM004 [Tolvex][QuickBase]field %s of %s");
    dbc->error.setDetail("fid 6");
    EXPECT_EQ("[Tolvex][QuickBase]field fid 6 of fid 6", text(SQL_HANDLE_DBC, dbc, SQL_DIAG_MESSAGE_TEXT));
    EXPECT_EQ("ODBC 3.0", text(SQL_HANDLE_DBC, dbc, SQL_DIAG_CLASS_ORIGIN));
}

TEST_F(DiagField, NoRecordAndRecordNumbers) {
    // Both outputs start at values the driver would not return, so the checks prove they were
    // written. Header fields answer even when there is no error, while the record fields further
    // down give SQL_NO_DATA.
    SQLINTEGER n = -1;
    SQLRETURN rc = -99;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &n, 0, nullptr));
    EXPECT_EQ(0, n);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_RETURNCODE, &rc, 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS, rc);
    for (SQLSMALLINT id : {SQL_DIAG_SQLSTATE, SQL_DIAG_NATIVE, SQL_DIAG_MESSAGE_TEXT, SQL_DIAG_SERVER_NAME})
        text(SQL_HANDLE_STMT, stmt, id, SQL_NO_DATA);
    SQLCHAR state[6];
    // One output must be non-null here; with all of them null the call succeeds without looking
    // for a record.
    EXPECT_EQ(SQL_NO_DATA, qdbSQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, nullptr, nullptr, 0, nullptr));

    (void)stmt->error.set(1003);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_NUMBER, &n, 0, nullptr));
    EXPECT_EQ(1, n);
    SQLINTEGER native = 0;
    EXPECT_EQ(SQL_NO_DATA, qdbSQLGetDiagField(SQL_HANDLE_STMT, stmt, 2, SQL_DIAG_NATIVE, &native, 0, nullptr));
    // For a record field, numbers 0 and -1 read the single record just as 1 does; only a number
    // above 1 is past the end.
    for (SQLSMALLINT rec : {0, -1, 1}) {
        // Cleared on each pass so that a value left from the previous one cannot satisfy the
        // check.
        native = 0;
        EXPECT_EQ(SQL_SUCCESS,
                  qdbSQLGetDiagField(SQL_HANDLE_STMT, stmt, rec, SQL_DIAG_NATIVE, &native, 0, nullptr));
        EXPECT_EQ(1003, native);
    }
    // Nothing asked: success without looking at the handle.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetDiagRec(77, stmt, 1, nullptr, nullptr, nullptr, 0, nullptr));
}

TEST_F(DiagField, HeaderFieldsAndErrors) {
    EXPECT_EQ("", text(SQL_HANDLE_STMT, stmt, SQL_DIAG_DYNAMIC_FUNCTION));
    // The function name is looked up from this code at read time and needs no error on the
    // statement.
    stmt->dynamicFunctionCode = 85;
    EXPECT_EQ("SELECT CURSOR", text(SQL_HANDLE_STMT, stmt, SQL_DIAG_DYNAMIC_FUNCTION));
    stmt->dynamicFunctionCode = 19;
    EXPECT_EQ("DELETE WHERE", text(SQL_HANDLE_STMT, stmt, SQL_DIAG_DYNAMIC_FUNCTION));
    stmt->rowCount = 7;
    SQLLEN count = 0;
    EXPECT_EQ(SQL_SUCCESS,
              qdbSQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_CURSOR_ROW_COUNT, &count, 0, nullptr));
    EXPECT_EQ(7, count);

    // Statement-only fields elsewhere, unknown identifiers and handle types.
    EXPECT_EQ(SQL_ERROR, qdbSQLGetDiagField(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_ROW_COUNT, &count, 0, nullptr));
    EXPECT_EQ(SQL_ERROR,
              qdbSQLGetDiagField(SQL_HANDLE_ENV, env, 0, SQL_DIAG_DYNAMIC_FUNCTION, nullptr, 0, nullptr));
    // 999 is a field identifier here, unrelated to the error code 999. The statement has no
    // record, yet the answer is SQL_ERROR and not SQL_NO_DATA, so the identifier is judged first.
    EXPECT_EQ(SQL_ERROR, qdbSQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, 999, &count, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, qdbSQLGetDiagField(9, stmt, 1, SQL_DIAG_NUMBER, &count, 0, nullptr));
}

TEST_F(DiagField, ServerNameAndDescriptorRecords) {
    dbc->settings["DSN"] = "QBEmu";
    (void)stmt->error.set(1003);
    (void)env->error.set(1003);
    (void)dbc->error.set(1003);
    // A statement reports its connection's DSN setting. The environment belongs to no single
    // connection and gives an empty name, still with success.
    EXPECT_EQ("QBEmu", text(SQL_HANDLE_STMT, stmt, SQL_DIAG_SERVER_NAME));
    EXPECT_EQ("QBEmu", text(SQL_HANDLE_DBC, dbc, SQL_DIAG_SERVER_NAME));
    EXPECT_EQ("", text(SQL_HANDLE_ENV, env, SQL_DIAG_SERVER_NAME));

    // A descriptor's text is its detail: a low code has no message of its own.
    DESC* d = stmt->ard;
    (void)d->error.set(5);
    d->error.setDetail("detail");
    EXPECT_EQ("S0000", text(SQL_HANDLE_DESC, d, SQL_DIAG_SQLSTATE));
    EXPECT_EQ("", text(SQL_HANDLE_DESC, d, SQL_DIAG_MESSAGE_TEXT));
    EXPECT_EQ("ISO 9075", text(SQL_HANDLE_DESC, d, SQL_DIAG_CLASS_ORIGIN));
    (void)d->error.set(1081);
    // setDetail is not called again after the new code, so `set` keeps the earlier detail, which
    // now follows the default text.
    EXPECT_EQ("ErrCode:1081: detail", text(SQL_HANDLE_DESC, d, SQL_DIAG_MESSAGE_TEXT));
}

TEST_F(DiagField, TruncationOfCharacterFields) {
    (void)dbc->error.set(1010);
    // Filled with x so that the terminator found after truncation must come from the driver.
    char buf[8] = "xxxxxxx";
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              qdbSQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_CONNECTION_NAME, buf, 0, &len));
    // A zero-length buffer has no room even for a terminator, so an empty name still counts as
    // truncated.
    EXPECT_EQ(0, len);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              qdbSQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT, buf, sizeof buf, &len));
    EXPECT_STREQ("ErrCode", buf);
    // The length is that of the whole text, "ErrCode:1010", though only seven characters fit
    // beside the terminator.
    EXPECT_EQ(12, len);

    // A message longer than 511 characters comes out as its first 511.
    (void)dbc->error.set(999);
    dbc->error.setMessage("HY000 HY000 " + std::string(600, 'z'));
    // Larger than either length passed below, so the length argument alone decides what fits.
    std::string big(700, '\0');
    EXPECT_EQ(SQL_SUCCESS,
              qdbSQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT, big.data(), 512, &len));
    // 512 bytes hold the 511 characters and the terminator, so this is plain success: the cut from
    // 600 is not reported. One byte less gives the truncation warning.
    EXPECT_EQ(511, len);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              qdbSQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT, big.data(), 511, &len));
}

}  // namespace
