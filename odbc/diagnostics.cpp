// The diagnostic functions. Every handle keeps one record (base/error_record.h);
// this file copies it between handles and reads it for
// SQLGetDiagField/SQLGetDiagRec and the ODBC 2 SQLError, which consumes it.
#include "odbc/diagnostics.h"

#include "base/internal_codes.h"
#include "base/log_file.h"
#include "convert/return_string.h"
#include "odbc/entry_guard.h"
#include "odbc/handles.h"
#include "odbc/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

// ------------------------------------------------------------ record copying
// Records are written with their own set() (base/error_record.h).

void copyDiagnostic(const STMT* from, DBC* to) { to->error.copyFrom(from->error); }

// The same copy as from statement to connection: copyFrom takes over the source's error record as
// a whole, so the two handles then answer alike.
void copyDiagnostic(const DBC* from, STMT* to) { to->error.copyFrom(from->error); }

// Only the code and the message go over, because an environment has no separate detail text. The
// result of set() is dropped on purpose: copying a diagnostic must not change the outcome of the
// call that asked for it.
void copyDiagnostic(const DBC* from, ENV* to) { (void)to->error.set(from->error.code(), from->error.message()); }

// A descriptor has no message of its own, so its detail is handed to set() where the copy to an
// environment hands over the message.
void copyDiagnostic(const DESC* from, DBC* to) { (void)to->error.set(from->error.code(), from->error.detail()); }

void copyDiagnostic(const DESC* from, STMT* to) { (void)to->error.set(from->error.code(), from->error.detail()); }

// ------------------------------------------------------------ record reading

namespace {

// The record of one handle, whatever its kind.
struct DiagSource {
    // Zero means the handle has no record; the record fields then answer SQL_NO_DATA.
    int code = 0;
    std::string text;    // stored message text (empty for a descriptor)
    std::string detail;  // detail text (empty for an environment)
    // Set for statement handles only. The readers test it for null to tell a statement from the
    // other kinds.
    STMT* stmt = nullptr;
    DBC* dbc = nullptr;  // the handle itself, or the owner of a statement/descriptor
    // Null when a statement or descriptor has no connection, so it has to be tested before use.
    ENV* env = nullptr;
};

// Fills src from the handle, casting by handleType alone, so the two must agree and the caller
// must have ruled out a null handle. The texts are copied into src, which leaves the handle's own
// record as it was. An unknown type returns false with src untouched.
bool FindSource(SQLSMALLINT handleType, SQLHANDLE handle, DiagSource& src) {
    switch (handleType) {
    case SQL_HANDLE_ENV: {
        auto* e = static_cast<ENV*>(handle);
        src.code = e->error.code();
        // The environment's text comes from environmentText() and not from the record's message,
        // as in qdbSQLError.
        src.text = environmentText(e);
        src.env = e;
        return true;
    }
    case SQL_HANDLE_DBC: {
        auto* c = static_cast<DBC*>(handle);
        src.code = c->error.code();
        src.text = c->error.message();
        src.detail = c->error.detail();
        src.dbc = c;
        src.env = c->env;
        return true;
    }
    case SQL_HANDLE_STMT: {
        auto* s = static_cast<STMT*>(handle);
        src.code = s->error.code();
        src.text = s->error.message();
        src.detail = s->error.detail();
        src.stmt = s;
        src.dbc = s->dbc;
        src.env = s->dbc ? s->dbc->env : nullptr;
        return true;
    }
    case SQL_HANDLE_DESC: {
        auto* d = static_cast<DESC*>(handle);
        src.code = d->error.code();
        src.detail = d->error.detail();  // a descriptor's only text
        src.dbc = d->dbc;
        src.env = d->dbc ? d->dbc->env : nullptr;
        return true;
    }
    default: return false;
    }
}

// Pairs a statement's dynamicFunctionCode with the words answered for SQL_DIAG_DYNAMIC_FUNCTION.
// The table is searched from the front, so its order is free but a code should appear once.
struct DynamicFunctionWord {
    int code;
    const char* word;
};

// clang-format off
constexpr DynamicFunctionWord kDynamicFunctionWords[] = {
    {-2, "DROP INDEX"},   {-1, "CREATE INDEX"},          {4, "ALTER TABLE"},
    {7, "CALL"},          {19, "DELETE WHERE"},          {32, "DROP TABLE"},
    {36, "DROP VIEW"},    {38, "DYNAMIC DELETE CURSOR"}, {48, "GRANT"},
    {50, "INSERT"},       {59, "REVOKE"},                {77, "CREATE TABLE"},
    {81, "DYNAMIC UPDATE CURSOR"}, {82, "UPDATE WHERE"}, {84, "CREATE VIEW"},
    {85, "SELECT CURSOR"},
};
// clang-format on

const char* DynamicFunctionWordOf(int code) {
    for (const auto& w : kDynamicFunctionWords)
        if (w.code == code) return w.word;
    // A code without a row gives an empty text and the field still succeeds: 50 answers "INSERT",
    // 0 answers "".
    return "";
}

// SQLSTATEs whose subclass origin is "ODBC 3.0" (the "IM" class is tested apart).
constexpr const char* kOdbc3Subclasses[] = {
    "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02", "25S01", "25S02",
    "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "HY095", "HY097", "HY098", "HY099",
    "HY100", "HY101", "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00", "HYT01",
};

// Listed states must match in full, while the "IM" class matches on its first two characters. So
// "IM002" and "42S02" give "ODBC 3.0", and "42000", which is not listed, gives "ISO 9075".
const char* SubclassOriginOf(const std::string& state2) {
    bool odbc3 = state2.compare(0, 2, "IM") == 0 ||
                 std::any_of(std::begin(kOdbc3Subclasses), std::end(kOdbc3Subclasses),
                             [&](const char* s) { return state2 == s; });
    return odbc3 ? "ODBC 3.0" : "ISO 9075";
}

// Uses find() because the connection is const and a lookup must not add a setting. A null
// connection and a missing setting both give an empty string, so callers cannot tell them apart.
std::string SettingOf(const DBC* dbc, const char* name) {
    if (!dbc) return {};
    auto it = dbc->settings.find(name);
    return it == dbc->settings.end() ? std::string() : it->second;
}

// The parts of the record's text, read with the detail (and statement text)
// put in; the connection's secrets are masked, as the service may echo them.
std::string AssembleMessage(const DiagSource& src, const DiagnosticParts& parts) {
    std::string message = SubstituteDetail(parts.message, src.detail);
    if (src.stmt) {
        message += " \n";
        message += src.stmt->sqlText;
    }
    // Masking comes after the detail and the statement text are in, so it covers both, and before
    // the text is stored or returned.
    if (src.dbc) message = maskValues(message, connectionSecrets(src.dbc));
    // Reading a statement's message therefore has a side effect: the environment receives the
    // masked text, still at full length.
    if (src.stmt && src.env) setEnvironmentText(src.env, message);  // what LASTERROR falls back to
    // The cut is last. Cutting before masking could leave the first part of a secret at the limit,
    // where it would no longer match.
    return message.substr(0, DIAG_MESSAGE_MAX);
}

// How one field is answered.
enum class Out { Integer, Len, ReturnCode, Text };

// One row per supported field, which decides both the checks made before the value is computed and
// the width of the write through the caller's pointer. A field whose value is read from the
// statement must have stmtOnly set, since ValueOf uses src.stmt without a test.
struct DiagFieldRow {
    SQLSMALLINT id;
    bool header;    // answered whether or not a record exists
    bool stmtOnly;  // asked of another handle kind: SQL_ERROR
    Out out;
};

// clang-format off
constexpr DiagFieldRow kDiagFields[] = {
    {SQL_DIAG_CURSOR_ROW_COUNT, true, true, Out::Len},
    {SQL_DIAG_RETURNCODE, true, false, Out::ReturnCode},
    {SQL_DIAG_NUMBER, true, false, Out::Integer},
    {SQL_DIAG_ROW_COUNT, true, true, Out::Len},
    {SQL_DIAG_DYNAMIC_FUNCTION, true, true, Out::Text},
    {SQL_DIAG_DYNAMIC_FUNCTION_CODE, true, true, Out::Integer},
    {SQL_DIAG_ROW_NUMBER, false, false, Out::Len},
    {SQL_DIAG_COLUMN_NUMBER, false, false, Out::Integer},
    {SQL_DIAG_SQLSTATE, false, false, Out::Text},
    {SQL_DIAG_NATIVE, false, false, Out::Integer},
    {SQL_DIAG_MESSAGE_TEXT, false, false, Out::Text},
    {SQL_DIAG_CLASS_ORIGIN, false, false, Out::Text},
    {SQL_DIAG_SUBCLASS_ORIGIN, false, false, Out::Text},
    {SQL_DIAG_CONNECTION_NAME, false, false, Out::Text},
    {SQL_DIAG_SERVER_NAME, false, false, Out::Text},
};
// clang-format on

const DiagFieldRow* FindField(SQLSMALLINT id) {
    for (const auto& row : kDiagFields)
        if (row.id == id) return &row;
    // Null marks an unsupported field, which qdbSQLGetDiagField turns into SQL_ERROR.
    return nullptr;
}

// Value of a field: a number or a text, by the row's output kind.
struct FieldValue {
    // Wide enough for each numeric kind; it is narrowed to the caller's type only when written
    // out.
    std::int64_t number = 0;
    std::string text;
};

// Computes the value without checking anything: the caller must already have applied the row's
// stmtOnly and header rules. Fields that need no message text return early, so the text is built
// and split only for the state, the two origins and the message.
FieldValue ValueOf(SQLSMALLINT id, const DiagSource& src) {
    FieldValue v;
    if (id == SQL_DIAG_NUMBER) {
        // A handle keeps a single record, so the count is 1 or 0.
        v.number = src.code != 0 ? 1 : 0;
        return v;
    }
    if (id == SQL_DIAG_RETURNCODE) {
        v.number = SQL_SUCCESS;
        return v;
    }
    if (id == SQL_DIAG_ROW_COUNT) {
        v.number = src.stmt->rowsAffected;
        return v;
    }
    if (id == SQL_DIAG_CURSOR_ROW_COUNT) {
        v.number = src.stmt->rowCount;
        return v;
    }
    if (id == SQL_DIAG_DYNAMIC_FUNCTION) {
        v.text = DynamicFunctionWordOf(src.stmt->dynamicFunctionCode);
        return v;
    }
    if (id == SQL_DIAG_DYNAMIC_FUNCTION_CODE) {
        v.number = src.stmt->dynamicFunctionCode;
        return v;
    }
    if (id == SQL_DIAG_NATIVE) {
        v.number = src.code;
        return v;
    }
    if (id == SQL_DIAG_COLUMN_NUMBER) {
        v.number = SQL_NO_COLUMN_NUMBER;
        return v;
    }
    if (id == SQL_DIAG_ROW_NUMBER) {
        v.number = SQL_ROW_NUMBER_UNKNOWN;
        return v;
    }
    // Answered as an empty text with success, not as an error.
    if (id == SQL_DIAG_CONNECTION_NAME) return v;
    if (id == SQL_DIAG_SERVER_NAME) {
        // Empty for an environment, which has no connection to take the setting from.
        v.text = SettingOf(src.dbc, "DSN");
        return v;
    }

    DiagnosticParts parts = SplitDiagnosticText(DiagnosticTextOf(src.code, src.text, !src.detail.empty()));
    // Class and subclass origin can differ for one state: "01S02" is "ISO 9075" by class but "ODBC
    // 3.0" by subclass, since it is in the list above.
    if (id == SQL_DIAG_SQLSTATE) v.text = parts.state2;
    else if (id == SQL_DIAG_CLASS_ORIGIN)
        v.text = parts.class3 == "IM" ? "ODBC 3.0" : "ISO 9075";
    else if (id == SQL_DIAG_SUBCLASS_ORIGIN)
        v.text = SubclassOriginOf(parts.state2);
    else if (id == SQL_DIAG_MESSAGE_TEXT)
        v.text = AssembleMessage(src, parts);
    return v;
}

// Writes at most DIAG_STATE_LEN characters and a terminator, so the buffer must hold
// DIAG_STATE_LEN + 1 bytes. It gets no length from the caller and cannot check this. A null buffer
// is skipped.
void CopyState(SQLCHAR* out, const std::string& state) {
    if (!out) return;
    std::size_t n = std::min(state.size(), DIAG_STATE_LEN);
    std::memcpy(out, state.data(), n);
    out[n] = '\0';
}

}  // namespace

// False for an unknown field as well as for a numeric one.
bool isTextDiagnosticField(SQLSMALLINT diagIdentifier) {
    const DiagFieldRow* field = FindField(diagIdentifier);
    return field && field->out == Out::Text;
}

// Leaves the record in place, so the same field can be read again. The checks run in order: a null
// handle, an unknown handle type, an unknown field, a statement field asked of another handle, and
// last whether the record exists.
SQLRETURN qdbSQLGetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                             SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo, SQLSMALLINT bufferLength,
                             SQLSMALLINT* stringLength) {
    DiagSource src;
    if (!handle) return SQL_INVALID_HANDLE;
    if (!FindSource(handleType, handle, src)) return SQL_ERROR;
    const DiagFieldRow* field = FindField(diagIdentifier);
    if (!field) return SQL_ERROR;
    if (field->stmtOnly && !src.stmt) return SQL_ERROR;
    // Record 2 and above never exist. Header fields skip this test, so SQL_DIAG_NUMBER on a handle
    // without a record answers 0 with SQL_SUCCESS instead of SQL_NO_DATA.
    if (!field->header && (recNumber > 1 || src.code == 0)) return SQL_NO_DATA;

    // Must stay below the stmtOnly check, which keeps ValueOf from using a null statement.
    FieldValue v = ValueOf(diagIdentifier, src);
    switch (field->out) {
    case Out::Text:
        // A cut answer warns without being recorded: the record is what is read.
        return sqlReturnOf(ReturnString(diagInfo, bufferLength, stringLength, v.text.c_str()));
    case Out::Integer:
        if (diagInfo) *static_cast<SQLINTEGER*>(diagInfo) = static_cast<SQLINTEGER>(v.number);
        break;
    case Out::Len:
        // SQLLEN is 8 bytes on 64-bit platforms and SQLINTEGER is 4, so a wrong output kind in the
        // table would overrun the caller's variable or fill only half of it.
        if (diagInfo) *static_cast<SQLLEN*>(diagInfo) = static_cast<SQLLEN>(v.number);
        break;
    case Out::ReturnCode:
        if (diagInfo) *static_cast<SQLRETURN*>(diagInfo) = static_cast<SQLRETURN>(v.number);
        break;
    }
    if (stringLength) *stringLength = 4;
    return SQL_SUCCESS;
}

// Built from up to three field reads, one for each output asked for. The first that does not
// succeed ends the call with its return code, so on SQL_NO_DATA the later outputs are not written.
SQLRETURN qdbSQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber, SQLCHAR* sqlState,
                           SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                           SQLSMALLINT* textLength) {
    if (sqlState) {
        // The 6 is five SQLSTATE characters and the terminator.
        SQLRETURN rc = qdbSQLGetDiagField(handleType, handle, recNumber, SQL_DIAG_SQLSTATE, sqlState, 6, nullptr);
        if (rc != SQL_SUCCESS) return rc;
    }
    if (nativeError) {
        // The length is not used for numeric fields; the write is a whole SQLINTEGER.
        SQLRETURN rc = qdbSQLGetDiagField(handleType, handle, recNumber, SQL_DIAG_NATIVE, nativeError, 4, nullptr);
        if (rc != SQL_SUCCESS) return rc;
    }
    // A length pointer without a buffer is enough to run this, so a caller can ask for the message
    // length first.
    if (messageText || textLength)
        return qdbSQLGetDiagField(handleType, handle, recNumber, SQL_DIAG_MESSAGE_TEXT, messageText, bufferLength,
                                  textLength);
    return SQL_SUCCESS;
}

// Reads the most specific handle given: the statement, else the connection, else the environment;
// the others are ignored. The code is cleared as it is read, so a caller looping on one handle
// gets the record once and then SQL_NO_DATA.
SQLRETURN qdbSQLError(SQLHENV envHandle, SQLHDBC dbcHandle, SQLHSTMT stmtHandle, SQLCHAR* sqlState,
                      SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                      SQLSMALLINT* textLength) {
    int code = 0;
    std::string stored, detail;
    ENV* env = nullptr;
    if (stmtHandle) {
        auto* s = static_cast<STMT*>(stmtHandle);
        code = s->error.code();
        // The message and detail are read after this, so clearCode() has to leave both texts in
        // place.
        s->error.clearCode();
        stored = s->error.message();
        detail = s->error.detail();
        env = s->dbc ? s->dbc->env : nullptr;
    } else if (dbcHandle) {
        auto* c = static_cast<DBC*>(dbcHandle);
        code = c->error.code();
        c->error.clearCode();
        stored = c->error.message();
        detail = c->error.detail();
        env = c->env;
    } else if (envHandle) {
        env = static_cast<ENV*>(envHandle);
        // Takes the code and clears it in one call; the text is fetched separately afterwards.
        code = env->error.takeCode();
        stored = environmentText(env);
    } else {
        return SQL_INVALID_HANDLE;
    }

    // Written before the test for a record, so the caller gets 0 when there is none.
    if (nativeError) *nativeError = code;

    if (code == 0) {
        // Even without a record the state and message buffers are filled, from the default text
        // for code 0.
        DiagnosticParts parts = SplitDiagnosticText(DefaultDiagnosticText(0));
        CopyState(sqlState, parts.state2);
        // No record: SQL_NO_DATA whether or not the default text fits.
        (void)ReturnString(messageText, bufferLength, textLength, parts.message.c_str());
        return SQL_NO_DATA;
    }

    // Codes up to 1000 use the text stored with the record; higher ones use the driver's own text
    // for the code, whose wording may depend on whether there is a detail. So 1000 reads the
    // stored text and 1001 the default one.
    std::string text = code <= 1000 ? stored.substr(0, DIAG_MESSAGE_MAX)
                                    : DefaultDiagnosticText(code, !detail.empty());
    DiagnosticParts parts = SplitDiagnosticText(text);
    // Without an environment the version is unknown and the state is given as for ODBC 3.
    bool odbc2 = env && env->odbcVersion == 2;
    CopyState(sqlState, odbc2 ? parts.state2 : parts.state3);
    // Unlike the ODBC 3 readers, a text too short to reach the message gives none.
    std::string message = text.size() > DIAG_MESSAGE_POS || code > 1000 ? parts.message : std::string();
    // The detail goes in before the cut, so the limit holds for the finished message.
    message = SubstituteDetail(message, detail).substr(0, DIAG_MESSAGE_MAX);
    // A cut message warns without being recorded, as in SQLGetDiagField.
    return sqlReturnOf(ReturnString(messageText, bufferLength, textLength, message.c_str()));
}

// ------------------------------------------------------------ entry points
// Reading a diagnostic must not overwrite it, so a failure here records nothing.

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                                                SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo,
                                                SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    return entryGuardTyped("SQLGetDiagField", 0, nullptr, [&] {
        // Held until the lambda returns, so finding the record and writing the answer happen under
        // one lock.
        callLock hold(handleType, handle);
        return qdbSQLGetDiagField(handleType, handle, recNumber, diagIdentifier, diagInfo, bufferLength,
                                  stringLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                                              SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    return entryGuardTyped("SQLGetDiagRec", 0, nullptr, [&] {
        callLock hold(handleType, handle);
        // One lock spans all the field reads, so state, native code and message belong to the same
        // record. The inner function calls qdbSQLGetDiagField, not the exported entry point, and
        // so does not take the lock again.
        return qdbSQLGetDiagRec(handleType, handle, recNumber, sqlState, nativeError, messageText, bufferLength,
                                textLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* sqlState,
                                         SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* textLength) {
    // A failure while reading a diagnostic records nothing: the record is the answer.
    return entryGuardTyped("SQLError", 0, nullptr, [&] {
        // It consumes the record it reads: under the call lock of its handle.
        callLock hold(stmt ? SQL_HANDLE_STMT : SQL_HANDLE_DBC, stmt ? stmt : dbc);
        // The statement takes precedence over the connection here too, matching the handle chosen
        // for the lock.
        return qdbSQLError(env, dbc, stmt, sqlState, nativeError, messageText, bufferLength, textLength);
    });
}
