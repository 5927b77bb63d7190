// SetPos: the write-back step of a positioned update or add. The bound values
// prepared in the records' parameter nodes go into the current record (found
// again) or a new one, which is then written; a write that fails part-way
// leaves nothing of itself behind.
#include "results/results.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "base/internal_codes.h"
#include "convert/to_c_types.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "qdb/record_cache.h"
#include "qdb/record_reading.h"
#include "qdb/writeback.h"
#include "results/positioned_writes.h"
#include "results/rowset_fetch.h"
#include "results/seams.h"
#include "sql/exec/modify.h"
#include "sql/statement_record.h"

namespace {

// A write fails whatever the code (a bookmark cut to its buffer, 1002, and
// a fetch's 1038 too).
[[nodiscard]] SQLRETURN fail(STMT* s, int code) {
    (void)s->error.set(code);
    return SQL_ERROR;
}

// The connection's failure text goes with the code onto the statement.
[[nodiscard]] SQLRETURN failWithMessage(STMT* s, int code) {
    if (s->dbc->qdb) QDBGetErrorMessage(s->dbc->qdb, s->error);
    return fail(s, code);
}

// One prepared value into the table's current record, as its value type is
// held. Every fetch and refresh fills the bound buffers from the service, so a
// bound value may be another user's data: it is written as text and never
// names a local file to upload.
[[nodiscard]] short putValue(QDBTABLEDEF* table, const SQLNODE* column, const SQLNODE& value) {
    constexpr valueSource bound = valueSource::service;
    const auto index = static_cast<unsigned short>(column->column.columnIndex);
    const bool null = value.isNull != 0;
    switch (value.valueType) {
    case TLVX_CHAR:
    case TLVX_NUMERIC: {
        const char* text = value.value.text ? value.value.text : "";
        return QDBPutData(table, index, SQL_C_CHAR, text, null ? -1 : static_cast<int64_t>(std::strlen(text)),
                          bound);
    }
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        if (!null && !StorableNumber(value.value.number, column->sqlType)) return CONV_OUT_OF_RANGE;
        return QDBPutData(table, index, SQL_C_DOUBLE, &value.value.number, null ? -1 : 8, bound);
    case TLVX_DATE: return QDBPutData(table, index, SQL_C_DATE, &value.value.date, null ? -1 : 6, bound);
    case TLVX_TIME: return QDBPutData(table, index, SQL_C_TIME, &value.value.time, null ? -1 : 6, bound);
    case TLVX_TIMESTAMP:
        return QDBPutData(table, index, SQL_C_TIMESTAMP, &value.value.timestamp, null ? -1 : 16, bound);
    case TLVX_BINARY: {
        int64_t count = 0;
        if (value.value.binary) std::memcpy(&count, value.value.binary, 8);
        return QDBPutData(table, index, SQL_C_BINARY, value.value.binary ? value.value.binary + 8 : nullptr,
                          null ? -1 : count, bound);
    }
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}

// The current record as the cache holds it, so that an update failing
// part-way can be undone: its fields and the table's write-back state.
struct RecordSnapshot {
    int recordId = 0;
    std::map<int, std::string> fields;
    tableWriteState writing;
};

RecordSnapshot takeSnapshot(QDBTABLEDEF* table) {
    RecordSnapshot snapshot;
    snapshot.recordId = table->reading.currentRecordId;
    auto records = table->qdb->cache.tableCaches.find(table->dbid);
    if (records != table->qdb->cache.tableCaches.end())
        snapshot.fields = records->second.fields(snapshot.recordId);
    snapshot.writing = table->writing;
    return snapshot;
}

void restoreSnapshot(QDBTABLEDEF* table, const RecordSnapshot& snapshot) {
    qdbTableCache& records = table->qdb->cache.tableCaches[table->dbid];
    records.erase(snapshot.recordId);
    for (const auto& [fid, text] : snapshot.fields) records.set(snapshot.recordId, fid, text);
    table->writing = snapshot.writing;
}

// Where a materialised row of the single table keeps its record's bookmark:
// after the SELECT pointer and the key area.
size_t bookmarkAt(SQLNODE* select) {
    return std::max<size_t>(static_cast<size_t>(std::max(select->select.bookmarkOffset, 0)), sizeof select);
}

// An added row joins the materialised rows, so that its bookmark can be
// fetched; the bookmark (the row's number) goes to the bound bookmark column.
// -3 stands for an added row that no list holds.
[[nodiscard]] SQLRETURN publishBookmark(STMT* s, SQLNODE* select, QDBTABLEDEF* table, int64_t row) {
    SelectNode& first = cursorOf(select);
    int32_t bookmark = -3;
    if (first.rows && !first.rows->rows.empty()) {
        unsigned int record = 0;
        if (int code = QDBGetBookmark(table, &record)) return failWithMessage(s, code);
        const size_t at = bookmarkAt(select);
        std::string row(at + 4, '\0');
        std::memcpy(row.data(), &select, sizeof select);
        std::memcpy(row.data() + at, &record, 4);
        first.rows->rows.push_back(std::move(row));
        bookmark = static_cast<int32_t>(first.rows->rows.size());
        if (first.rowCount >= 0) first.rowCount = bookmark;
    }
    DescriptorRow* bound = nullptr;
    for (DescriptorRow* r = s->ard->rows; r && !bound; r = r->next)
        if (r->recordNumber == 0) bound = r;
    if (!bound) return SQL_SUCCESS;
    const DESC* ard = s->ard;
    if (auto* indicator = static_cast<SQLLEN*>(boundAddress(ard, bound->indicatorPtr, row, sizeof(SQLLEN))))
        *indicator = 0;
    int code = ConvertSqlToC(SQL_INTEGER, false, &bookmark, 4, nullptr, bound->cType,
                             boundAddress(ard, bound->dataPtr, row, bound->octetLength), bound->octetLength,
                             static_cast<SQLLEN*>(boundAddress(ard, bound->octetLengthPtr, row, sizeof(SQLLEN))));
    if (code != 0) return fail(s, code);
    return SQL_SUCCESS;
}

}  // namespace

SQLRETURN SetPos(STMT* s) {
    const int64_t operation = s->pendingOperation;
    const SQLRETURN rc = writePositionedRow(s);
    const SQLRETURN sent = commitPositionedWrite(s, operation >= 1 ? operation - 1 : s->fetch.rowsetIndex, rc);
    if (operation >= 1 && SQL_SUCCEEDED(sent)) followSentRecord(s);
    s->positionedRowCount = SQL_SUCCEEDED(sent) ? s->rowsAffected : 0;
    return sent;
}

void followSentRecord(STMT* s) {
    SQLNODE* select = s->parseTree->front()->root.statement;
    QDBTABLEDEF* table = select ? writtenTable(select) : nullptr;
    SelectNode& first = cursorOf(select);
    if (!table || !first.rows || first.rows->rows.empty()) return;
    std::string& row = first.rows->rows.back();
    const size_t at = bookmarkAt(select);
    int32_t temporary = 0;
    if (row.size() < at + 4) return;
    std::memcpy(&temporary, row.data() + at, 4);
    QuickBaseTableCache& cache = table->qdb->cache;
    auto records = cache.tableCaches.find(table->dbid);
    const bool pending = records != cache.tableCaches.end() && records->second.contains(temporary);
    if (temporary >= 0 || pending || cache.lastRecordTable != table->dbid || cache.lastRecordId < 1) return;
    const int32_t stored = cache.lastRecordId;
    std::memcpy(row.data() + at, &stored, 4);
    tableReadState& reading = table->reading;
    auto index = reading.recordIndex.find(temporary);
    if (index == reading.recordIndex.end() || index->second >= reading.recordIds.size()) return;
    reading.recordIds[index->second] = stored;
    reading.recordIndex[stored] = index->second;
    reading.recordIndex.erase(index);
}

SQLRETURN writePositionedRow(STMT* s) {
    const int64_t operation = s->pendingOperation;
    s->pendingOperation = PENDING_OPERATION_NONE;
    SQLNODE*& root = s->parseTree->front()->root.statement;
    SQLNODE* select = root;
    QDBTABLEDEF* table = select ? writtenTable(select) : nullptr;
    if (!table) return s->error.set(TLVX_ERR_WRONG_KIND);
    table->qdb->currentStatement = s;
    const bool add = operation >= 1;
    const int64_t statusRow = add ? operation - 1 : s->fetch.rowsetIndex;
    if (add) {
        if (int code = QDBInsertRecord(table)) return failWithMessage(s, code);
        s->inTransaction = true;
    } else {
        int code = FetchRow(s, root, SQL_FETCH_RELATIVE, 0);
        select = root;
        if (code == 0 || code == 1) s->fetch.rowNumber = cursorOf(select).currentRow + 1;
        if (code == 1) {
            setRowStatus(s, statusRow, SQL_ROW_DELETED);
            return s->error.set(RES_ROW_DELETED);
        }
        if (code != 0) return fail(s, code);
    }
    const RecordSnapshot before = add ? RecordSnapshot{} : takeSnapshot(table);
    int code = 0;
    bool failed = false;
    for (DescriptorRow* r = s->ard->rows; r && !failed; r = r->next) {
        if (r->paramNode.valueType == 0 || r->recordNumber == 0) continue;
        SQLNODE* column = nullptr;
        if (boundColumnReference(select, r->recordNumber, column) != 0) {
            code = TLVX_ERR_WRONG_KIND;
            failed = true;
            break;
        }
        short put = putValue(table, column, r->paramNode);
        if (put == 0 || put == 2) s->inTransaction = true;
        if (put == 2) {
            code = TLVX_ERR_TRUNCATED;
        } else if (put != 0) {
            (void)failWithMessage(s, put);  // records it; the code decides below
            code = put;
            failed = true;
        }
    }
    if (!failed) {
        if (short written = QDBUpdateRecord(table)) {
            (void)failWithMessage(s, written);  // records it; the code decides below
            code = written;
            failed = true;
        } else {
            s->inTransaction = true;
            s->rowsAffected = 1;
        }
    }
    if (failed) {
        // Nothing of a failed write stays: an added record is dropped again,
        // an updated one gets back the values it had.
        if (add) {
            if (QDBDeleteRecord(table) == 0) s->inTransaction = true;
        } else if (!before.fields.empty()) {
            restoreSnapshot(table, before);
        }
        setRowStatus(s, statusRow, SQL_ROW_ERROR);
        s->rowsAffected = 0;
        return fail(s, code);
    }
    setRowStatus(s, statusRow, code != 0 ? SQL_ROW_SUCCESS_WITH_INFO : add ? SQL_ROW_ADDED : SQL_ROW_UPDATED);
    if (add) {
        const int kept = code;
        if (publishBookmark(s, select, table, statusRow) == SQL_ERROR) return SQL_ERROR;
        code = kept;
    }
    return s->error.set(code);  // 0, or 1002 for a value cut on the way
}
