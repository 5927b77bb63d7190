// Merging a derived table into its query. Only a derived SELECT of plain
// column references (or *) over one table, with at most a WHERE, is merged:
// its rows are then exactly the table's rows that pass its WHERE, so reading
// the table under the derived table's name with that WHERE added gives the
// same result, and the record loop, push-down and sorting need nothing new.
#include "sql/derived_merge.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "base/helpers.h"
#include "sql/node_access.h"
#include "sql/node_walk.h"

namespace {

bool same(const char* a, const char* b, bool caseSensitive) {
    if (!a || !b) return false;
    return caseSensitive ? std::strcmp(a, b) == 0 : strcmpi(a, b) == 0;
}

bool isMergeable(SQLNODE* inner) {
    const SelectNode& s = AsSelect(inner);
    if (s.distinct || s.groupBy || s.having || s.orderBy || s.nextUnion || s.unionDistinct) return false;
    if (!s.tableList || AsTableItem(s.tableList).nextTable) return false;
    const SQLNODE* table = AsTableItem(s.tableList).table;
    if (!table || AsTable(table).derivedSelect || AsTable(table).joinLeft || !AsTable(table).tableName) return false;
    for (SQLNODE* item = s.selectList; item; item = AsValueItem(item).nextValue) {
        const SQLNODE* e = AsValueItem(item).expression;
        if (!e || e->nodeKind != NODE_COLUMN) return false;
    }
    return true;
}

// The column references of a clause: those of the clause's own query, and
// those inside the SELECTs nested in it.
void referencesOf(SQLNODE* clause, std::vector<SQLNODE*>& own, std::vector<SQLNODE*>& nested) {
    std::set<SQLNODE*> inner;
    VisitSubtree(clause, [&](SQLNODE* n) {
        if (n->nodeKind == NODE_SELECT && n != clause)
            VisitSubtree(n, [&](SQLNODE* m) {
                if (m->nodeKind == NODE_COLUMN) inner.insert(m);
            });
    });
    VisitSubtree(clause, [&](SQLNODE* n) {
        if (n->nodeKind == NODE_COLUMN) (inner.count(n) ? nested : own).push_back(n);
    });
}

SQLNODE* bothOf(SQLNODELIST** nodes, SQLNODE* a, SQLNODE* b) {
    if (!a || !b) return a ? a : b;
    SQLNODE* node = AllocateNode(nodes, NODE_BOOLEAN);
    if (!node) return nullptr;
    AsBoolean(node).op = OP_AND;
    AsBoolean(node).left = a;
    AsBoolean(node).right = b;
    return node;
}

struct Merge {
    bool caseSensitive;
    const char* derivedName;  // the derived table's correlation name, or null
    char* name;               // the merged table's alias from now on
    SQLNODE* selectList;      // the derived select list (null for *)

    // The table column that the derived column `outerName` stands for; null
    // when the derived table has no such column.
    char* columnFor(const char* outerName) const {
        for (SQLNODE* item = selectList; item; item = AsValueItem(item).nextValue) {
            ValueItemNode& v = AsValueItem(item);
            const char* shown = v.alias ? v.alias : AsColumn(v.expression).columnName;
            if (same(shown, outerName, caseSensitive)) return AsColumn(v.expression).columnName;
        }
        return nullptr;
    }

    // A reference of the outer query; unqualified ones only at its own level.
    void renameOuter(SQLNODE* column, bool ownLevel) const {
        ColumnNode& c = AsColumn(column);
        bool named = c.qualifier && derivedName && same(c.qualifier, derivedName, caseSensitive);
        if (!named && (c.qualifier || !ownLevel)) return;
        if (!selectList) {
            if (named) c.qualifier = name;
            return;
        }
        if (char* target = columnFor(c.columnName)) {
            c.qualifier = name;
            c.columnName = target;
        }
    }

    // A reference of the derived SELECT itself: it names the merged table.
    void renameInner(SQLNODE* column, bool ownLevel, const char* oldName) const {
        ColumnNode& c = AsColumn(column);
        if ((!c.qualifier && ownLevel) || (c.qualifier && same(c.qualifier, oldName, caseSensitive)))
            c.qualifier = name;
    }
};

bool outerStarNames(SQLNODE* list, const char* derivedName, bool caseSensitive) {
    for (SQLNODE* item = list; item; item = AsValueItem(item).nextValue)
        if (!AsValueItem(item).expression && same(AsValueItem(item).alias, derivedName, caseSensitive)) return true;
    return false;
}

int mergeOne(SQLNODELIST** nodes, SQLNODE* select, SQLNODE* item, bool caseSensitive) {
    SelectNode& s = AsSelect(select);
    TableNode& d = AsTable(AsTableItem(item).table);
    SQLNODE* inner = d.derivedSelect;
    SelectNode& in = AsSelect(inner);
    SQLNODE* table = AsTableItem(in.tableList).table;
    TableNode& t = AsTable(table);
    const char* oldName = t.alias ? t.alias : t.tableName;
    Merge merge{caseSensitive, d.alias, d.alias ? d.alias : const_cast<char*>(oldName), in.selectList};

    // A select-list column keeps the name it had in the derived table.
    std::vector<std::pair<ValueItemNode*, char*>> shown;
    for (SQLNODE* i = s.selectList; i; i = AsValueItem(i).nextValue) {
        ValueItemNode& v = AsValueItem(i);
        if (!v.alias && v.expression && v.expression->nodeKind == NODE_COLUMN)
            shown.emplace_back(&v, AsColumn(v.expression).columnName);
    }
    for (SQLNODE* clause : {s.selectList, s.where, s.groupBy, s.having, s.orderBy}) {
        std::vector<SQLNODE*> own, nested;
        referencesOf(clause, own, nested);
        for (SQLNODE* c : own) merge.renameOuter(c, true);
        for (SQLNODE* c : nested) merge.renameOuter(c, false);
    }
    for (auto& [item, name] : shown)
        if (std::strcmp(AsColumn(item->expression).columnName, name) != 0) item->alias = name;
    for (SQLNODE* clause : {in.selectList, in.where}) {
        std::vector<SQLNODE*> own, nested;
        referencesOf(clause, own, nested);
        for (SQLNODE* c : own) merge.renameInner(c, true, oldName);
        for (SQLNODE* c : nested) merge.renameInner(c, false, oldName);
    }

    t.alias = merge.name;
    if (in.where) {
        SQLNODE* combined = bothOf(nodes, in.where, s.where);
        if (!combined) return 1001;
        s.where = combined;
    }
    if (!s.selectList) s.selectList = in.selectList;
    AsTableItem(item).table = table;
    return 0;
}

}  // namespace

int MergeDerivedTables(SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive) {
    for (SQLNODE* item = AsSelect(select).tableList; item; item = AsTableItem(item).nextTable) {
        SQLNODE* table = AsTableItem(item).table;
        SQLNODE* inner = table ? AsTable(table).derivedSelect : nullptr;
        // A joined derived table would need its filter in the join condition.
        if (!inner || AsTable(table).joinLeft) continue;
        if (int rc = MergeDerivedTables(nodes, inner, caseSensitive)) return rc;
        if (!isMergeable(inner) || outerStarNames(AsSelect(select).selectList, AsTable(table).alias, caseSensitive))
            continue;
        if (int rc = mergeOne(nodes, select, item, caseSensitive)) return rc;
    }
    return 0;
}
