// Whether the service evaluates a SELECT's whole WHERE and ORDER BY, read from
// the pushed-down marks that push-down leaves on the comparisons.
#include "sql/pushdown_flags.h"

#include "sql/node_access.h"

bool predicatePushedDown(STMT* stmt, SQLNODE* node, opTLVX context) {
    (void)context;
    if (!node) return true;
    switch (node->nodeKind) {
    case NODE_BOOLEAN: {
        const BooleanNode& b = AsBoolean(node);
        if (b.op == OP_NOT) return false;
        const opTLVX op = static_cast<opTLVX>(b.op);
        return predicatePushedDown(stmt, b.left, op) && predicatePushedDown(stmt, b.right, op);
    }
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
