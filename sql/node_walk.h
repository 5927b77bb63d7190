// The links that make a parse tree a tree: for each node kind, the fields that
// point at its syntax children (list continuations included). Back links
// (joinLeft, firstUnion, owningSelect, tableNode, the aggregate, key-restriction
// and parameter chains) are not children. Passes walk trees through this one
// table and the walker on it instead of a switch of their own.
#pragma once

#include <cstddef>
#include <functional>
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
