// SQLFetchScroll positions a query result by orientation (or walks a catalog
// result forward) through the result side's rowset fetch; SQLBulkOperations
// checks the result and the bound bookmark, then adds or updates through the
// positioned write, deletes the bookmarked record or fetches its row.
#include "odbc/fetch_scroll.h"

#include <cstring>

#include "base/internal_codes.h"
#include "convert/clock.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handles.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "qdb/writeback.h"
#include "results/positioned_writes.h"
#include "results/results.h"
#include "results/rowset_fetch.h"
#include "results/seams.h"
#include "sql/exec/parameter_values.h"

namespace {

STMT* S(SQLHSTMT h) { return static_cast<STMT*>(h); }

// A check of a bulk operation that fails with its own text after the detail.
[[nodiscard]] SQLRETURN refuse(STMT* s, int code, const char* text) {
    s->error.appendDetail(text);
    return s->error.set(code);
}

// The operation's own checks; 0 or the refusal's return.
bool refused(STMT* s, SQLUSMALLINT operation, SQLNODE* select, SQLRETURN& rc) {
    const SelectNode& first = cursorOf(select);
    const bool bookmarking = first.rows && !first.rows->rows.empty();
    const bool readOnly = s->concurrency == SQL_CONCUR_READ_ONLY;
    const bool oneTable = readsOneTable(select);
    switch (operation) {
    case SQL_ADD:
        if (readOnly) rc = refuse(s, TLVX_OPTION_UNKNOWN, " SQLBulkOperations SQL_ADD read-only cursor.");
        else if (!oneTable)
            rc = refuse(s, TLVX_ERR_INVALID_OPERATION,
                        " SQLBulkOperations SQL_ADD more than one table in the query.");
        else
            return false;
        return true;
    case SQL_UPDATE_BY_BOOKMARK:
    case SQL_DELETE_BY_BOOKMARK:
        if (!bookmarking)
            rc = refuse(s, TLVX_OPTION_UNKNOWN,
                        " SQLBulkOperations SQL_UPDATE/DELETE_BY_BOOKMARK not bookmarking.");
        else if (readOnly)
            rc = refuse(s, TLVX_OPTION_UNKNOWN,
                        " SQLBulkOperations SQL_UPDATE/DELETE_BY_BOOKMARK read-only cursor.");
        else if (!oneTable)
            rc = refuse(s, TLVX_ERR_INVALID_OPERATION,
                        " SQLBulkOperations SQL_UPDATE/DELETE_BY_BOOKMARK more than one table in query.");
        else
            return false;
        return true;
    case SQL_FETCH_BY_BOOKMARK:
        if (bookmarking) return false;
        rc = refuse(s, TLVX_OPTION_UNKNOWN, " SQLBulkOperations SQL_FETCH_BY_BOOKMARK not bookmarking.");
        return true;
    default: rc = s->error.set(TLVX_ERR_INVALID_OPERATION); return true;
    }
}

// Positions on the row that the bound bookmark (record 0 of the ARD) of
// bound-array row `row` (from 0) names.
[[nodiscard]] SQLRETURN positionOnBookmark(STMT* s, int64_t row) {
    DescriptorRow* bound = nullptr;
    for (DescriptorRow* r = s->ard->rows; r && !bound; r = r->next)
        if (r->recordNumber == 0) bound = r;
    if (!bound || !bound->octetLengthPtr)
        return refuse(s, TLVX_OPTION_UNKNOWN,
                      " SQLBulkOperations BY_BOOKMARK (lpBound == NULL) || (lpBound->pcbValue == NULL).");
    // Every bound address moves by the bind offset, the bookmark's too.
    const DESC* ard = s->ard;
    auto* length = static_cast<SQLLEN*>(boundAddress(ard, bound->octetLengthPtr, row, sizeof(SQLLEN)));
    auto* indicator = static_cast<SQLLEN*>(boundAddress(ard, bound->indicatorPtr, row, sizeof(SQLLEN)));
    if (indicator && *indicator == SQL_NULL_DATA)
        return refuse(s, TLVX_OPTION_UNKNOWN,
                      " SQLBulkOperations BY_BOOKMARK (lpBound->pcbValueIndicator != NULL) && "
                      "(*(lpBound->pcbValueIndicator) == SQL_NULL_DATA).");
    SQLNODE number{};
    number.nodeKind = NODE_PARAMETER;
    number.valueType = TLVX_INTEGER;
    number.sqlType = SQL_INTEGER;
    number.precision = 10;
    number.scale = 0;
    if (SetParameterValue(s, &number, nullptr, bound->cType,
                          boundAddress(ard, bound->dataPtr, row, bound->octetLength), *length, 0,
                          bound->octetLength) != 0)
        return refuse(s, TLVX_OPTION_UNKNOWN, " SQLBulkOperations BY_BOOKMARK SetParameterValue failed.");
    const auto bookmark = static_cast<long>(number.value.number);
    if (bookmark == -3) return s->error.set(RES_UNKNOWN_ROW);
    SQLNODE*& root = s->parseTree->front()->root.statement;
    int code = FetchRow(s, root, SQL_FETCH_ABSOLUTE, bookmark);
    if (code == 1) {
        setRowStatus(s, row, SQL_ROW_DELETED);
        if (auto* processed = static_cast<SQLULEN*>(s->ipd.rowsProcessedPtr)) *processed = 1;
        return s->error.set(RES_ROW_DELETED);
    }
    // A failed positioning leaves no current row, as a failed fetch does.
    s->fetch.failed = code != 0;
    // Any code fails it, 1038 (no row there) too.
    if (s->error.set(code) != SQL_SUCCESS) return SQL_ERROR;
    s->fetch.rowNumber = cursorOf(root).currentRow + 1;
    s->fetch.rowsetStart = s->fetch.rowsetEnd = s->fetch.rowNumber;
    s->fetch.deletedRows.clear();
    return SQL_SUCCESS;
}

[[nodiscard]] SQLRETURN deleteByBookmark(STMT* s, SQLNODE* select, int64_t row) {
    QDBTABLEDEF* table = writtenTable(select);
    if (table) table->qdb->currentStatement = s;
    int code = table ? QDBDeleteRecord(table) : TLVX_ERR_WRONG_KIND;
    if (code != 0) {
        // A failed delete is an error: the row is still there.
        if (s->dbc->qdb) QDBGetErrorMessage(s->dbc->qdb, s->error);
        setRowStatus(s, row, SQL_ROW_ERROR);
        return s->error.set(code);
    }
    s->error.clearCode();
    s->inTransaction = true;
    ++s->rowsAffected;
    if (auto* processed = static_cast<SQLULEN*>(s->ipd.rowsProcessedPtr)) *processed = 1;
    setRowStatus(s, row, SQL_ROW_DELETED);
    return SQL_SUCCESS;
}

[[nodiscard]] SQLRETURN fetchByBookmark(STMT* s, int64_t row) {
    s->fetch.rowsetIndex = static_cast<int32_t>(row);
    int warning = 0;
    SQLRETURN rc = transferBoundColumns(s, warning);
    if (rc == SQL_ERROR) {
        setRowStatus(s, row, SQL_ROW_ERROR);
        return SQL_ERROR;
    }
    // A cut value is a warning on a row that was fetched all the same.
    setRowStatus(s, row, warning ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS);
    return s->error.set(warning);
}

// The operation on row `row` (from 0) of the bound arrays.
[[nodiscard]] SQLRETURN bulkRow(STMT* s, SQLUSMALLINT operation, SQLNODE* select, int64_t row) {
    if (operation != SQL_ADD) {
        if (SQLRETURN rc = positionOnBookmark(s, row); rc != SQL_SUCCESS) return rc;
        select = s->parseTree->front()->root.statement;
    }
    if (operation == SQL_DELETE_BY_BOOKMARK) return deleteByBookmark(s, select, row);
    if (operation == SQL_FETCH_BY_BOOKMARK) return fetchByBookmark(s, row);
    s->pendingOperation = operation == SQL_ADD ? row + 1 : 0;
    s->fetch.rowsetIndex = static_cast<int32_t>(row);
    setRowStatus(s, row, SQL_ROW_SUCCESS);
    s->needData = false;
    bool truncated = false;
    if (int code = preparePositionedValues(s, select, row + 1, truncated)) return s->error.set(code);
    if (truncated) setRowStatus(s, row, SQL_ROW_SUCCESS_WITH_INFO);
    if (s->needData) return SQL_NEED_DATA;
    const int64_t rowsAffected = s->rowsAffected;
    SQLRETURN rc = runPositionedWrite(s, truncated, false);
    s->rowsAffected += static_cast<int32_t>(rowsAffected);
    return rc;
}

}  // namespace

SQLRETURN qdbSQLFetchScroll(STMT* s, SQLSMALLINT orientation, SQLLEN offset) {
    s->error.clearCode();
    s->rowsAffected = 0;
    const RowsetReport report{static_cast<SQLULEN*>(s->ird.rowsProcessedPtr),
                              static_cast<SQLUSMALLINT*>(s->ird.arrayStatusPtr), false};
    if (report.rowsFetched) *report.rowsFetched = 0;
    if (s->resultKind == RESULT_NONE) {
        if (s->openQuery) return SQL_NO_DATA;
        return sequenceError(s, "SQLFetchScroll");
    }
    if (s->resultKind >= RESULT_TABLES && s->resultKind <= RESULT_FOREIGN_KEYS)
        return fetchCatalogRowset(s, static_cast<SQLUSMALLINT>(orientation), report);
    if (s->resultKind != RESULT_QUERY) return s->error.set(TLVX_ERR_NOT_SUPPORTED);
    if (orientation == SQL_FETCH_BOOKMARK) {
        if (s->cursorType != SQL_CURSOR_KEYSET_DRIVEN) return s->error.set(RES_NOT_SCROLLABLE);
        if (!s->fetchBookmarkPtr) return s->error.set(RES_NO_BOOKMARK);
        // Bookmarks are 4-byte row numbers (the bookmark column's length).
        int32_t bookmark = 0;
        std::memcpy(&bookmark, s->fetchBookmarkPtr, sizeof bookmark);
        if (bookmark == -3) return s->error.set(RES_UNKNOWN_ROW);
        offset += bookmark;
        orientation = SQL_FETCH_ABSOLUTE;
    }
    return fetchQueryRowset(s, static_cast<SQLUSMALLINT>(orientation), offset, report);
}

SQLRETURN qdbSQLBulkOperations(STMT* s, SQLUSMALLINT operation) {
    s->error.clearCode();
    s->error.clearDetail();
    s->rowsAffected = 0;
    SQLNODE* select = nullptr;
    if (int code = checkPositionedResult(s, select)) return s->error.set(code);
    SQLRETURN rc = SQL_SUCCESS;
    if (refused(s, operation, select, rc)) return rc;
    s->rowStatusArray = nullptr;
    // Every row of the rowset that the row-operation array does not ignore.
    const int64_t rows = s->rowsetSize > 0 ? s->rowsetSize : 1;
    const auto* operations = static_cast<const SQLUSMALLINT*>(s->ard->arrayStatusPtr);
    auto ignored = [&](int64_t row) { return operations && operations[row] == SQL_ROW_IGNORE; };
    // Data at execution is taken for a one-row rowset only: SQLParamData
    // completes one pending write. Refused before any row is written.
    if (rows > 1 && (operation == SQL_ADD || operation == SQL_UPDATE_BY_BOOKMARK))
        for (int64_t row = 0; row < rows; ++row)
            if (!ignored(row) && wantsDataAtExecution(s, row + 1))
                return refuse(s, TLVX_ERR_NOT_SUPPORTED,
                              " SQLBulkOperations data at execution for more than one row.");
    int64_t done = 0;
    int warning = 0;
    bool wrote = false;
    for (int64_t row = 0; row < rows; ++row) {
        if (ignored(row)) continue;
        setRowsFetched(s, static_cast<SQLULEN>(++done));
        rc = bulkRow(s, operation, select, row);
        if (rc == SQL_NEED_DATA) return rc;
        if (rc == SQL_ERROR) {
            for (int64_t rest = row + 1; rest < rows; ++rest) setRowStatus(s, rest, SQL_ROW_NOROW);
            break;
        }
        wrote = wrote || operation != SQL_FETCH_BY_BOOKMARK;
        if (rc == SQL_SUCCESS_WITH_INFO) warning = s->error.code();
    }
    s->fetch.rowsetIndex = 0;
    // SQLRowCount: the rows that were added, updated or deleted.
    if (operation != SQL_FETCH_BY_BOOKMARK) s->positionedRowCount = s->rowsAffected;
    if (wrote) {
        // What was written before a failing row is sent all the same.
        const int kept = s->error.code();
        if (commitPositionedWrite(s, 0, SQL_SUCCESS) == SQL_ERROR) {
            s->positionedRowCount = 0;
            return SQL_ERROR;
        }
        if (operation == SQL_ADD) followSentRecord(s);
        (void)s->error.set(kept);  // the failing row's record, if one failed
    }
    if (rc == SQL_ERROR) return rc;
    return s->error.set(warning);
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN offset) {
    return entryGuard("SQLFetchScroll", S(h), [&] {
        tlvxclock::ZoneHold zone(fetchZone(S(h)->fetch));
        return qdbSQLFetchScroll(S(h), orientation, offset);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT h, SQLSMALLINT operation) {
    return entryGuard("SQLBulkOperations", S(h),
                      [&] { return qdbSQLBulkOperations(S(h), static_cast<SQLUSMALLINT>(operation)); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetPos(SQLHSTMT h, SQLSETPOSIROW row, SQLUSMALLINT operation,
                                          SQLUSMALLINT lockType) {
    return entryGuard("SQLSetPos", S(h), [&] {
        tlvxclock::ZoneHold zone;
        return qdbSQLSetPos(S(h), row, operation, lockType);
    });
}
