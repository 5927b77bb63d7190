// The one-row answers of service statements: the system variables, a select
// of a bare number, and record counts, which the service counts with one
// API_DoQueryCount whenever the whole WHERE clause went to it.
#include <cstdlib>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/service_answers.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/statement_parts.h"

namespace {

// The table of a report "dbid~qid" is counted: its criteria are in the query.
std::string countedDbid(std::string dbid) {
    // "abc~5" and "abc~-5" give "abc". "abc12" stays whole, as no '~' stands before its digits.
    size_t end = dbid.size();
    size_t digits = end;
    while (digits > 0 && dbid[digits - 1] >= '0' && dbid[digits - 1] <= '9') --digits;
    if (digits == end) return dbid;
    size_t start = digits;
    if (start > 0 && dbid[start - 1] == '-') --start;
    if (start > 0 && dbid[start - 1] == '~') dbid.resize(start - 1);
    return dbid;
}

}  // namespace

// Stores the value as the single cell of the target's cached table and lists its record id.
// Callers may pass a value from a service call whose outcome they have not checked; the error test
// here covers them.
short completeOneRow(QDBSTATEMENT* statement, const std::string& value, int* rowCount) {
    QDB* qdb = statement->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    cache.tableCaches[statement->target].set(QDB_RECORD_ID_FOR_SINGLE_ROW_RESULT, QDB_FID_FOR_SINGLE_ROW_RESULT,
                                             value);
    statement->recordIds.push_back(QDB_RECORD_ID_FOR_SINGLE_ROW_RESULT);
    *rowCount = static_cast<int>(statement->recordIds.size());
    if (cache.client.state.errcode != QDB_NO_ERROR) {
        QDBSetErrorMessage(qdb, cache.client.state, false);
        return qdb->lastResult;
    }
    // Set only on success: after an error the cell and the id are in place, but the table is not
    // marked complete.
    cache.tableComplete[statement->target] = true;
    return 0;
}

// Returns false, with `result` untouched, when the target is no system variable. True means the
// statement was handled, even if `result` holds an error.
bool answerSystemVariable(QDBSTATEMENT* statement, int* rowCount, short& result) {
    QDB* qdb = statement->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    const std::string& target = statement->target;
    std::string value;
    if (target == TOLVEX_RETURN_LATEST_RID_DBID) {
        // Without a latest record there is no row: the code is returned and neither the cache nor
        // the row count is touched.
        if (cache.lastRecordTable.empty()) {
            qdb->lastResult = CODE_NO_LATEST_RECORD;
            result = CODE_NO_LATEST_RECORD;
            return true;
        }
        value = tos<int>(cache.lastRecordId);
    } else if (target == TOLVEX_RETURN_NEW_TICKET_DBID) {
        // The held ticket is blanked first so that authenticate starts without one. A failure is
        // left in the client's state for completeOneRow to report.
        cache.client.setTicket(std::string());
        value = cache.client.authenticate(cache.client.state);
    } else if (target == TOLVEX_RETURN_TICKET_DBID) {
        value = cache.client.getTicket();
    } else if (target == TOLVEX_RETURN_SERVER_NAME_DBID) {
        value = getComputerName();
    } else if (target == TOLVEX_RETURN_VERSION_DBID) {
        value = TOLVEX_VERSION_TEXT;
    } else if (target == TOLVEX_RETURN_MODULE_NAME_DBID) {
        value = qdb->callingProgram;
    } else if (target == TOLVEX_RETURN_LATEST_CREATE_TABLE_DBID) {
        value = qdb->lastCreatedDbid;
    } else if (target == TOLVEX_RETURN_UID) {
        // uid is read only after loadUID has had the chance to fill it.
        cache.client.loadUID(cache.client.state);
        value = cache.client.uid;
    } else if (target == TOLVEX_RETURN_INTEGER) {
        value = tos<int>(statement->bareNumber);
    } else {
        return false;
    }
    result = completeOneRow(statement, value, rowCount);
    return true;
}

// Picks the cheapest source that still gives the right count: the service's count, its ids
// adjusted for pending changes, a known zero, or the record loop. The loop cases return 0 without
// setting a row count, as the answer does not exist yet.
short answerRecordCount(QDBSTATEMENT* statement, int* rowCount) {
    QDB* qdb = statement->qdb;
    const recordCountQuery& query = statement->countQuery;
    if (!query.table) {
        // Counted by the record loop like any aggregate.
        statement->recordLoop = true;
        return 0;
    }
    const statementParts* current = qdb->currentStatement;
    QDBTABLEDEF* definition = query.table;
    const bool where = query.hasWhere;
    QuickBaseTableCache& cache = qdb->cache;
    std::string value;
    if (definition->reading.foldPending && !where) {
        // The service's count would leave out the pending changes: its ids
        // are counted as they will be after the commit.
        std::vector<int32_t> ids;
        cache.client.getRidVector(cache.client.state, definition->dbid,
                                  QuickBaseTableCache::tableQuery(definition), "3", "sortorder-A", ids);
        // Checked before the ids are used, so a failed read is never stored as a count of 0.
        if (cache.client.state.errcode != QDB_NO_ERROR) {
            QDBSetErrorMessage(qdb, cache.client.state, false);
            return qdb->lastResult;
        }
        foldPendingIds(definition, ids);
        value = tos(ids.size());
    } else if (definition->reading.foldPending) {
        // With both pending changes and a WHERE clause, neither the service's count nor its ids
        // suffice, since QDBRestrict leaves the clause to the executor whenever changes are
        // pending.
        statement->recordLoop = true;
        cache.tableComplete[statement->target] = false;
        return 0;
    } else if (!where ||
               (!definition->pushDown.whereCriteria.empty() && current && current->pushDown.wherePushedDown)) {
        // Reached without a WHERE clause, or when the clause was pushed down and left criteria to
        // send. Empty criteria do not qualify, since the count would then ignore the clause.
        const int count = cache.client.countRecords(cache.client.state, countedDbid(definition->dbid),
                                                    QuickBaseTableCache::tableQuery(definition));
        if (cache.client.state.errcode != QDB_NO_ERROR) {
            QDBSetErrorMessage(qdb, cache.client.state, false);
            return qdb->lastResult;
        }
        value = tos<int>(count);
    } else if (query.whereNeverTrue) {
        // A condition that can never hold needs no request.
        value = "0";
    } else {
        // The service cannot apply this clause, so the executor must test the records themselves;
        // the target is marked incomplete for that.
        statement->recordLoop = true;
        cache.tableComplete[statement->target] = false;
        return 0;
    }
    // Only the answer's own cell is read from here on.
    definition->reading.neededFields.clear();
    // Set before the row is stored, so it stays set even if completeOneRow reports an error.
    statement->countAnswered = true;
    return completeOneRow(statement, value, rowCount);
}
