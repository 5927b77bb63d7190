// The optimizer: before every run it decides, per SELECT (subqueries and the
// branches of a UNION included) and for the table of an UPDATE or DELETE, what
// the service evaluates: the static criteria of each table, and the ORDER BY
// of a single-table SELECT as the table's sort list. It also empties the
// record cache of the tables it reads unless FLUSHONREWIND is empty. Every
// decision is remade on each run, so nothing of an earlier run survives.
#include "sql/plan/optimize.h"

#include <algorithm>

#include "base/diagnostic_text.h"
#include "base/helpers.h"
#include "base/settings_table.h"
#include "qdb/pending_reads.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/table_flush.h"
#include "sql/plan/join_order.h"
#include "sql/plan/join_restrictions.h"
#include "sql/node_access.h"
#include "sql/plan/pushdown_flags.h"
#include "sql/statement_record.h"
#include "sql/plan/static_restriction.h"

namespace {

// Drops what the record cache holds of the table, so its next pass asks the
// service. The passes of the connection's other statements over the table
// keep their current record: an open cursor reads on what it fetched.
void flushTable(STMT* stmt, QDBTABLEDEF* def) {
    if (!def || !def->qdb) return;
    for (STMT* other = stmt->dbc->statements; other; other = other->next) {
        if (other == stmt || !other->parseTree.get()) continue;
        for (SQLNODE* node : *other->parseTree.get()) {
            if (node->nodeKind != NODE_TABLE) continue;
            QDBTABLEDEF* open = AsTable(node).tableDef;
            if (open && open != def && open->qdb == def->qdb && open->dbid == def->dbid)
                QDBHoldCurrentRecord(open);
        }
    }
    QDBDropTableRecords(def);
}

// Fields whose order the service and the driver agree on: numbers, dates and
// times, checkboxes. Text is left out: the service folds letters beyond ASCII,
// the driver ASCII letters only, so É and é would change places.
bool sortsAlike(const QDBCOLUMNDEF& column) {
    switch (column.qbType) {
    case FT_NUMBER:
    case FT_RECORD_ID:
    case FT_REFERENCE:
    case FT_PERCENT:
    case FT_DURATION:
    case FT_DATE:
    case FT_TIMESTAMP:
    case FT_CHECKBOX: return true;
    default: return false;
    }
}

void clearSortPushDown(SelectNode& s) {
    s.sortPushedDown = 0;
    for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
        TableNode& t = AsTable(AsTableItem(item).table);
        t.sortTableOrdinal = 0;
        t.sortColumnCount = 0;
        t.firstSortItem = nullptr;
    }
}

struct Optimizer {
    STMT* stmt;
    std::list<SQLNODE*>* nodes;
    bool caseSensitive;
    bool flush;
    bool push;        // false when the service layer answers the statement itself
    int failure = 0;  // the first failure of the join order and prefetch

    // The ORDER BY of a SELECT over one table goes to the service as the
    // table's sort list, when the rows stream from the record loop in that order.
    void orderBy(SQLNODE* node) {
        SelectNode& s = AsSelect(node);
        clearSortPushDown(s);
        if (!push || !s.orderBy || !s.tableList || AsTableItem(s.tableList).nextTable) return;
        // Every SELECT names the first of its UNION chain, itself when it has none.
        if (s.nextUnion || (s.firstUnion && s.firstUnion != node) || s.groupBy || s.hasAggregates || s.distinct)
            return;
        if (stmt->cursorType != SQL_CURSOR_FORWARD_ONLY) return;
        SQLNODE* tableNode = AsTableItem(s.tableList).table;
        TableNode& t = AsTable(tableNode);
        if (!t.tableDef) return;
        // The service cannot place the transaction's pending rows.
        if (t.tableDef->qdb && hasPendingChanges(t.tableDef->qdb, t.tableDef->dbid)) return;
        int16_t count = 0;
        for (SQLNODE* item = s.orderBy; item; item = AsSortItem(item).nextSort, ++count) {
            SQLNODE* term = AsSortItem(item).sortTerm;
            if (!term || term->nodeKind != NODE_COLUMN || AsColumn(term).tableNode != tableNode) return;
            const QDBCOLUMNDEF* column = t.tableDef->column(static_cast<unsigned>(AsColumn(term).columnIndex));
            if (!column || !sortsAlike(*column)) return;
        }
        t.sortTableOrdinal = 1;
        t.sortColumnCount = count;
        t.firstSortItem = s.orderBy;
        s.sortPushedDown = 1;
    }

    // The static criteria of one table under `where`. `outerJoins`: the
    // statement holds a LEFT OUTER JOIN, whose NULL rows the WHERE may
    // still have to refuse; then only tables that no join condition joins
    // are restricted.
    void restrictTable(SQLNODE* tableNode, SQLNODE* where, SQLNODE* statement, bool outerJoins) {
        TableNode& t = AsTable(tableNode);
        t.keyRestrictionCount = 0;
        t.firstKeyRestriction = nullptr;
        QDBTABLEDEF* def = t.tableDef;
        if (!def) return;
        tablePushDown& p = def->pushDown;
        p.termCount = 0;
        p.whereCriteria.clear();
        p.wherePushed = true;
        std::string reason;
        const short pending = QDBFoldPending(def, reason);
        if (pending == 3) refuse(def, reason);
        if (!push) {
            if (where) p.wherePushed = false;
            return;
        }
        // Key restrictions: a joined table by its join condition; one table
        // alone by its WHERE only for the single-record pattern of desktop
        // callers, since its static criteria carry the same comparisons.
        QDB* qdb = def->qdb;
        SQLNODE* keys = t.joinCondition;
        const bool alone = statement->nodeKind != NODE_SELECT ||
                           (AsSelect(statement).tableList &&
                            !AsTableItem(AsSelect(statement).tableList).nextTable);
        if (!keys && alone && qdb && (qdb->msAccessCaller || qdb->sqlServerCaller)) keys = where;
        // A condition that restricts nothing leaves the keys unset: no failure.
        if (keys)
            (void)FindRestriction(stmt, nodes, caseSensitive, tableNode, keys, statement, &t.keyRestrictionCount,
                                  &t.firstKeyRestriction);
        if (outerJoins && t.joinCondition) {
            if (where) p.wherePushed = false;
            return;
        }
        std::string criteria;
        // Nothing sendable: the criteria stay empty and WHERE runs here.
        (void)FindStaticRestriction(stmt, nodes, caseSensitive, tableNode, where, statement, criteria,
                                    MAX_CRITERIA_TERMS - reportTerms(def));
        p.whereCriteria = criteria;
        if (pending && where) {
            // The criteria select among the stored records as the service has
            // them; the records with pending changes join the list whatever
            // they hold (qdb/pending_reads.h), so the executor tests the whole
            // WHERE again on every record as it will be.
            markAllComparisonNodesNotPushedDown(stmt, where);
            p.wherePushed = false;
        }
    }

    // The statement would read the table's records as the service has them.
    void refuse(const QDBTABLEDEF* def, const std::string& reason) {
        if (failure) return;
        stmt->error.setMessage(ComposeDiagnosticText("25000", "25000",
                                                     "[Tolvex]The table '" + def->name + "' (" + def->dbid +
                                                         ") cannot be read with the changes this "
                                                         "transaction holds for it: " +
                                                         reason + ". Commit or roll back first."));
        failure = 3;
    }

    // Terms a table's report criteria add to each of its queries.
    static int reportTerms(QDBTABLEDEF* def) {
        int count = 0;
        for (char ch : def->reportView.criteria)
            if (ch == '{') ++count;
        return count;
    }

    void select(SQLNODE* node) {
        SelectNode& s = AsSelect(node);
        bool outerJoins = false;
        for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
            TableNode& t = AsTable(AsTableItem(item).table);
            condition(t.joinCondition);
            if (t.derivedSelect) select(t.derivedSelect);
            if (t.joinCondition && !t.innerJoin) outerJoins = true;
        }
        condition(s.where);
        condition(s.having);
        orderBy(node);
        markAllComparisonNodesNotPushedDown(stmt, s.where);
        for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
            SQLNODE* table = AsTableItem(item).table;
            if (flush) flushTable(stmt, AsTable(table).tableDef);
            restrictTable(table, s.where, node, outerJoins);
        }
        if (int code = failure ? 0 : JoinOrderAndPrefetch(stmt, node)) failure = code;
        // Each branch of a UNION reads its own tables under its own WHERE.
        if (s.nextUnion) select(s.nextUnion);
    }

    // UPDATE and DELETE: their one table under their WHERE.
    void modify(SQLNODE* node, SQLNODE* table, SQLNODE* where) {
        condition(where);
        markAllComparisonNodesNotPushedDown(stmt, where);
        if (table && table->nodeKind == NODE_TABLE) restrictTable(table, where, node, false);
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
        if (c.right && c.right->nodeKind == NODE_SELECT) select(c.right);
    }
};

// A forward-only SELECT that streams one table's records in the service's
// order reads each record once, so its pass may drop the pages behind it
// (qdb/record_reading.h). So does one that groups or removes duplicates: its
// rows are records of their own, made in that one pass, which never put the
// table back on a record; a sort of plain rows does, by bookmark (DISTINCT
// over them too), so it keeps every page. Any other reader of the table on
// the connection keeps every page: a run over a table another statement has
// open stops that statement's dropping too. Without FLUSHONREWIND the cache
// is kept for the next run, so nothing is dropped then.
void markForwardPass(STMT* stmt, std::list<SQLNODE*>* nodes, SQLNODE* node, bool flush) {
    // The parse keeps more than one node for a table it names; its opened
    // definitions are what read.
    std::vector<QDBTABLEDEF*> defs;
    for (SQLNODE* n : *nodes)
        if (n->nodeKind == NODE_TABLE && AsTable(n).tableDef &&
            std::find(defs.begin(), defs.end(), AsTable(n).tableDef) == defs.end())
            defs.push_back(AsTable(n).tableDef);
    QDBTABLEDEF* only = nullptr;
    size_t tables = defs.size();
    for (QDBTABLEDEF* def : defs) {
        def->reading.dropBehind = false;
        only = def;
        for (STMT* other = stmt->dbc->statements; other; other = other->next) {
            if (other == stmt || !other->parseTree.get()) continue;
            for (SQLNODE* theirs : *other->parseTree.get()) {
                if (theirs->nodeKind != NODE_TABLE) continue;
                QDBTABLEDEF* open = AsTable(theirs).tableDef;
                if (!open || open->qdb != def->qdb || open->dbid != def->dbid) continue;
                open->reading.dropBehind = false;
                only = nullptr;
                ++tables;
            }
        }
    }
    if (!flush || tables != 1 || !only || !only->qdb || node->nodeKind != NODE_SELECT) return;
    if (stmt->cursorType != SQL_CURSOR_FORWARD_ONLY || hasPendingChanges(only->qdb, only->dbid)) return;
    const SelectNode& s = AsSelect(node);
    if ((s.firstUnion && s.firstUnion != node) || s.nextUnion) return;
    if (!s.groupBy && !s.hasAggregates && s.orderBy && !s.sortPushedDown) return;
    only->reading.dropBehind = true;
}

}  // namespace

int Optimize(STMT* stmt, std::list<SQLNODE*>* nodes, SQLNODE* node, bool caseSensitive) {
    if (!node) return 0;
    const bool flush = !stmt->serviceStatement && stmt->dbc &&
                       !setting(stmt->dbc->settings, keys::FLUSHONREWIND).empty();
    // A record count is the one service statement whose WHERE the service may
    // take: its criteria are the count's query.
    const bool push = !stmt->serviceStatement || stmt->serviceStatement->kind == TOLVEX_RETURN_COUNT_ALL;
    Optimizer optimizer{stmt, nodes, caseSensitive, flush, push};
    // After a streamed UNION the statement may still name the branch of the last row.
    if (node->nodeKind == NODE_SELECT && AsSelect(node).firstUnion) node = AsSelect(node).firstUnion;
    switch (node->nodeKind) {
    case NODE_SELECT: optimizer.select(node); break;
    case NODE_INSERT:
        if (AsInsert(node).values && AsInsert(node).values->nodeKind == NODE_SELECT)
            optimizer.select(AsInsert(node).values);
        break;
    case NODE_DELETE: optimizer.modify(node, AsDelete(node).table, AsDelete(node).where); break;
    case NODE_UPDATE: optimizer.modify(node, AsUpdate(node).table, AsUpdate(node).where); break;
    default: break;
    }
    if (stmt->dbc) markForwardPass(stmt, nodes, node, flush);
    return optimizer.failure;
}
