// Checked access to a node's payload: each accessor names the kinds whose
// payload it reads and asserts the node is one of them in debug builds, so a
// pass that mistakes a node's kind stops at the access instead of reading the
// wrong member of the union.
#pragma once

#include <cassert>

#include "sql/node.h"

namespace node_detail {
// Gives typed references to the union member that goes with a node's kind. Each row of the list
// below becomes a pair of inline functions, one for SQLNODE* and one for const SQLNODE*, which
// assert the kind through kindIs and then return the member by reference, so a write through the
// first changes the node itself. With NDEBUG defined the assert is gone and the member is returned
// whatever the kind, so a caller has to know or test the kind beforehand.
constexpr bool kindIs(int kind, int a) { return kind == a; }
// Picked when a row names two kinds, as AsCreateTable does; a row with three would need another
// overload.
constexpr bool kindIs(int kind, int a, int b) { return kind == a || kind == b; }
}  // namespace node_detail

// The kinds are the variadic tail, so their number selects the kindIs overload. Their commas stand
// inside that call's parentheses, which lets assert take the whole test as one argument. The
// pointer is tested first because the rest reads nodeKind through it.
#define TLVX_NODE_ACCESSOR(Name, Payload, member, ...)                   \
    inline Payload& Name(SQLNODE* node) {                                \
        assert(node&& node_detail::kindIs(node->nodeKind, __VA_ARGS__)); \
        return node->member;                                             \
    }                                                                    \
    inline const Payload& Name(const SQLNODE* node) {                    \
        assert(node&& node_detail::kindIs(node->nodeKind, __VA_ARGS__)); \
        return node->member;                                             \
    }

// NODE_PASSTHROUGH, NODE_USER and NODE_NULL have no row here, so code tests nodeKind for them
// directly.
TLVX_NODE_ACCESSOR(AsRoot, RootNode, root, NODE_ROOT)
TLVX_NODE_ACCESSOR(AsCreateTable, CreateTableNode, createTable, NODE_CREATE_TABLE, NODE_ALTER_TABLE)
TLVX_NODE_ACCESSOR(AsDropTable, DropTableNode, dropTable, NODE_DROP_TABLE)
TLVX_NODE_ACCESSOR(AsSelect, SelectNode, select, NODE_SELECT)
TLVX_NODE_ACCESSOR(AsInsert, InsertNode, insert, NODE_INSERT)
TLVX_NODE_ACCESSOR(AsDelete, DeleteNode, del, NODE_DELETE)
TLVX_NODE_ACCESSOR(AsUpdate, UpdateNode, update, NODE_UPDATE)
TLVX_NODE_ACCESSOR(AsTableItem, TableItemNode, tableItem, NODE_TABLE_ITEM)
TLVX_NODE_ACCESSOR(AsValueItem, ValueItemNode, valueItem, NODE_VALUE_ITEM)
TLVX_NODE_ACCESSOR(AsColumnItem, ColumnItemNode, columnItem, NODE_COLUMN_ITEM)
TLVX_NODE_ACCESSOR(AsSortItem, SortItemNode, sortItem, NODE_SORT_ITEM)
TLVX_NODE_ACCESSOR(AsGroupItem, GroupItemNode, groupItem, NODE_GROUP_ITEM)
TLVX_NODE_ACCESSOR(AsSetItem, SetItemNode, setItem, NODE_SET_ITEM)
TLVX_NODE_ACCESSOR(AsColumnDef, ColumnDefNode, columnDef, NODE_COLUMN_DEF)
TLVX_NODE_ACCESSOR(AsBoolean, BooleanNode, boolean, NODE_BOOLEAN)
TLVX_NODE_ACCESSOR(AsComparison, ComparisonNode, comparison, NODE_COMPARISON)
TLVX_NODE_ACCESSOR(AsArithmetic, ArithmeticNode, arithmetic, NODE_ARITHMETIC)
TLVX_NODE_ACCESSOR(AsAggregate, AggregateNode, aggregate, NODE_AGGREGATE)
TLVX_NODE_ACCESSOR(AsTable, TableNode, table, NODE_TABLE)
TLVX_NODE_ACCESSOR(AsColumn, ColumnNode, column, NODE_COLUMN)
TLVX_NODE_ACCESSOR(AsString, StringNode, string, NODE_STRING)
TLVX_NODE_ACCESSOR(AsNumber, NumberNode, number, NODE_NUMBER)
TLVX_NODE_ACCESSOR(AsParameter, ParameterNode, parameter, NODE_PARAMETER)
TLVX_NODE_ACCESSOR(AsDate, DATE_STRUCT, date, NODE_DATE)
TLVX_NODE_ACCESSOR(AsTime, TIME_STRUCT, time, NODE_TIME)
TLVX_NODE_ACCESSOR(AsTimestamp, TIMESTAMP_STRUCT, timestamp, NODE_TIMESTAMP)
TLVX_NODE_ACCESSOR(AsCreateIndex, CreateIndexNode, createIndex, NODE_CREATE_INDEX)
TLVX_NODE_ACCESSOR(AsDropIndex, DropIndexNode, dropIndex, NODE_DROP_INDEX)
TLVX_NODE_ACCESSOR(AsScalar, ScalarNode, scalar, NODE_SCALAR)

#undef TLVX_NODE_ACCESSOR
