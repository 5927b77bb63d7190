// The optimizer's part that execution needs before every run: each SELECT of
// the statement (subqueries included) reads its tables afresh unless the
// FLUSHONREWIND setting is empty. Nothing is sent to the service as criteria
// or sorts yet, so every condition is evaluated by the driver.
#include "sql/optimize.h"

#include "base/settings_table.h"
#include "odbc/handles.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/table_def.h"
#include "sql/join_order.h"
#include "sql/join_restrictions.h"
#include "sql/node_access.h"
#include "sql/pushdown_flags.h"

namespace {

// Drops what the record cache holds of the table, so its next pass asks the service.
void flushTable(QDBTABLEDEF* def) {
    if (!def || !def->qdb) return;
    tableReadState& r = def->reading;
    r.recordIds.clear();
    r.recordIndex.clear();
    r.listQuery.clear();
    r.listGiven = false;
    r.positioned = false;
    QuickBaseTableCache& cache = def->qdb->cache;
    cache.tableCaches.erase(def->dbid);
    cache.keptResults.erase(def->dbid);
    cache.tableComplete[def->dbid] = false;
    ++cache.changeCounters[def->dbid];
}

struct Optimizer {
    STMT* stmt;
    bool flush;
    int failure = 0;

    void select(SQLNODE* node) {
        SelectNode& s = AsSelect(node);
        for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
            TableNode& t = AsTable(AsTableItem(item).table);
            condition(t.joinCondition);
            if (t.derivedSelect) select(t.derivedSelect);
        }
        condition(s.where);
        condition(s.having);
        // Nothing of an earlier run's sort push-down survives.
        s.sortPushedDown = 0;
        for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
            TableNode& t = AsTable(AsTableItem(item).table);
            t.sortTableOrdinal = 0;
            t.sortColumnCount = 0;
            t.firstSortItem = nullptr;
            t.keyRestrictionCount = 0;
            t.firstKeyRestriction = nullptr;
            if (flush) flushTable(t.tableDef);
        }
        markAllComparisonNodesNotPushedDown(stmt, s.where);
        for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
            SQLNODE* table = AsTableItem(item).table;
            TableNode& t = AsTable(table);
            if (t.tableDef && t.joinCondition)
                FindRestriction(stmt, nullptr, false, table, t.joinCondition, node, &t.keyRestrictionCount,
                                &t.firstKeyRestriction);
        }
        if (int code = JoinOrderAndPrefetch(stmt, node)) failure = failure ? failure : code;
        // The later branches of a UNION are read afresh as well.
        if (flush && s.nextUnion) select(s.nextUnion);
    }

    // Subqueries under a condition, by the kinds that can hold them.
    void condition(SQLNODE* node) {
        while (node && node->nodeKind == NODE_BOOLEAN) {
            condition(AsBoolean(node).left);
            node = AsBoolean(node).right;
        }
        if (!node || node->nodeKind != NODE_COMPARISON) return;
        ComparisonNode& c = AsComparison(node);
        if (c.op == OP_EXISTS && c.left && c.left->nodeKind == NODE_SELECT) select(c.left);
        if (c.quantifier != QUANT_NONE && c.right && c.right->nodeKind == NODE_SELECT) select(c.right);
    }
};

}  // namespace

int Optimize(STMT* stmt, std::list<SQLNODE*>*, SQLNODE* node, bool) {
    if (!node) return 0;
    const bool flush = !stmt->serviceStatement && stmt->dbc &&
                       !setting(stmt->dbc->settings, keys::FLUSHONREWIND).empty();
    Optimizer optimizer{stmt, flush};
    // After a streamed UNION the statement may still name the branch of the last row.
    if (node->nodeKind == NODE_SELECT && AsSelect(node).firstUnion) node = AsSelect(node).firstUnion;
    switch (node->nodeKind) {
    case NODE_SELECT: optimizer.select(node); break;
    case NODE_INSERT:
        if (AsInsert(node).values && AsInsert(node).values->nodeKind == NODE_SELECT)
            optimizer.select(AsInsert(node).values);
        break;
    case NODE_DELETE: optimizer.condition(AsDelete(node).where); break;
    case NODE_UPDATE: optimizer.condition(AsUpdate(node).where); break;
    default: break;
    }
    return optimizer.failure;
}
