// Join order and join-key prefetch. The record loop reads the FROM list as
// nested loops, the first table outermost; without this step every rewind of
// an inner table would cost a request. Here the outermost table is fetched in
// full, and each table joined to an earlier one by equal columns is fetched
// only for the key values that the earlier table's records hold, a batch of
// values per request, every value written by the query builder. The join index
// then hands each rewind the records whose keys match the outer record; the
// executor evaluates the join condition on them unless the index decides it.
#include "sql/plan/join_order.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "base/internal_codes.h"
#include "client/query_string.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "sql/plan/criteria_terms.h"
#include "sql/plan/join_restrictions.h"
#include "sql/node_access.h"
#include "sql/node_walk.h"
#include "sql/plan/pushdown_flags.h"
#include "sql/statement_record.h"

namespace {

TableNode& tableOf(SQLNODE* node) { return AsTable(node); }
QDBTABLEDEF* defOf(SQLNODE* node) { return AsTable(node).tableDef; }

// The comparisons of a table node's key-restriction chain.
std::vector<SQLNODE*> chainOf(SQLNODE* first, int16_t count) {
    std::vector<SQLNODE*> out;
    for (SQLNODE* c = first; c && static_cast<int>(out.size()) < count; c = AsComparison(c).nextKeyRestriction)
        out.push_back(c);
    return out;
}

bool isColumn(const SQLNODE* node) { return node && node->nodeKind == NODE_COLUMN; }
SQLNODE* tableLink(const SQLNODE* column) { return AsColumn(column).tableNode; }

QDBCOLUMNDEF* columnDef(const SQLNODE* column) {
    SQLNODE* table = tableLink(column);
    QDBTABLEDEF* def = table && table->nodeKind == NODE_TABLE ? defOf(table) : nullptr;
    const int16_t index = AsColumn(column).columnIndex;
    return def && index >= 0 ? def->column(static_cast<unsigned>(index)) : nullptr;
}

// Terms the service counts in a query text: one per term, one more per
// alternative of an "a OR b" value. Counting too many only makes batches smaller.
int termsIn(const std::string& query) {
    int count = 0;
    for (size_t i = 0; i < query.size(); ++i) {
        if (query[i] == '{') ++count;
        if (i + 4 <= query.size() && query[i] == ' ' && (query[i + 1] | 0x20) == 'o' &&
            (query[i + 2] | 0x20) == 'r' && query[i + 3] == ' ')
            ++count;
    }
    return count;
}

// Equal cached texts of the two columns mean equal SQL values, as the join
// index compares them (qdb joinKeyPart); user fields show names, not keys.
bool indexable(const QDBCOLUMNDEF& a, const QDBCOLUMNDEF& b) {
    auto numeric = [](int32_t type) { return type == FT_RECORD_ID || type == FT_REFERENCE || type == FT_NUMBER; };
    if (a.qbType == FT_USER || b.qbType == FT_USER) return false;
    return a.qbType == b.qbType || (numeric(a.qbType) && numeric(b.qbType));
}

// Whether an empty cell of the column reads as NULL, as the evaluator reads
// it: numbers, dates and times always, texts under TEXTNULL.
bool emptyIsNull(const SQLNODE* column, const QDB* qdb) {
    return (column->valueType != TLVX_CHAR && column->valueType != TLVX_NUMERIC) || (qdb && qdb->textNull);
}

int failed(STMT* stmt, QDB* qdb, int code) {
    QDBGetErrorMessage(qdb, stmt->error);
    return code;
}

// What the record cache keeps of an earlier run's indexed join goes.
void forgetJoin(STMT* stmt, QDBTABLEDEF* def) {
    tableReadState& r = def->reading;
    def->pushDown.joinPartner = nullptr;
    r.joinFields.clear();
    r.joinPartnerFields.clear();
    r.joinEmptyIsNull.clear();
    r.joinPartnerEmptyIsNull.clear();
    r.joinKeys.clear();
    r.joinIndex.clear();
    def->qdb->currentStatement = stmt;
    // Key terms of an earlier rewind must not narrow this run's fetch.
    (void)QDBRestrict(def, {});
}

class JoinPrefetch {
public:
    JoinPrefetch(STMT* stmt, SQLNODE* select) : stmt_(stmt), select_(AsSelect(select)) {}

    int run();

private:
    // A key restriction the join index can serve: this table's column equal
    // to a column of the partner table.
    struct KeyPair {
        QDBCOLUMNDEF* own;
        QDBCOLUMNDEF* partner;
        SQLNODE* comparison;
    };

    bool reversible() const;
    bool planFits(const std::vector<SQLNODE*>& order, std::vector<std::pair<SQLNODE*, int16_t>>& plan) const;
    bool conditionsFit(const std::vector<SQLNODE*>& order, std::vector<SQLNODE*>& conditions) const;
    int reorder();
    int readWhole(SQLNODE* table);
    int passIds(QDBTABLEDEF* def, std::vector<int32_t>& ids);
    int fetchByKeys(SQLNODE* table);
    int fetchList(QDBTABLEDEF* def, const std::string& query, std::vector<int32_t>& ids);
    SQLNODE* keyPairs(SQLNODE* table, std::vector<KeyPair>& pairs) const;
    std::vector<std::string> batches(QDBTABLEDEF* def, const std::vector<KeyPair>& pairs) const;
    static bool indexDecides(SQLNODE* table, SQLNODE* partner, const std::vector<KeyPair>& pairs);
    bool wholeIsCheaper(SQLNODE* table, size_t batchCount) const;
    static bool keyedByEveryRecordId(SQLNODE* partner, const std::vector<KeyPair>& pairs);

    STMT* stmt_;
    SelectNode& select_;
    std::vector<SQLNODE*> items_;   // the FROM list's items, in order
    std::vector<SQLNODE*> tables_;  // the table each item names, in reading order
    // The records each table holds for this run, for the tables fetched ahead.
    std::vector<std::pair<SQLNODE*, std::vector<int32_t>>> fetched_;
    // The record counts that choosing the order asked for.
    std::vector<std::pair<SQLNODE*, int>> counts_;

    const std::vector<int32_t>* fetchedIds(SQLNODE* table) const {
        for (const auto& [t, ids] : fetched_)
            if (t == table) return &ids;
        return nullptr;
    }
};

// Reversing is only sound where any order gives the same rows: no outer join
// (its right side must follow its left), no pushed ORDER BY (its table must
// stay outermost), and key restrictions between columns only, which can be
// handed from one table to the other.
bool JoinPrefetch::reversible() const {
    if (select_.sortPushedDown) return false;
    bool restricted = false;
    for (SQLNODE* table : tables_) {
        const TableNode& t = tableOf(table);
        if (t.joinCondition && !t.innerJoin) return false;
        for (SQLNODE* c : chainOf(t.firstKeyRestriction, t.keyRestrictionCount)) {
            if (!isColumn(AsComparison(c).left) || !isColumn(AsComparison(c).right)) return false;
            restricted = true;
        }
    }
    // Without key restrictions every table is read in full whatever the order.
    return restricted;
}

// The chain each table of `order` gets: the first none; a later one the chain
// that links it to a table before it (the last such in FROM order), else its
// own. False when a table would be left with a comparison on a table read
// after it, or two tables would share a chain: that order is not used.
bool JoinPrefetch::planFits(const std::vector<SQLNODE*>& order,
                            std::vector<std::pair<SQLNODE*, int16_t>>& plan) const {
    auto position = [&](SQLNODE* table) -> int {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == table) return static_cast<int>(i);
        return -1;  // a table of an enclosing query: read before all of these
    };
    std::set<SQLNODE*> used;
    for (size_t i = 0; i < order.size(); ++i) {
        std::pair<SQLNODE*, int16_t> chosen{nullptr, 0};
        if (i > 0) {
            const TableNode& self = tableOf(order[i]);
            chosen = {self.firstKeyRestriction, self.keyRestrictionCount};
            for (SQLNODE* owner : tables_) {
                const TableNode& t = tableOf(owner);
                bool holdsSelf = false, holdsEarlier = false;
                for (SQLNODE* c : chainOf(t.firstKeyRestriction, t.keyRestrictionCount)) {
                    for (SQLNODE* side : {AsComparison(c).left, AsComparison(c).right}) {
                        const int at = position(tableLink(side));
                        holdsSelf |= at == static_cast<int>(i);
                        holdsEarlier |= at >= 0 && at < static_cast<int>(i);
                    }
                }
                if (holdsSelf && holdsEarlier) chosen = {t.firstKeyRestriction, t.keyRestrictionCount};
            }
        }
        for (SQLNODE* c : chainOf(chosen.first, chosen.second)) {
            const int left = position(tableLink(AsComparison(c).left));
            const int right = position(tableLink(AsComparison(c).right));
            const int self = static_cast<int>(i);
            if (!((left == self && right < self) || (right == self && left < self))) return false;
        }
        if (chosen.first && !used.insert(chosen.first).second) return false;
        plan.push_back(chosen);
    }
    return true;
}

// Reads the smaller end of the FROM list first: fewer outer records, fewer key
// values for the tables inside.
int JoinPrefetch::reorder() {
    std::vector<SQLNODE*> order = tables_;
    if (reversible()) {
        counts_ = {{tables_.front(), countRecordsInTable(stmt_, tables_.front())},
                   {tables_.back(), countRecordsInTable(stmt_, tables_.back())}};
        if (counts_.front().second > counts_.back().second) order.assign(tables_.rbegin(), tables_.rend());
    }
    std::vector<std::pair<SQLNODE*, int16_t>> plan;
    std::vector<SQLNODE*> conditions;
    if (order != tables_ && !(planFits(order, plan) && conditionsFit(order, conditions))) order = tables_;
    if (order == tables_) {
        // The outermost table is read once, in full.
        tableOf(order.front()).keyRestrictionCount = 0;
        tableOf(order.front()).firstKeyRestriction = nullptr;
        return 0;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        TableNode& t = tableOf(order[i]);
        t.firstKeyRestriction = plan[i].first;
        t.keyRestrictionCount = plan[i].second;
        // The table's own column on the left, the outer value on the right.
        for (SQLNODE* c : chainOf(t.firstKeyRestriction, t.keyRestrictionCount))
            if (tableLink(AsComparison(c).left) != order[i] && swapComparisonNodes(c) != 0)
                return TLVX_ERR_WRONG_KIND;
        AsTableItem(items_[i]).table = order[i];
    }
    for (size_t i = 0; i < order.size(); ++i) {
        tableOf(order[i]).joinCondition = conditions[i];
        tableOf(order[i]).innerJoin = 1;
    }
    tables_ = order;
    return 0;
}

// The join condition each table of `order` carries: the record loop tests a
// table's condition once the tables inside it stand on a combination, and on a
// failure steps that table, so every condition goes to the last table read of
// those it names. False when two conditions would fall on one table.
bool JoinPrefetch::conditionsFit(const std::vector<SQLNODE*>& order, std::vector<SQLNODE*>& conditions) const {
    conditions.assign(order.size(), nullptr);
    for (SQLNODE* owner : tables_) {
        SQLNODE* condition = tableOf(owner).joinCondition;
        if (!condition) continue;
        size_t last = 0;
        auto note = [&](SQLNODE* table) {
            for (size_t i = 0; i < order.size(); ++i)
                if (order[i] == table && i > last) last = i;
        };
        note(owner);
        VisitSubtree(condition, [&](SQLNODE* node) {
            if (node->nodeKind == NODE_COLUMN) note(tableLink(node));
        });
        if (conditions[last]) return false;
        conditions[last] = condition;
    }
    return true;
}

// One pass of the record cursor over the table: its ids and records come into
// the cache under the table's own query, and the record loop's first pass
// walks them again without a request.
int JoinPrefetch::readWhole(SQLNODE* table) {
    std::vector<int32_t> ids;
    if (int code = passIds(defOf(table), ids)) return code;
    fetched_.emplace_back(table, std::move(ids));
    return 0;
}

// The ids of one whole pass of the table, its records loaded.
int JoinPrefetch::passIds(QDBTABLEDEF* def, std::vector<int32_t>& ids) {
    QDB* qdb = def->qdb;
    qdb->currentStatement = stmt_;
    // The records themselves are needed: the tables inside read their keys.
    const bool idsOnly = stmt_->pushDown.idsOnly;
    stmt_->pushDown.idsOnly = false;
    int code = QDBRewind(def);
    RecordStep step = RecordStep::OnRecord;
    while (code == 0 && (step = QDBNextRecord(def, false)) == RecordStep::OnRecord)
        ids.push_back(def->reading.currentRecordId);
    stmt_->pushDown.idsOnly = idsOnly;
    stmt_->inTransaction = true;
    if (code != 0) return failed(stmt_, qdb, code);
    return step == RecordStep::NoRecord ? 0 : failed(stmt_, qdb, stepCode(step));
}

// The equalities of the table's chain that the join index can serve, all on
// one partner fetched ahead; that partner, or null when there is none.
SQLNODE* JoinPrefetch::keyPairs(SQLNODE* table, std::vector<KeyPair>& pairs) const {
    const TableNode& t = tableOf(table);
    SQLNODE* partner = nullptr;
    for (SQLNODE* c : chainOf(t.firstKeyRestriction, t.keyRestrictionCount)) {
        const ComparisonNode& cmp = AsComparison(c);
        if (cmp.op != OP_EQ || !isColumn(cmp.left) || !isColumn(cmp.right) || tableLink(cmp.left) != table)
            continue;
        SQLNODE* other = tableLink(cmp.right);
        if (!other || !fetchedIds(other) || (partner && other != partner)) continue;
        QDBCOLUMNDEF* own = columnDef(cmp.left);
        QDBCOLUMNDEF* outer = columnDef(cmp.right);
        if (!own || !outer || !indexable(*own, *outer)) continue;
        partner = other;
        pairs.push_back({own, outer, c});
    }
    return partner;
}

// The key values of the table's join keys as its query writes them; a key
// with a NULL part equals nothing and is not asked for.
std::vector<std::string> JoinPrefetch::batches(QDBTABLEDEF* def, const std::vector<KeyPair>& pairs) const {
    const tableReadState& r = def->reading;
    std::vector<int32_t> fields;
    std::vector<bool> texts;
    for (const KeyPair& pair : pairs) {
        fields.push_back(pair.own->fid);
        const ComparisonNode& cmp = AsComparison(pair.comparison);
        texts.push_back(cmp.left->valueType == TLVX_CHAR && cmp.right->valueType == TLVX_CHAR);
    }
    std::vector<std::vector<std::string>> tuples;
    tuples.reserve(r.joinKeys.size());
    for (const std::vector<std::string>& key : r.joinKeys) {
        bool null = false;
        for (size_t k = 0; k < fields.size(); ++k)
            null = null || (key[k].empty() && k < r.joinPartnerEmptyIsNull.size() && r.joinPartnerEmptyIsNull[k]);
        if (null) continue;
        tuples.emplace_back();
        for (size_t k = 0; k < fields.size(); ++k)
            tuples.back().push_back(cachedStringToQueryCriteria(def, fields[k], key[k]));
    }
    return joinKeyBatches(fields, tuples, termsIn(QuickBaseTableCache::tableQuery(def)), texts);
}

// One id list and the chunks of its records; the ids are added to `ids`.
int JoinPrefetch::fetchList(QDBTABLEDEF* def, const std::string& query, std::vector<int32_t>& ids) {
    QDB* qdb = def->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    tableReadState& r = def->reading;
    r.ridOptions = "sortorder-" + r.sortOrder;
    std::vector<int32_t> batch;
    cache.client.getRidVector(def->request, def->dbid, query, r.sortFields, r.ridOptions, batch);
    if (def->request.errcode != QDB_NO_ERROR) {
        QDBSetErrorMessage(qdb, def->request, false);
        return failed(stmt_, qdb, qdb->lastResult);
    }
    r.recordIds = batch;
    r.chunkPosition = 0;
    while (r.chunkPosition < r.recordIds.size()) {
        const short code = cache.GetNextChunkOfRecords(def, query);
        qdb->lastResult = code;
        if (code != 0) return failed(stmt_, qdb, code);
    }
    ids.insert(ids.end(), batch.begin(), batch.end());
    return 0;
}

// Reading the table whole costs one id list and a page per chunk of records;
// each batch of keys costs an id list and its pages. Whole is taken when the
// batches' id lists alone cost as much.
bool JoinPrefetch::wholeIsCheaper(SQLNODE* table, size_t batchCount) const {
    QDBTABLEDEF* def = defOf(table);
    for (const auto& [counted, count] : counts_) {
        if (counted != table) continue;
        const int64_t chunk = std::max<int64_t>(def->reading.chunkSize, 1);
        if (static_cast<int64_t>(batchCount) >= 1 + (count + chunk - 1) / chunk) return true;
    }
    return false;
}

// Whole is taken too when the keys are every record id of a partner read
// without criteria: then nearly every record matches, and the batches would
// fetch the same pages and their id lists besides. Known before any key is
// gathered.
bool JoinPrefetch::keyedByEveryRecordId(SQLNODE* partner, const std::vector<KeyPair>& pairs) {
    if (!QuickBaseTableCache::tableQuery(defOf(partner)).empty()) return false;
    for (const KeyPair& pair : pairs)
        if (pair.partner->qbType == FT_RECORD_ID) return true;
    return false;
}

// True when a record the index gives always meets the table's join condition:
// the condition is nothing but the indexed equalities (joined by AND), each of
// two INTEGER or DOUBLE columns, and every key of the index is exact numbers
// (a NULL part is in no key). A text key falls to the executor's test, as
// does a transaction's read, whose pending values may differ from what the
// index was built on, and a partner that can stand on its NULL row (the right
// side of an outer join), whose last record would still give the key.
bool JoinPrefetch::indexDecides(SQLNODE* table, SQLNODE* partner, const std::vector<KeyPair>& pairs) {
    const TableNode& t = tableOf(table);
    const TableNode& p = tableOf(partner);
    const tableReadState& r = defOf(table)->reading;
    if (!t.joinCondition || r.foldPending || ((p.joinCondition || p.joinLeft) && !p.innerJoin)) return false;
    std::vector<SQLNODE*> leaves;
    std::vector<SQLNODE*> open{t.joinCondition};
    while (!open.empty()) {
        SQLNODE* node = open.back();
        open.pop_back();
        if (node->nodeKind == NODE_BOOLEAN && AsBoolean(node).op == OP_AND && AsBoolean(node).left &&
            AsBoolean(node).right) {
            open.push_back(AsBoolean(node).left);
            open.push_back(AsBoolean(node).right);
        } else {
            leaves.push_back(node);
        }
    }
    auto numeric = [](const SQLNODE* column) {
        return column->valueType == TLVX_INTEGER || column->valueType == TLVX_DOUBLE;
    };
    for (SQLNODE* leaf : leaves) {
        auto pair = std::find_if(pairs.begin(), pairs.end(),
                                 [&](const KeyPair& p) { return p.comparison == leaf; });
        if (pair == pairs.end() || AsComparison(leaf).quantifier != 0 || !numeric(AsComparison(leaf).left) ||
            !numeric(AsComparison(leaf).right))
            return false;
    }
    return leaves.size() == pairs.size() && r.joinIndex.exactNumbersOnly();
}

// A table joined by equal columns: only the records whose keys occur in its
// partner's records, then read through the join index.
int JoinPrefetch::fetchByKeys(SQLNODE* table) {
    std::vector<KeyPair> pairs;
    SQLNODE* partner = keyPairs(table, pairs);
    // Nothing the index can serve: the record loop restricts it per outer row.
    if (!partner) return 0;
    QDBTABLEDEF* def = defOf(table);
    tableReadState& r = def->reading;
    std::vector<int32_t> ids;
    def->pushDown.joinPartner = defOf(partner);
    for (const KeyPair& pair : pairs) {
        r.joinFields.push_back(pair.own->fid);
        r.joinPartnerFields.push_back(pair.partner->fid);
        const ComparisonNode& cmp = AsComparison(pair.comparison);
        r.joinEmptyIsNull.push_back(emptyIsNull(cmp.left, def->qdb));
        r.joinPartnerEmptyIsNull.push_back(emptyIsNull(cmp.right, def->qdb));
    }
    QuickBaseTableCache& cache = def->qdb->cache;
    // The service cannot select among pending changes by key: the table is
    // read whole, as it will be after the commit, and indexed all the same.
    bool whole = r.foldPending || keyedByEveryRecordId(partner, pairs);
    std::vector<std::string> keyBatches;
    if (!whole) {
        cache.getJoinKeys(def, *fetchedIds(partner));
        keyBatches = batches(def, pairs);
        whole = wholeIsCheaper(table, keyBatches.size());
    }
    if (whole) {
        // A rewind with a partner reads through the index: not yet.
        def->pushDown.joinPartner = nullptr;
        const int code = passIds(def, ids);
        def->pushDown.joinPartner = defOf(partner);
        if (code) return code;
    } else {
        const std::string own = QuickBaseTableCache::tableQuery(def);
        for (const std::string& batch : keyBatches) {
            int code = fetchList(def, queryCriteria::both(own, batch), ids);
            if (code != 0) return code;
        }
    }
    stmt_->inTransaction = true;
    cache.buildJoinIndex(def, ids);
    tableOf(table).conditionByIndex = indexDecides(table, partner, pairs);
    r.recordIds.clear();
    r.listGiven = true;
    // The index stands for the chain.
    TableNode& t = tableOf(table);
    t.keyRestrictionCount = 0;
    t.firstKeyRestriction = nullptr;
    fetched_.emplace_back(table, std::move(ids));
    return 0;
}

int JoinPrefetch::run() {
    for (SQLNODE* item = select_.tableList; item; item = AsTableItem(item).nextTable) {
        SQLNODE* table = AsTableItem(item).table;
        if (table && table->nodeKind == NODE_TABLE) tableOf(table).conditionByIndex = 0;
    }
    for (SQLNODE* item = select_.tableList; item; item = AsTableItem(item).nextTable) {
        SQLNODE* table = AsTableItem(item).table;
        // A SELECT in the FROM clause has no records of its own to fetch.
        if (!table || table->nodeKind != NODE_TABLE || !defOf(table) || !defOf(table)->qdb) return 0;
        items_.push_back(item);
        tables_.push_back(table);
    }
    if (tables_.size() < 2) return 0;
    for (SQLNODE* table : tables_) {
        forgetJoin(stmt_, defOf(table));
        // Marks an earlier run's rewinds left: what the index or a full read
        // serves now, the executor evaluates.
        markAllComparisonNodesNotPushedDown(stmt_, tableOf(table).joinCondition);
    }
    int code = reorder();
    if (code != 0) return code;
    for (SQLNODE* table : tables_) {
        const bool whole = table == tables_.front() || tableOf(table).keyRestrictionCount == 0;
        code = whole ? readWhole(table) : fetchByKeys(table);
        if (code != 0) return code;
    }
    return 0;
}

// One part of a key tuple's term. A text part is asked for as the driver
// compares texts, without regard to trailing blanks (nor to ASCII case, which
// the service ignores as well): the value without its trailing blanks, or
// that value followed by a blank and anything. A record that only starts so
// may come too; the join index and the join condition leave it out.
bool addKeyPart(queryCriteria& term, int32_t fid, const std::string& value, bool text) {
    if (!text) return term.add(fid, "EX", value);
    const std::string kept = value.substr(0, value.find_last_not_of(' ') + 1);
    return term.addAnyOf({queryTerm{fid, "EX", kept}, TrailingBlanksTerm(fid, kept)});
}

}  // namespace

std::vector<std::string> joinKeyBatches(const std::vector<int32_t>& fields,
                                        const std::vector<std::vector<std::string>>& tuples, int ownTerms,
                                        const std::vector<bool>& textParts) {
    const int width = static_cast<int>(fields.size());
    if (width == 0 || ownTerms + width > MAX_CRITERIA_TERMS) return {std::string()};
    // Each tuple's term with the criteria it counts.
    std::vector<std::pair<std::string, int>> terms;
    terms.reserve(tuples.size());
    for (const std::vector<std::string>& tuple : tuples) {
        queryCriteria term;
        for (size_t k = 0; k < fields.size(); ++k) {
            const bool text = k < textParts.size() && textParts[k];
            if (k >= tuple.size() || !addKeyPart(term, fields[k], tuple[k], text)) return {std::string()};
        }
        const int count = static_cast<int>(term.termCount());
        if (ownTerms + count > MAX_CRITERIA_TERMS) return {std::string()};
        terms.emplace_back(term.text(), count);
    }
    const int budget = (MAX_CRITERIA_TERMS - ownTerms) / width;
    std::vector<std::string> out;
    while (!terms.empty()) {
        std::vector<std::string> batch;
        for (int remaining = budget; !terms.empty() && (batch.empty() || remaining > terms.back().second);) {
            remaining -= terms.back().second;
            batch.push_back(std::move(terms.back().first));
            terms.pop_back();
        }
        out.push_back(queryCriteria::eitherOf(batch));
    }
    return out;
}

int countRecordsInTable(STMT* stmt, SQLNODE* table) {
    QDBTABLEDEF* def = defOf(table);
    return def->qdb->cache.client.countRecords(stmt->request, def->dbid, QuickBaseTableCache::tableQuery(def));
}

int JoinOrderAndPrefetch(STMT* stmt, SQLNODE* statement) {
    if (!statement || statement->nodeKind != NODE_SELECT) return 0;
    // The service layer answers it, or its rows are made by the driver.
    if (stmt->serviceStatement) return 0;
    JoinPrefetch prefetch(stmt, statement);
    return prefetch.run();
}
