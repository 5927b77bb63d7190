// SQLError, the ODBC 2 diagnostic call: reads the one record of the statement,
// else the connection, else the environment, and consumes it. The text rules
// (layout, default text, "%s") are those of odbc/diagnostics.h.
#include "base/internal_codes.h"
#include "convert/return_string.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handles.h"

#include <algorithm>
#include <cstring>

namespace {

void CopyState(SQLCHAR* out, const std::string& state) {
    if (!out) return;
    std::size_t n = std::min(state.size(), DIAG_STATE_LEN);
    std::memcpy(out, state.data(), n);
    out[n] = '\0';
}

}  // namespace

SQLRETURN qdbSQLError(SQLHENV envHandle, SQLHDBC dbcHandle, SQLHSTMT stmtHandle, SQLCHAR* sqlState,
                      SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                      SQLSMALLINT* textLength) {
    int code = 0;
    std::string stored, detail;
    ENV* env = nullptr;
    if (stmtHandle) {
        auto* s = static_cast<STMT*>(stmtHandle);
        code = s->errorCode;
        s->errorCode = 0;
        stored = s->errorMessage;
        detail = s->errorDetail;
        env = s->dbc ? s->dbc->env : nullptr;
    } else if (dbcHandle) {
        auto* c = static_cast<DBC*>(dbcHandle);
        code = c->errorCode;
        c->errorCode = 0;
        stored = c->errorMessage;
        detail = c->errorDetail;
        env = c->env;
    } else if (envHandle) {
        env = static_cast<ENV*>(envHandle);
        code = env->errorCode.exchange(0);
        stored = environmentText(env);
    } else {
        return SQL_INVALID_HANDLE;
    }

    if (nativeError) *nativeError = code;

    if (code == 0) {
        DiagnosticParts parts = SplitDiagnosticText(DefaultDiagnosticText(0));
        CopyState(sqlState, parts.state2);
        ReturnString(messageText, bufferLength, textLength, parts.message.c_str());
        return SQL_NO_DATA;
    }

    std::string text = code <= 1000 ? stored.substr(0, DIAG_MESSAGE_MAX)
                                    : DefaultDiagnosticText(code, !detail.empty());
    DiagnosticParts parts = SplitDiagnosticText(text);
    bool odbc2 = env && env->odbcVersion == 2;
    CopyState(sqlState, odbc2 ? parts.state2 : parts.state3);
    // Unlike the ODBC 3 readers, a text too short to reach the message gives none.
    std::string message = text.size() > DIAG_MESSAGE_POS || code > 1000 ? parts.message : std::string();
    message = SubstituteDetail(message, detail).substr(0, DIAG_MESSAGE_MAX);
    return ReturnString(messageText, bufferLength, textLength, message.c_str()) == TLVX_ERR_TRUNCATED
               ? SQL_SUCCESS_WITH_INFO
               : SQL_SUCCESS;
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* sqlState,
                                         SQLINTEGER* nativeError, SQLCHAR* messageText,
                                         SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    // A failure while reading a diagnostic records nothing: the record is the answer.
    return entryGuardTyped("SQLError", 0, nullptr, [&] {
        return qdbSQLError(env, dbc, stmt, sqlState, nativeError, messageText, bufferLength,
                           textLength);
    });
}
