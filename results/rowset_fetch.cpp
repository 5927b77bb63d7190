// Block fetches: each row of the rowset is positioned (qdbSQLFetch for catalog
// rows, FetchRow for query rows) and its bound columns go into the row's slot
// of the application's arrays. A cut value or a deleted record marks only its
// own row; an error ends the rowset and is never hidden behind later rows.
#include "results/rowset_fetch.h"

#include <algorithm>

#include "base/internal_codes.h"
#include "results/results.h"
#include "results/cells.h"
#include "results/seams.h"
#include "sql/statement_record.h"

namespace {

void clearGetData(STMT* s) {
    s->fetch.getDataColumn = 0;
    s->fetch.getDataOffset = 0;
}

int64_t rowsetRows(const STMT* s) { return s->rowsetSize > 0 ? s->rowsetSize : 1; }

void setStatus(const RowsetReport& r, int64_t row, SQLUSMALLINT status) {
    if (r.statuses) r.statuses[row] = status;
}

void setFetched(const RowsetReport& r, int64_t count) {
    if (r.rowsFetched) *r.rowsFetched = static_cast<SQLULEN>(count);
}

// Rows from `row` to the end of the rowset hold nothing.
void markNoRows(const RowsetReport& r, int64_t row, int64_t rows) {
    for (; row < rows; ++row) setStatus(r, row, SQL_ROW_NOROW);
}

// The statement ends the call: no positioned write waits, SQLGetData and the
// positioned calls read row 0 again, the rowset's first row is the current
// one, and only SQLExtendedFetch leaves its status array for them.
[[nodiscard]] SQLRETURN endCall(STMT* s, const RowsetReport& r, SQLRETURN rc) {
    s->fetch.rowsetIndex = 0;
    s->fetch.currentRow = s->fetch.rowsetStart;
    s->pendingOperation = PENDING_OPERATION_NONE;
    s->rowStatusArray = r.odbc2 ? r.statuses : nullptr;
    return rc;
}

SQLNODE*& rootStatement(STMT* s) { return s->parseTree->front()->root.statement; }

// Rows of a materialised result that a fetch may reach (the row limit of TOP
// included).
int64_t reachableRows(const STMT* s, const SelectNode& first) {
    const int64_t listed = static_cast<int64_t>(first.rows->rows.size());
    int64_t n = first.rowCount >= 0 && first.rowCount < listed ? first.rowCount : listed;
    if (s->rowLimit > 0) n = std::min<int64_t>(n, s->rowLimit);
    return n;
}

// The number (from 1) of the first row of the rowset that the orientation
// asks for, as ODBC places rowsets of `size` rows over `n` rows: 0 before the
// first row, n + 1 after the last. 1072 for a bookmark out of range.
int rowsetStart(const STMT* s, const SelectNode& first, int64_t n, SQLUSMALLINT orientation, SQLLEN offset,
                int64_t size, int64_t& start) {
    const bool before = first.currentRow == -1;
    const bool after = first.currentRow == -2;
    int64_t current = first.currentRow + 1;  // the current rowset's first row
    if (s->fetch.rowsetStart >= 1 && s->fetch.rowsetStart <= current) current = s->fetch.rowsetStart;
    // A start below the first row: the first rowset when the move is no
    // longer than a rowset, else before the first row.
    auto below = [&](int64_t k, int64_t move) { return k >= 1 ? k : (move > size ? 0 : 1); };
    auto absolute = [&](int64_t k) -> int64_t {
        if (k > 0) return k > n ? n + 1 : k;
        if (k == 0) return 0;
        return -k <= n ? n + k + 1 : below(0, -k);
    };
    // The rowset that follows the current one starts after its rows, also
    // when the rowset size changed since (ODBC counts NEXT by the size of
    // the call that fetched the current rowset).
    const bool held = s->fetch.rowsetStart == current && s->fetch.rowsetEnd >= current;
    const int64_t next = held ? s->fetch.rowsetEnd + 1 : current + size;
    switch (orientation) {
    case SQL_FETCH_NEXT: start = before ? 1 : after ? n + 1 : std::min(next, n + 1); return 0;
    case SQL_FETCH_PRIOR:
        if (before) start = 0;
        else if (after)
            start = std::max<int64_t>(n - size + 1, 1);
        else
            start = current == 1 ? 0 : below(current - size, size);
        if (n == 0) start = 0;
        return 0;
    case SQL_FETCH_FIRST: start = n == 0 ? n + 1 : 1; return 0;
    case SQL_FETCH_LAST: start = n == 0 ? 0 : std::max<int64_t>(n - size + 1, 1); return 0;
    case SQL_FETCH_ABSOLUTE: start = absolute(offset); return 0;
    case SQL_FETCH_RELATIVE:
        if (before) start = offset > 0 ? absolute(offset) : 0;
        else if (after)
            start = offset < 0 ? below(n + 1 + offset, -offset) : n + 1;
        else if (offset == 0)
            start = current;
        else
            start = current + offset > n ? n + 1 : below(current + offset, offset < 0 ? -offset : 0);
        return 0;
    case SQL_FETCH_BOOKMARK:
        if (offset < 1 || offset > n) return RES_NO_BOOKMARK;
        start = offset;
        return 0;
    default: return RES_NOT_SCROLLABLE;
    }
}

}  // namespace

SelectNode& cursorOf(SQLNODE* select) {
    SelectNode& s = select->select;
    return s.firstUnion ? s.firstUnion->select : s;
}

bool bindsNothing(const DescriptorRow* r) { return !r->dataPtr && !r->octetLengthPtr && !r->indicatorPtr; }

SQLRETURN transferBoundColumns(STMT* s, int& warning) {
    clearGetData(s);
    warning = 0;
    DESC* ard = s->ard;
    const SQLLEN offset = ard->bindOffsetPtr ? *ard->bindOffsetPtr : 0;
    // The row's columns are looked up anew: a fetch may have replaced the
    // statement's tree since.
    s->cellColumns.forget();
    for (DescriptorRow* r = ard->rows; r; r = r->next) {
        if (bindsNothing(r)) continue;
        // A query's cells go to queryCell at once; ODBCGetData is the way of the other results.
        SQLRETURN rc = SQL_SUCCESS;
        if (s->resultKind == RESULT_QUERY) {
            s->error.clearCode();
            rc = queryCell(s, boundCellTarget(s, r->recordNumber, r->cType, r->dataPtr, r->octetLength,
                                              r->octetLengthPtr, r->indicatorPtr, offset, false));
        } else {
            rc = ODBCGetData(s, r->recordNumber, r->cType, r->dataPtr, r->octetLength, r->octetLengthPtr,
                             r->indicatorPtr, offset, false);
        }
        if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) continue;
        if (rc == SQL_SUCCESS_WITH_INFO) {
            warning = s->error.code();
            continue;
        }
        clearGetData(s);
        return SQL_ERROR;
    }
    clearGetData(s);
    if (!warning) return SQL_SUCCESS;
    return s->error.set(warning);
}

SQLRETURN fetchCatalogRowset(STMT* s, SQLUSMALLINT orientation, const RowsetReport& r) {
    if (orientation != SQL_FETCH_NEXT) return endCall(s, r, s->error.set(TLVX_ERR_NOT_SUPPORTED));
    const int64_t rows = rowsetRows(s);
    int64_t fetched = 0;
    int warning = 0;
    for (int64_t i = 0; i < rows; ++i) {
        s->fetch.rowsetIndex = static_cast<int32_t>(i);
        SQLRETURN rc = qdbSQLFetch(s);
        if (rc == SQL_NO_DATA) {
            if (i == 0) return endCall(s, r, SQL_NO_DATA);
            markNoRows(r, i, rows);
            break;
        }
        setFetched(r, ++fetched);
        if (rc == SQL_ERROR) {
            setStatus(r, i, SQL_ROW_ERROR);
            markNoRows(r, i + 1, rows);
            return endCall(s, r, SQL_ERROR);
        }
        setStatus(r, i, rc == SQL_SUCCESS ? SQL_ROW_SUCCESS : SQL_ROW_SUCCESS_WITH_INFO);
        if (rc == SQL_SUCCESS_WITH_INFO) warning = s->error.code();
    }
    const SQLRETURN rc = endCall(s, r, s->error.set(warning));
    // Catalog rows stream: only the last of several is still held.
    s->fetch.currentRow = fetched > 1 ? -1 : 0;
    return rc;
}

SQLRETURN fetchQueryRowset(STMT* s, SQLUSMALLINT orientation, SQLLEN offset, const RowsetReport& r) {
    if (orientation != SQL_FETCH_NEXT && s->cursorType != SQL_CURSOR_KEYSET_DRIVEN)
        return endCall(s, r, s->error.set(RES_NOT_SCROLLABLE));
    if (s->needDataParam || s->needData || !s->parseTree || s->parseTree->empty() || !rootStatement(s))
        return endCall(s, r, s->error.set(TLVX_ERR_SEQUENCE));
    if (orientation == SQL_FETCH_BOOKMARK && offset == -3) return endCall(s, r, s->error.set(RES_UNKNOWN_ROW));
    const int64_t rows = rowsetRows(s);
    SQLNODE* select = rootStatement(s);
    SelectNode& first = cursorOf(select);
    const bool listed = first.rows && !first.rows->rows.empty();
    int64_t n = 0, start = 0;
    if (listed) {
        n = reachableRows(s, first);
        if (int code = rowsetStart(s, first, n, orientation, offset, rows, start))
            return endCall(s, r, s->error.set(code));
    } else if (first.rowCount == 0) {
        orientation = SQL_FETCH_NEXT;  // no row in any direction
    }
    int warning = 0;
    bool deleted = false;  // a row of the rowset is SQL_ROW_DELETED
    s->fetch.failed = false;
    s->fetch.deletedRows.clear();
    for (int64_t i = 0; i < rows; ++i) {
        s->fetch.rowsetIndex = static_cast<int32_t>(i);
        if (listed && i > 0 && start + i > n) {
            markNoRows(r, i, rows);
            break;
        }
        select = rootStatement(s);
        // FetchRow moves on to the later branches of a UNION itself and leaves
        // the branch that gave the row in `select`.
        int code = listed ? FetchRow(s, select, SQL_FETCH_ABSOLUTE, static_cast<long>(start + i))
                          : FetchRow(s, select, orientation, offset);
        rootStatement(s) = select;
        SelectNode& now = cursorOf(select);
        const bool limited = s->rowLimit != 0 && code == 0 && s->rowLimit <= now.currentRow;
        if (code == RES_NO_DATA || limited) {
            s->fetch.rowNumber = 0;
            const SQLRETURN none = s->error.set(RES_NO_DATA);
            if (i == 0) {
                setStatus(r, 0, SQL_ROW_NOROW);
                s->fetch.rowsetStart = s->fetch.rowsetEnd = 0;
                (void)endCall(s, r, none);  // only its resets: the status array goes too
                s->rowStatusArray = nullptr;
                return none;
            }
            markNoRows(r, i, rows);
            break;
        }
        (void)s->error.set(code);  // 1 (record gone) is told below; any other code fails the fetch
        if (code == 1) {
            // The row's record is gone: its status says so, the rows after
            // it are fetched all the same, and the call warns.
            setFetched(r, i + 1);
            setStatus(r, i, SQL_ROW_DELETED);
            s->fetch.rowNumber = now.currentRow + 1;
            if (i == 0) s->fetch.rowsetStart = s->fetch.rowNumber;
            s->fetch.rowsetEnd = s->fetch.rowNumber;
            s->fetch.deletedRows.push_back(s->fetch.rowNumber);
            deleted = true;
            continue;
        }
        if (code != 0) {
            setStatus(r, i, SQL_ROW_NOROW);
            markNoRows(r, i + 1, rows);
            s->fetch.rowNumber = 0;
            s->fetch.failed = true;
            return endCall(s, r, SQL_ERROR);
        }
        setFetched(r, i + 1);
        s->fetch.rowNumber = now.currentRow + 1;
        if (i == 0) s->fetch.rowsetStart = s->fetch.rowNumber;
        s->fetch.rowsetEnd = s->fetch.rowNumber;
        int rowWarning = 0;
        SQLRETURN rc = transferBoundColumns(s, rowWarning);
        if (rc == SQL_ERROR) {
            setStatus(r, i, SQL_ROW_ERROR);
            markNoRows(r, i + 1, rows);
            return endCall(s, r, r.odbc2 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR);
        }
        // A cut value marks its row; the rest of the rowset is still fetched.
        setStatus(r, i, rowWarning ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS);
        if (rowWarning) warning = rowWarning;
    }
    if (deleted) {
        // A deleted row in a rowset only marks its row: the call warns, where
        // every other call that meets a deleted record fails.
        (void)s->error.set(RES_ROW_DELETED);
        return endCall(s, r, SQL_SUCCESS_WITH_INFO);
    }
    return endCall(s, r, s->error.set(warning));
}
