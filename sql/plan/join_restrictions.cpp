// Join-key restrictions: which comparisons of a join condition (or of a
// one-table WHERE) narrow a table for each row of the tables read before it.
#include "sql/plan/join_restrictions.h"

#include <cstring>

#include "base/helpers.h"
#include "base/internal_codes.h"
#include "qdb/table_def.h"
#include "sql/node_access.h"

namespace {

bool sameName(const char* a, const char* b, bool caseSensitive) {
    if (!a || !b) return false;
    return caseSensitive ? std::strcmp(a, b) == 0 : strcmpi(a, b) == 0;
}

bool isColumn(const SQLNODE* node) { return node && node->nodeKind == NODE_COLUMN; }

// Value sides a rewind can evaluate once per outer row.
bool servesAsValue(const SQLNODE* node) {
    return node && (node->nodeKind == NODE_VALUE_ITEM || node->nodeKind == NODE_COLUMN || IsFixedValue(node));
}

// A column compared with a column of a table read no earlier than its own
// cannot restrict it: that value is not there when the table is rewound. A
// value column of a table outside the FROM list (an enclosing query) serves.
bool valueReadBefore(SQLNODE* statement, const char* columnTable, const char* valueTable, bool caseSensitive) {
    bool columnMet = false;
    for (SQLNODE* item = AsSelect(statement).tableList; item; item = AsTableItem(item).nextTable) {
        const char* alias = AsTable(AsTableItem(item).table).alias;
        if (sameName(alias, columnTable, caseSensitive)) columnMet = true;
        if (sameName(alias, valueTable, caseSensitive)) return !columnMet;
    }
    return true;
}

QDBCOLUMNDEF* columnDef(SQLNODE* table, const SQLNODE* column) {
    QDBTABLEDEF* def = AsTable(table).tableDef;
    const int16_t index = AsColumn(column).columnIndex;
    return def && index >= 0 ? def->column(static_cast<unsigned>(index)) : nullptr;
}

}  // namespace

int FindRestriction(STMT* stmt, std::list<SQLNODE*>* nodes, bool caseSensitive, SQLNODE* table,
                    SQLNODE* expression, SQLNODE* statement, int16_t* count, SQLNODE** chain) {
    TableNode& t = AsTable(table);
    // An AND chain nests to the right: it is followed in this frame.
    while (expression && expression->nodeKind == NODE_BOOLEAN) {
        BooleanNode& b = AsBoolean(expression);
        if (b.op != OP_AND) {
            // Nothing under an OR or a NOT can narrow the table for every row.
            if (t.tableDef) t.tableDef->pushDown.wherePushed = false;
            return 0;
        }
        (void)FindRestriction(stmt, nodes, caseSensitive, table, b.left, statement, count, chain);
        expression = b.right;
        // A chain's operands are looked at for what they restrict; what they
        // return is no answer of the chain's.
        if (!expression || expression->nodeKind != NODE_BOOLEAN) {
            (void)FindRestriction(stmt, nodes, caseSensitive, table, expression, statement, count, chain);
            return 0;
        }
    }
    if (!expression) return 0;
    if (expression->nodeKind != NODE_COMPARISON) return TLVX_ERR_WRONG_KIND;
    ComparisonNode& c = AsComparison(expression);
    if (c.op < OP_EQ || c.op > OP_NOT_LIKE)
        return c.op == OP_EXISTS || c.op == OP_ISIN || c.op == OP_NOT_ISIN ? 0 : TLVX_ERR_WRONG_KIND;
    SQLNODE* column;
    SQLNODE* value;
    bool turn = false;
    if (isColumn(c.left) && isColumn(c.right)) {
        if (!statement || statement->nodeKind != NODE_SELECT) return 0;
        turn = sameName(AsColumn(c.right).qualifier, t.alias, caseSensitive);
        column = turn ? c.right : c.left;
        value = turn ? c.left : c.right;
        if (!valueReadBefore(statement, AsColumn(column).qualifier, AsColumn(value).qualifier, caseSensitive))
            return 0;
    } else if (isColumn(c.left)) {
        column = c.left;
        value = c.right;
    } else if (isColumn(c.right)) {
        column = c.right;
        value = c.left;
        turn = true;
    } else {
        return 0;
    }
    if (!servesAsValue(value)) return TLVX_ERR_WRONG_KIND;
    if (!sameName(AsColumn(column).qualifier, t.alias, caseSensitive)) return 0;
    QDBCOLUMNDEF* def = columnDef(table, column);
    if (!def) return 0;
    if (turn && swapComparisonNodes(expression) != 0) return TLVX_ERR_WRONG_KIND;

    c.keyLookupRank = def->lookupRank;
    c.restrictedTable = t.tableDef;
    if (c.keyLookupRank == 0) return 0;
    // Best keys first; among equal ranks the one found first.
    SQLNODE* before = nullptr;
    for (SQLNODE* at = *chain; at && AsComparison(at).keyLookupRank >= c.keyLookupRank;
         at = AsComparison(at).nextKeyRestriction)
        before = at;
    SQLNODE*& link = before ? AsComparison(before).nextKeyRestriction : *chain;
    c.nextKeyRestriction = link;
    link = expression;
    ++*count;
    return 0;
}
