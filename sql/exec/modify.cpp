// INSERT, UPDATE and DELETE. Values are evaluated, converted to what the target
// column holds and put into the record cache; write-back decides whether a
// record goes into the pending CSV lines or to the service at once.
//
// A DELETE is sent as one purge only when its own WHERE was evaluated by the
// service completely (decided right after its rewind, before any subquery
// runs) and autocommit is on; the purge carries the table's whole query, its
// count is what the service reports, and the table's cached records are
// dropped. Without autocommit the matching ids join the pending deletions, so
// that nothing is sent before the commit and a rollback sends nothing.
#include "sql/exec/modify.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/diagnostic_text.h"
#include "base/internal_codes.h"
#include "convert/bcd.h"
#include "convert/text_to_values.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/system_tables.h"
#include "qdb/table_def.h"
#include "qdb/table_flush.h"
#include "qdb/writeback.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/fetch_position.h"
#include "sql/exec/execute.h"
#include "sql/node_access.h"
#include "sql/plan/pushdown_flags.h"
#include "sql/exec/record_loop.h"
#include "sql/service_prepare.h"
#include "sql/statement_record.h"

namespace {

constexpr int32_t FUNCTION_INSERT = 50;
constexpr int32_t FUNCTION_DELETE = 19;
constexpr int32_t FUNCTION_UPDATE = 82;
constexpr short PUT_CUT = 2;

[[nodiscard]] int tableFailed(STMT* stmt, int code) {
    if (stmt->dbc && stmt->dbc->qdb) QDBGetErrorMessage(stmt->dbc->qdb, stmt->error);
    return code;
}

void noteCut(STMT* stmt) { stmt->execution.pendingCode = TLVX_ERR_TRUNCATED; }

void publishCount(STMT* stmt, int32_t count) {
    stmt->rowsAffected = count;
    stmt->rowCount = count;
}

// The statement's push-down flags are the write's own while its rows are
// found: a SELECT run before it, or a subquery of its WHERE, never stands in.
// The WHERE flag starts set, so that the table layer can clear it while the
// table is rewound when it leaves the key restrictions to the executor.
class WriteScope {
public:
    explicit WriteScope(STMT* stmt)
        : stmt_(stmt), where_(stmt->pushDown.wherePushedDown), sorts_(stmt->pushDown.sortsPushedDown) {
        stmt->pushDown.wherePushedDown = true;
        stmt->pushDown.sortsPushedDown = true;
    }
    void setWherePushed(bool pushed) { stmt_->pushDown.wherePushedDown = pushed; }
    ~WriteScope() {
        stmt_->pushDown.wherePushedDown = where_;
        stmt_->pushDown.sortsPushedDown = sorts_;
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

private:
    STMT* stmt_;
    bool where_;
    bool sorts_;
};

// The text of a double in plain decimal form (shortest that reads back).
std::string plainDecimal(double value) {
    char buffer[400];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (end.ec != std::errc()) return "0";
    return std::string(buffer, end.ptr);
}

bool isText(int32_t type) { return type == TLVX_CHAR || type == TLVX_NUMERIC; }

// 1011 for a number its column cannot store, naming the column and the value.
[[nodiscard]] int refuseNumber(STMT* stmt, const ColumnNode& c, const SQLNODE* value, double number) {
    const bool finite = std::isfinite(number);
    const std::string shown = std::isnan(number) ? "NaN"
                              : !finite          ? (number > 0 ? "infinity" : "-infinity")
                                                 : plainDecimal(number);
    std::string detail = std::string("column ") + (c.columnName ? c.columnName : "?") + ", value " +
                         QuotedDetailValue(shown);
    if (value->nodeKind == NODE_PARAMETER)
        detail += " (parameter " + std::to_string(value->parameter.ordinal) + ")";
    detail += finite ? ": an INTEGER column holds -2147483648 to 2147483647"
                     : ": a number column takes no infinity or NaN";
    stmt->error.setDetail(detail);
    return CONV_OUT_OF_RANGE;
}

// Only what the application wrote itself, a literal or a bound parameter, may
// name local files to upload; anything else may carry service data.
valueSource sourceOf(const SQLNODE* value) {
    return value->nodeKind == NODE_STRING || value->nodeKind == NODE_PARAMETER ? valueSource::application
                                                                               : valueSource::service;
}

// Converts the evaluated `value` into what column reference `column` holds and
// puts it into the current record of `def`. 0 or a driver code.
[[nodiscard]] int storeValue(STMT* stmt, QDBTABLEDEF* def, SQLNODE* column, SQLNODE* value) {
    ColumnNode& c = AsColumn(column);
    const bool null = value->isNull != 0;
    const int32_t from = value->valueType;
    short cType = SQL_C_CHAR;
    const void* data = nullptr;
    int64_t length = 0;
    switch (column->valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE: {
        double number = 0.0;
        if (null) {
        } else if (from == TLVX_NUMERIC) {
            int rc = CharToDouble(value->value.text ? value->value.text : "", SQL_NTS, false, -1.7E308, 1.7E308,
                                  &number);
            if (rc != 0 && rc != TLVX_ERR_TRUNCATED) return rc;
        } else if (from == TLVX_INTEGER || from == TLVX_DOUBLE) {
            number = value->value.number;
        } else {
            return TLVX_ERR_WRONG_KIND;
        }
        if (!null && !StorableNumber(number, column->sqlType)) return refuseNumber(stmt, c, value, number);
        column->value.number = number;
        cType = SQL_C_DOUBLE;
        data = &column->value.number;
        length = sizeof(double);
        break;
    }
    case TLVX_NUMERIC: {
        if (!c.valueText) return TLVX_ERR_WRONG_KIND;
        std::string text;
        if (null) {
            text = "0";
        } else if (from == TLVX_NUMERIC) {
            text = value->value.text ? value->value.text : "0";
        } else if (from == TLVX_INTEGER || from == TLVX_DOUBLE) {
            text = plainDecimal(value->value.number);
        } else {
            return TLVX_ERR_WRONG_KIND;
        }
        const long size = column->precision + 3;
        int rc = BCDNormalize(text.c_str(), static_cast<long>(text.size()), c.valueText, size, column->precision,
                              column->scale);
        if (rc == TLVX_ERR_TRUNCATED) noteCut(stmt);
        else if (rc != 0)
            return rc;
        data = c.valueText;
        length = static_cast<int64_t>(std::strlen(c.valueText));
        break;
    }
    case TLVX_CHAR:
        if (!null && !isText(from)) return TLVX_ERR_WRONG_KIND;
        data = null ? "" : value->value.text ? value->value.text : "";
        length = static_cast<int64_t>(std::strlen(static_cast<const char*>(data)));
        break;
    case TLVX_BINARY:
        if (!null && (from != TLVX_BINARY || !value->value.binary)) return TLVX_ERR_WRONG_KIND;
        cType = SQL_C_BINARY;
        if (!null) {
            std::memcpy(&length, value->value.binary, sizeof length);
            data = value->value.binary + sizeof(int64_t);
        }
        break;
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP:
        if (!null && from != column->valueType) return TLVX_ERR_WRONG_KIND;
        cType = static_cast<short>(column->valueType);  // SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP
        data = &value->value;
        length = column->valueType == TLVX_TIMESTAMP ? sizeof(TIMESTAMP_STRUCT) : sizeof(DATE_STRUCT);
        break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    if (null) length = SQL_NULL_DATA;
    short put = QDBPutData(def, static_cast<unsigned short>(c.columnIndex), cType, data, length, sourceOf(value));
    if (put != 0 && put != PUT_CUT) return tableFailed(stmt, put);
    stmt->inTransaction = true;
    if (put == PUT_CUT) noteCut(stmt);
    return 0;
}

// A value cut while it was evaluated is still a value: the run reports it at its end.
[[nodiscard]] int evaluate(STMT* stmt, SQLNODE* node) {
    int code = EvaluateExpression(stmt, node);
    if (code == TLVX_ERR_TRUNCATED) {
        noteCut(stmt);
        return 0;
    }
    return code;
}

// Takes a new record that could not be written out of the cache again.
[[nodiscard]] int discard(STMT* stmt, QDBTABLEDEF* def, int code) {
    if (QDBDeleteRecord(def) == 0) stmt->inTransaction = true;
    return code;
}

[[nodiscard]] int runServiceStatement(STMT* stmt) {
    if (!stmt->serviceStatement) return 0;
    int scratch = 0;
    int functionCode = stmt->dynamicFunctionCode;
    short code = executeServiceStatement(stmt, &scratch, &functionCode);
    stmt->dynamicFunctionCode = functionCode;
    if (code != 0) return tableFailed(stmt, code);
    stmt->inTransaction = true;
    return 0;
}

// The one table an UPDATE or DELETE writes, the statement marked for it;
// null when the table node has no table of its own.
QDBTABLEDEF* writeTarget(STMT* stmt, SQLNODE* table, int32_t functionCode) {
    stmt->dynamicFunctionCode = functionCode;
    stmt->changedInTransaction = true;
    return table && AsTable(table).tableDef ? AsTable(table).tableDef : nullptr;
}

// Runs the statement's service statement and rewinds the table; the counters
// start at 0. 0, 1038 (no row can come) or a code.
[[nodiscard]] int rewindTarget(STMT* stmt, SQLNODE* table) {
    if (int code = runServiceStatement(stmt)) return code;
    int code = Rewind(stmt, table);
    stmt->rowsAffected = 0;
    stmt->rowCount = 0;
    return code;
}

// One new record from the values of `values` (value-list items) for the
// columns of `columns`.
[[nodiscard]] int insertRow(STMT* stmt, QDBTABLEDEF* def, SQLNODE* columns, SQLNODE* values, bool rerun) {
    stmt->changedInTransaction = true;
    if (!rerun) {
        short code = QDBInsertRecord(def);
        if (code != 0) return tableFailed(stmt, code);
    }
    stmt->inTransaction = true;
    SQLNODE* item = values;
    for (SQLNODE* c = columns; c;
         c = AsColumnItem(c).nextColumn, item = item ? AsValueItem(item).nextValue : nullptr) {
        if (!item) break;
        SQLNODE* value = AsValueItem(item).expression;
        if (!value) continue;
        // A re-run for data supplied at execution stores only that data.
        if (rerun && !(value->nodeKind == NODE_PARAMETER && AsParameter(value).needsData)) continue;
        int code = evaluate(stmt, value);
        if (code != 0) return discard(stmt, def, code);
        code = storeValue(stmt, def, AsColumnItem(c).column, value);
        if (code != 0) return discard(stmt, def, code);
    }
    short code = QDBUpdateRecord(def);
    if (code != 0) return discard(stmt, def, tableFailed(stmt, code));
    stmt->inTransaction = true;
    ++stmt->rowsAffected;
    return 0;
}

bool autocommitOn(const STMT* stmt) { return stmt->dbc && stmt->dbc->autoCommit; }

// Right after the rewind: whether the service evaluates the write's whole
// WHERE for the table. Every comparison must be marked, the table layer must
// have kept its key restrictions, and push-down must have left the table
// nothing to test.
bool wholeWherePushed(STMT* stmt, QDBTABLEDEF* def, SQLNODE* where) {
    if (!where) return true;
    return stmt->pushDown.wherePushedDown && def->pushDown.wherePushed &&
           predicatePushedDown(stmt, where, OP_ASSIGN);
}

// The table's query then selects exactly the rows to delete: a WHERE became
// criteria of its own (a report's criteria alone do not stand for it).
bool serviceSelectsRows(STMT* stmt, QDBTABLEDEF* def, SQLNODE* where, bool wherePushed) {
    if (stmt->serviceStatement || !wherePushed) return false;
    return !where || !def->reading.restrictionTerms.empty() || !def->pushDown.whereCriteria.empty();
}

// Deletes every record the loop finds, one by one; `idsOnly` when the service
// has already selected exactly the records to delete.
[[nodiscard]] int deleteRowByRow(STMT* stmt, SQLNODE* table, SQLNODE* where, bool idsOnly) {
    QDBTABLEDEF* def = AsTable(table).tableDef;
    stmt->rowsAffected = 0;
    for (;;) {
        int code = NextRecord(stmt, table, where, idsOnly);
        if (code == RES_NO_DATA) break;
        if (code != 0) return code;
        short deleted = QDBDeleteRecord(def);
        if (deleted != 0) return tableFailed(stmt, deleted);
        stmt->inTransaction = true;
        ++stmt->rowsAffected;
    }
    stmt->rowCount = stmt->rowsAffected;
    return 0;
}

// One purge request with the table's whole query; the count is the service's.
int purge(STMT* stmt, QDBTABLEDEF* def) {
    QDB* qdb = def->qdb;
    // Under autocommit nothing else should be pending; whatever is goes first.
    if (hasPendingChanges(qdb)) {
        if (short code = QDBCommitTxn(qdb, failedChanges::discarded)) return tableFailed(stmt, code);
    }
    std::string query = QuickBaseTableCache::tableQuery(def);
    if (query.empty()) query = queryCriteria::everyRecord();
    // A request state of its own: nothing left by an earlier request can pass for this one's outcome.
    requestState state;
    int deleted = qdb->cache.client.purgeRecords(state, def->dbid, query);
    if (!state.ok()) {
        if (QDBOutcomeUnknown(state))
            state.errdetail += " The records of table " + def->dbid + " may or may not have been deleted.";
        QDBSetErrorMessage(qdb, state, false);
        stmt->error.clearMessage();
        QDBGetErrorMessage(qdb, stmt->error);
        return TLVX_ERR_SERVICE;
    }
    stmt->inTransaction = true;
    QDBDropTableRecords(def);
    publishCount(stmt, deleted);
    return 0;
}

}  // namespace

bool StorableNumber(double number, int16_t sqlType) {
    if (!std::isfinite(number)) return false;
    // A value an INTEGER column could not read back would fail every read of its record.
    return sqlType != SQL_INTEGER || (number >= -2147483648.0 && number <= 2147483647.0);
}

int ExecuteInsert(STMT* stmt, SQLNODE* insert) {
    stmt->dynamicFunctionCode = FUNCTION_INSERT;
    InsertNode& ins = AsInsert(insert);
    if (!ins.table || !AsTable(ins.table).tableDef) return TLVX_ERR_WRONG_KIND;
    QDBTABLEDEF* def = AsTable(ins.table).tableDef;
    const bool rerun = def->execution.paramRowInsert;
    SQLNODE* source = ins.values;
    stmt->rowsAffected = 0;
    if (source && source->nodeKind == NODE_SELECT) {
        int code = ExecuteQuery(stmt, source, false);
        // The source's run names itself in the diagnostics; the statement is an INSERT.
        stmt->dynamicFunctionCode = FUNCTION_INSERT;
        if (code == TLVX_ERR_TRUNCATED) noteCut(stmt);
        else if (code != 0 && code != RES_NO_DATA)
            return code;
        if (code != RES_NO_DATA) {
            SQLNODE* select = source;
            for (;;) {
                code = FetchRow(stmt, select, SQL_FETCH_NEXT, 0);
                if (code == RES_NO_DATA) break;
                if (code != 0) return code;
                code = insertRow(stmt, def, ins.columnList, AsSelect(select).selectList, false);
                if (code != 0) return code;
            }
        }
    } else {
        int code = insertRow(stmt, def, ins.columnList, source, rerun);
        if (code != 0) return code;
    }
    stmt->rowCount = stmt->rowsAffected;
    return stmt->execution.pendingCode;
}

int ExecuteUpdate(STMT* stmt, SQLNODE* update) {
    UpdateNode& up = AsUpdate(update);
    QDBTABLEDEF* def = writeTarget(stmt, up.table, FUNCTION_UPDATE);
    if (!def) return TLVX_ERR_WRONG_KIND;
    // Write-back needs a stored record's key to send the change by it.
    if (def->keyFid != RIDFID && def->qdb) def->qdb->cache.addFIDToCList(def, def->keyFid);
    WriteScope scope(stmt);
    int code = rewindTarget(stmt, up.table);
    if (code == RES_NO_DATA) return stmt->execution.pendingCode;
    if (code != 0) return code;
    scope.setWherePushed(wholeWherePushed(stmt, def, up.where));
    for (;;) {
        code = NextRecord(stmt, up.table, up.where, false);
        if (code == RES_NO_DATA) break;
        if (code != 0) return code;
        // Every new value is taken from the record as it was: SET a = b, b = a swaps.
        for (SQLNODE* s = up.setList; s; s = AsSetItem(s).nextSet)
            if (SQLNODE* value = AsSetItem(s).value; value && (code = evaluate(stmt, value)) != 0) return code;
        for (SQLNODE* s = up.setList; s; s = AsSetItem(s).nextSet) {
            if (!AsSetItem(s).value) continue;
            if ((code = storeValue(stmt, def, AsSetItem(s).column, AsSetItem(s).value)) != 0) return code;
        }
        short written = QDBUpdateRecord(def);
        if (written != 0) return tableFailed(stmt, written);
        stmt->inTransaction = true;
        ++stmt->rowsAffected;
        stmt->rowCount = stmt->rowsAffected;
    }
    stmt->rowCount = stmt->rowsAffected;
    return stmt->execution.pendingCode;
}

int ExecuteDelete(STMT* stmt, SQLNODE* del) {
    DeleteNode& d = AsDelete(del);
    QDBTABLEDEF* def = writeTarget(stmt, d.table, FUNCTION_DELETE);
    if (!def) return TLVX_ERR_WRONG_KIND;
    WriteScope scope(stmt);
    int code = rewindTarget(stmt, d.table);
    if (code == RES_NO_DATA) return stmt->execution.pendingCode;
    if (code != 0) return code;
    // Read from this DELETE's own marks, before anything else has run.
    const bool wherePushed = wholeWherePushed(stmt, def, d.where);
    scope.setWherePushed(wherePushed);
    const bool serviceSelects = serviceSelectsRows(stmt, def, d.where, wherePushed);
    if (serviceSelects && autocommitOn(stmt)) {
        if ((code = purge(stmt, def)) != 0) return code;
        return stmt->execution.pendingCode;
    }
    code = deleteRowByRow(stmt, d.table, serviceSelects ? nullptr : d.where, serviceSelects);
    return code != 0 ? code : stmt->execution.pendingCode;
}
