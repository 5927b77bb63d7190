// Merging a derived table into its query. Only a derived SELECT of plain
// column references (or * over one table) with at most joins and a WHERE is
// merged: its rows are then exactly the joined rows that pass its WHERE, so
// reading its FROM with that WHERE added gives the same result, and the record
// loop, push-down and sorting need nothing new.
#include "sql/plan/derived_merge.h"

#include "base/internal_codes.h"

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

// The name an inner table is known by, when the derived SELECT reads one table.
const char* onlyTableName(const SelectNode& inner) {
    if (!inner.tableList || AsTableItem(inner.tableList).nextTable) return nullptr;
    const TableNode& t = AsTable(AsTableItem(inner.tableList).table);
    return t.alias ? t.alias : t.tableName;
}

bool isMergeable(SQLNODE* inner) {
    const SelectNode& s = AsSelect(inner);
    if (s.distinct || s.groupBy || s.having || s.orderBy || s.nextUnion || s.unionDistinct || !s.tableList)
        return false;
    for (SQLNODE* i = s.tableList; i; i = AsTableItem(i).nextTable) {
        const SQLNODE* table = AsTableItem(i).table;
        if (!table || AsTable(table).derivedSelect || !AsTable(table).tableName) return false;
    }
    // x.c of a SELECT * over several tables could name either.
    if (!s.selectList) return onlyTableName(s) != nullptr;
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
    char* onlyTable;          // the one table the derived SELECT reads, or null
    SQLNODE* selectList;      // the derived select list (null for *)

    // A reference of the outer query that names a derived column now names the
    // column it stands for; unqualified ones only at the outer query's own level.
    void rename(SQLNODE* column, bool ownLevel) const {
        ColumnNode& c = AsColumn(column);
        bool named = c.qualifier && derivedName && same(c.qualifier, derivedName, caseSensitive);
        if (!named && (c.qualifier || !ownLevel)) return;
        if (!selectList) {
            if (named) c.qualifier = onlyTable;
            return;
        }
        for (SQLNODE* item = selectList; item; item = AsValueItem(item).nextValue) {
            ValueItemNode& v = AsValueItem(item);
            ColumnNode& target = AsColumn(v.expression);
            if (!same(v.alias ? v.alias : target.columnName, c.columnName, caseSensitive)) continue;
            c.qualifier = target.qualifier ? target.qualifier : onlyTable;
            c.columnName = target.columnName;
            return;
        }
    }
};

bool outerStarNames(SQLNODE* list, const char* derivedName, bool caseSensitive) {
    for (SQLNODE* item = list; item; item = AsValueItem(item).nextValue)
        if (!AsValueItem(item).expression && same(AsValueItem(item).alias, derivedName, caseSensitive))
            return true;
    return false;
}

[[nodiscard]] int merge(SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive) {
    SelectNode& s = AsSelect(select);
    TableNode& d = AsTable(AsTableItem(s.tableList).table);
    SelectNode& in = AsSelect(d.derivedSelect);
    Merge merge{caseSensitive, d.alias, const_cast<char*>(onlyTableName(in)), in.selectList};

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
        for (SQLNODE* c : own) merge.rename(c, true);
        for (SQLNODE* c : nested) merge.rename(c, false);
    }
    for (auto& [item, name] : shown)
        if (std::strcmp(AsColumn(item->expression).columnName, name) != 0) item->alias = name;

    if (in.where) {
        SQLNODE* combined = bothOf(nodes, in.where, s.where);
        if (!combined) return TLVX_ERR_NO_MEMORY;
        s.where = combined;
    }
    if (!s.selectList) s.selectList = in.selectList;
    s.tableList = in.tableList;
    return 0;
}

}  // namespace

int MergeDerivedTables(SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive) {
    // The parser admits a derived table only as the whole FROM clause.
    SQLNODE* item = AsSelect(select).tableList;
    SQLNODE* table = item && !AsTableItem(item).nextTable ? AsTableItem(item).table : nullptr;
    SQLNODE* inner = table ? AsTable(table).derivedSelect : nullptr;
    if (!inner) return 0;
    if (int rc = MergeDerivedTables(nodes, inner, caseSensitive)) return rc;
    if (!isMergeable(inner) || outerStarNames(AsSelect(select).selectList, AsTable(table).alias, caseSensitive))
        return 0;
    return merge(nodes, select, caseSensitive);
}
