// Merging a derived table into its query. A derived SELECT with at most joins
// and a WHERE gives exactly the joined rows that pass its WHERE, so reading its
// FROM with that WHERE added gives the same result; its computed columns become
// copies of their expressions where the outer query names them. One that groups
// (GROUP BY, HAVING or aggregates) gives one row per group, so it merges only
// into a query that just picks, filters and sorts those rows: the outer WHERE
// then joins its HAVING. The record loop, push-down and sorting need nothing new.
#include "sql/plan/derived_merge.h"

#include "base/internal_codes.h"

#include <cstring>
#include <new>
#include <set>
#include <string>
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

// True when a node of the kind is in the subtree.
bool holds(SQLNODE* tree, int kind) {
    return WalkTree(tree, [kind](SQLNODE* n) { return n->nodeKind == kind ? Walk::Abort : Walk::Continue; }) ==
           Walk::Abort;
}

// True when the SELECT gives one row per group.
bool groups(SQLNODE* select) {
    const SelectNode& s = AsSelect(select);
    return s.groupBy || s.having || holds(s.selectList, NODE_AGGREGATE);
}

bool isMergeable(SQLNODE* inner) {
    const SelectNode& s = AsSelect(inner);
    if (s.distinct || s.orderBy || s.nextUnion || s.unionDistinct || !s.tableList) return false;
    for (SQLNODE* i = s.tableList; i; i = AsTableItem(i).nextTable) {
        const SQLNODE* table = AsTableItem(i).table;
        if (!table || AsTable(table).derivedSelect || !AsTable(table).tableName) return false;
    }
    // x.c of a SELECT * over several tables could name either.
    if (!s.selectList) return onlyTableName(s) != nullptr && !s.groupBy && !s.having;
    for (SQLNODE* item = s.selectList; item; item = AsValueItem(item).nextValue) {
        SQLNODE* e = AsValueItem(item).expression;
        // A parameter is bound once and a subquery runs as its own query:
        // neither is copied.
        if (!e || holds(e, NODE_PARAMETER) || holds(e, NODE_SELECT)) return false;
    }
    return true;
}

// An outer query that a grouping derived table merges into: it only picks,
// filters and sorts the groups' rows, without subqueries that could name them.
bool takesGroups(SQLNODE* outer) {
    const SelectNode& s = AsSelect(outer);
    if (s.distinct || s.groupBy || s.having || s.nextUnion) return false;
    for (SQLNODE* clause : {s.selectList, s.where, s.orderBy})
        if (holds(clause, NODE_AGGREGATE) || holds(clause, NODE_SELECT)) return false;
    return true;
}

// Makes `to` a copy of the expression `from` with nodes of its own throughout:
// the check attaches buffers and chains to every node it passes.
[[nodiscard]] int copyInto(SQLNODELIST** nodes, const SQLNODE* from, SQLNODE* to) {
    *to = *from;
    if (to->nodeKind == NODE_AGGREGATE && to->aggregate.distinctValues) {
        to->aggregate.distinctValues = new (std::nothrow) std::set<std::string>;
        if (!to->aggregate.distinctValues) return TLVX_ERR_NO_MEMORY;
    }
    const ChildSlots children = ChildrenOf(to->nodeKind);
    for (std::size_t i = 0; i < children.count; ++i) {
        SQLNODE*& child = ChildAt(to, children.slots[i]);
        if (!child) continue;
        SQLNODE* copy = AllocateNode(nodes, static_cast<sqlNode>(child->nodeKind));
        if (!copy) return TLVX_ERR_NO_MEMORY;
        if (int rc = copyInto(nodes, child, copy)) return rc;
        child = copy;
    }
    return 0;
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
    SQLNODELIST** nodes;
    bool caseSensitive;
    const char* derivedName;  // the derived table's correlation name, or null
    char* onlyTable;          // the one table the derived SELECT reads, or null
    SQLNODE* selectList;      // the derived select list (null for *)

    // A reference of the outer query that names a derived column now names the
    // column it stands for, or becomes a copy of the expression it stands for;
    // unqualified ones only at the outer query's own level. 0 or 1001.
    [[nodiscard]] int rename(SQLNODE* column, bool ownLevel) const {
        ColumnNode& c = AsColumn(column);
        bool named = c.qualifier && derivedName && same(c.qualifier, derivedName, caseSensitive);
        if (!named && (c.qualifier || !ownLevel)) return 0;
        if (!selectList) {
            if (named) c.qualifier = onlyTable;
            return 0;
        }
        for (SQLNODE* item = selectList; item; item = AsValueItem(item).nextValue) {
            ValueItemNode& v = AsValueItem(item);
            const bool isColumn = v.expression->nodeKind == NODE_COLUMN;
            const char* name = v.alias ? v.alias : isColumn ? AsColumn(v.expression).columnName : nullptr;
            if (!same(name, c.columnName, caseSensitive)) continue;
            if (!isColumn) return copyInto(nodes, v.expression, column);
            const ColumnNode& target = AsColumn(v.expression);
            c.qualifier = target.qualifier ? target.qualifier : onlyTable;
            c.columnName = target.columnName;
            return 0;
        }
        return 0;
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
    Merge merge{nodes, caseSensitive, d.alias, const_cast<char*>(onlyTableName(in)), in.selectList};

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
        for (SQLNODE* c : own)
            if (int rc = merge.rename(c, true)) return rc;
        for (SQLNODE* c : nested)
            if (int rc = merge.rename(c, false)) return rc;
    }
    for (auto& [item, name] : shown)
        if (item->expression->nodeKind != NODE_COLUMN ||
            std::strcmp(AsColumn(item->expression).columnName, name) != 0)
            item->alias = name;

    if (groups(d.derivedSelect)) {
        // The outer WHERE filters the groups.
        SQLNODE* having = bothOf(nodes, in.having, s.where);
        if (s.where && !having) return TLVX_ERR_NO_MEMORY;
        s.having = having;
        s.where = in.where;
        s.groupBy = in.groupBy;
    } else if (in.where) {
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
    if (groups(inner) && !takesGroups(select)) return 0;
    return merge(nodes, select, caseSensitive);
}
