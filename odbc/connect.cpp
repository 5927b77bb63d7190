// SQLConnect, SQLDriverConnect, SQLBrowseConnect and SQLDisconnect: store what
// the application gave, merge the remaining settings (settings.cpp), and open
// the connection's QDB (qdb/qdb.h); disconnecting closes and frees statements.
#include "odbc/connect.h"

#include <cctype>

#include "base/constants.h"
#include "base/diagnostic_text.h"
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/text_case.h"
#include "convert/return_string.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/refusal.h"
#include "odbc/settings.h"
#include "qdb/qdb.h"

namespace {

constexpr SQLLEN MAX_DSN_LENGTH = 32;
// User names and passwords are kept whole (SQLSMALLINT bounds the length).
constexpr SQLLEN MAX_CREDENTIAL_LENGTH = 32767;
constexpr const char* DRIVER_DISPLAY_NAME = "Tolvex ODBC for QuickBase";

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The start of both connects: a connection still in use (DSN set) is refused
// with 1006. Otherwise each connect starts from what it is given: nothing of an
// earlier connection on the same handle (credentials, server, derived values)
// carries over.
[[nodiscard]] SQLRETURN startConnect(DBC* dbc) {
    dbc->error.clearCode();
    if (!setting(dbc, keys::DSN).empty()) return dbc->error.set(ERR_CONNECTION_IN_USE);
    dbc->settings.clear();
    dbc->settings[settingName(keys::DSN)] = "";
    dbc->durationUnitMs = 1;
    dbc->durationSuffix = " day";
    dbc->timeZoneOffset = 0;
    dbc->csvChunkSize = 1000000;
    dbc->doQueryChunkSize = 1000;
    return SQL_SUCCESS;
}

void storeArgument(DBC* dbc, keys k, SQLCHAR* text, SQLSMALLINT length, SQLLEN maximum, bool storeEmpty) {
    SQLLEN size = TrueSize(text, length, maximum);
    std::string value;
    if (size > 0) populateString(value, text, static_cast<int>(size));
    if (storeEmpty || !value.empty()) setting(dbc, k) = value;
}

void closeHeldQdb(DBC* dbc) {
    if (dbc->qdb != nullptr) {
        // Only frees the session: nothing to report.
        (void)QDBClose(dbc->qdb);
        dbc->qdb = nullptr;
    }
}

// The open's result becomes the connection's code, unless the open already
// recorded a more precise internal one (1001 when the session could not be made).
// A failed open fails the connect, whatever code it gave.
[[nodiscard]] SQLRETURN keepOpenFailure(DBC* dbc, short rc) {
    if (dbc->error.code() == 0) (void)dbc->error.set(rc);
    return SQL_ERROR;
}

bool equalsIgnoringCase(const std::string& a, const char* b) { return strcmpi(a.c_str(), b) == 0; }

// Without a host every request would go to whatever the first word of its
// path resolves to ("Could not resolve host: db"): the connect is refused
// instead, naming the setting (08001, the connection could not be made).
[[nodiscard]] SQLRETURN refuseWithoutServer(DBC* dbc) {
    const std::string& server = setting(dbc, keys::QUICKBASESERVER);
    if (server.find_first_not_of(" \t") != std::string::npos) return SQL_SUCCESS;
    setting(dbc, keys::DSN).clear();
    return dbc->error.set(TLVX_ERR_SERVICE,
                          ComposeDiagnosticText("08001", "08001",
                                                "[Tolvex]QUICKBASESERVER is not set: name the QuickBase realm's "
                                                "host (QUICKBASESERVER=myrealm.quickbase.com) in the data source "
                                                "or the connection string"),
                          "");
}

}  // namespace

int parseConnectionString(const std::string& text, std::map<std::string, std::string>& settings,
                          std::string* problem) {
    auto refuse = [&](const std::string& what) {
        if (problem) *problem = "SQLDriverConnect: " + what;
        return TLVX_ERR_CONNECTION_STRING;
    };
    std::size_t keyStart = 0;
    const std::size_t end = text.size();
    while (keyStart <= end) {
        std::size_t eq = text.find('=', keyStart);
        if (eq == std::string::npos) return 0;
        std::string key = text.substr(keyStart, eq - keyStart);
        if (key.empty())
            return refuse("the connection string has \"=\" without a keyword before it at character " +
                          std::to_string(eq + 1));
        key = raiseToUpper(key);

        std::size_t valueStart = eq + 1;
        std::size_t semicolon = text.find(';', valueStart);
        std::string value;
        if (valueStart < end && text[valueStart] == '{') {
            // The closing brace is the first "}" not doubled; "}}" stands for "}".
            std::size_t close = std::string::npos;
            for (std::size_t i = valueStart + 1; i < end; ++i) {
                if (text[i] != '}') continue;
                if (i + 1 < end && text[i + 1] == '}') {
                    ++i;
                    continue;
                }
                close = i;
                break;
            }
            // A missing brace would otherwise make the rest of the string,
            // later pairs and their passwords included, this one value.
            if (close == std::string::npos)
                return refuse("the value of " + key + " opens a brace that is not closed");
            for (std::size_t i = valueStart + 1; i < close; ++i) {
                value += text[i];
                if (text[i] == '}') ++i;
            }
            std::size_t after = close + 1;
            while (after < end && (text[after] == ' ' || text[after] == '\t')) ++after;
            if (after < end && text[after] != ';')
                return refuse("the value of " + key +
                              " has text after its closing brace (a \"}\" inside braces is written \"}}\")");
            semicolon = after < end ? after : std::string::npos;
        } else {
            value = text.substr(valueStart, (semicolon == std::string::npos ? end : semicolon) - valueStart);
        }
        if (key != settingName(keys::PWD)) stripLeadingTrailingWhiteSpace(value);
        settings[key] = value;
        if (semicolon == std::string::npos) return 0;
        keyStart = semicolon + 1;
    }
    return 0;
}

std::string quoteConnectionValue(const std::string& value) {
    bool needsBraces = value.find_first_of(";{}=") != std::string::npos ||
                       (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                           std::isspace(static_cast<unsigned char>(value.back()))));
    if (!needsBraces) return value;
    std::string quoted = "{";
    for (char c : value) {
        quoted += c;
        if (c == '}') quoted += '}';
    }
    quoted += '}';
    return quoted;
}

std::string outputConnectionString(const std::map<std::string, std::string>& settings) {
    std::string out;
    for (const auto& [name, value] : settings) {
        if (value.empty() || equalsIgnoringCase(name, "DSN")) continue;
        out += name;
        out += '=';
        out += equalsIgnoringCase(name, "DRIVER") ? std::string(DRIVER_DISPLAY_NAME) : quoteConnectionValue(value);
        out += ';';
    }
    return out;
}

SQLRETURN qdbSQLConnect(DBC* dbc, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* uid, SQLSMALLINT uidLength,
                        SQLCHAR* pwd, SQLSMALLINT pwdLength) {
    if (const SQLRETURN rc = startConnect(dbc); rc != SQL_SUCCESS) return rc;
    storeArgument(dbc, keys::DSN, dsn, dsnLength, MAX_DSN_LENGTH, true);
    storeArgument(dbc, keys::UID, uid, uidLength, MAX_CREDENTIAL_LENGTH, false);
    storeArgument(dbc, keys::PWD, pwd, pwdLength, MAX_CREDENTIAL_LENGTH, false);
    loadODBCiniParameters(dbc);
    if (const SQLRETURN refused = refuseWithoutServer(dbc); refused != SQL_SUCCESS) return refused;
    closeHeldQdb(dbc);

    short rc = QDBOpen(dbc, false);
    if (rc != 0) {
        setting(dbc, keys::DSN).clear();
        return keepOpenFailure(dbc, rc);
    }
    if (dbc->qdb == nullptr) return SQL_ERROR;
    dbc->txnIsolation = dbc->qdb->defaultIsolation;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLDriverConnect(DBC* dbc, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                              SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion) {
    if (const SQLRETURN rc = startConnect(dbc); rc != SQL_SUCCESS) return rc;

    std::string text;
    populateString(text, in, inLength);
    std::string problem;
    int code = parseConnectionString(text, dbc->settings, &problem);
    if (code != 0) return dbc->error.set(code, problem, problem);
    loadODBCiniParameters(dbc);

    // No dialogs: prompting is refused, completing only when nothing is missing.
    if (completion == SQL_DRIVER_PROMPT) {
        // Recorded on the handle; the call fails with SQL_ERROR.
        (void)recordRefusal(dbc, "SQLDriverConnect: prompting for connection settings");
        return SQL_ERROR;
    }
    if (completion != SQL_DRIVER_NOPROMPT &&
        (setting(dbc, keys::UID).empty() || setting(dbc, keys::PWD).empty())) {
        // Recorded on the handle; the call fails with SQL_ERROR.
        (void)recordRefusal(dbc, "SQLDriverConnect: prompting for a missing UID or PWD");
        return SQL_ERROR;
    }

    if (const SQLRETURN refused = refuseWithoutServer(dbc); refused != SQL_SUCCESS) return refused;
    closeHeldQdb(dbc);
    short rc = QDBOpen(dbc, false);
    if (rc != 0 || dbc->qdb == nullptr) return keepOpenFailure(dbc, rc);
    dbc->txnIsolation = dbc->qdb->defaultIsolation;

    const std::string& dsnName = setting(dbc, keys::DSN);
    std::string result = (!dsnName.empty() && dbc->qdb->msAccessCaller) ? "SERVER=QDB;DSN=" + dsnName
                                                                        : outputConnectionString(dbc->settings);
    int delivered = dbc->error.code();
    if (outMax > 0) {
        delivered = ReturnString(out, outMax, outLength, result.c_str());
    } else if (outLength != nullptr) {
        *outLength = static_cast<SQLSMALLINT>(result.size() > 32767 ? 32767 : result.size());
        delivered = TLVX_ERR_TRUNCATED;
    }
    return dbc->error.set(delivered);
}

SQLRETURN qdbSQLDisconnect(DBC* dbc) {
    if (dbc == nullptr) return SQL_ERROR;
    dbc->error.clearCode();

    // Only a manual-commit transaction blocks a disconnect; under autocommit an
    // open read cursor is not a transaction (its close below sends what is pending).
    if (dbc->qdb != nullptr && dbc->qdb->txnCapable != SQL_TC_NONE && !dbc->autoCommit) {
        // Changes of the open transaction would otherwise be lost unseen.
        if (hasPendingChanges(dbc->qdb) || !dbc->qdb->pendingSystemDeletes.empty())
            return dbc->error.set(TLVX_ERR_IN_TRANSACTION,
                                  "SQLDisconnect: the open transaction holds changes: commit or roll back first");
        for (STMT* s = dbc->statements; s != nullptr; s = s->next) {
            if (s->inTransaction)
                return dbc->error.set(
                    TLVX_ERR_IN_TRANSACTION,
                    "SQLDisconnect: a statement is inside the open transaction: commit or roll back first");
        }
    }

    for (DESC* d = dbc->descriptors; d != nullptr;) {
        DESC* next = d->next;
        if (d->allocType == SQL_DESC_ALLOC_USER) {
            SQLRETURN rc = qdbSQLFreeHandle(SQL_HANDLE_DESC, d);
            if (!succeeded(rc)) {
                copyDiagnostic(d, dbc);
                return rc;
            }
        }
        d = next;
    }

    for (STMT* s = dbc->statements; s != nullptr; s = s->next) {
        SQLRETURN rc = qdbSQLFreeStmt(s, SQL_CLOSE);
        if (!succeeded(rc)) {
            copyDiagnostic(s, dbc);
            return rc;
        }
    }
    // As ODBC has it, the connection's statements end with the connection.
    SQLRETURN dropped = qdbDropStatements(dbc);
    if (!succeeded(dropped)) return dropped;

    setting(dbc, keys::DSN).clear();
    return SQL_SUCCESS;
}

// ---- Entry points ----------------------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC connectionHandle, SQLCHAR* serverName, SQLSMALLINT nameLength1,
                                           SQLCHAR* userName, SQLSMALLINT nameLength2, SQLCHAR* authentication,
                                           SQLSMALLINT nameLength3) {
    DBC* dbc = static_cast<DBC*>(connectionHandle);
    return entryGuard("SQLConnect", dbc, [&] {
        return qdbSQLConnect(dbc, serverName, nameLength1, userName, nameLength2, authentication, nameLength3);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connectionHandle, SQLHWND windowHandle,
                                                 SQLCHAR* inConnectionString, SQLSMALLINT length1,
                                                 SQLCHAR* outConnectionString, SQLSMALLINT bufferLength,
                                                 SQLSMALLINT* length2, SQLUSMALLINT driverCompletion) {
    DBC* dbc = static_cast<DBC*>(connectionHandle);
    return entryGuard("SQLDriverConnect", dbc, [&] {
        return qdbSQLDriverConnect(dbc, windowHandle, inConnectionString, length1, outConnectionString,
                                   bufferLength, length2, driverCompletion);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC connectionHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                                 SQLSMALLINT, SQLSMALLINT*) {
    DBC* dbc = static_cast<DBC*>(connectionHandle);
    return entryGuard("SQLBrowseConnect", dbc, [&] {
        // Recorded on the handle; the call fails with SQL_ERROR.
        (void)recordRefusal(dbc, "SQLBrowseConnect: browsing for connection settings");
        return static_cast<SQLRETURN>(SQL_ERROR);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC connectionHandle) {
    DBC* dbc = static_cast<DBC*>(connectionHandle);
    return entryGuard("SQLDisconnect", dbc, [&] { return qdbSQLDisconnect(dbc); });
}
