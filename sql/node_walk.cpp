#include "sql/node_walk.h"

#include <array>

namespace {

#define SLOT(member) [](SQLNODE* n) -> SQLNODE** { return &n->member; }

const ChildSlot rootSlots[] = {SLOT(root.statement)};
const ChildSlot createTableSlots[] = {SLOT(createTable.columnDefs)};
const ChildSlot selectSlots[] = {SLOT(select.selectList), SLOT(select.tableList), SLOT(select.where),
                                 SLOT(select.groupBy),    SLOT(select.having),    SLOT(select.orderBy),
                                 SLOT(select.nextUnion)};
const ChildSlot insertSlots[] = {SLOT(insert.table), SLOT(insert.columnList), SLOT(insert.values)};
const ChildSlot deleteSlots[] = {SLOT(del.table), SLOT(del.where)};
const ChildSlot updateSlots[] = {SLOT(update.table), SLOT(update.setList), SLOT(update.where)};
const ChildSlot tableItemSlots[] = {SLOT(tableItem.table), SLOT(tableItem.nextTable)};
const ChildSlot valueItemSlots[] = {SLOT(valueItem.expression), SLOT(valueItem.nextValue)};
const ChildSlot columnItemSlots[] = {SLOT(columnItem.column), SLOT(columnItem.nextColumn)};
const ChildSlot sortItemSlots[] = {SLOT(sortItem.sortTerm), SLOT(sortItem.nextSort)};
const ChildSlot groupItemSlots[] = {SLOT(groupItem.groupTerm), SLOT(groupItem.nextGroup)};
const ChildSlot setItemSlots[] = {SLOT(setItem.column), SLOT(setItem.value), SLOT(setItem.nextSet)};
const ChildSlot columnDefSlots[] = {SLOT(columnDef.nextColumnDef)};
const ChildSlot booleanSlots[] = {SLOT(boolean.left), SLOT(boolean.right)};
const ChildSlot comparisonSlots[] = {SLOT(comparison.left), SLOT(comparison.right), SLOT(comparison.third),
                                     SLOT(comparison.escape)};
const ChildSlot arithmeticSlots[] = {SLOT(arithmetic.left), SLOT(arithmetic.right)};
const ChildSlot aggregateSlots[] = {SLOT(aggregate.expression)};
const ChildSlot tableSlots[] = {SLOT(table.joinCondition), SLOT(table.derivedSelect)};
const ChildSlot createIndexSlots[] = {SLOT(createIndex.table), SLOT(createIndex.indexColumns)};
const ChildSlot scalarSlots[] = {SLOT(scalar.arguments)};

#undef SLOT

template <std::size_t N>
constexpr ChildSlots of(const ChildSlot (&slots)[N]) {
    return ChildSlots{slots, N};
}

const std::array<ChildSlots, 34> childTable = [] {
    std::array<ChildSlots, 34> t{};
    t[NODE_ROOT] = of(rootSlots);
    t[NODE_CREATE_TABLE] = of(createTableSlots);
    t[NODE_ALTER_TABLE] = of(createTableSlots);
    t[NODE_SELECT] = of(selectSlots);
    t[NODE_INSERT] = of(insertSlots);
    t[NODE_DELETE] = of(deleteSlots);
    t[NODE_UPDATE] = of(updateSlots);
    t[NODE_TABLE_ITEM] = of(tableItemSlots);
    t[NODE_VALUE_ITEM] = of(valueItemSlots);
    t[NODE_COLUMN_ITEM] = of(columnItemSlots);
    t[NODE_SORT_ITEM] = of(sortItemSlots);
    t[NODE_GROUP_ITEM] = of(groupItemSlots);
    t[NODE_SET_ITEM] = of(setItemSlots);
    t[NODE_COLUMN_DEF] = of(columnDefSlots);
    t[NODE_BOOLEAN] = of(booleanSlots);
    t[NODE_COMPARISON] = of(comparisonSlots);
    t[NODE_ARITHMETIC] = of(arithmeticSlots);
    t[NODE_AGGREGATE] = of(aggregateSlots);
    t[NODE_TABLE] = of(tableSlots);
    t[NODE_CREATE_INDEX] = of(createIndexSlots);
    t[NODE_SCALAR] = of(scalarSlots);
    return t;
}();

}  // namespace

ChildSlots ChildrenOf(int kind) {
    if (kind < 0 || kind >= static_cast<int>(childTable.size())) return {};
    return childTable[static_cast<std::size_t>(kind)];
}

void VisitSubtree(SQLNODE* node, const std::function<void(SQLNODE*)>& visit) {
    WalkTree(node, [&](SQLNODE* n) {
        visit(n);
        return Walk::Continue;
    });
}
