// Failed QuickBase requests turned into the driver's diagnostics: one composer
// of the message text (SQLSTATE twice, "[Tolvex]", the tag, text and detail) and
// the two functions that store it on the connection, statement and environment.
#include "qdb/qdb.h"

#include <cstdio>

#include "base/constants.h"
#include "base/diagnostic_text.h"
#include "base/internal_codes.h"
#include "base/log_file.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

std::string cut(const std::string& text) { return text.substr(0, DIAG_MESSAGE_MAX); }

struct StateAndTag {
    const std::string* code;
    const char* sqlState;
    const char* tag;
};

// The service's credential failures (bad ticket, unknown user name or password,
// unknown user, sign-in required, bad application or user token) all mean
// "invalid authorization" to an application.
const std::string QDB_ERROR_UNKNOWN_USER = "21";
const std::string QDB_ERROR_INVALID_APP_TOKEN = "24";

// clang-format off
const StateAndTag knownCodes[] = {
    {&QDB_ERROR_INTERNET, "08S01", "[HTTP]"},
    {&QDB_ERROR_HTTP, "08S01", "[HTTP]"},
    {&QDB_ERROR_BAD_TICKET, "28000", "[QuickBase]"},
    {&QDB_ERROR_BAD_USERNAME_PASSWORD, "28000", "[QuickBase]"},
    {&QDB_ERROR_UNKNOWN_USER, "28000", "[QuickBase]"},
    {&QDB_ERROR_SIGNIN_REQUIRED, "28000", "[QuickBase]"},
    {&QDB_ERROR_INVALID_APP_TOKEN, "28000", "[QuickBase]"},
    {&QDB_ERROR_INVALID_USER_TOKEN, "28000", "[QuickBase]"},
    {&QDB_ERROR_NO_COLUMNS, "S0022", "[QuickBase]"},
    {&QDB_ERROR_LOGIN_TIMEOUT, "HYT00", "[HTTP]"},
    {&QDB_ERROR_CONNECTION_TIMEOUT, "HYT01", "[HTTP]"},
    {&QDB_ERROR_OPERATION_CANCELED, "HY008", "[HTTP]"},
};
// clang-format on

}  // namespace

std::string prependSQLErrorString(const requestState& failed) {
    std::string state, tag = "[QuickBase]", text = failed.errtext;
    for (const StateAndTag& known : knownCodes) {
        if (failed.errcode == *known.code) {
            state = known.sqlState;
            tag = known.tag;
            break;
        }
    }
    if (state.empty()) {
        if (failed.errcode.size() <= 3) {
            state = "IM" + std::string(3 - failed.errcode.size(), '0') + failed.errcode;
        } else {
            // Readers take the states at fixed positions: a longer code cannot
            // follow "IM", so it goes into the text instead.
            state = "HY000";
            text = "QuickBase error " + failed.errcode + ": " + text;
        }
    }
    return ComposeDiagnosticText(state, state, std::string("[Tolvex]") + tag + text + " " + failed.errdetail);
}

void QDBSetErrorMessage(QDB* qdb, requestState& failed, bool retrying) {
    requestState& client = qdb->cache.client.state;
    if (&client != &failed) {
        client.errcode = failed.errcode;
        client.errtext = failed.errtext;
        client.errdetail = failed.errdetail;
    }
    if (qdb->msAccessCaller && !retrying && failed.errdetail.find("MSysConf") == std::string::npos)
        std::printf("%s, %s\n", failed.errdetail.c_str(), TolvexProductName().c_str());
    qdb->lastResult = TLVX_ERR_SERVICE;
    // The service may echo the connection's own secrets: they never reach a diagnostic.
    const std::vector<std::string> secrets = qdb->cache.client.secretValues();
    std::string message = cut(maskValues(prependSQLErrorString(failed), secrets));
    if (statementParts* statement = qdb->currentStatement) {
        (void)statement->error.set(TLVX_ERR_SERVICE, message, cut(maskValues(failed.errdetail, secrets)));
    }
    if (qdb->dbc) {
        if (qdb->dbc->env) setEnvironmentText(qdb->dbc->env, message);
        qdb->dbc->error.setMessage(message);
    }
}

void QDBGetErrorMessage(QDB* qdb, std::string& text) {
    if (qdb->lastResult == TLVX_ERR_SERVICE)
        text = cut(maskValues(prependSQLErrorString(qdb->cache.client.state), qdb->cache.client.secretValues()));
    else
        text = DefaultDiagnosticText(qdb->lastResult);
    if (qdb->dbc && qdb->dbc->env) setEnvironmentText(qdb->dbc->env, text);
}

void QDBGetErrorMessage(QDB* qdb, ErrorRecord& record) {
    std::string text;
    QDBGetErrorMessage(qdb, text);
    record.setMessage(text);
}
