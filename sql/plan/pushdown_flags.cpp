// Whether the service evaluates a SELECT's whole WHERE and ORDER BY, read from
// the pushed-down marks that push-down leaves on the comparisons.
#include "sql/plan/pushdown_flags.h"

#include "sql/node_access.h"
#include "sql/node_walk.h"

bool predicatePushedDown(STMT*, SQLNODE* node, opTLVX) {
    // Under AND and OR (and through value lists) every comparison must be
    // pushed; a NOT or any other kind of condition stays with the driver.
    const Walk walk = WalkTree(node, [](SQLNODE* n) {
        switch (n->nodeKind) {
        case NODE_BOOLEAN: return AsBoolean(n).op == OP_NOT ? Walk::Abort : Walk::Continue;
        case NODE_COMPARISON: return AsComparison(n).pushedDown != 0 ? Walk::Prune : Walk::Abort;
        case NODE_VALUE_ITEM:
        case NODE_COLUMN:
        case NODE_STRING:
        case NODE_NUMBER: return Walk::Continue;
        default: return Walk::Abort;
        }
    });
    return walk != Walk::Abort;
}

bool sortsPushedDown(SQLNODE* firstSortItem) {
    for (SQLNODE* i = firstSortItem; i; i = AsSortItem(i).nextSort)
        if (!AsSortItem(i).sortTerm || AsSortItem(i).sortTerm->nodeKind != NODE_COLUMN) return false;
    return true;
}

void markAllComparisonNodesNotPushedDown(STMT*, SQLNODE* node) {
    // The comparisons joined by Boolean operators; what lies below them is not walked.
    WalkTree(node, [](SQLNODE* n) {
        if (n->nodeKind == NODE_BOOLEAN) return Walk::Continue;
        if (n->nodeKind == NODE_COMPARISON) AsComparison(n).pushedDown = 0;
        return Walk::Prune;
    });
}
