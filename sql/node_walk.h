// The links that make a parse tree a tree: for each node kind, the fields that
// point at its syntax children (list continuations included). Back links
// (joinLeft, firstUnion, owningSelect, tableNode, the aggregate, key-restriction
// and parameter chains) are not children. Passes walk trees through this one
// table and the walker on it instead of a switch of their own.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "sql/node.h"

// A child field of a node, as its offset in the node (the pointer there may be null).
using ChildSlot = std::size_t;

struct ChildSlots {
    const ChildSlot* slots = nullptr;
    std::size_t count = 0;
};

namespace node_walk_detail {
constexpr int KINDS = NODE_ALTER_TABLE + 1;
extern const ChildSlots childTable[KINDS];
}  // namespace node_walk_detail

// The child fields of each kind, as constants (the table below is made of them).
namespace child_fields {
#define TLVX_CHILD_SLOT(member) offsetof(SQLNODE, member)
inline constexpr ChildSlot root[] = {TLVX_CHILD_SLOT(root.statement)};
inline constexpr ChildSlot createTable[] = {TLVX_CHILD_SLOT(createTable.columnDefs)};
inline constexpr ChildSlot select[] = {TLVX_CHILD_SLOT(select.selectList), TLVX_CHILD_SLOT(select.tableList),
                                       TLVX_CHILD_SLOT(select.where),      TLVX_CHILD_SLOT(select.groupBy),
                                       TLVX_CHILD_SLOT(select.having),     TLVX_CHILD_SLOT(select.orderBy),
                                       TLVX_CHILD_SLOT(select.nextUnion)};
inline constexpr ChildSlot insert[] = {TLVX_CHILD_SLOT(insert.table), TLVX_CHILD_SLOT(insert.columnList),
                                       TLVX_CHILD_SLOT(insert.values)};
inline constexpr ChildSlot del[] = {TLVX_CHILD_SLOT(del.table), TLVX_CHILD_SLOT(del.where)};
inline constexpr ChildSlot update[] = {TLVX_CHILD_SLOT(update.table), TLVX_CHILD_SLOT(update.setList),
                                       TLVX_CHILD_SLOT(update.where)};
inline constexpr ChildSlot tableItem[] = {TLVX_CHILD_SLOT(tableItem.table), TLVX_CHILD_SLOT(tableItem.nextTable)};
inline constexpr ChildSlot valueItem[] = {TLVX_CHILD_SLOT(valueItem.expression),
                                          TLVX_CHILD_SLOT(valueItem.nextValue)};
inline constexpr ChildSlot columnItem[] = {TLVX_CHILD_SLOT(columnItem.column),
                                           TLVX_CHILD_SLOT(columnItem.nextColumn)};
inline constexpr ChildSlot sortItem[] = {TLVX_CHILD_SLOT(sortItem.sortTerm), TLVX_CHILD_SLOT(sortItem.nextSort)};
inline constexpr ChildSlot groupItem[] = {TLVX_CHILD_SLOT(groupItem.groupTerm),
                                          TLVX_CHILD_SLOT(groupItem.nextGroup)};
inline constexpr ChildSlot setItem[] = {TLVX_CHILD_SLOT(setItem.column), TLVX_CHILD_SLOT(setItem.value),
                                        TLVX_CHILD_SLOT(setItem.nextSet)};
inline constexpr ChildSlot columnDef[] = {TLVX_CHILD_SLOT(columnDef.nextColumnDef)};
inline constexpr ChildSlot boolean[] = {TLVX_CHILD_SLOT(boolean.left), TLVX_CHILD_SLOT(boolean.right)};
inline constexpr ChildSlot comparison[] = {TLVX_CHILD_SLOT(comparison.left), TLVX_CHILD_SLOT(comparison.right),
                                           TLVX_CHILD_SLOT(comparison.third), TLVX_CHILD_SLOT(comparison.escape)};
inline constexpr ChildSlot arithmetic[] = {TLVX_CHILD_SLOT(arithmetic.left), TLVX_CHILD_SLOT(arithmetic.right)};
inline constexpr ChildSlot aggregate[] = {TLVX_CHILD_SLOT(aggregate.expression)};
inline constexpr ChildSlot table[] = {TLVX_CHILD_SLOT(table.joinCondition), TLVX_CHILD_SLOT(table.derivedSelect)};
inline constexpr ChildSlot createIndex[] = {TLVX_CHILD_SLOT(createIndex.table),
                                            TLVX_CHILD_SLOT(createIndex.indexColumns)};
inline constexpr ChildSlot scalar[] = {TLVX_CHILD_SLOT(scalar.arguments)};
#undef TLVX_CHILD_SLOT
}  // namespace child_fields

// The child fields of a kind; none for leaves and for kinds outside 1 to 33.
inline ChildSlots ChildrenOf(int kind) {
    if (kind < 0 || kind >= node_walk_detail::KINDS) return {};
    return node_walk_detail::childTable[kind];
}

// The child field of node at a slot of its kind.
inline SQLNODE*& ChildAt(SQLNODE* node, ChildSlot slot) {
    return *reinterpret_cast<SQLNODE**>(reinterpret_cast<char*>(node) + slot);
}

// What a visit tells the walk: go on into the node's children, skip them, or
// end the whole walk.
enum class Walk { Continue, Prune, Abort };

// One level of the walk: visit(child) for each non-null child of node, in
// field order, each field read when reached. A visit answering Abort ends it
// (and it answers Abort); at one level Prune and Continue are alike, the
// visit going deeper itself where it wants to.
template <typename Visit>
Walk WalkChildren(SQLNODE* node, Visit&& visit) {
    const ChildSlots children = ChildrenOf(node->nodeKind);
    for (std::size_t i = 0; i < children.count; ++i)
        if (SQLNODE* child = ChildAt(node, children.slots[i]))
            if (visit(child) == Walk::Abort) return Walk::Abort;
    return Walk::Continue;
}

// WalkChildren over the child fields of a kind named where it is written
// (Slots: one of child_fields; node must be of that kind). The fields are
// constants there, so the walk compiles to the reads a hand-written arm makes.
namespace node_walk_detail {
template <const auto& Slots, typename Visit, std::size_t... I>
Walk walkSlots(SQLNODE* node, Visit& visit, std::index_sequence<I...>) {
    // Unrolled: one field read per slot, as an arm writes it.
    const bool whole = ([&] {
        SQLNODE* child = ChildAt(node, Slots[I]);
        return !child || visit(child) != Walk::Abort;
    }() && ...);
    return whole ? Walk::Continue : Walk::Abort;
}
}  // namespace node_walk_detail

// Count: the first so many fields only (the operands an arm reads in order).
template <const auto& Slots, std::size_t Count = std::size(Slots), typename Visit>
Walk WalkSlots(SQLNODE* node, Visit&& visit) {
    static_assert(Count <= std::size(Slots));
    return node_walk_detail::walkSlots<Slots>(node, visit, std::make_index_sequence<Count>{});
}

// A chain nested through the last field of its kind (a value list, an AND
// chain): visit(child) for the other fields of each link in order, then for
// the last one, unless link(last) takes it as the next link of the chain,
// walked in the same frame and never visited itself. A long chain costs no
// nesting; a visit answering Abort ends the walk (Prune and Continue are alike).
template <const auto& Slots, typename Link, typename Visit>
Walk WalkChain(SQLNODE* node, Link&& link, Visit&& visit) {
    constexpr std::size_t last = std::size(Slots) - 1;
    while (node) {
        if (node_walk_detail::walkSlots<Slots>(node, visit, std::make_index_sequence<last>{}) == Walk::Abort)
            return Walk::Abort;
        SQLNODE* tail = ChildAt(node, Slots[last]);
        if (tail && link(tail)) {
            node = tail;
            continue;
        }
        if (tail && visit(tail) == Walk::Abort) return Walk::Abort;
        break;
    }
    return Walk::Continue;
}

// Calls visit(child) for each non-null child of node, in field order.
template <typename Visit>
void ForEachChild(SQLNODE* node, Visit&& visit) {
    if (!node) return;
    WalkChildren(node, [&](SQLNODE* child) {
        visit(child);
        return Walk::Continue;
    });
}

// The walker: enter(node) for node and each node below it, parents before
// children, children in field order; leave(node) after the children of a node
// entered with Continue (not after a pruned one). A child field is read when
// the walk reaches it, after its earlier siblings' subtrees, so a visit may
// change what later siblings are, as a recursive pass would see it. The stack
// is explicit: depth costs heap, not call stack, and a walk that prunes its
// first node allocates nothing. Abort when a visit aborted, else Continue.
template <typename Enter, typename Leave>
Walk WalkTree(SQLNODE* node, Enter&& enter, Leave&& leave) {
    if (!node) return Walk::Continue;
    const Walk first = enter(node);
    if (first != Walk::Continue) return first == Walk::Abort ? Walk::Abort : Walk::Continue;
    struct Step {
        SQLNODE* node;
        std::size_t next;  // the child slot to read next
    };
    std::vector<Step> stack{{node, 0}};
    while (!stack.empty()) {
        Step& top = stack.back();
        const ChildSlots children = ChildrenOf(top.node->nodeKind);
        SQLNODE* child = nullptr;
        while (!child && top.next < children.count) child = ChildAt(top.node, children.slots[top.next++]);
        if (!child) {
            SQLNODE* done = top.node;
            stack.pop_back();
            if (leave(done) == Walk::Abort) return Walk::Abort;
            continue;
        }
        const Walk w = enter(child);
        if (w == Walk::Abort) return Walk::Abort;
        if (w == Walk::Continue) stack.push_back({child, 0});
    }
    return Walk::Continue;
}

template <typename Enter>
Walk WalkTree(SQLNODE* node, Enter&& enter) {
    return WalkTree(node, enter, [](SQLNODE*) { return Walk::Continue; });
}

// Visits node and every node below it, parents before children (WalkTree
// without pruning).
void VisitSubtree(SQLNODE* node, const std::function<void(SQLNODE*)>& visit);
