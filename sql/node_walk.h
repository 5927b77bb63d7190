// The links that make a parse tree a tree: for each node kind, the fields that
// point at its syntax children (list continuations included). Back links
// (joinLeft, firstUnion, owningSelect, tableNode, the aggregate, key-restriction
// and parameter chains) are not children. Passes walk trees through this one
// table instead of a switch of their own.
#pragma once

#include <cstddef>
#include <functional>

#include "sql/node.h"

// A child field of a node, as its address (the pointer may be null).
using ChildSlot = SQLNODE** (*)(SQLNODE*);

struct ChildSlots {
    const ChildSlot* slots = nullptr;
    std::size_t count = 0;
};

// The child fields of a kind; none for leaves and for kinds outside 1 to 33.
ChildSlots ChildrenOf(int kind);

// Calls visit(child) for each non-null child of node, in field order.
template <typename Visit>
void ForEachChild(SQLNODE* node, Visit&& visit) {
    if (!node) return;
    ChildSlots children = ChildrenOf(node->nodeKind);
    for (std::size_t i = 0; i < children.count; ++i) {
        if (SQLNODE* child = *children.slots[i](node)) visit(child);
    }
}

// Visits node and every node below it, parents before children, with an
// explicit stack: depth costs heap, not call stack, so long lists and deeply
// nested expressions are walked alike.
void VisitSubtree(SQLNODE* node, const std::function<void(SQLNODE*)>& visit);
