#include "sql/plan/sort_layout.h"

#include "base/internal_codes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/helpers.h"
#include "base/settings_table.h"
#include "qdb/connection_settings.h"
#include "sql/node_access.h"
#include "sql/record_layout.h"
#include "sql/statement_record.h"
#include "sql/check/union_columns.h"

namespace {

// One key of an instruction being written.
struct PlannedKey {
    long start;
    long length;
    char letter;
    bool descending;
};

std::string instructionText(const std::vector<PlannedKey>& keys) {
    std::string text = "S(";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(keys[i].start) + ',' + std::to_string(keys[i].length) + ',' + keys[i].letter + ',' +
                (keys[i].descending ? 'D' : 'A');
    }
    return text + ')';
}

// Key widths imposed on a UNION branch so that every branch's records hold
// their keys at the same offsets; empty: each key's own width.
struct Widths {
    std::vector<long> sort;
    std::vector<long> distinct;
};

struct Planner {
    STMT* stmt;
    SQLNODELIST** nodes;
    SQLNODE* select;
    long limit;
    const std::string& limitText;
    const Widths& widths;
    long count = 0;
    long offset = 8;

    // A new key of `term`'s type at the current offset; `error` is the code of a
    // type that cannot be a key.
    int newKey(SQLNODE* term, size_t index, const std::vector<long>& imposed, PlannedKey& key) {
        if (++count > limit) {
            stmt->error.setDetail(limitText);
            return CODE_TOO_MANY_SORT_KEYS;
        }
        long length = SortKeyLength(term);
        if (length < 0) {
            stmt->error.setDetail(term->nodeKind == NODE_COLUMN ? AsColumn(term).columnName : "<expression>");
            return CODE_SORT_KEY_TYPE;
        }
        if (index < imposed.size()) length = std::max(length, imposed[index]);
        key.letter = SortTypeLetter(term->valueType);
        if (!key.letter) return TLVX_ERR_WRONG_KIND;
        key.start = offset;
        key.length = length;
        offset += length + 1;
        return 0;
    }

    int store(char*& field, const std::string& text) {
        field = AllocateString(nodes, text);
        return field ? 0 : TLVX_ERR_NO_MEMORY;
    }
};

long accumulatorWidth(SQLNODE* aggregate) {
    AggregateNode& a = AsAggregate(aggregate);
    if (a.rowLength > 0) return a.rowLength;
    if (a.aggregate == AGG_COUNT || a.aggregate == AGG_AVG) return 8;
    switch (aggregate->valueType) {
    case TLVX_CHAR:
    case TLVX_BINARY: return std::max(aggregate->precision, 0);
    default: return std::max(SortKeyLength(aggregate), 0L);
    }
}

void layAccumulators(Planner& p) {
    for (SQLNODE* a = AsSelect(p.select).firstAggregate; a; a = AsAggregate(a).nextAggregate) {
        AggregateNode& agg = AsAggregate(a);
        long width = accumulatorWidth(a);
        agg.rowLength = static_cast<uint32_t>(width);
        agg.rowOffset = static_cast<uint32_t>(p.offset);
        p.offset += width + 1;
    }
}

long tableCount(SQLNODE* select) {
    long n = 0;
    for (SQLNODE* t = AsSelect(select).tableList; t; t = AsTableItem(t).nextTable) ++n;
    return n;
}

// The sort instruction: ORDER BY keys from offset 8 (after the grouping keys in
// a SELECT with GROUP BY), then bookmarks, or accumulator slots when grouped.
// An ORDER BY item of a grouped SELECT that is not a grouping key (an
// aggregate, for one) keeps its room before the slots: the records are sorted
// on the grouping keys before grouping, and the group records on the whole
// instruction after it.
[[nodiscard]] int layOrder(Planner& p) {
    SelectNode& s = AsSelect(p.select);
    bool grouped = s.groupBy || s.hasAggregates;
    std::vector<PlannedKey> keys;
    size_t index = 0;
    for (SQLNODE* item = s.orderBy; item; item = AsSortItem(item).nextSort, ++index) {
        SQLNODE* term = AsSortItem(item).sortTerm;
        if (!term) continue;
        PlannedKey key{0, 0, 0, AsSortItem(item).descending != 0};
        int32_t start = 0;
        int32_t length = 0;
        if (s.groupBy && GroupKeyOf(p.select, term, start, length)) {
            key.start = start;
            key.length = length;
            key.letter = SortTypeLetter(term->valueType);
            if (!key.letter) return TLVX_ERR_WRONG_KIND;
        } else if (int rc = p.newKey(term, index, grouped ? std::vector<long>{} : p.widths.sort, key)) {
            return rc;
        }
        keys.push_back(key);
    }
    s.selectKeyLength = static_cast<int32_t>(p.offset);
    if (grouped) {
        layAccumulators(p);
    } else {
        s.bookmarkOffset = static_cast<int32_t>(p.offset);
        p.offset += 4 * tableCount(p.select);
    }
    s.sortInstructions = nullptr;
    if (!keys.empty())
        if (int rc = p.store(s.sortInstructions, instructionText(keys))) return rc;
    s.rowLength = static_cast<int32_t>(p.offset);
    return 0;
}

void setDistinctKey(SQLNODE* term, long start, long length) {
    int32_t* fields[2];
    switch (term->nodeKind) {
    case NODE_ARITHMETIC:
        fields[0] = &AsArithmetic(term).sortKeyOffset, fields[1] = &AsArithmetic(term).sortKeyLength;
        break;
    case NODE_AGGREGATE:
        fields[0] = &AsAggregate(term).sortKeyOffset, fields[1] = &AsAggregate(term).sortKeyLength;
        break;
    case NODE_COLUMN: fields[0] = &AsColumn(term).sortKeyOffset, fields[1] = &AsColumn(term).sortKeyLength; break;
    default: fields[0] = &AsScalar(term).sortKeyOffset, fields[1] = &AsScalar(term).sortKeyLength; break;
    }
    *fields[0] = static_cast<int32_t>(start);
    *fields[1] = static_cast<int32_t>(length);
}

// The DISTINCT instruction: one ascending key per select-list expression from
// offset 16 (literals passed over), and the duplicate window over them.
[[nodiscard]] int layDistinct(Planner& p) {
    SelectNode& s = AsSelect(p.select);
    p.offset = 16;
    p.count = 0;
    std::vector<PlannedKey> keys;
    size_t index = 0;
    for (SQLNODE* item = s.selectList; item; item = AsValueItem(item).nextValue) {
        SQLNODE* term = AsValueItem(item).expression;
        int kind = term ? term->nodeKind : 0;
        if (kind >= NODE_STRING && kind <= NODE_TIMESTAMP) continue;
        if (kind != NODE_ARITHMETIC && kind != NODE_AGGREGATE && kind != NODE_COLUMN && kind != NODE_SCALAR)
            return TLVX_ERR_WRONG_KIND;
        PlannedKey key{0, 0, 0, false};
        if (int rc = p.newKey(term, index++, p.widths.distinct, key)) return rc;
        setDistinctKey(term, key.start, key.length);
        keys.push_back(key);
    }
    if (keys.empty()) {
        // The one "C" byte a DISTINCT record holds in place of keys.
        keys.push_back({16, 1, 'C', false});
        p.offset += 1;
    }
    std::string text = instructionText(keys) + "DUPO(16," + std::to_string(p.offset - 16) + ')';
    if (int rc = p.store(s.distinctInstructions, text)) return rc;
    s.distinctRowLength = static_cast<int32_t>(p.offset);
    return 0;
}

bool removesDuplicates(SQLNODE* select) {
    if (AsSelect(select).distinct) return true;
    SQLNODE* first = AsSelect(select).firstUnion ? AsSelect(select).firstUnion : select;
    for (SQLNODE* b = first; b; b = AsSelect(b).nextUnion)
        if (AsSelect(b).unionDistinct) return true;
    return false;
}

// Steps after the clauses' checks: ORDER BY layout, accumulators of an
// aggregate-only SELECT without one, DISTINCT, or the plain bookmark layout.
[[nodiscard]] int layOut(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select, const Widths& widths) {
    SelectNode& s = AsSelect(select);
    const std::string& limitText = setting(stmt->dbc, keys::MAXGROUPBYCOLUMNS);
    Planner p{stmt, nodes, select, MaxSortKeys(stmt), limitText, widths};
    for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup) ++p.count;
    p.offset = GroupKeysEnd(select);
    if (s.orderBy) {
        if (int rc = layOrder(p)) return rc;
    } else if (s.hasAggregates) {
        s.selectKeyLength = static_cast<int32_t>(p.offset);
        layAccumulators(p);
        s.rowLength = static_cast<int32_t>(p.offset);
    }
    if (removesDuplicates(select)) return layDistinct(p);
    if (!s.orderBy && !s.hasAggregates && !s.groupBy) {
        s.bookmarkOffset = 0;
        s.rowLength = static_cast<int32_t>(4 * tableCount(select));
    }
    return 0;
}

// The widest key at each position over the branches of a UNION chain; false
// when a branch has another number of keys, or a key of another kind, than
// the branches before it (one instruction cannot compare them).
bool widen(std::vector<long>& widths, std::string& letters, const char* instruction, bool firstBranch) {
    SORT_DATA data;
    // The planner's own text: reading it cannot fail.
    if (instruction) (void)SortInstructions(instruction, &data);
    if (firstBranch) letters.clear();
    if (!firstBranch && data.keys.size() != letters.size()) return false;
    if (widths.size() < data.keys.size()) widths.resize(data.keys.size(), 0);
    for (size_t i = 0; i < data.keys.size(); ++i) {
        if (firstBranch) letters.push_back(data.keys[i].type);
        if (letters[i] != data.keys[i].type) return false;
        widths[i] = std::max<long>(widths[i], data.keys[i].length);
    }
    return true;
}

// The select list as the DISTINCT keys see it: "k" for a key expression, and
// for a literal (passed over by the keys) its kind and value.
std::string keyPlaces(SQLNODE* select) {
    std::string places;
    for (SQLNODE* item = AsSelect(select).selectList; item; item = AsValueItem(item).nextValue) {
        SQLNODE* term = AsValueItem(item).expression;
        int kind = term ? term->nodeKind : 0;
        if (kind < NODE_STRING || kind > NODE_TIMESTAMP) {
            places += "k;";
            continue;
        }
        places += std::to_string(kind) + ':';
        if (kind == NODE_STRING && term->string.text) places += term->string.text;
        else if (kind == NODE_NUMBER && term->number.text)
            places += term->number.text;
        else if (kind == NODE_DATE)
            places.append(reinterpret_cast<const char*>(&term->date), sizeof term->date);
        else if (kind == NODE_TIME)
            places.append(reinterpret_cast<const char*>(&term->time), sizeof term->time);
        else if (kind == NODE_TIMESTAMP)
            places.append(reinterpret_cast<const char*>(&term->timestamp), sizeof term->timestamp);
        places += ';';
    }
    return places;
}

// Every branch of a UNION is sorted, and freed of duplicates, by one
// instruction: its keys must lie at the same offsets in every branch's
// records, and be of one kind.
[[nodiscard]] int unifyUnion(STMT* stmt, SQLNODELIST** nodes, SQLNODE* first) {
    Widths widths;
    std::string sortLetters;
    std::string distinctLetters;
    for (SQLNODE* b = first; b; b = AsSelect(b).nextUnion) {
        if (AsSelect(b).groupBy || AsSelect(b).hasAggregates) return 0;
        if (!widen(widths.sort, sortLetters, AsSelect(b).sortInstructions, b == first) ||
            !widen(widths.distinct, distinctLetters, AsSelect(b).distinctInstructions, b == first)) {
            stmt->error.setDetail(
                "The SELECTs of a UNION must give their columns the same kinds of type "
                "(text, decimal or number) to be sorted or compared.");
            return PARSE_SYNTAX;
        }
        // The DISTINCT keys of two branches compare place by place, passing
        // over literals: only the same literals may stand in the same places.
        if (AsSelect(b).distinctInstructions && keyPlaces(b) != keyPlaces(first)) {
            stmt->error.setDetail(
                "The SELECTs of a UNION must have the same number of columns, and the same "
                "constants in the same places, to remove duplicates.");
            return PARSE_SYNTAX;
        }
    }
    for (SQLNODE* b = first; b; b = AsSelect(b).nextUnion)
        if (int rc = layOut(stmt, nodes, b, widths)) return rc;
    return 0;
}

}  // namespace

long GroupKeysEnd(SQLNODE* select) {
    long offset = 8;
    for (SQLNODE* g = AsSelect(select).groupBy; g; g = AsGroupItem(g).nextGroup)
        if (SQLNODE* term = AsGroupItem(g).groupTerm) offset += std::max(SortKeyLength(term, false), 0L) + 1;
    return offset;
}

bool GroupKeyOf(SQLNODE* select, SQLNODE* term, int32_t& start, int32_t& length) {
    if (term->nodeKind == NODE_COLUMN) {
        const ColumnNode& c = AsColumn(term);
        if (!c.fromRow || c.rowLength <= 0) return false;
        start = c.rowOffset;
        length = c.rowLength;
        return true;
    }
    if (term->nodeKind != NODE_SCALAR) return false;
    const ScalarNode& call = AsScalar(term);
    // A call named by its select-list alias stands for the GROUP BY item of
    // that alias.
    if (call.sortAlias) {
        for (SQLNODE* g = AsSelect(select).groupBy; g; g = AsGroupItem(g).nextGroup) {
            SQLNODE* key = AsGroupItem(g).groupTerm;
            if (key && key->nodeKind == NODE_SCALAR && AsScalar(key).sortAlias && AsScalar(key).rowLength > 0 &&
                strcmpi(AsScalar(key).sortAlias, call.sortAlias) == 0) {
                start = AsScalar(key).rowOffset;
                length = AsScalar(key).rowLength;
                return true;
            }
        }
    }
    if (call.rowLength <= 0) return false;
    start = call.rowOffset;
    length = call.rowLength;
    return true;
}

int LayOutSelectRecords(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select) {
    if (int rc = layOut(stmt, nodes, select, Widths{})) return rc;
    SelectNode& s = AsSelect(select);
    if (s.firstUnion && s.firstUnion != select && !s.nextUnion) {
        bool converted = false;
        if (int rc = UnifyUnionColumns(stmt, nodes, s.firstUnion, converted)) return rc;
        // Wrapped columns make other keys: each branch is laid out anew.
        for (SQLNODE* b = s.firstUnion; converted && b; b = AsSelect(b).nextUnion)
            if (int rc = layOut(stmt, nodes, b, Widths{})) return rc;
        return unifyUnion(stmt, nodes, s.firstUnion);
    }
    return 0;
}
