// SQLSetPos: position on the current row, refresh the bound buffers from it,
// or update, delete or add a record from the bound buffers. The values of an
// update or add are prepared into the bound records' parameter nodes here and
// written by SetPos (results.cpp), at once or after data at execution.
#include "results/positioned_writes.h"

#include <cstdlib>
#include <cstring>

#include "base/internal_codes.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "qdb/writeback.h"
#include "results/results.h"
#include "results/rowset_fetch.h"
#include "results/seams.h"
#include "sql/node_access.h"
#include "sql/exec/parameter_values.h"
#include "sql/statement_record.h"

namespace {

// A positioned call fails whatever the code (a fetch's 1038 too).
[[nodiscard]] SQLRETURN fail(STMT* s, int code) {
    (void)s->error.set(code);
    return SQL_ERROR;
}

// The length that decides how a bound value of bound-array row `row` (from 1)
// is written: SQL_COLUMN_IGNORE, then SQL_NULL_DATA from the indicator, then
// the length; SQL_NTS without a length.
SQLLEN lengthWord(const DESC* ard, const DescriptorRow* r, int64_t row) {
    auto* lengthPtr = static_cast<SQLLEN*>(boundAddress(ard, r->octetLengthPtr, row - 1, sizeof(SQLLEN)));
    auto* indicatorPtr = static_cast<SQLLEN*>(boundAddress(ard, r->indicatorPtr, row - 1, sizeof(SQLLEN)));
    if (lengthPtr && *lengthPtr == SQL_COLUMN_IGNORE) return SQL_COLUMN_IGNORE;
    if (indicatorPtr && *indicatorPtr == SQL_NULL_DATA) return SQL_NULL_DATA;
    return lengthPtr ? *lengthPtr : SQL_NTS;
}

bool atExecution(SQLLEN length) { return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET; }

// A value that starts empty: text in the record's own buffer, zero numbers
// and dates. 1003 for a value type that cannot be written.
[[nodiscard]] int makeEmpty(DescriptorRow* r, const SQLNODE* column) {
    SQLNODE& node = r->paramNode;
    node.valueType = column->valueType;
    node.sqlType = column->sqlType;
    node.precision = column->precision;
    node.scale = column->scale;
    node.isNull = 1;
    std::free(node.parameter.dataBuffer);
    node.parameter.dataBuffer = nullptr;
    node.parameter.dataBufferSize = 0;
    node.parameter.needsData = 0;
    switch (node.valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE: node.value.number = 0.0; return 0;
    case TLVX_CHAR:
    case TLVX_NUMERIC:
        r->valueBuffer[0] = 0;
        node.value.text = reinterpret_cast<char*>(r->valueBuffer);
        return 0;
    case TLVX_BINARY:
        std::memset(r->valueBuffer, 0, 8);
        node.value.binary = r->valueBuffer;
        return 0;
    case TLVX_DATE: node.value.date = DATE_STRUCT{}; return 0;
    case TLVX_TIME: node.value.time = TIME_STRUCT{}; return 0;
    case TLVX_TIMESTAMP: node.value.timestamp = TIMESTAMP_STRUCT{}; return 0;
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}

// Finds the current row again; sets the row number. 0, 1 (record gone) or a code.
[[nodiscard]] int refindRow(STMT* s, SQLNODE*& select) {
    SQLNODE*& root = s->parseTree->front()->root.statement;
    int code = FetchRow(s, root, SQL_FETCH_RELATIVE, 0);
    select = root;
    SelectNode& first = cursorOf(select);
    if (code == 0 || code == 1) s->fetch.rowNumber = first.currentRow + 1;
    return code;
}

// A fetch of several rows leaves the cursor on the rowset's last row: row n
// (from 1) of the rowset is row rowsetStart + n - 1 of the result. Only a
// materialised result can go back to an earlier one. A record found gone is
// left for the operation's own look to report.
[[nodiscard]] int goToRowsetRow(STMT* s, SQLNODE*& select, SQLULEN rowNumber) {
    const int64_t target = s->fetch.rowsetStart + static_cast<int64_t>(rowNumber) - 1;
    if (target == s->fetch.rowNumber) return 0;
    SelectNode& first = cursorOf(select);
    if (!first.rows || first.rows->rows.empty()) return TLVX_ERR_NOT_SUPPORTED;
    SQLNODE*& root = s->parseTree->front()->root.statement;
    int code = FetchRow(s, root, SQL_FETCH_ABSOLUTE, static_cast<long>(target));
    select = root;
    if (code == 0 || code == 1) s->fetch.rowNumber = cursorOf(select).currentRow + 1;
    return code == 1 ? 0 : code;
}

[[nodiscard]] SQLRETURN refresh(STMT* s, SQLNODE* select, int64_t index) {
    int code = refindRow(s, select);
    if (code == 1) {
        setRowStatus(s, index, SQL_ROW_DELETED);
        setRowsFetched(s, 1);
        // A refresh only reports the record gone: it warns, where a write fails.
        (void)s->error.set(RES_ROW_DELETED);
        return SQL_SUCCESS_WITH_INFO;
    }
    if (code != 0) return fail(s, code);
    s->error.clearCode();
    setRowsFetched(s, 1);
    s->fetch.rowsetIndex = static_cast<int32_t>(index);
    int warning = 0;
    SQLRETURN rc = transferBoundColumns(s, warning);
    s->fetch.rowsetIndex = 0;
    if (rc == SQL_ERROR) {
        setRowStatus(s, index, SQL_ROW_ERROR);
        return SQL_ERROR;
    }
    setRowStatus(s, index, warning ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS);
    return s->error.set(warning);
}

[[nodiscard]] SQLRETURN deleteRow(STMT* s, SQLNODE* select, int64_t index) {
    s->rowsAffected = 0;
    setRowsFetched(s, 1);
    int code = refindRow(s, select);
    if (code == 1) {
        setRowStatus(s, index, SQL_ROW_ERROR);
        return fail(s, RES_ROW_DELETED);
    }
    if (code != 0) return fail(s, code);
    QDBTABLEDEF* table = writtenTable(select);
    if (table) table->qdb->currentStatement = s;
    code = table ? QDBDeleteRecord(table) : TLVX_ERR_WRONG_KIND;
    if (code != 0) {
        if (s->dbc->qdb) QDBGetErrorMessage(s->dbc->qdb, s->error);
        setRowStatus(s, index, SQL_ROW_ERROR);
        return fail(s, code);
    }
    s->inTransaction = true;
    s->rowsAffected = 1;
    setRowStatus(s, index, SQL_ROW_DELETED);
    s->fetch.deletedRows.push_back(s->fetch.rowsetStart + index);
    const SQLRETURN rc = commitPositionedWrite(s, index, SQL_SUCCESS);
    s->positionedRowCount = SQL_SUCCEEDED(rc) ? 1 : 0;
    return rc;
}

}  // namespace

SQLRETURN commitPositionedWrite(STMT* s, int64_t statusRow, SQLRETURN rc) {
    QDB* qdb = s->dbc->qdb;
    if (!SQL_SUCCEEDED(rc) || !qdb || qdb->txnCapable == SQL_TC_NONE || !s->dbc->autoCommit) return rc;
    qdb->currentStatement = s;
    if (short code = QDBCommitTxn(qdb, failedChanges::discarded)) {
        QDBGetErrorMessage(qdb, s->error);
        if (s->error.message().empty()) s->error.setMessage(s->dbc->error.message());
        setRowStatus(s, statusRow, SQL_ROW_ERROR);
        return fail(s, code);
    }
    return rc;
}

int checkPositionedResult(STMT* s, SQLNODE*& select) {
    if (s->resultKind != RESULT_QUERY) return TLVX_ERR_NOT_SUPPORTED;
    if (s->needDataParam || s->needData) return TLVX_ERR_SEQUENCE;
    select = s->parseTree && !s->parseTree->empty() ? s->parseTree->front()->root.statement : nullptr;
    if (!select || select->nodeKind != NODE_SELECT) return TLVX_ERR_WRONG_KIND;
    if (select->select.groupBy || select->select.hasAggregates || cursorOf(select).distinctRows)
        return TLVX_ERR_NOT_SUPPORTED;
    return 0;
}

int boundColumnReference(SQLNODE* select, unsigned column, SQLNODE*& reference) {
    SQLNODE* item = select->select.selectList;
    for (unsigned i = 1; item && i < column; ++i) item = item->valueItem.nextValue;
    if (!item || !item->valueItem.expression) return TLVX_ERR_BAD_COLUMN;
    reference = item->valueItem.expression;
    return reference->nodeKind == NODE_COLUMN ? 0 : RES_NOT_COLUMN;
}

bool readsOneTable(SQLNODE* select) {
    const SelectNode& s = select->select;
    if (s.nextUnion || (s.firstUnion && s.firstUnion != select)) return false;
    return s.tableList && !s.tableList->tableItem.nextTable;
}

QDBTABLEDEF* writtenTable(SQLNODE* select) {
    SQLNODE* item = select->select.tableList;
    return item && item->tableItem.table ? item->tableItem.table->table.tableDef : nullptr;
}

void setRowStatus(STMT* s, int64_t row, SQLUSMALLINT status) {
    if (auto* statuses = static_cast<SQLUSMALLINT*>(s->ird.arrayStatusPtr)) statuses[row] = status;
    if (s->rowStatusArray) s->rowStatusArray[row] = status;
}

void setRowsFetched(STMT* s, SQLULEN count) {
    if (auto* fetched = static_cast<SQLULEN*>(s->ird.rowsProcessedPtr)) *fetched = count;
}

bool wantsDataAtExecution(STMT* s, int64_t row) {
    for (const DescriptorRow* r = s->ard->rows; r; r = r->next)
        if (r->recordNumber != 0 && !bindsNothing(r) && atExecution(lengthWord(s->ard, r, row))) return true;
    return false;
}

int preparePositionedValues(STMT* s, SQLNODE* select, int64_t row, bool& truncated) {
    DESC* ard = s->ard;
    truncated = false;
    auto failed = [&](int code) {
        s->needData = false;
        s->pendingOperation = PENDING_OPERATION_NONE;
        return code;
    };
    for (DescriptorRow* r = ard->rows; r; r = r->next) {
        const SQLLEN length = lengthWord(ard, r, row);
        SQLNODE& node = r->paramNode;
        if (r->recordNumber == 0 || length == SQL_COLUMN_IGNORE || bindsNothing(r)) {
            node.valueType = 0;
            node.parameter.needsData = 0;
            continue;
        }
        SQLNODE* column = nullptr;
        if (int code = boundColumnReference(select, r->recordNumber, column)) return failed(code);
        if (int code = makeEmpty(r, column)) return failed(code);
        if (atExecution(length)) {
            node.parameter.needsData = 1;
            s->needData = true;
            s->putDataLength = 0;
            continue;
        }
        void* data = boundAddress(ard, r->dataPtr, row - 1, r->octetLength);
        int code = SetParameterValue(s, &node, nullptr, r->cType, data, length, 0, r->octetLength);
        if (code == TLVX_ERR_TRUNCATED) {
            truncated = true;
            continue;
        }
        if (code != 0) return failed(code);
    }
    return 0;
}

void* boundAddress(const DESC* ard, void* base, int64_t row, int64_t width) {
    if (!base) return nullptr;
    const int64_t step = ard->bindType != 0 ? ard->bindType : width;
    return static_cast<char*>(base) + *ard->bindOffsetPtr + row * step;
}

SQLRETURN runPositionedWrite(STMT* s, bool truncated, bool send) {
    s->rowsAffected = 0;
    SQLRETURN rc = send ? SetPos(s) : writePositionedRow(s);
    s->pendingOperation = PENDING_OPERATION_NONE;
    if (rc == SQL_SUCCESS && truncated) return s->error.set(TLVX_ERR_TRUNCATED);
    return rc;
}

int goToCurrentRow(STMT* s) {
    const int64_t row = s->fetch.currentRow;
    if (row == -1) return TLVX_ERR_NOT_SUPPORTED;
    // Only a rowset of several rows leaves the cursor elsewhere (a fetch by
    // bookmark makes a rowset of its one row).
    const bool inRowset = row >= s->fetch.rowsetStart && row <= s->fetch.rowsetEnd && s->fetch.rowsetStart >= 1;
    if (s->resultKind != RESULT_QUERY || !inRowset || row == s->fetch.rowNumber || !s->parseTree ||
        s->parseTree->empty())
        return 0;
    SQLNODE* select = s->parseTree->front()->root.statement;
    if (!select) return 0;
    const int code = goToRowsetRow(s, select, static_cast<SQLULEN>(row - s->fetch.rowsetStart + 1));
    s->cellColumns.forget();  // the row may come from another branch of a UNION
    return code;
}

SQLRETURN qdbSQLSetPos(STMT* s, SQLULEN rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType) {
    s->error.clearCode();
    s->rowsAffected = 0;
    if (lockType != SQL_LOCK_NO_CHANGE) return fail(s, TLVX_ERR_INVALID_OPERATION);
    SQLNODE* select = nullptr;
    if (int code = checkPositionedResult(s, select)) return fail(s, code);
    const auto* operations = static_cast<const SQLUSMALLINT*>(s->ard->arrayStatusPtr);
    if (operation != SQL_ADD && rowNumber == 0 && operations && operations[0] != SQL_ROW_PROCEED &&
        operations[0] != 4 && operations[0] != 6) {
        setRowsFetched(s, 1);
        setRowStatus(s, 0, SQL_ROW_SUCCESS);
        return SQL_SUCCESS;
    }
    const int64_t rowsetRows = s->fetch.rowsetStart >= 1 && s->fetch.rowsetEnd > s->fetch.rowsetStart
                                   ? s->fetch.rowsetEnd - s->fetch.rowsetStart + 1
                                   : 1;
    auto onCurrentRow = [&]() -> int {
        if (s->fetch.failed) {
            s->error.setDetail("SQLSetPos: no current row: the last fetch failed; fetch a row again first");
            return RES_UNKNOWN_ROW;
        }
        if (s->fetch.rowNumber == 0) return TLVX_ERR_SEQUENCE;
        if (s->fetch.rowNumber == -3) return RES_UNKNOWN_ROW;
        if (static_cast<int64_t>(rowNumber) > rowsetRows) return RES_ROW_RANGE;
        // Row 0 stands for every row of the rowset: taken for a one-row rowset only.
        return rowNumber == 0 && rowsetRows > 1 ? TLVX_ERR_NOT_SUPPORTED : 0;
    };
    auto writable = [&]() -> int {
        if (s->concurrency == SQL_CONCUR_READ_ONLY) return RES_READ_ONLY;
        return readsOneTable(select) ? 0 : TLVX_ERR_INVALID_OPERATION;
    };
    int code = 0;
    switch (operation) {
    case SQL_POSITION:
    case SQL_REFRESH: code = onCurrentRow(); break;
    case SQL_UPDATE:
    case SQL_DELETE:
        if ((code = onCurrentRow()) == 0) code = writable();
        break;
    case SQL_ADD:
        // The values come from row RowNumber of the bound arrays, which hold
        // one rowset: a row beyond it would be read past the arrays.
        if ((code = writable()) == 0 && static_cast<int64_t>(rowNumber) > (s->rowsetSize > 0 ? s->rowsetSize : 1))
            code = RES_ROW_RANGE;
        break;
    default: code = TLVX_ERR_INVALID_OPERATION;
    }
    if (code != 0) return fail(s, code);
    if (rowNumber == 0) rowNumber = 1;
    const int64_t index = static_cast<int64_t>(rowNumber) - 1;
    if (operation != SQL_ADD) {
        // Positioned anew: SQLGetData reads each column from its start again.
        s->fetch.getDataColumn = 0;
        s->fetch.getDataOffset = 0;
    }
    if (operation != SQL_ADD && rowsetRows > 1) {
        if ((code = goToRowsetRow(s, select, rowNumber)) != 0) return fail(s, code);
        s->fetch.rowsetIndex = static_cast<int32_t>(index);  // the row status of an update
        s->fetch.currentRow = s->fetch.rowNumber;
    }
    switch (operation) {
    case SQL_POSITION:
        setRowsFetched(s, 1);
        // A row found deleted stays so.
        setRowStatus(s, index,
                     rowFoundDeleted(s->fetch, s->fetch.rowsetStart + index) ? SQL_ROW_DELETED : SQL_ROW_SUCCESS);
        return SQL_SUCCESS;
    case SQL_REFRESH: return refresh(s, select, index);
    case SQL_DELETE: return deleteRow(s, select, index);
    default: break;
    }
    s->pendingOperation = operation == SQL_ADD ? static_cast<int64_t>(rowNumber) : 0;
    s->needData = false;
    setRowsFetched(s, 1);
    setRowStatus(s, static_cast<int64_t>(rowNumber) - 1, SQL_ROW_SUCCESS);
    bool truncated = false;
    if ((code = preparePositionedValues(s, select, static_cast<int64_t>(rowNumber), truncated)) != 0)
        return fail(s, code);
    if (truncated) setRowStatus(s, static_cast<int64_t>(rowNumber) - 1, SQL_ROW_SUCCESS_WITH_INFO);
    if (s->needData) return SQL_NEED_DATA;
    return runPositionedWrite(s, truncated, true);
}
