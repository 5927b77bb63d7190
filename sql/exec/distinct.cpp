// SELECT DISTINCT: each result row becomes a record of its row number and the
// key form of its select list; one sort brings equal rows together, adjacent
// equals are dropped (the lowest row number stays), and with an ORDER BY a
// second sort by row number restores the requested order. Keysets: one record
// of table bookmarks per row, for scrolling both ways.
#include "sql/exec/distinct.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "base/internal_codes.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "sql/exec/fetch_position.h"
#include "sql/node_access.h"
#include "sql/exec/record_loop.h"
#include "sql/exec/sort_records.h"
#include "sql/statement_record.h"

namespace {

constexpr int SELECT_BYTES = 8;
constexpr int ROW_NUMBER_DIGITS = 8;
constexpr long MAX_DISTINCT_ROWS = 99999999;  // what 8 digits can number

SQLNODE* firstSelectOf(SQLNODE* select) {
    SQLNODE* first = AsSelect(select).firstUnion;
    return first ? first : select;
}

void appendBytes(std::string& record, const void* bytes, size_t n) {
    record.append(static_cast<const char*>(bytes), n);
}

[[nodiscard]] int tooManyRows(STMT* stmt) {
    stmt->error.setDetail("DISTINCT over more than 100000000 rows");
    return CONV_OUT_OF_RANGE;
}

// A failed table call leaves the connection's text on the statement.
[[nodiscard]] int tableFailure(STMT* stmt, int rc) {
    if (stmt->dbc && stmt->dbc->qdb) QDBGetErrorMessage(stmt->dbc->qdb, stmt->error);
    return rc;
}

bool isLiteral(int kind) { return kind >= NODE_STRING && kind <= NODE_TIMESTAMP; }

bool isKeyKind(int kind) {
    return kind == NODE_ARITHMETIC || kind == NODE_AGGREGATE || kind == NODE_COLUMN || kind == NODE_SCALAR;
}

// The width the layout gave the expression's DISTINCT key (the same in every
// branch of a UNION).
unsigned int distinctKeyLength(SQLNODE* expression) {
    int32_t length = 0;
    switch (expression->nodeKind) {
    case NODE_ARITHMETIC: length = AsArithmetic(expression).sortKeyLength; break;
    case NODE_AGGREGATE: length = AsAggregate(expression).sortKeyLength; break;
    case NODE_COLUMN: length = AsColumn(expression).sortKeyLength; break;
    default: length = AsScalar(expression).sortKeyLength; break;
    }
    return length > 0 ? static_cast<unsigned int>(length) : 0;
}

// The DISTINCT record of the current row: producing SELECT, row number, keys.
[[nodiscard]] int distinctRecord(STMT* stmt, SQLNODE* select, long row, std::string& record) {
    record.clear();
    record.reserve(static_cast<size_t>(std::max(AsSelect(select).distinctRowLength, 17)));
    appendBytes(record, &select, SELECT_BYTES);
    // The row number in its 8 digits (rows are counted up to MAX_DISTINCT_ROWS).
    char number[ROW_NUMBER_DIGITS];
    for (long rest = row, i = ROW_NUMBER_DIGITS; i > 0; rest /= 10)
        number[--i] = static_cast<char>('0' + rest % 10);
    appendBytes(record, number, ROW_NUMBER_DIGITS);
    bool anyKey = false;
    for (SQLNODE* item = AsSelect(select).selectList; item; item = AsValueItem(item).nextValue) {
        SQLNODE* expression = AsValueItem(item).expression;
        if (!expression) return TLVX_ERR_WRONG_KIND;
        if (isLiteral(expression->nodeKind)) continue;
        if (!isKeyKind(expression->nodeKind)) return TLVX_ERR_WRONG_KIND;
        const int rc = appendKeyForm(stmt, expression, record, distinctKeyLength(expression));
        if (rc) return rc;
        anyKey = true;
    }
    if (!anyKey) record += 'C';
    return TLVX_OK;
}

// Puts the tables of an ordered record's SELECT back on the row's records.
[[nodiscard]] int repositionTables(STMT* stmt, SQLNODE* select, const std::string& record) {
    size_t at = static_cast<size_t>(AsSelect(select).bookmarkOffset);
    for (SQLNODE* item = AsSelect(select).tableList; item; item = AsTableItem(item).nextTable, at += 4) {
        TableNode& table = AsTable(AsTableItem(item).table);
        if (at + 4 > record.size()) return TLVX_ERR_WRONG_KIND;
        unsigned int bookmark;
        std::memcpy(&bookmark, record.data() + at, sizeof bookmark);
        if (bookmark == NULL_ROW_BOOKMARK) {
            table.nullRow = 1;
            continue;
        }
        table.nullRow = 0;
        const RecordStep step = QDBPosition(table.tableDef, bookmark);
        if (step != RecordStep::OnRecord) return tableFailure(stmt, stepCode(step));
        stmt->inTransaction = true;
    }
    return TLVX_OK;
}

// The next record of the UNION branch being read, under that branch's own
// push-down flags: a later branch whose WHERE the service did not take whole
// is tested here, whatever the first branch left.
[[nodiscard]] int nextOwnRecord(STMT* stmt, SQLNODE* select, SQLNODE* tables, SQLNODE* where) {
    PushDownScope scope(stmt, select);
    return NextRecord(stmt, tables, where, false);
}

SQLNODE* producerOf(const std::string& record) {
    SQLNODE* producer = nullptr;
    if (record.size() >= SELECT_BYTES) std::memcpy(&producer, record.data(), SELECT_BYTES);
    return producer;
}

// The branches whose rows no duplicate removal reaches: those after the last
// UNION written without ALL (all but the first when only the first has DISTINCT).
std::set<SQLNODE*> branchesKeptWhole(SQLNODE* first) {
    std::vector<SQLNODE*> branches;
    size_t lastDistinct = 0;
    for (SQLNODE* s = first; s; s = AsSelect(s).nextUnion) {
        if (!branches.empty() && AsSelect(branches.back()).unionDistinct) lastDistinct = branches.size();
        branches.push_back(s);
    }
    return std::set<SQLNODE*>(branches.begin() + static_cast<long>(lastDistinct) + 1, branches.end());
}

void publish(STMT* stmt, SQLNODE* first, std::list<std::string>& records, bool distinctRows,
             const keyPacking& packing) {
    SelectNode& f = AsSelect(first);
    if (!f.rows) f.rows = newRecordList(stmt->parseTree.slot());
    f.rows->rows.swap(records);
    f.rows->packing = packing;
    f.rowCount = static_cast<int32_t>(f.rows->rows.size());
    f.distinctRows = distinctRows ? 1 : 0;
    f.currentRow = -1;
    // Moving the row mark cannot fail.
    (void)setCurrentRow(first, -1);
}

}  // namespace

int Distinct(STMT* stmt, SQLNODE*& select) {
    SQLNODE* first = firstSelectOf(select);
    SelectNode& f = AsSelect(first);
    // All branches are compared by one instruction: the first that has one.
    const char* instruction = nullptr;
    for (SQLNODE* s = first; s && !instruction; s = AsSelect(s).nextUnion)
        instruction = AsSelect(s).distinctInstructions;
    if (!instruction) return TLVX_ERR_WRONG_KIND;
    SORT_DATA keys;
    // Fixed texts the planner wrote: reading them cannot fail.
    (void)SortInstructions(instruction, &keys);
    keys.longTexts = &stmt->execution.longKeys;
    // The records are packed when every branch lays them out alike: their
    // keys after the SELECT and row number, at their values' lengths.
    keyPacking packing = PlanKeyPacking(keys.keys, SELECT_BYTES + ROW_NUMBER_DIGITS,
                                        static_cast<size_t>(std::max(f.distinctRowLength, 0)));
    for (SQLNODE* s = first; s && packing.active(); s = AsSelect(s).nextUnion)
        if (AsSelect(s).distinctRowLength != f.distinctRowLength) packing = {};

    std::list<std::string> records;
    auto made = [&] {
        std::string& record = records.back();
        if (!packing.active() || PackRecord(packing, record, record)) return;
        // A record of another layout: the rest stay as laid out.
        std::string laidOut;
        for (std::string& r : records)
            if (&r != &record && UnpackRecord(packing, r, laidOut)) r.swap(laidOut);
        packing = {};
    };
    long row = 0;
    int rc = TLVX_OK;
    if (f.rows && !f.rows->rows.empty()) {
        // Group records packed as they were folded are read as laid out.
        const keyPacking& inputPacking = f.rows->packing;
        std::string laidOut;
        for (std::string& input : f.rows->rows) {
            if (row > MAX_DISTINCT_ROWS) return tooManyRows(stmt);
            (void)setCurrentRow(first, row);
            SQLNODE* producer = nullptr;
            std::memcpy(&producer, input.data(), SELECT_BYTES);
            if (!producer) return TLVX_ERR_WRONG_KIND;
            SelectNode& p = AsSelect(producer);
            const bool grouped = p.groupBy || p.hasAggregates;
            if (!grouped && (rc = repositionTables(stmt, producer, input)) != TLVX_OK) return rc;
            // A group record is read through the group-record seat, as HAVING reads it.
            if (grouped) {
                if (inputPacking.active() && !UnpackRecord(inputPacking, input, laidOut)) return CODE_GROUP_RECORD;
                p.groupRow = reinterpret_cast<unsigned char*>(inputPacking.active() ? laidOut.data()
                                                                                    : input.data());
            }
            records.emplace_back();
            rc = distinctRecord(stmt, producer, row, records.back());
            p.groupRow = nullptr;
            if (rc) return rc;
            made();
            select = producer;
            ++row;
        }
    } else {
        SQLNODE* tables = AsSelect(select).tableList;
        SQLNODE* where = AsSelect(select).where;
        for (;;) {
            rc = nextOwnRecord(stmt, select, tables, where);
            if (rc == RES_NO_DATA) rc = nextRecordInUNION(stmt, select, tables, where, rc);
            if (rc == -1) return -1;
            if (rc == RES_NO_DATA) break;
            if (rc) return rc;
            if (row > MAX_DISTINCT_ROWS) return tooManyRows(stmt);
            records.emplace_back();
            if ((rc = distinctRecord(stmt, select, row, records.back())) != TLVX_OK) return rc;
            made();
            ++row;
        }
        f.currentRow = -2;
    }

    // Sorted and found equal by one rule: text without regard to case, NULL apart.
    // Rows of branches after the last UNION without ALL are kept whole:
    // S1 UNION S2 UNION ALL S3 is (S1 UNION S2) UNION ALL S3.
    std::list<std::string> kept;
    const std::set<SQLNODE*> whole = branchesKeptWhole(first);
    if (!whole.empty())
        records.remove_if([&](const std::string& r) {
            if (!whole.count(producerOf(r))) return false;
            kept.push_back(r);
            return true;
        });
    SortRecordList(records, keys, true, &packing);
    records.splice(records.end(), kept);
    if (AsSelect(first).orderBy || AsSelect(select).orderBy) {
        char text[32];
        std::snprintf(text, sizeof text, "S(%d,%d,N,A)", SELECT_BYTES, ROW_NUMBER_DIGITS);
        SORT_DATA byRow;
        (void)SortInstructions(text, &byRow, false);
        SortRecordList(records, byRow, false, &packing);
    }
    publish(stmt, first, records, true, packing);
    return TLVX_OK;
}

int Keyset(STMT* stmt, SQLNODE* select) {
    SQLNODE* first = firstSelectOf(select);
    SelectNode& f = AsSelect(first);
    if (!f.rows) f.rows = newRecordList(stmt->parseTree.slot());
    if (!f.rows) return TLVX_ERR_NO_MEMORY;
    f.rows->rows.clear();
    f.rows->packing = {};
    f.rows->currentSet = false;
    f.rowCount = 0;
    SQLNODE* tables = AsSelect(select).tableList;
    SQLNODE* where = AsSelect(select).where;
    for (;;) {
        int rc = nextOwnRecord(stmt, select, tables, where);
        if (rc == RES_NO_DATA) rc = nextRecordInUNION(stmt, select, tables, where, rc);
        if (rc == -1) return stmt->error.code() ? stmt->error.code() : TLVX_ERR_WRONG_KIND;
        if (rc == RES_NO_DATA) {
            f.distinctRows = 0;
            f.currentRow = -1;
            (void)setCurrentRow(first, -1);
            return TLVX_OK;
        }
        if (rc) return rc;
        std::string& record = f.rows->rows.emplace_back();
        appendBytes(record, &select, SELECT_BYTES);
        AsSelect(select).bookmarkOffset = SELECT_BYTES;
        f.currentRow = f.currentRow < 0 ? 0 : f.currentRow + 1;
        ++f.rowCount;
        for (SQLNODE* item = AsSelect(select).tableList; item; item = AsTableItem(item).nextTable) {
            TableNode& table = AsTable(AsTableItem(item).table);
            unsigned int bookmark = NULL_ROW_BOOKMARK;
            if (!table.nullRow) {
                if ((rc = QDBGetBookmark(table.tableDef, &bookmark)) != 0) return tableFailure(stmt, rc);
                stmt->inTransaction = true;
            }
            appendBytes(record, &bookmark, sizeof bookmark);
        }
    }
}
