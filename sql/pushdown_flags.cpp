// Whether the service evaluates a SELECT's whole WHERE and ORDER BY, read from
// the pushed-down marks that push-down leaves on the comparisons.
#include "sql/pushdown_flags.h"

#include "sql/node_access.h"

bool predicatePushedDown(STMT* stmt, SQLNODE* node, opTLVX context) {
    // A chain nested to the right is followed in this frame; only the left
    // operands, nested no deeper than the parser allows, recurse.
    while (node && node->nodeKind == NODE_BOOLEAN) {
        const BooleanNode& b = AsBoolean(node);
        if (b.op == OP_NOT) return false;
        context = static_cast<opTLVX>(b.op);
        if (!predicatePushedDown(stmt, b.left, context)) return false;
        node = b.right;
    }
    if (!node) return true;
    switch (node->nodeKind) {
    case NODE_COMPARISON: return AsComparison(node).pushedDown != 0;
    case NODE_VALUE_ITEM:
        for (SQLNODE* i = node; i; i = AsValueItem(i).nextValue)
            if (!predicatePushedDown(stmt, AsValueItem(i).expression, context)) return false;
        return true;
    case NODE_COLUMN:
    case NODE_STRING:
    case NODE_NUMBER: return true;
    default: return false;
    }
}

bool sortsPushedDown(SQLNODE* firstSortItem) {
    for (SQLNODE* i = firstSortItem; i; i = AsSortItem(i).nextSort)
        if (!AsSortItem(i).sortTerm || AsSortItem(i).sortTerm->nodeKind != NODE_COLUMN) return false;
    return true;
}

void markAllComparisonNodesNotPushedDown(STMT* stmt, SQLNODE* node) {
    while (node && node->nodeKind == NODE_BOOLEAN) {
        markAllComparisonNodesNotPushedDown(stmt, AsBoolean(node).left);
        node = AsBoolean(node).right;
    }
    if (node && node->nodeKind == NODE_COMPARISON) AsComparison(node).pushedDown = 0;
}
