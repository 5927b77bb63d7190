#include "sql/node_walk.h"

#include <cstddef>

namespace {

#define SLOT(member) offsetof(SQLNODE, member)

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

}  // namespace

namespace node_walk_detail {

// Sized by its rows: a kind left out does not compile against the header.
// clang-format off
const ChildSlots childTable[] = {
    {},
    of(rootSlots),         // NODE_ROOT
    of(createTableSlots),  // NODE_CREATE_TABLE
    {},                    // NODE_DROP_TABLE
    of(selectSlots),       // NODE_SELECT
    of(insertSlots),       // NODE_INSERT
    of(deleteSlots),       // NODE_DELETE
    of(updateSlots),       // NODE_UPDATE
    {},                    // NODE_PASSTHROUGH
    of(tableItemSlots),    // NODE_TABLE_ITEM
    of(valueItemSlots),    // NODE_VALUE_ITEM
    of(columnItemSlots),   // NODE_COLUMN_ITEM
    of(sortItemSlots),     // NODE_SORT_ITEM
    of(groupItemSlots),    // NODE_GROUP_ITEM
    of(setItemSlots),      // NODE_SET_ITEM
    of(columnDefSlots),    // NODE_COLUMN_DEF
    of(booleanSlots),      // NODE_BOOLEAN
    of(comparisonSlots),   // NODE_COMPARISON
    of(arithmeticSlots),   // NODE_ARITHMETIC
    of(aggregateSlots),    // NODE_AGGREGATE
    of(tableSlots),        // NODE_TABLE
    {},                    // NODE_COLUMN
    {},                    // NODE_STRING
    {},                    // NODE_NUMBER
    {},                    // NODE_PARAMETER
    {},                    // NODE_USER
    {},                    // NODE_NULL
    {},                    // NODE_DATE
    {},                    // NODE_TIME
    {},                    // NODE_TIMESTAMP
    of(createIndexSlots),  // NODE_CREATE_INDEX
    {},                    // NODE_DROP_INDEX
    of(scalarSlots),       // NODE_SCALAR
    of(createTableSlots),  // NODE_ALTER_TABLE
};
// clang-format on

}  // namespace node_walk_detail

void VisitSubtree(SQLNODE* node, const std::function<void(SQLNODE*)>& visit) {
    WalkTree(node, [&](SQLNODE* n) {
        visit(n);
        return Walk::Continue;
    });
}
