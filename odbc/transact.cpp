// Transaction end. The service has no transactions: changes wait in the
// connection's pending state until a commit sends them, and a rollback throws
// them away. In manual-commit mode nothing leaves the driver before a commit.
#include "odbc/transact.h"

#include <mutex>
#include <vector>

#include "base/internal_codes.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "qdb/qdb.h"
#include "qdb/transaction.h"
#include "qdb/writeback.h"

namespace {

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The service layer's failure as the connection's diagnostic.
[[nodiscard]] short serviceFailure(DBC* dbc, short code) {
    std::string message;
    QDBGetErrorMessage(dbc->qdb, message);
    (void)dbc->error.set(code, message, "");  // the caller returns the code
    return code;
}

[[nodiscard]] SQLRETURN endConnection(DBC* dbc, SQLUSMALLINT completionType) {
    if (completionType != SQL_COMMIT && completionType != SQL_ROLLBACK) return dbc->error.set(0);
    // A failure's code, whatever it is, fails the call.
    const short code = TxnEnd(dbc, completionType == SQL_COMMIT);
    return dbc->error.set(code) == SQL_SUCCESS ? SQL_SUCCESS : SQL_ERROR;
}

}  // namespace

short TxnEnd(DBC* dbc, bool commit) {
    QDB* qdb = dbc->qdb;
    if (qdb == nullptr || qdb->txnCapable == 0) return 0;

    // Under autocommit the commit ends one statement, which fails as a whole.
    const failedChanges failed = dbc->autoCommit ? failedChanges::discarded : failedChanges::stayPending;
    short code = 0;
    if (!commit) {
        // Discarded before the statements close, so no close sends any of it.
        (void)QDBRollbackTxn(qdb);  // only discards: cannot fail
    } else if ((code = QDBSendSystemDeletions(qdb, failed)) != 0) {
        code = serviceFailure(dbc, code);
    }

    for (STMT* s = dbc->statements; code == 0 && s != nullptr; s = s->next) {
        // With no result open the close never commits again. A cursor that
        // an earlier commit closed stays marked until the application closes
        // it, since the driver manager still takes it as open.
        const bool wasOpen = s->resultKind != RESULT_NONE || s->cursorClosedByTransaction;
        s->resultKind = RESULT_NONE;
        SQLRETURN rc = qdbSQLFreeStmt(s, SQL_CLOSE);
        s->cursorClosedByTransaction = wasOpen;
        if (!succeeded(rc)) {
            copyDiagnostic(s, dbc);
            code = static_cast<short>(s->error.code());
        } else if (qdb->cursorsDeleted) {
            qdbReleasePreparation(s);
        }
    }

    if (code == 0 && commit && (code = QDBCommitTxn(qdb, failed)) != 0) code = serviceFailure(dbc, code);
    // A manual transaction stays open after a failed commit; a failed
    // autocommit statement left nothing behind.
    if (code == 0 || failed == failedChanges::discarded) {
        for (STMT* s = dbc->statements; s != nullptr; s = s->next) {
            s->inTransaction = false;
            s->changedInTransaction = false;
        }
    }
    return code;
}

SQLRETURN qdbSQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT completionType) {
    if (dbc != SQL_NULL_HDBC) return endConnection(static_cast<DBC*>(dbc), completionType);
    if (env == SQL_NULL_HENV) return SQL_INVALID_HANDLE;

    ENV* environment = static_cast<ENV*>(env);
    std::vector<DBC*> connections;
    {
        std::lock_guard<std::mutex> hold(environment->lock);
        for (DBC* c = environment->connections; c != nullptr; c = c->next) connections.push_back(c);
    }
    for (DBC* c : connections) {
        // Each under its own call lock, taken after the environment's is let go.
        callLock hold(c);
        if (!succeeded(endConnection(c, completionType))) {
            copyDiagnostic(c, environment);
            return SQL_ERROR;
        }
    }
    return environment->error.set(0);
}

// ---- Entry points ----------------------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completionType) {
    return entryGuardTyped("SQLEndTran", handleType, handle, [&]() -> SQLRETURN {
        const auto type = static_cast<SQLUSMALLINT>(completionType);
        switch (handleType) {
        case SQL_HANDLE_ENV: return qdbSQLTransact(handle, SQL_NULL_HDBC, type);
        case SQL_HANDLE_DBC:
            if (handle == nullptr) return SQL_INVALID_HANDLE;
            return qdbSQLTransact(SQL_NULL_HENV, handle, type);
        case SQL_HANDLE_STMT: {
            // A transaction belongs to a connection, never to one statement.
            STMT* stmt = static_cast<STMT*>(handle);
            if (stmt == nullptr) return SQL_INVALID_HANDLE;
            stmt->error.appendDetail(" SQLEndTran SQL_HANDLE_STMT.");
            return stmt->error.set(TLVX_OPTION_UNKNOWN);
        }
        case SQL_HANDLE_DESC: {
            DESC* desc = static_cast<DESC*>(handle);
            if (desc == nullptr) return SQL_INVALID_HANDLE;
            return desc->error.set(TLVX_OPTION_UNKNOWN);
        }
        default: return SQL_ERROR;
        }
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT completionType) {
    if (dbc != SQL_NULL_HDBC)
        return entryGuard("SQLTransact", static_cast<DBC*>(dbc),
                          [&] { return qdbSQLTransact(env, dbc, completionType); });
    return entryGuard("SQLTransact", static_cast<ENV*>(env),
                      [&] { return qdbSQLTransact(env, dbc, completionType); });
}
