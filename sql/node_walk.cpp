#include "sql/node_walk.h"

#include <cstddef>

namespace {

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
    of(child_fields::root),           // NODE_ROOT
    of(child_fields::createTable),    // NODE_CREATE_TABLE
    {},                               // NODE_DROP_TABLE
    of(child_fields::select),         // NODE_SELECT
    of(child_fields::insert),         // NODE_INSERT
    of(child_fields::del),            // NODE_DELETE
    of(child_fields::update),         // NODE_UPDATE
    {},                               // NODE_PASSTHROUGH
    of(child_fields::tableItem),      // NODE_TABLE_ITEM
    of(child_fields::valueItem),      // NODE_VALUE_ITEM
    of(child_fields::columnItem),     // NODE_COLUMN_ITEM
    of(child_fields::sortItem),       // NODE_SORT_ITEM
    of(child_fields::groupItem),      // NODE_GROUP_ITEM
    of(child_fields::setItem),        // NODE_SET_ITEM
    of(child_fields::columnDef),      // NODE_COLUMN_DEF
    of(child_fields::boolean),        // NODE_BOOLEAN
    of(child_fields::comparison),     // NODE_COMPARISON
    of(child_fields::arithmetic),     // NODE_ARITHMETIC
    of(child_fields::aggregate),      // NODE_AGGREGATE
    of(child_fields::table),          // NODE_TABLE
    {},                               // NODE_COLUMN
    {},                               // NODE_STRING
    {},                               // NODE_NUMBER
    {},                               // NODE_PARAMETER
    {},                               // NODE_USER
    {},                               // NODE_NULL
    {},                               // NODE_DATE
    {},                               // NODE_TIME
    {},                               // NODE_TIMESTAMP
    of(child_fields::createIndex),    // NODE_CREATE_INDEX
    {},                               // NODE_DROP_INDEX
    of(child_fields::scalar),         // NODE_SCALAR
    of(child_fields::createTable),    // NODE_ALTER_TABLE
};
// clang-format on

}  // namespace node_walk_detail

void VisitSubtree(SQLNODE* node, const std::function<void(SQLNODE*)>& visit) {
    WalkTree(node, [&](SQLNODE* n) {
        visit(n);
        return Walk::Continue;
    });
}
