// SQLExecute, SQLExecDirect, SQLNativeSql and SQLCancel. A batch is held once
// and its statements are prepared where the one before ended, so a batch of n
// statements costs O(n); the first statement that fails ends the batch with its
// error, so a failure is never reported as success.
#include "odbc/execute.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/log_file.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/parameters.h"
#include "odbc/prepare.h"
#include "odbc/settings.h"
#include "odbc/statement_parse.h"
#include "odbc/transact.h"
#include "qdb/qdb.h"
#include "results/results.h"
#include "sql/exec/execute.h"
#include "sql/node.h"
#include "sql/node_access.h"
#include "sql/parse_context.h"
#include "sql/plan/optimize.h"
#include "sql/exec/parameter_values.h"
#include "sql/exec/service_count.h"

namespace {


bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Fails whatever the code.
[[nodiscard]] SQLRETURN fail(STMT* stmt, int code) {
    (void)stmt->error.set(code);
    return SQL_ERROR;
}

// A batch runs only when each of its statements can: one result, from its
// last statement (there is no SQLMoreResults), and parameter markers numbered
// as the statement's own, in its first statement only. Else it is refused
// before any statement runs. 0, or 1003 with the detail saying why.
[[nodiscard]] int refuseBatch(STMT* stmt, std::string_view batch) {
    const BatchShape shape = batchShape(stmt, stmt->dbc->qdb, batch);
    const std::size_t n = shape.statements.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string which = "statement " + std::to_string(i + 1) + " of this batch";
        std::string why;
        if (shape.statements[i].select && (i + 1 < n || !shape.complete))
            why = which +
                  " is a SELECT and more statements follow it; a batch gives one result, that of its "
                  "last statement (there is no SQLMoreResults): run the SELECT on its own";
        else if (shape.statements[i].markers && i > 0)
            why = which +
                  " holds parameter markers; a batch takes parameters in its first statement only: "
                  "run the statements one at a time";
        if (why.empty()) continue;
        stmt->error.setDetail("SQLExecDirect: nothing of the batch was run: " + why);
        return TLVX_ERR_NOT_SUPPORTED;
    }
    return 0;
}

// A parameter set runs unless its operation entry says to skip it.
bool setProceeds(const SQLUSMALLINT* operations, int64_t set) {
    if (!operations) return true;
    SQLUSMALLINT op = operations[set];
    return op == SQL_PARAM_PROCEED || op == 4 || op == 6;
}

int32_t dynamicFunctionCodeOf(const SQLNODE* statement) {
    switch (statement ? statement->nodeKind : 0) {
    case NODE_CREATE_TABLE:
    case NODE_ALTER_TABLE: return SQL_DIAG_CREATE_TABLE;
    case NODE_DROP_TABLE: return SQL_DIAG_DROP_TABLE;
    case NODE_SELECT: return SQL_DIAG_SELECT_CURSOR;
    case NODE_INSERT: return SQL_DIAG_INSERT;
    case NODE_DELETE: return SQL_DIAG_DELETE_WHERE;
    case NODE_UPDATE: return SQL_DIAG_UPDATE_WHERE;
    case NODE_PASSTHROUGH: return SQL_DIAG_UNKNOWN_STATEMENT;
    case NODE_CREATE_INDEX: return SQL_DIAG_CREATE_INDEX;
    case NODE_DROP_INDEX: return SQL_DIAG_DROP_INDEX;
    default: return -99;
    }
}

bool isWrite(const SQLNODE* statement) {
    int kind = statement ? statement->nodeKind : 0;
    return kind == NODE_INSERT || kind == NODE_DELETE || kind == NODE_UPDATE;
}

bool changedNothing(const STMT* stmt) {
    return (stmt->dynamicFunctionCode == SQL_DIAG_DELETE_WHERE ||
            stmt->dynamicFunctionCode == SQL_DIAG_UPDATE_WHERE) &&
           stmt->rowsAffected == 0;
}

bool odbc2(const STMT* stmt) { return stmt->dbc->env && stmt->dbc->env->odbcVersion == SQL_OV_ODBC2; }

void storeProcessed(STMT* stmt, SQLULEN value) {
    if (stmt->ipd.rowsProcessedPtr) *static_cast<SQLULEN*>(stmt->ipd.rowsProcessedPtr) = value;
}

void storeStatus(STMT* stmt, int64_t set, SQLUSMALLINT status) {
    if (auto* statuses = static_cast<SQLUSMALLINT*>(stmt->ipd.arrayStatusPtr)) statuses[set] = status;
}

// Every parameter set skipped by its operation entry: nothing runs.
[[nodiscard]] SQLRETURN skipEverySet(STMT* stmt, SQLNODE* statement, int64_t sets) {
    int32_t code = dynamicFunctionCodeOf(statement);
    if (code == -99) return fail(stmt, TLVX_ERR_WRONG_KIND);
    stmt->dynamicFunctionCode = code;
    for (int64_t i = 0; i < sets; ++i) storeStatus(stmt, i, SQL_PARAM_UNUSED);
    storeProcessed(stmt, static_cast<SQLULEN>(sets));
    stmt->paramsetIndex = 0;
    if (odbc2(stmt)) return SQL_SUCCESS;
    return changedNothing(stmt) ? SQL_NO_DATA : SQL_SUCCESS;
}

// A statement run by direct execution that left no result gives its tree up.
void releaseTurn(STMT* stmt) {
    qdbReleasePreparation(stmt);
    stmt->resultKind = RESULT_NONE;
    stmt->needData = false;
    stmt->needDataParam = nullptr;
    stmt->putDataLength = -1;
}

void resetAfterFailure(STMT* stmt) {
    stmt->rowsAffected = 0;
    stmt->rowCount = -1;
    if (stmt->ird.rowsProcessedPtr) *static_cast<SQLULEN*>(stmt->ird.rowsProcessedPtr) = static_cast<SQLULEN>(-1);
    storeProcessed(stmt, static_cast<SQLULEN>(-1));
    stmt->fetch.rowNumber = 0;
    stmt->rowStatusArray = nullptr;
    stmt->pendingOperation = PENDING_OPERATION_NONE;
}


// Runs the current parameter set, whose values are in place: push-down, the
// run, and the set's status. 0, or the code of a failed run.
[[nodiscard]] int runSet(STMT* stmt, SQLNODE* statement) {
    parameterRun& run = stmt->parameterSets;
    const int64_t i = stmt->paramsetIndex;
    QDB* qdb = stmt->dbc->qdb;
    const bool write = isWrite(statement);
    const pendingMark before = write ? markPending(qdb) : pendingMark{};
    RestoreServiceCount(stmt);
    int rc = OptimizeToRun(stmt, stmt->parseTree.get(), statement, QDBCaseSensitive(stmt->dbc->qdb));
    if (rc == 0) {
        rc = ExecuteQuery(stmt, nullptr, false);
        if (stmt->rowCount >= 0) {
            run.rowTotal += stmt->rowCount;
            run.counted = true;
        }
    }
    storeProcessed(stmt, static_cast<SQLULEN>(i + 1));
    const bool warned = rc != 0 && sqlReturnOf(rc) == SQL_SUCCESS_WITH_INFO;
    if (rc != 0 && !warned) {
        // A failed set leaves nothing of itself pending: the rows it changed
        // before it failed are taken back.
        if (write) restorePending(qdb, before);
        storeStatus(stmt, i, SQL_PARAM_ERROR);
        return rc;
    }
    if (write) keepPending(qdb);
    // A warning of one set does not keep the later sets from running.
    if (warned) run.warning = rc;
    storeStatus(stmt, i, run.setCut || warned ? SQL_PARAM_SUCCESS_WITH_INFO : SQL_PARAM_SUCCESS);
    run.cut = run.cut || run.setCut;
    run.setCut = false;
    return 0;
}

// Under autocommit a write's sets are committed when the call that ran them
// ends. A failed commit wrote none of the sets before `end`: each gets
// SQL_PARAM_ERROR, and the commit's failure becomes the statement's.
bool commitSets(STMT* stmt, SQLNODE* statement, int64_t end) {
    DBC* dbc = stmt->dbc;
    if (!isWrite(statement) || dbc->qdb->txnCapable == 0 || !dbc->autoCommit) return true;
    // The commit closes the connection's statements, this one too, which
    // clears the rows it changed: they are the call's count all the same.
    const int32_t affected = stmt->rowsAffected;
    if (succeeded(qdbSQLTransact(SQL_NULL_HENV, dbc, SQL_COMMIT))) {
        stmt->rowsAffected = affected;
        return true;
    }
    stmt->error.copyFrom(dbc->error);
    const auto* statuses = static_cast<const SQLUSMALLINT*>(stmt->ipd.arrayStatusPtr);
    for (int64_t i = 0; i < end; ++i)
        if (!statuses || statuses[i] != SQL_PARAM_UNUSED) storeStatus(stmt, i, SQL_PARAM_ERROR);
    return false;
}

// A set failed with `code`: the sets after it do not run, and those before it
// are committed under autocommit. SQL_ERROR.
[[nodiscard]] SQLRETURN failSet(STMT* stmt, SQLNODE* statement, int code) {
    const int64_t failed = stmt->paramsetIndex;
    for (int64_t i = failed + 1; i < stmt->parameterSets.sets; ++i) storeStatus(stmt, i, SQL_PARAM_UNUSED);
    stmt->needData = false;
    stmt->needDataParam = nullptr;
    stmt->putDataLength = -1;
    stmt->paramsetIndex = 0;
    // The set's own failure is reported unless the commit of the others failed too.
    const int32_t setFailure = code;
    const ErrorRecord own = stmt->error;
    const QDB* qdb = stmt->dbc->qdb;
    const bool pending = hasPendingChanges(qdb) || !qdb->pendingSystemDeletes.empty();
    if (!pending || commitSets(stmt, statement, failed)) {
        (void)stmt->error.set(setFailure, own.message(), own.detail());  // the call returns SQL_ERROR below
    }
    return SQL_ERROR;
}

// After the last set: autocommit of a write, the summed row count and the
// call's result. `dataAtExecution`: the last set ran from SQLParamData.
[[nodiscard]] SQLRETURN finishRun(STMT* stmt, SQLNODE* statement, bool dataAtExecution) {
    const parameterRun& run = stmt->parameterSets;
    stmt->needData = false;
    stmt->needDataParam = nullptr;
    stmt->putDataLength = -1;
    stmt->paramsetIndex = 0;
    if (!commitSets(stmt, statement, run.sets)) return SQL_ERROR;
    stmt->rowCount = run.counted ? static_cast<int32_t>(run.rowTotal) : -1;
    // The rows of every set, not only the last one's.
    if (run.counted) stmt->rowsAffected = stmt->rowCount > 0 ? stmt->rowCount : 0;
    if (run.cut || run.warning) {
        const SQLRETURN warned = stmt->error.set(run.warning ? run.warning : TLVX_ERR_TRUNCATED);
        if (!odbc2(stmt) && changedNothing(stmt)) return SQL_NO_DATA;
        return warned;
    }
    stmt->error.clearCode();
    if (dataAtExecution && !odbc2(stmt) && changedNothing(stmt)) return SQL_NO_DATA;
    return SQL_SUCCESS;
}

// Runs the parameter sets from paramsetIndex on. Stops with SQL_NEED_DATA at
// a set that awaits data at execution: it runs once its data has arrived.
[[nodiscard]] SQLRETURN runSetsFrom(STMT* stmt, SQLNODE* root, bool dataAtExecution) {
    SQLNODE* statement = AsRoot(root).statement;
    const bool hasParameters = AsRoot(root).firstParameter != nullptr;
    const auto* operations = hasParameters ? static_cast<const SQLUSMALLINT*>(stmt->apd->arrayStatusPtr) : nullptr;
    parameterRun& run = stmt->parameterSets;
    for (; stmt->paramsetIndex < run.sets; ++stmt->paramsetIndex) {
        const int64_t i = stmt->paramsetIndex;
        if (!setProceeds(operations, i)) {
            storeStatus(stmt, i, SQL_PARAM_UNUSED);
            storeProcessed(stmt, static_cast<SQLULEN>(i + 1));
            continue;
        }
        stmt->needData = false;
        stmt->needDataParam = nullptr;
        stmt->putDataLength = -1;
        run.setCut = false;
        if (int rc = hasParameters ? qdbBindParameterSet(stmt, root, i, run.setCut) : 0) {
            storeStatus(stmt, i, SQL_PARAM_ERROR);
            storeProcessed(stmt, static_cast<SQLULEN>(i + 1));
            return failSet(stmt, statement, rc);
        }
        if (stmt->needData) {
            stmt->pendingOperation = PENDING_OPERATION_NONE;
            return SQL_NEED_DATA;
        }
        if (int rc = runSet(stmt, statement)) return failSet(stmt, statement, rc);
    }
    return finishRun(stmt, statement, dataAtExecution);
}

}  // namespace

SQLRETURN qdbSQLExecute(STMT* stmt) {
    DBC* dbc = stmt->dbc;
    if (settingOn(dbc, keys::LOGSQL)) appendToLog(stmt->sqlText + "\n", connectionSecrets(dbc));
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    // A rest left by the parse of a prepared text is never run by this call.
    stmt->parse.hasBatchRest = false;
    QDB* qdb = dbc->qdb;
    if (qdb) qdb->currentStatement = stmt;
    if (stmt->resultKind != RESULT_NONE || stmt->needData || !stmt->parseTree || !qdb)
        return sequenceError(stmt, "SQLExecute");
    stmt->cursorClosedByTransaction = false;
    SQLNODE* root = stmt->parseTree.root();
    if (!root || root->nodeKind != NODE_ROOT) return fail(stmt, TLVX_ERR_WRONG_KIND);
    SQLNODE* statement = AsRoot(root).statement;
    stmt->rowCount = -1;
    stmt->fetch.rowNumber = 0;
    stmt->fetch.failed = false;
    stmt->fetch.deletedRows.clear();
    stmt->rowStatusArray = nullptr;
    stmt->pendingOperation = PENDING_OPERATION_NONE;

    // Parameter arrays only mean something to a statement with markers.
    const bool hasParameters = AsRoot(root).firstParameter != nullptr;
    const int64_t sets = hasParameters && stmt->paramsetSize > 1 ? stmt->paramsetSize : 1;
    const auto* operations = hasParameters ? static_cast<const SQLUSMALLINT*>(stmt->apd->arrayStatusPtr) : nullptr;
    bool anyProceeds = false;
    for (int64_t i = stmt->paramsetIndex; i < sets && !anyProceeds; ++i) anyProceeds = setProceeds(operations, i);
    if (!anyProceeds) return skipEverySet(stmt, statement, sets);

    stmt->parameterSets = parameterRun{};
    stmt->parameterSets.sets = sets;
    return runSetsFrom(stmt, root, false);
}

SQLRETURN qdbRunSuppliedSet(STMT* stmt) {
    SQLNODE* root = stmt->parseTree.root();
    if (!root || root->nodeKind != NODE_ROOT) return fail(stmt, TLVX_ERR_WRONG_KIND);
    if (int rc = runSet(stmt, AsRoot(root).statement)) return failSet(stmt, AsRoot(root).statement, rc);
    ++stmt->paramsetIndex;
    return runSetsFrom(stmt, root, true);
}

SQLRETURN qdbSQLExecDirect(STMT* stmt, const unsigned char* text, int length) {
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    // A result still open when the call comes stays open: the driver manager
    // holds it so after the refusal, and the application may fetch or close it.
    if (stmt->resultKind != RESULT_NONE || stmt->needData) return sequenceError(stmt, "SQLExecDirect");
    stmt->parse.hasBatchRest = false;
    std::string batch;
    populateString(batch, text, length);

    std::size_t start = 0;
    bool committedFirst = false;
    SQLRETURN result = SQL_SUCCESS;
    for (;;) {
        std::string_view rest = std::string_view(batch).substr(start);
        SQLRETURN rc = qdbPrepareBatchStatement(stmt, rest, start == 0);
        if (!succeeded(rc)) return rc;
        if (start == 0 && stmt->parse.form == ServiceForm::catalogs) {
            // The whole text selects the catalogs: it runs as SQLTables(%, "", "", "").
            SQLCHAR all[] = "%";
            SQLCHAR none[] = "";
            return qdbCatalogFinished(stmt, qdbSQLTables(stmt, all, 1, none, 0, none, 0, none, 0));
        }
        const bool more = hasFurtherStatement(stmt, rest);
        const std::size_t next = start + stmt->parse.batchRestOffset;
        if (start == 0 && more && !committedFirst) {
            if (int code = refuseBatch(stmt, batch)) {
                releaseTurn(stmt);
                resetAfterFailure(stmt);
                return fail(stmt, code);
            }
        }
        rc = qdbSQLExecute(stmt);
        if (rc == SQL_ERROR && stmt->error.code() == CODE_DDL_COMMITTED_STATEMENT_GONE && !committedFirst) {
            // Data definition met an open transaction, which was committed: run it again.
            releaseTurn(stmt);
            resetAfterFailure(stmt);
            committedFirst = true;
            continue;
        }
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NEED_DATA && rc != SQL_NO_DATA) {
            releaseTurn(stmt);
            resetAfterFailure(stmt);
            return rc;
        }
        if (stmt->resultKind == RESULT_QUERY || rc == SQL_NEED_DATA) {
            // The fetch or the data-at-execution calls need the tree.
            stmt->prepared = false;
        } else {
            releaseTurn(stmt);
            if (stmt->error.code() == TLVX_ERR_SERVICE) return SQL_ERROR;
        }
        result = rc;
        if (!more) break;
        start = next;
    }
    if (committedFirst && succeeded(result)) {
        return stmt->error.set(CODE_DDL_COMMITTED_FIRST);
    }
    return result;
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT h) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLExecute", stmt, [&] { return qdbSQLExecute(stmt); });
}

// Run under the call lock by both SQLExecDirect forms: an unexpected failure
// leaves no result open.
SQLRETURN qdbSQLExecDirectSettled(STMT* stmt, const unsigned char* text, int length) {
    try {
        return qdbSQLExecDirect(stmt, text, length);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        stmt->resultKind = RESULT_NONE;
        throw;
    }
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuardWithText("SQLExecDirect", stmt, [&] { return qdbSQLExecDirectSettled(stmt, text, length); });
}

SQLRETURN qdbSQLNativeSql(DBC* dbc, const SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out, SQLINTEGER outLength,
                          SQLINTEGER* textLength) {
    std::string text;
    populateString(text, in, inLength);
    // A statement of the connection's own, in none of its lists.
    auto scratch = std::make_unique<STMT>(dbc);
    const int parsed = Parse(scratch.get(), dbc->qdb, text.data(), text.size(), scratch->parseTree.slot());
    if (parsed != 0) return dbc->error.set(parsed, scratch->error.detail());
    dbc->error.clearCode();
    scratch->parseTree.reset();
    if (textLength) *textLength = static_cast<SQLINTEGER>(text.size());
    if (out) {
        if (outLength > static_cast<SQLINTEGER>(text.size())) {
            text.copy(reinterpret_cast<char*>(out), text.size());
            out[text.size()] = '\0';
        } else {
            if (outLength >= 1) {
                text.copy(reinterpret_cast<char*>(out), static_cast<std::size_t>(outLength - 1));
                out[outLength - 1] = '\0';
            }
            return dbc->error.set(TLVX_ERR_TRUNCATED);
        }
    }
    return SQL_SUCCESS;
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC h, SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out,
                                             SQLINTEGER outLength, SQLINTEGER* textLength) {
    DBC* dbc = static_cast<DBC*>(h);
    return entryGuard("SQLNativeSql", dbc,
                      [&] { return qdbSQLNativeSql(dbc, in, inLength, out, outLength, textLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT h) {
    STMT* stmt = static_cast<STMT*>(h);
    if (!stmt) return SQL_INVALID_HANDLE;
    // A call running on the statement holds the connection's lock: the flag
    // stops its request, and this returns at once rather than wait for it.
    stmt->cancelRequested = true;
    if (callRunningOn(stmt)) return SQL_SUCCESS;
    return entryGuard("SQLCancel", stmt, [&]() -> SQLRETURN {
        // Nothing ran on the statement: the flag is not for its next call.
        stmt->cancelRequested = false;
        stmt->error.clearCode();
        // The driver manager takes the cursor of an idle statement as closed
        // after a cancel (ODBC 2's rule): so does the driver.
        if (!stmt->needData)
            return stmt->resultKind == RESULT_NONE ? SQL_SUCCESS : qdbSQLFreeStmt(stmt, SQL_CLOSE);
        if (stmt->pendingOperation != PENDING_OPERATION_NONE) {
            stmt->needData = false;
            stmt->needDataParam = nullptr;
            stmt->putDataLength = -1;
            stmt->pendingOperation = PENDING_OPERATION_NONE;
            return SQL_SUCCESS;
        }
        // The execution is abandoned: the next one starts again at the first set.
        stmt->paramsetIndex = 0;
        return qdbSQLFreeStmt(stmt, SQL_CLOSE);
    });
}
