// Allocation and release of environments, connections, statements and explicit
// descriptors, and the ODBC entry points for them. Closing a statement resets
// its cursor and, under autocommit, sends the connection's pending CSV imports.
#include "odbc/handle_alloc.h"

#include <new>

#include "base/internal_codes.h"
#include "convert/return_string.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handles.h"
#include "odbc/transact.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/system_tables.h"
#include "qdb/writeback.h"
#include "results/key_info.h"
#include "sql/node.h"

namespace {


bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Steps 3 to 5 of a close: the cursor and the execution state go back to rest.
void resetCursor(STMT* stmt) {
    stmt->resultKind = RESULT_NONE;
    stmt->cellColumns = {};
    stmt->catalog.catalogSubKind = CatalogSubKind::None;
    stmt->catalog.catalogRow = -2;
    stmt->catalog.typeInfoType = 0;
    stmt->inTransaction = false;
    stmt->catalog.tableList.list = nullptr;
    stmt->catalog.tablePattern.clear();
    // Only frees: nothing to report.
    if (stmt->catalog.catalogTable != nullptr) (void)QDBCloseTable(stmt->catalog.catalogTable);
    stmt->catalog.columnPattern.clear();
    delete stmt->catalog.keyInfo;
    stmt->catalog.keyInfo = nullptr;

    if (stmt->parseTree != nullptr && !stmt->prepared) qdbReleasePreparation(stmt);
    // The placeholder column of an empty result (SQLProcedures) goes with it; a
    // prepared statement keeps its own.
    if (!stmt->parseTree) stmt->openQuery = false;

    stmt->needData = false;
    stmt->needDataParam = nullptr;
    stmt->putDataLength = -1;
    stmt->fetch.getDataColumn = 0;
    stmt->fetch.getDataOffset = 0;
    stmt->fetch.rowNumber = 0;
    stmt->rowStatusArray = nullptr;
    stmt->pendingOperation = PENDING_OPERATION_NONE;
    stmt->positionedRowCount = -1;
    stmt->cursorClosedByTransaction = false;
}

[[nodiscard]] SQLRETURN closeStatement(STMT* stmt) {
    DBC* dbc = stmt->dbc;
    QDB* qdb = dbc->qdb;
    if (stmt->resultKind == RESULT_QUERY && stmt->concurrency != SQL_CONCUR_READ_ONLY && qdb != nullptr &&
        qdb->txnCapable != 0 && dbc->autoCommit) {
        // An updatable query cursor under autocommit: commit the connection.
        SQLRETURN rc = qdbSQLTransact(SQL_NULL_HENV, dbc, SQL_COMMIT);
        if (!succeeded(rc)) {
            // The failed changes were discarded: the cursor closes all the same.
            copyDiagnostic(dbc, stmt);
            resetCursor(stmt);
            return rc;
        }
    } else if (qdb != nullptr && dbc->autoCommit && hasPendingChanges(qdb)) {
        // Under autocommit the changes of the statement that wrote them go out
        // here; a failure discards them, so no later close sends them again.
        // In a manual transaction only a commit sends them.
        int code = QDBCommitTxn(qdb, failedChanges::discarded);
        if (code != 0) {
            QDBGetErrorMessage(qdb, dbc->error);
            stmt->error.setMessage(dbc->error.message());
            resetCursor(stmt);
            return stmt->error.set(code);
        }
    }
    resetCursor(stmt);
    return SQL_SUCCESS;
}

void unlinkStatement(DBC* dbc, STMT* stmt) {
    for (STMT** link = &dbc->statements; *link != nullptr; link = &(*link)->next) {
        if (*link == stmt) {
            *link = stmt->next;
            return;
        }
    }
}

// Removes the four implicit descriptors of stmt from the connection's list in one walk.
void unlinkImplicitDescriptors(DBC* dbc, STMT* stmt) {
    const DESC* own[] = {&stmt->ird, &stmt->ardImplicit, &stmt->ipd, &stmt->apdImplicit};
    DESC** link = &dbc->descriptors;
    while (*link != nullptr) {
        DESC* d = *link;
        bool mine = d == own[0] || d == own[1] || d == own[2] || d == own[3];
        if (mine) *link = d->next;
        else
            link = &d->next;
    }
}

[[nodiscard]] SQLRETURN dropStatement(STMT* stmt) {
    DBC* dbc = stmt->dbc;
    SQLRETURN rc = closeStatement(stmt);
    if (!succeeded(rc)) {
        // The close could not send what is pending: keep the statement (and
        // with it the driver manager's handle) valid and report the failure,
        // so nothing is lost silently; ending the transaction clears it.
        return rc;
    }

    if (stmt->parseTree != nullptr) qdbReleasePreparation(stmt);

    // An explicit descriptor in use stays intact for the other statements.
    stmt->ard = &stmt->ardImplicit;
    stmt->apd = &stmt->apdImplicit;
    stmt->ardImplicit.freeRows();
    stmt->apdImplicit.freeRows();

    unlinkImplicitDescriptors(dbc, stmt);
    unlinkStatement(dbc, stmt);
    if (dbc->qdb != nullptr && dbc->qdb->currentStatement == stmt) dbc->qdb->currentStatement = nullptr;
    delete stmt;
    return rc;
}

// A new connection or statement of `parent`, whose error code is cleared first;
// when memory runs out the parent records 1001 and nothing is made.
template <class Child, class Parent>
Child* makeChild(Parent* parent) {
    parent->error.clearCode();
    try {
        return new Child(parent);
    } catch (const std::bad_alloc&) {
        (void)parent->error.set(TLVX_ERR_NO_MEMORY);  // the caller fails on the null child
        return nullptr;
    }
}

void freeDescriptor(DESC* desc) {
    DBC* dbc = desc->dbc;
    unlinkDescriptor(dbc, desc);
    for (STMT* s = dbc->statements; s != nullptr; s = s->next) {
        if (s->ard == desc) s->ard = &s->ardImplicit;
        if (s->apd == desc) s->apd = &s->apdImplicit;
    }
    desc->error.clearCode();
    delete desc;
}

}  // namespace

SQLRETURN qdbSQLAllocEnv(SQLHENV* out) {
    ENV* env = new (std::nothrow) ENV();
    if (env == nullptr) return SQL_ERROR;
    *out = env;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLAllocConnect(ENV* env, SQLHDBC* out) {
    DBC* dbc = makeChild<DBC>(env);
    if (dbc == nullptr) return SQL_ERROR;
    *out = dbc;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLAllocStmt(DBC* dbc, SQLHSTMT* out) {
    STMT* stmt = makeChild<STMT>(dbc);
    if (stmt == nullptr) return SQL_ERROR;
    dbc->statements = stmt;
    setUpImplicitDescriptors(stmt);
    *out = stmt;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLAllocDesc(DBC* dbc, SQLHDESC* out) {
    dbc->error.clearCode();
    dbc->error.clearMessage();
    DESC* desc = new (std::nothrow) DESC();
    if (desc == nullptr) return dbc->error.set(TLVX_ERR_NO_MEMORY);
    // The rest of a new descriptor is DESC's member defaults.
    desc->next = dbc->descriptors;
    dbc->descriptors = desc;
    desc->allocType = SQL_DESC_ALLOC_USER;
    desc->dbc = dbc;
    *out = desc;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE* out) {
    if (out == nullptr && handleType >= SQL_HANDLE_ENV && handleType <= SQL_HANDLE_DESC) return SQL_ERROR;
    switch (handleType) {
    case SQL_HANDLE_ENV: return qdbSQLAllocEnv(out);  // ODBC 3 by ENV's default
    case SQL_HANDLE_DBC: return qdbSQLAllocConnect(static_cast<ENV*>(input), out);
    case SQL_HANDLE_STMT: return qdbSQLAllocStmt(static_cast<DBC*>(input), out);
    case SQL_HANDLE_DESC: return qdbSQLAllocDesc(static_cast<DBC*>(input), out);
    default: return SQL_SUCCESS;
    }
}

SQLRETURN qdbSQLFreeStmt(STMT* stmt, SQLUSMALLINT option) {
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    switch (option) {
    case SQL_CLOSE: return closeStatement(stmt);
    case SQL_DROP: return dropStatement(stmt);
    case SQL_UNBIND: stmt->ard->freeRowsKeepBookmark(); return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
        if (stmt->needData) return stmt->error.set(TLVX_ERR_SEQUENCE);
        stmt->apd->freeRowsKeepBookmark();
        return SQL_SUCCESS;
    default: return SQL_SUCCESS;
    }
}

SQLRETURN qdbSQLCloseCursor(STMT* stmt) {
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    if (stmt->resultKind == RESULT_NONE) {
        if (stmt->cursorClosedByTransaction) {
            stmt->cursorClosedByTransaction = false;
            return SQL_SUCCESS;
        }
        return sequenceError(stmt, "SQLCloseCursor");
    }
    return qdbSQLFreeStmt(stmt, SQL_CLOSE);
}

void qdbCloseAfterFailure(STMT* stmt) {
    if (stmt->resultKind == RESULT_NONE || stmt->needData) return;
    const ErrorRecord own = stmt->error;
    // The call reports its own failure, not the close's.
    (void)closeStatement(stmt);
    stmt->error.copyFrom(own);
}

SQLRETURN qdbCatalogFinished(STMT* stmt, SQLRETURN rc) {
    if (rc == SQL_ERROR && stmt->error.code() == TLVX_ERR_SEQUENCE) qdbCloseAfterFailure(stmt);
    return rc;
}

SQLRETURN qdbSQLMoreResults(STMT* stmt) {
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    SQLRETURN rc = qdbSQLFreeStmt(stmt, SQL_CLOSE);
    return SQL_SUCCEEDED(rc) ? SQL_NO_DATA : rc;
}

SQLRETURN qdbDropStatements(DBC* dbc) {
    while (dbc->statements != nullptr) {
        STMT* head = dbc->statements;
        SQLRETURN rc = qdbSQLFreeStmt(head, SQL_DROP);
        if (!succeeded(rc)) {
            copyDiagnostic(head, dbc);
            return rc;
        }
    }
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLFreeConnect(DBC* dbc) {
    dbc->error.clearCode();
    SQLRETURN dropped = qdbDropStatements(dbc);
    if (!succeeded(dropped)) return dropped;
    // Explicit descriptors left by an application that did not disconnect.
    while (dbc->descriptors != nullptr) freeDescriptor(dbc->descriptors);
    if (dbc->qdb != nullptr) {
        // Only frees the session: nothing to report.
        (void)QDBClose(dbc->qdb);
        dbc->qdb = nullptr;
    }
    ENV* env = dbc->env;
    {
        std::lock_guard<std::mutex> hold(env->lock);
        for (DBC** link = &env->connections; *link != nullptr; link = &(*link)->next) {
            if (*link == dbc) {
                *link = dbc->next;
                break;
            }
        }
    }
    delete dbc;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLFreeEnv(ENV* env) {
    if (env == nullptr) return SQL_ERROR;
    env->error.clearCode();
    while (DBC* head = firstConnection(env)) {
        SQLRETURN rc = qdbSQLFreeConnect(head);
        if (!succeeded(rc)) {
            copyDiagnostic(head, env);
            return rc;
        }
    }
    delete env;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
    switch (handleType) {
    case SQL_HANDLE_ENV: return qdbSQLFreeEnv(static_cast<ENV*>(handle));
    case SQL_HANDLE_DBC:
        if (handle == nullptr) return SQL_ERROR;
        return qdbSQLFreeConnect(static_cast<DBC*>(handle));
    case SQL_HANDLE_STMT: {
        if (handle == nullptr) return SQL_ERROR;
        STMT* stmt = static_cast<STMT*>(handle);
        DESC* ard = stmt->ard;
        DESC* apd = stmt->apd;
        stmt->ard = &stmt->ardImplicit;
        stmt->apd = &stmt->apdImplicit;
        SQLRETURN rc = qdbSQLFreeStmt(stmt, SQL_DROP);
        if (!succeeded(rc)) {
            // The statement stays allocated, so it keeps the descriptors it used.
            stmt->ard = ard;
            stmt->apd = apd;
        }
        return rc;
    }
    case SQL_HANDLE_DESC: {
        DESC* desc = static_cast<DESC*>(handle);
        // Implicit descriptors belong to their statement and die with it.
        if (desc == nullptr || desc->allocType != SQL_DESC_ALLOC_USER) return SQL_ERROR;
        freeDescriptor(desc);
        return SQL_SUCCESS;
    }
    default: return SQL_ERROR;
    }
}

// ---- Entry points ----------------------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* environmentHandle) {
    return entryGuard("SQLAllocEnv", static_cast<ENV*>(nullptr),
                      [&] { return qdbSQLAllocEnv(environmentHandle); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV environmentHandle, SQLHDBC* connectionHandle) {
    ENV* env = static_cast<ENV*>(environmentHandle);
    return entryGuard("SQLAllocConnect", env, [&] { return qdbSQLAllocConnect(env, connectionHandle); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC connectionHandle, SQLHSTMT* statementHandle) {
    DBC* dbc = static_cast<DBC*>(connectionHandle);
    return entryGuard("SQLAllocStmt", dbc, [&] { return qdbSQLAllocStmt(dbc, statementHandle); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle,
                                               SQLHANDLE* outputHandle) {
    // Failures are recorded on the input handle (the parent).
    SQLSMALLINT parentType = handleType == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC;
    if (handleType == SQL_HANDLE_ENV) parentType = 0;
    return entryGuardTyped("SQLAllocHandle", parentType, inputHandle,
                           [&] { return qdbSQLAllocHandle(handleType, inputHandle, outputHandle); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV environmentHandle) {
    ENV* env = static_cast<ENV*>(environmentHandle);
    return entryGuard("SQLFreeEnv", env, [&] { return qdbSQLFreeEnv(env); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC connectionHandle) {
    DBC* dbc = static_cast<DBC*>(connectionHandle);
    return entryGuardFreeing("SQLFreeConnect", SQL_HANDLE_DBC, dbc, [&] {
        if (dbc == nullptr) return static_cast<SQLRETURN>(SQL_ERROR);
        return qdbSQLFreeConnect(dbc);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statementHandle, SQLUSMALLINT option) {
    STMT* stmt = static_cast<STMT*>(statementHandle);
    return entryGuard("SQLFreeStmt", stmt, [&] {
        if (stmt == nullptr) return static_cast<SQLRETURN>(SQL_ERROR);
        return qdbSQLFreeStmt(stmt, option);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
    return entryGuardFreeing("SQLFreeHandle", handleType, handle,
                             [&] { return qdbSQLFreeHandle(handleType, handle); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT statementHandle) {
    STMT* stmt = static_cast<STMT*>(statementHandle);
    return entryGuard("SQLCloseCursor", stmt, [&] { return qdbSQLCloseCursor(stmt); });
}
