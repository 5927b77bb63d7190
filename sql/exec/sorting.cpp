// Sorting a SELECT's rows: the record loop is run to its end, one record per
// row is made in the layout its SELECT planned, and the records are sorted.
#include "sql/exec/sorting.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/helpers.h"
#include "base/internal_codes.h"
#include "convert/bcd.h"
#include "convert/text_to_values.h"
#include "convert/values_to_text.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "sql/check/column_resolution.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/fetch_position.h"
#include "sql/exec/grouping.h"
#include "sql/node_access.h"
#include "sql/exec/record_loop.h"
#include "sql/plan/sort_layout.h"
#include "sql/exec/sort_records.h"
#include "sql/statement_record.h"

namespace {

// What one branch of the chain writes into each record, read once per branch.
struct BranchPlan {
    SQLNODE* select = nullptr;
    SORT_DATA keys;
    // Room of the ORDER BY keys that grouping does not give (aggregates): their
    // bytes are written on the group records after grouping.
    std::string filler;
    // Per GROUP BY item, then per aggregate: the plain column it reads, when
    // its cells read straight from the record cache (else null).
    std::vector<std::optional<StoredColumn>> keyColumns, slotColumns;
    // Every GROUP BY item and aggregate argument is such a column (or none, as
    // COUNT(*)): a fold may then find a record's group by its stored texts.
    bool storedInputs = false;
    // Where the slots start in a record: its SELECT's identity and the keys.
    size_t keysEnd = 0;
    // With stored inputs all of one table: the columns read at once for each
    // record, the GROUP BY items' first, then each aggregate argument's; per
    // aggregate, its argument's place among them (or none).
    std::vector<SQLNODE*> readNodes;
    std::vector<const StoredColumn*> readColumns;
    StoredTexts reads;
    std::vector<size_t> slotReads;
    std::vector<const StoredColumn*> slotReadColumns;
};

std::optional<StoredColumn> storedColumnOf(SQLNODE* node) {
    StoredColumn column;
    if (!FindStoredColumn(node, column)) return std::nullopt;
    return column;
}

const StoredColumn* columnAt(const std::vector<std::optional<StoredColumn>>& columns, size_t index) {
    return index < columns.size() && columns[index] ? &*columns[index] : nullptr;
}

// The width of a GROUP BY item's key, as the layout placed it.
unsigned int groupKeyWidth(SQLNODE* term) {
    if (term->nodeKind == NODE_COLUMN && AsColumn(term).rowLength > 0) return AsColumn(term).rowLength;
    if (term->nodeKind == NODE_SCALAR && AsScalar(term).rowLength > 0) return AsScalar(term).rowLength;
    long length = SortKeyLength(term, false);
    return length < 0 ? 0 : static_cast<unsigned int>(length);
}

constexpr size_t NO_READ = static_cast<size_t>(-1);

// The reads of a record's inputs in one call, when they all come from one table.
void planReads(BranchPlan& plan) {
    plan.readNodes.clear();
    plan.readColumns.clear();
    plan.slotReads.clear();
    plan.slotReadColumns.clear();
    plan.reads = StoredTexts{};
    if (!plan.storedInputs) return;
    const SelectNode& s = AsSelect(plan.select);
    size_t index = 0;
    for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup, ++index) {
        plan.readNodes.push_back(AsGroupItem(g).groupTerm);
        plan.readColumns.push_back(&*plan.keyColumns[index]);
    }
    index = 0;
    for (SQLNODE* a = s.firstAggregate; a; a = AsAggregate(a).nextAggregate, ++index) {
        const StoredColumn* column = columnAt(plan.slotColumns, index);
        plan.slotReadColumns.push_back(column);
        plan.slotReads.push_back(column ? plan.readNodes.size() : NO_READ);
        if (!column) continue;
        plan.readNodes.push_back(AsAggregate(a).expression);
        plan.readColumns.push_back(column);
    }
    if (!PlanStoredTexts(plan.readNodes.data(), plan.readColumns.data(), plan.readNodes.size(), plan.reads)) {
        plan.readNodes.clear();
        plan.readColumns.clear();
    }
}

void planBranch(BranchPlan& plan, SQLNODE* select) {
    plan.select = select;
    plan.keys = SORT_DATA{};
    plan.filler.clear();
    plan.keyColumns.clear();
    plan.slotColumns.clear();
    const SelectNode& s = AsSelect(select);
    plan.storedInputs = s.groupBy != nullptr;
    plan.keysEnd = sizeof(SQLNODE*);
    for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup) {
        SQLNODE* term = AsGroupItem(g).groupTerm;
        plan.keyColumns.push_back(storedColumnOf(term));
        plan.storedInputs = plan.storedInputs && plan.keyColumns.back();
        if (term) plan.keysEnd += groupKeyWidth(term) + 1;
    }
    for (SQLNODE* a = s.firstAggregate; a; a = AsAggregate(a).nextAggregate) {
        plan.slotColumns.push_back(storedColumnOf(AsAggregate(a).expression));
        plan.storedInputs = plan.storedInputs && (plan.slotColumns.back() || !AsAggregate(a).expression);
    }
    // The planner's own text: reading it cannot fail.
    if (s.sortInstructions) (void)SortInstructions(s.sortInstructions, &plan.keys);
    if (!s.groupBy && !s.hasAggregates) return;
    long groupEnd = GroupKeysEnd(select);
    for (const SORT_KEY& key : plan.keys.keys)
        if (key.start >= groupEnd) plan.filler.append(key.length, '\0').push_back(NOT_NULL_FLAG);
    plan.keysEnd += plan.filler.size();
    planReads(plan);
}

[[nodiscard]] int writeKeys(STMT* stmt, const BranchPlan& plan, std::string& record) {
    const SelectNode& s = AsSelect(plan.select);
    if (s.groupBy) {
        size_t index = 0;
        for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup, ++index) {
            SQLNODE* term = AsGroupItem(g).groupTerm;
            if (!term) continue;
            if (int rc = appendKeyForm(stmt, term, record, groupKeyWidth(term), columnAt(plan.keyColumns, index)))
                return rc;
        }
    } else if (!s.hasAggregates) {
        size_t index = 0;
        for (SQLNODE* item = s.orderBy; item; item = AsSortItem(item).nextSort) {
            SQLNODE* term = AsSortItem(item).sortTerm;
            if (!term || index >= plan.keys.keys.size()) continue;
            if (int rc = appendKeyForm(stmt, term, record, plan.keys.keys[index++].length)) return rc;
        }
    }
    record += plan.filler;
    return 0;
}

// One accumulator slot and its flag byte: what the aggregate takes from this
// row. Under the empty-input mark the argument counts as NULL unevaluated.
// `stored`: the argument's plain column, read straight from the record cache.
[[nodiscard]] int writeSlot(STMT* stmt, SQLNODE* aggregate, std::string& record, bool emptyInput,
                            const StoredColumn* stored) {
    const AggregateNode& a = AsAggregate(aggregate);
    SQLNODE* argument = a.expression;
    const unsigned int width = a.rowLength;
    if (argument && !emptyInput)
        if (int rc = stored ? EvaluateStoredColumn(stmt, argument, *stored) : EvaluateExpression(stmt, argument))
            return rc;
    const bool null = emptyInput || (argument && argument->isNull);
    const size_t end = record.size() + width;
    bool longText = false;
    auto text = [&](SQLNODE* node) {
        bool isText = node->valueType == TLVX_CHAR || node->valueType == TLVX_NUMERIC;
        if (!null && isText && !node->value.text) return CODE_SORT_RECORD;
        // A text longer than the slot is held whole by the statement.
        if (!null && (longText = AppendLongText(stmt, node, record, width))) return 0;
        unsigned char area[32];
        unsigned int n = 0;
        const void* bytes = nullptr;
        if (int rc = KeyBytes(node, width, n, bytes, area)) return rc;
        record.append(static_cast<const char*>(bytes), n);
        record.resize(end, ' ');
        return 0;
    };
    auto number = [&](double value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        record.append(bytes, std::min<size_t>(sizeof value, width));
        record.resize(end, '\0');
    };
    switch (aggregate->valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        if (!argument) {
            record.resize(end, '\0');  // COUNT(*): never read
            break;
        }
        switch (argument->valueType) {
        case TLVX_CHAR:
        case TLVX_DATE:
        case TLVX_TIME:
        case TLVX_TIMESTAMP:
            if (int rc = text(argument)) return rc;
            break;
        case TLVX_NUMERIC: {
            double value = 0.0;
            if (!null) {
                if (!argument->value.text) return CODE_SORT_RECORD;
                if (int rc = CharToDouble(argument->value.text, SQL_NTS, false, -1.7e308, 1.7e308, &value))
                    return rc;
            }
            number(value);
            break;
        }
        default: number(null ? 0.0 : argument->value.number); break;
        }
        break;
    case TLVX_CHAR:
    case TLVX_NUMERIC:
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP:
        if (!argument) return CODE_SORT_RECORD;
        if (int rc = text(argument)) return rc;
        break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    if (a.aggregate == AGG_COUNT) record.push_back(!emptyInput && !null ? COUNT_FLAG : NOT_NULL_FLAG);
    else
        record.push_back(null ? NULL_FLAG : longText ? LONG_FLAG : NOT_NULL_FLAG);
    return 0;
}

[[nodiscard]] int writeBookmarks(STMT* stmt, SQLNODE* select, std::string& record) {
    for (SQLNODE* item = AsSelect(select).tableList; item; item = AsTableItem(item).nextTable) {
        TableNode& t = AsTable(AsTableItem(item).table);
        uint32_t bookmark = 0;
        if (t.nullRow) {
            bookmark = NULL_ROW_BOOKMARK;
        } else if (t.tableDef) {
            int rc = QDBGetBookmark(t.tableDef, &bookmark);
            if (rc) {
                if (stmt->dbc && stmt->dbc->qdb) QDBGetErrorMessage(stmt->dbc->qdb, stmt->error);
                return rc;
            }
            stmt->inTransaction = true;
        }
        char bytes[4];
        std::memcpy(bytes, &bookmark, 4);
        record.append(bytes, 4);
    }
    return 0;
}

[[nodiscard]] int directSlot(STMT* stmt, SQLNODE* aggregate, const StoredColumn* stored, unsigned char* slot);

// Under the empty-input mark only an aggregate-only SELECT makes its record,
// which has no keys to evaluate.
// A record handed back by a fold (`spare`) is reused with its room. `folded`:
// its slots start a fold's group, which takes them as the fold's own reads.
[[nodiscard]] int makeRecord(STMT* stmt, SelectNode& first, const BranchPlan& plan, bool emptyInput,
                             std::list<std::string>& spare, bool folded) {
    SQLNODE* select = plan.select;
    const SelectNode& s = AsSelect(select);
    auto& rows = first.rows->rows;
    if (spare.empty()) rows.emplace_back();
    else
        rows.splice(rows.end(), spare, spare.begin());
    std::string& record = rows.back();
    record.clear();
    if (s.rowLength > 0) record.reserve(static_cast<size_t>(s.rowLength));
    char identity[sizeof select];
    std::memcpy(identity, &select, sizeof select);
    record.append(identity, sizeof identity);
    if (int rc = writeKeys(stmt, plan, record)) return rc;
    // The record was just appended: moving onto it cannot fail.
    if (first.currentRow == -1) (void)setCurrentRow(select, 0);
    else
        (void)incrementCurrentRow(select, 1);
    ++first.rowCount;
    size_t index = 0;
    for (SQLNODE* a = s.firstAggregate; a; a = AsAggregate(a).nextAggregate, ++index) {
        const StoredColumn* stored = columnAt(plan.slotColumns, index);
        // Straight from the stored text where that gives writeSlot's bytes.
        if (folded && !emptyInput) {
            const size_t at = record.size();
            record.resize(at + AsAggregate(a).rowLength + 1);
            const int rc = directSlot(stmt, a, stored, reinterpret_cast<unsigned char*>(record.data()) + at);
            if (rc == 0) continue;
            if (rc != 3) return rc;
            record.resize(at);
        }
        if (int rc = writeSlot(stmt, a, record, emptyInput, stored)) return rc;
    }
    if (s.hasAggregates || s.groupBy) return 0;
    // A member laid out without a sort record (beside a grouping one) has its
    // bookmarks behind its identity.
    if (s.bookmarkOffset < static_cast<int32_t>(sizeof select))
        AsSelect(select).bookmarkOffset = static_cast<int32_t>(record.size());
    return writeBookmarks(stmt, select, record);
}

// The stored texts of the record's GROUP BY columns, each framed by its
// length: 0, 3 when a column reads another way, or a code.
[[nodiscard]] int storedKeyTexts(STMT* stmt, const BranchPlan& plan, std::string& texts) {
    texts.clear();
    size_t index = 0;
    for (SQLNODE* g = AsSelect(plan.select).groupBy; g; g = AsGroupItem(g).nextGroup, ++index) {
        std::string_view text;
        if (int rc = StoredColumnText(stmt, AsGroupItem(g).groupTerm, *plan.keyColumns[index], text)) return rc;
        const auto length = static_cast<uint32_t>(text.size());
        texts.append(reinterpret_cast<const char*>(&length), sizeof length).append(text);
    }
    return 0;
}

// The record's GROUP BY texts framed as storedKeyTexts frames them, from one
// read of every input (`read`: the keys' texts, then the aggregates'
// arguments' at their plan.slotReads places): 0, 3 when the inputs read
// another way, or a code.
[[nodiscard]] int storedInputTexts(STMT* stmt, const BranchPlan& plan, std::vector<std::string_view>& read,
                                   std::string& texts) {
    if (plan.readNodes.empty()) return 3;
    read.resize(plan.readNodes.size());
    if (int rc = StoredColumnTexts(stmt, plan.reads, read.data())) return rc;
    const size_t keys = plan.keyColumns.size();
    size_t total = 0;
    for (size_t k = 0; k < keys; ++k) total += sizeof(uint32_t) + read[k].size();
    // Sized once (mostly the size it had), then written in place.
    texts.resize(total);
    char* out = texts.data();
    for (size_t k = 0; k < keys; ++k) {
        const auto length = static_cast<uint32_t>(read[k].size());
        std::memcpy(out, &length, sizeof length);
        if (length) std::memcpy(out + sizeof length, read[k].data(), length);
        out += sizeof length + length;
    }
    return 0;
}

// One slot and its flag byte written in place straight from the argument's
// stored text, as writeSlot writes them, for the forms where both take the
// same conversions: COUNT(*), numbers, decimals, dates and times. 0, 3 for
// writeSlot's way, or a code.
[[nodiscard]] int directSlot(STMT* stmt, SQLNODE* aggregate, const StoredColumn* stored, unsigned char* slot) {
    const AggregateNode& a = AsAggregate(aggregate);
    SQLNODE* argument = a.expression;
    const unsigned int width = a.rowLength;
    const bool numberSlot = aggregate->valueType == TLVX_INTEGER || aggregate->valueType == TLVX_DOUBLE;
    auto number = [&](double value) {
        const size_t n = std::min<size_t>(sizeof value, width);
        std::memcpy(slot, &value, n);
        std::memset(slot + n, 0, width - n);
    };
    auto text = [&](const char* bytes) {
        const size_t n = strnlen(bytes, width);
        std::memcpy(slot, bytes, n);
        std::memset(slot + n, ' ', width - n);
    };
    auto flag = [&](bool null) {
        if (a.aggregate == AGG_COUNT) slot[width] = null ? NOT_NULL_FLAG : COUNT_FLAG;
        else
            slot[width] = null ? NULL_FLAG : NOT_NULL_FLAG;
    };
    if (!argument) {
        if (!numberSlot) return 3;
        std::memset(slot, 0, width);  // COUNT(*): never read
        flag(false);
        return 0;
    }
    if (!stored) return 3;
    int64_t indicator = 0;
    switch (argument->valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE: {
        if (!numberSlot) return 3;
        double value = 0.0;
        const CellForm form = argument->valueType == TLVX_INTEGER ? CellForm::WholeNumber : CellForm::Double;
        if (int rc = StoredColumnValue(stmt, argument, *stored, form, &value, sizeof value, indicator)) return rc;
        const bool null = indicator == SQL_NULL_DATA;
        number(null ? 0.0 : value);
        flag(null);
        return 0;
    }
    case TLVX_NUMERIC: {
        if (!numberSlot && aggregate->valueType != TLVX_NUMERIC) return 3;
        // The read and the fitting the column's value buffer gets.
        char buffer[128];
        const long size = ValueBufferSize(argument);
        if (!AsColumn(argument).valueText || size <= 0 || size > static_cast<long>(sizeof buffer)) return 3;
        // A plain stored number is fitted in one pass, as the read and the
        // normalising below would leave it.
        std::string_view plain;
        long fitted = 0;
        bool null = false;
        const int read = stored->traits.number ? StoredColumnText(stmt, argument, *stored, plain) : 3;
        if (read != 0 && read != 3) return read;
        if (read != 0 || !BCDFitPlain(plain, argument->precision, argument->scale, stored->traits.scale, buffer,
                                      size, fitted)) {
            if (int rc = StoredColumnValue(stmt, argument, *stored, CellForm::Text, buffer, size, indicator))
                return rc;
            null = indicator == SQL_NULL_DATA;
            if (null) buffer[0] = '\0';
            else
                (void)BCDNormalizeStored(buffer, static_cast<long>(std::strlen(buffer)), buffer, size,
                                         argument->precision, argument->scale);
        }
        if (numberSlot) {
            double value = 0.0;
            if (!null)
                if (int rc = CharToDouble(buffer, SQL_NTS, false, -1.7e308, 1.7e308, &value)) return rc;
            number(value);
        } else {
            text(buffer);
        }
        flag(null);
        return 0;
    }
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: {
        if (!numberSlot && aggregate->valueType != argument->valueType) return 3;
        const int type = argument->valueType;
        DATE_STRUCT date{};
        TIME_STRUCT time{};
        TIMESTAMP_STRUCT timestamp{};
        const CellForm form = type == TLVX_DATE   ? CellForm::Date
                              : type == TLVX_TIME ? CellForm::Time
                                                  : CellForm::Timestamp;
        void* value = type == TLVX_DATE   ? static_cast<void*>(&date)
                      : type == TLVX_TIME ? static_cast<void*>(&time)
                                          : static_cast<void*>(&timestamp);
        const int64_t length = type == TLVX_DATE   ? sizeof date
                               : type == TLVX_TIME ? sizeof time
                                                   : sizeof timestamp;
        if (int rc = StoredColumnValue(stmt, argument, *stored, form, value, length, indicator)) return rc;
        const bool null = indicator == SQL_NULL_DATA;
        char out[32] = {};
        if (type == TLVX_DATE) DateToChar(null ? DATE_STRUCT{} : date, out);
        else if (type == TLVX_TIME)
            TimeToChar(null ? TIME_STRUCT{} : time, out);
        else
            TimestampToChar(null ? TIMESTAMP_STRUCT{} : timestamp, out);
        text(out);
        flag(null);
        return 0;
    }
    default: return 3;
    }
}

// The slots of a record folded into a group found by its stored texts, at
// their places in a record of the SELECT's layout: the keys' room is left
// blank, as the fold reads the slots alone.
[[nodiscard]] int makeSlots(STMT* stmt, const BranchPlan& plan, std::string& record) {
    const SelectNode& s = AsSelect(plan.select);
    record.assign(std::max(static_cast<size_t>(std::max(s.rowLength, 0)), plan.keysEnd), ' ');
    size_t index = 0;
    bool direct = true;
    for (SQLNODE* a = s.firstAggregate; a && direct; a = AsAggregate(a).nextAggregate, ++index) {
        const AggregateNode& n = AsAggregate(a);
        if (static_cast<size_t>(n.rowOffset) + n.rowLength + 1 > record.size()) return CODE_GROUP_RECORD;
        const int rc = directSlot(stmt, a, columnAt(plan.slotColumns, index),
                                  reinterpret_cast<unsigned char*>(record.data()) + n.rowOffset);
        if (rc != 0 && rc != 3) return rc;
        direct = rc == 0;
    }
    if (direct) return 0;
    record.assign(plan.keysEnd, ' ');
    index = 0;
    for (SQLNODE* a = s.firstAggregate; a; a = AsAggregate(a).nextAggregate, ++index)
        if (int rc = writeSlot(stmt, a, record, false, columnAt(plan.slotColumns, index))) return rc;
    return 0;
}

// The sort that runs before grouping orders the records on the grouping keys
// alone; the other ORDER BY keys are known only once the groups are.
SORT_DATA sortBeforeGrouping(SQLNODE* select, const SORT_DATA& keys) {
    if (!AsSelect(select).groupBy) return keys;
    long groupEnd = GroupKeysEnd(select);
    SORT_DATA grouping;
    for (const SORT_KEY& key : keys.keys)
        if (key.start < groupEnd) grouping.keys.push_back(key);
    grouping.keyCount = static_cast<uint16_t>(grouping.keys.size());
    return grouping;
}

[[nodiscard]] int sortRows(STMT* stmt, SQLNODE* select) {
    SQLNODE* firstNode = AsSelect(select).firstUnion ? AsSelect(select).firstUnion : select;
    SelectNode& first = AsSelect(firstNode);
    if (!first.rows) first.rows = newRecordList(stmt->parseTree.slot());
    first.rows->packing = {};
    first.rowCount = 0;
    bool emptyInput = false;
    SQLNODE* tables = AsSelect(select).tableList;
    SQLNODE* where = AsSelect(select).where;
    BranchPlan plan;
    planBranch(plan, select);
    bool branchMadeRecords = false;
    std::optional<GroupFold> fold;
    if (GroupFold::Applies(select)) fold.emplace(stmt, select);
    std::list<std::string> spare;
    std::string texts, slots;
    std::vector<std::string_view> read;
    auto made = [&](bool empty) {
        bool known = false;
        if (fold && !empty && plan.storedInputs) {
            int rc = storedInputTexts(stmt, plan, read, texts);
            const bool direct = rc == 0;
            if (rc == 3) rc = storedKeyTexts(stmt, plan, texts);
            if (rc != 0 && rc != 3) return rc;
            known = rc == 0;
            size_t group = 0;
            if (known && fold->knownGroup(texts, group)) {
                if (direct &&
                    fold->foldStored(group, read.data(), plan.slotReads.data(), plan.slotReadColumns.data()) == 0)
                    return 0;
                int code = makeSlots(stmt, plan, slots);
                return code ? code : fold->fold(group, slots);
            }
        }
        int rc = makeRecord(stmt, first, plan, empty, spare, fold.has_value());
        size_t group = 0;
        if (rc == 0 && fold) rc = fold->add(spare, group);
        if (rc == 0 && known) fold->remember(texts, group);
        return rc;
    };
    // In a UNION a grouping member's records are sorted on its own keys, apart:
    // each member's keys lie in a layout of its own, which no sort over all the
    // records can follow.
    bool grouping = false;
    for (SQLNODE* b = first.nextUnion ? firstNode : nullptr; b && !grouping; b = AsSelect(b).nextUnion)
        grouping = GroupsRows(b);
    size_t branchStart = 0;
    auto sortBranch = [&] {
        if (!grouping || !GroupsRows(plan.select) || plan.keys.keys.empty()) return;
        std::list<std::string> branch;
        auto& rows = first.rows->rows;
        branch.splice(branch.end(), rows, std::next(rows.begin(), static_cast<long>(branchStart)), rows.end());
        SORT_DATA keys = sortBeforeGrouping(plan.select, plan.keys);
        keys.longTexts = &stmt->execution.longKeys;
        SortRecordList(branch, keys);
        rows.splice(rows.end(), branch);
        // Records are appended behind the position: it stays on the last.
        first.rows->current = std::prev(rows.end());
        first.rows->currentSet = true;
    };
    for (;;) {
        int code;
        {
            PushDownScope scope(stmt, select);
            code = NextRecord(stmt, tables, where, false);
        }
        while (code == RES_NO_DATA) {
            // An aggregate without GROUP BY yields its one row also over no records.
            if (!branchMadeRecords && AsSelect(select).hasAggregates && !AsSelect(select).groupBy) {
                if (int rc = made(true)) return rc;
                branchMadeRecords = true;
            }
            if (!AsSelect(select).nextUnion) break;
            sortBranch();
            branchStart = first.rows->rows.size();
            code = NextUnionBranch(stmt, select, tables, where);
            if (code == -1) return stmt->error.code();
            planBranch(plan, select);
            branchMadeRecords = false;
        }
        if (code == RES_NO_DATA) {
            if (!first.rows->rows.empty()) break;
            if (!AsSelect(select).hasAggregates) {
                (void)setCurrentRow(select, -2);
                return 0;
            }
            // An aggregate over no rows still yields its one row.
            emptyInput = true;
        } else if (code != 0) {
            return code;
        }
        if (int rc = made(emptyInput)) return rc;
        branchMadeRecords = true;
        if (emptyInput) break;
    }
    sortBranch();
    const SelectNode& last = AsSelect(select);
    if (fold) {
        if (int rc = fold->finish()) return rc;
    } else if (!grouping && !last.hasAggregates && !plan.keys.keys.empty()) {
        SORT_DATA keys = sortBeforeGrouping(select, plan.keys);
        keys.longTexts = &stmt->execution.longKeys;
        SortRecordList(first.rows->rows, keys);
    }
    first.rowCount = static_cast<int32_t>(first.rows->rows.size());
    first.distinctRows = 0;
    (void)setCurrentRow(select, -1);
    return 0;
}

}  // namespace

int Sort(STMT* stmt, SQLNODE* select) {
    try {
        return sortRows(stmt, select);
    } catch (const std::bad_alloc&) {
        return TLVX_ERR_NO_MEMORY;
    }
}

void copySortInfoFromScalartoScalar(SQLNODE* select) {
    const SelectNode& s = AsSelect(select);
    for (SQLNODE* item = s.orderBy; item; item = AsSortItem(item).nextSort) {
        SQLNODE* term = AsSortItem(item).sortTerm;
        if (!term) break;
        if (term->nodeKind != NODE_SCALAR || !AsScalar(term).sortAlias) continue;
        const ScalarNode& call = AsScalar(term);
        // The ORDER BY copy holds the grouping key's place only when it stands
        // for a GROUP BY item; otherwise the alias's GROUP BY item has it.
        int32_t start = call.rowOffset;
        int32_t length = call.rowLength;
        if (length <= 0 && !GroupKeyOf(select, term, start, length)) continue;
        for (SQLNODE* v = s.selectList; v; v = AsValueItem(v).nextValue) {
            const ValueItemNode& value = AsValueItem(v);
            if (!value.alias || !value.expression || value.expression->nodeKind != NODE_SCALAR) continue;
            if (strcmpi(value.alias, call.sortAlias) != 0) continue;
            ScalarNode& target = AsScalar(value.expression);
            target.fromRow = 1;
            target.rowOffset = start;
            target.rowLength = length;
        }
    }
}
