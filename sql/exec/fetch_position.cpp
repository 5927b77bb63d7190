// Positioning a SELECT's cursor. Streamed rows come one at a time from the
// record loop (and its UNION branches); materialised rows are walked in any
// direction, and the tables are then put back on the row's records by bookmark.
#include "sql/exec/fetch_position.h"

#include <cstring>
#include <iterator>

#include "base/internal_codes.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "sql/node_access.h"
#include "sql/exec/record_loop.h"
#include "sql/statement_record.h"

namespace {

constexpr uint32_t NULL_ROW_BOOKMARK = 0xFFFFFFFFu;

SelectNode& firstOf(SQLNODE* select) {
    SelectNode& s = AsSelect(select);
    return AsSelect(s.firstUnion ? s.firstUnion : select);
}

bool hasRecords(const SelectNode& first) { return first.rows && !first.rows->rows.empty(); }

// Without materialised rows only the next row exists.
[[nodiscard]] int streamedRow(STMT* stmt, SQLNODE*& select, unsigned short fetchType) {
    SelectNode& first = firstOf(select);
    if (fetchType != SQL_FETCH_NEXT) {
        stmt->error.setDetail("No sort file and fetch type is not SQL_FETCH_NEXT");
        return TLVX_ERR_WRONG_KIND;
    }
    if (first.currentRow == -2) return RES_NO_DATA;
    int code = NextChainRecord(stmt, select);
    if (code == -1) return stmt->error.code();
    if (code == RES_NO_DATA) {
        first.currentRow = -2;
        return RES_NO_DATA;
    }
    if (code != 0) return code;
    return incrementCurrentRow(select, 1);
}

// The index of the row that the orientation asks for, or -1 / -2 (before the
// first, after the last) with 1038, or another code with nothing moved.
[[nodiscard]] int targetRow(const SelectNode& first, unsigned short fetchType, long offset, long& row) {
    // The row count names the records; never a row past the list.
    const long size = static_cast<long>(first.rows->rows.size());
    const long n = first.rowCount >= 0 && first.rowCount < size ? first.rowCount : size;
    const long c = static_cast<long>(first.currentRow);
    auto before = [&] {
        row = -1;
        return RES_NO_DATA;
    };
    auto after = [&] {
        row = -2;
        return RES_NO_DATA;
    };
    auto absolute = [&](long k) {
        if (k == 0) return before();
        if (k > 0) {
            if (k > n) return after();
            row = k - 1;
            return 0;
        }
        if (n + k < 0) return before();
        row = n + k;
        return 0;
    };
    switch (fetchType) {
    case SQL_FETCH_NEXT:
        if (c == -1) return n == 0 ? after() : (row = 0, 0);
        if (c == n - 1 || c == -2) return after();
        row = c + 1;
        return 0;
    case SQL_FETCH_FIRST:
        if (n == 0) return after();
        row = 0;
        return 0;
    case SQL_FETCH_LAST:
        if (n == 0) return before();
        row = n - 1;
        return 0;
    case SQL_FETCH_PRIOR:
        if (c == -2) return n == 0 ? before() : (row = n - 1, 0);
        if (c <= 0) return before();
        row = c - 1;
        return 0;
    case SQL_FETCH_ABSOLUTE: return absolute(offset);
    case SQL_FETCH_RELATIVE:
        if ((c == -1 && offset > 0) || (c == -2 && offset < 0)) return absolute(offset);
        if (offset == 0) {
            if (c < 0) return RES_NO_DATA;
            row = c;
            return 0;
        }
        if (c < 0) return offset > 0 ? after() : before();
        if (c + offset >= n) return after();
        if (c + offset < 0) return before();
        row = c + offset;
        return 0;
    case SQL_FETCH_BOOKMARK:
        if (offset < 1 || offset > n) return RES_NO_BOOKMARK;
        row = offset - 1;
        return 0;
    default: return RES_NOT_SCROLLABLE;
    }
}

// Puts the tables of the record's SELECT back on the row's records.
[[nodiscard]] int positionTables(STMT* stmt, SQLNODE*& select) {
    SelectNode& first = firstOf(select);
    if (!first.rows->currentSet || first.rows->current == first.rows->rows.end()) return RES_NO_DATA;
    const std::string& record = *first.rows->current;
    SQLNODE* producer = nullptr;
    if (record.size() >= sizeof producer) std::memcpy(&producer, record.data(), sizeof producer);
    if (producer && producer->nodeKind == NODE_SELECT) select = producer;
    size_t at = static_cast<size_t>(AsSelect(select).bookmarkOffset);
    for (SQLNODE* item = AsSelect(select).tableList; item; item = AsTableItem(item).nextTable, at += 4) {
        TableNode& t = AsTable(AsTableItem(item).table);
        uint32_t bookmark = NULL_ROW_BOOKMARK;
        if (at + 4 <= record.size()) std::memcpy(&bookmark, record.data() + at, 4);
        if (bookmark == NULL_ROW_BOOKMARK) {
            t.nullRow = 1;
            continue;
        }
        t.nullRow = 0;
        if (!t.tableDef) continue;
        t.tableDef->qdb->currentStatement = stmt;
        const RecordStep step = QDBPosition(t.tableDef, bookmark);
        if (step != RecordStep::OnRecord) {
            if (stmt->dbc && stmt->dbc->qdb) QDBGetErrorMessage(stmt->dbc->qdb, stmt->error);
            return stepCode(step);
        }
        stmt->inTransaction = true;
    }
    return 0;
}

}  // namespace

int setCurrentRow(SQLNODE* select, long row) {
    SelectNode& first = firstOf(select);
    recordList* list = first.rows;
    if (list) {
        auto& rows = list->rows;
        if (row == -2 || rows.empty()) {
            list->currentSet = false;
        } else if (row <= 0) {
            list->current = rows.begin();
            list->currentSet = true;
        } else if (list->currentSet && first.currentRow >= 0 && list->current != rows.end()) {
            // One step from the current record for a move to its neighbour.
            list->current = std::next(list->current, row - static_cast<long>(first.currentRow));
        } else {
            list->current = std::next(rows.begin(), row);
            list->currentSet = true;
        }
    }
    first.currentRow = row;
    return 0;
}

int incrementCurrentRow(SQLNODE* select, int n) {
    SelectNode& first = firstOf(select);
    recordList* list = first.rows;
    if (!list || list->rows.empty()) {
        first.currentRow += n;
        return 0;
    }
    auto& rows = list->rows;
    if (first.currentRow == -1) {
        if (static_cast<size_t>(n) > rows.size()) {
            list->currentSet = false;
            first.currentRow = -2;
            return RES_NO_DATA;
        }
        list->current = std::next(rows.begin(), n - 1);
        list->currentSet = true;
        first.currentRow += n;
        return 0;
    }
    // Records may still be appended behind the position while rows are built.
    if (first.currentRow == 0) {
        list->current = rows.begin();
        list->currentSet = true;
    }
    for (int i = 0; i < n; ++i) {
        if (first.currentRow < 0 || !list->currentSet || list->current == rows.end() ||
            std::next(list->current) == rows.end()) {
            list->currentSet = false;
            first.currentRow = -2;
            return RES_NO_DATA;
        }
        ++list->current;
    }
    first.currentRow += n;
    return 0;
}

int FetchRow(STMT* stmt, SQLNODE*& select, unsigned short fetchType, long offset) {
    SelectNode& first = firstOf(select);
    if (!hasRecords(first)) {
        if (fetchType == SQL_FETCH_RELATIVE && offset == 0) return first.currentRow < 0 ? RES_NO_DATA : 0;
        return streamedRow(stmt, select, fetchType);
    }
    long row = 0;
    int code = targetRow(first, fetchType, offset, row);
    if (code == RES_NO_DATA) {
        // Moving the row mark cannot fail.
        if (row == -1 || row == -2) (void)setCurrentRow(select, row);
        return RES_NO_DATA;
    }
    if (code != 0) return code;
    if (fetchType == SQL_FETCH_NEXT && first.currentRow >= 0) {
        if ((code = incrementCurrentRow(select, 1)) != 0) return code;
    } else {
        (void)setCurrentRow(select, row);
    }
    // Grouped and DISTINCT rows are read from the record itself; a grouped
    // record by the aggregates of the UNION member that made it, and a plain
    // record beside grouped ones by the tables of its own member.
    if (!first.distinctRows && first.rows->currentSet && first.rows->current != first.rows->rows.end()) {
        const std::string& record = *first.rows->current;
        SQLNODE* producer = nullptr;
        if (record.size() >= sizeof producer) std::memcpy(&producer, record.data(), sizeof producer);
        if (producer && producer->nodeKind == NODE_SELECT &&
            (AsSelect(producer).groupBy || AsSelect(producer).hasAggregates || AsSelect(select).groupBy ||
             AsSelect(select).hasAggregates))
            select = producer;
    }
    SelectNode& s = AsSelect(select);
    if (s.groupBy || s.hasAggregates || first.distinctRows) return 0;
    if (first.currentRow == -2) return RES_NO_DATA;
    return positionTables(stmt, select);
}
