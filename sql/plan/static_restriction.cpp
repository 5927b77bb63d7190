// Static restriction: a WHERE clause turned into one table's criteria text.
// A conjunct may be left out (the driver still tests the whole WHERE), but a
// disjunction is sent only whole, and nothing under a NOT, so the text never
// excludes a row the WHERE keeps. A comparison counts as pushed down only when
// its term is in the text that is sent and selects just the records it holds for.
#include "sql/plan/static_restriction.h"

#include <vector>

#include "base/constants.h"
#include "base/internal_codes.h"
#include "base/helpers.h"
#include "client/query_string.h"
#include "qdb/table_def.h"
#include "sql/plan/criteria_terms.h"
#include "sql/node_access.h"
#include "sql/node_walk.h"
#include "sql/plan/service_operators.h"

namespace {

// What a subtree gives the table.
struct piece {
    std::string text;  // empty: restricts nothing
    int terms = 0;
    bool complete = true;               // the text says everything the subtree says
    bool spoiled = false;               // the table's whole text must not be sent
    std::vector<SQLNODE*> comparisons;  // whose terms the text holds

    static piece nothing() {
        piece p;
        p.complete = false;
        return p;
    }
    static piece marker() {
        piece p = nothing();
        p.spoiled = true;
        return p;
    }
};

bool fixedList(SQLNODE* first) {
    for (SQLNODE* item = first; item; item = AsValueItem(item).nextValue)
        if (!IsFixedValue(AsValueItem(item).expression)) return false;
    return first != nullptr;
}

struct walker {
    STMT* stmt;
    bool caseSensitive;
    SQLNODE* table;
    QDBTABLEDEF* def;
    int budget;  // terms the service takes

    bool ownColumn(const SQLNODE* column) const {
        // Resolved columns know their table; a qualifier alone could name an
        // enclosing query's table of the same alias.
        if (AsColumn(column).tableNode) return AsColumn(column).tableNode == table;
        const char* qualifier = AsColumn(column).qualifier;
        const char* alias = AsTable(table).alias;
        if (!qualifier || !alias) return false;
        return caseSensitive ? std::string(qualifier) == alias : strcmpi(qualifier, alias) == 0;
    }

    // The terms for one comparison; the part's own term count by the table's counter.
    piece term(SQLNODE* column, SQLNODE* value, opQDB op) {
        const int before = def->pushDown.termCount;
        piece p;
        p.text = createQDBCriteria(stmt, table, column, value, op, p.complete);
        p.terms = def->pushDown.termCount - before;
        return p;
    }

    piece comparison(SQLNODE* node) {
        ComparisonNode& c = AsComparison(node);
        if (c.op < OP_EQ || c.op > OP_NOT_LIKE) return piece::nothing();
        if (c.quantifier != QUANT_NONE || (c.right && c.right->nodeKind == NODE_SELECT)) return piece::nothing();
        const bool between = c.op == OP_BETWEEN || c.op == OP_NOT_BETWEEN;
        const bool list = c.op == OP_IN || c.op == OP_NOT_IN;
        SQLNODE* left = c.left;
        SQLNODE* right = c.right;
        const bool columnLeft = left && left->nodeKind == NODE_COLUMN;
        SQLNODE* column = columnLeft ? left : right;
        SQLNODE* value = columnLeft ? right : left;
        if (!column || column->nodeKind != NODE_COLUMN || !ownColumn(column)) return piece::nothing();
        // A column on both sides, or a value that is no fixed value, stays
        // with the driver.
        if (list ? !(value && value->nodeKind == NODE_VALUE_ITEM && fixedList(value)) : !IsFixedValue(value))
            return piece::nothing();
        if (between && !IsFixedValue(c.third)) return piece::nothing();
        if ((c.op == OP_LIKE || c.op == OP_NOT_LIKE) && c.escape) {
            const SQLNODE* e = c.escape;
            const char* text = e->nodeKind == NODE_STRING ? AsString(e).text : nullptr;
            if (!text || std::string(text) != "\\") return piece::nothing();
        }
        if (!columnLeft && swapComparisonNodes(node) != 0) return piece::nothing();
        c.keyLookupRank = 0;
        if (const QDBCOLUMNDEF* d = def->column(static_cast<unsigned>(AsColumn(column).columnIndex)))
            c.keyLookupRank = d->lookupRank;
        const opQDB op = getQuickBaseOpCodeFromSqlOpCode(stmt, node);
        piece p = term(column, value, op);
        if (between) {
            piece upper = term(column, c.third, c.op == OP_BETWEEN ? opQDB::LE : opQDB::GT);
            const bool spoiled = p.text == QDB_RESTRICT_ERROR || upper.text == QDB_RESTRICT_ERROR;
            if (spoiled) return piece::marker();
            if (p.text.empty() || upper.text.empty()) return piece::nothing();
            p.text = c.op == OP_BETWEEN ? queryCriteria::both(p.text, upper.text)
                                        : queryCriteria::eitherOf({p.text, upper.text});
            p.terms += upper.terms;
            p.complete = p.complete && upper.complete;
        }
        if (p.text == QDB_RESTRICT_ERROR) return piece::marker();
        if (p.text.empty()) return piece::nothing();
        // Terms that select more than the comparison holds for leave it unmarked: the driver tests it.
        if (p.complete) p.comparisons.push_back(node);
        return p;
    }

    // Two operands of one Boolean operator as one piece.
    piece combine(piece l, piece r, bool disjunction, bool underOrNot) const {
        const bool lEmpty = l.text.empty() && !l.spoiled;
        const bool rEmpty = r.text.empty() && !r.spoiled;
        if ((lEmpty || rEmpty) && (underOrNot || disjunction)) return piece::nothing();
        if (l.spoiled || r.spoiled) return piece::marker();
        if (lEmpty || rEmpty) {
            piece kept = lEmpty ? std::move(r) : std::move(l);
            kept.complete = false;
            return kept;
        }
        piece p;
        p.terms = l.terms + r.terms;
        // Beyond the budget the text is never sent: it is not written out.
        if (p.terms > budget) p.text = std::move(r.text);
        else
            p.text = disjunction ? queryCriteria::eitherOf({l.text, r.text}) : queryCriteria::both(l.text, r.text);
        p.complete = l.complete && r.complete;
        p.comparisons = std::move(r.comparisons);
        p.comparisons.insert(p.comparisons.end(), l.comparisons.begin(), l.comparisons.end());
        return p;
    }

    // The piece of a whole condition, folded from the bottom up: a comparison
    // is a term, a NOT and any other kind restrict nothing, and a Boolean node
    // joins the pieces of its operands (a missing operand counts as an empty,
    // complete piece). Under an OR or a NOT (`underOrNot`), an operand that
    // gives nothing spoils the join.
    piece walk(SQLNODE* node, bool underOrNot) {
        struct Join {
            bool underOrNot;  // the Boolean node's own
            bool disjunction;
            size_t firstPiece;  // where its operands' pieces start in `pieces`
        };
        std::vector<Join> joins;
        std::vector<piece> pieces;
        WalkTree(
            node,
            [&](SQLNODE* n) {
                switch (n->nodeKind) {
                case NODE_COMPARISON: pieces.push_back(comparison(n)); return Walk::Prune;
                case NODE_BOOLEAN: {
                    const int op = AsBoolean(n).op;
                    if (op == OP_NOT) {
                        pieces.push_back(piece::nothing());
                        return Walk::Prune;
                    }
                    const bool under = joins.empty() ? underOrNot
                                                     : joins.back().underOrNot || joins.back().disjunction;
                    joins.push_back({under, op == OP_OR, pieces.size()});
                    return Walk::Continue;
                }
                // A lone column, literal or function call standing as a condition.
                default: pieces.push_back(piece::marker()); return Walk::Prune;
                }
            },
            [&](SQLNODE* n) {
                const Join join = joins.back();
                joins.pop_back();
                piece l, r;
                auto at = pieces.begin() + static_cast<std::ptrdiff_t>(join.firstPiece);
                if (AsBoolean(n).left) l = std::move(*at++);
                if (AsBoolean(n).right) r = std::move(*at);
                pieces.resize(join.firstPiece);
                pieces.push_back(combine(std::move(l), std::move(r), join.disjunction, join.underOrNot));
                return Walk::Continue;
            });
        return pieces.empty() ? piece{} : std::move(pieces.back());
    }
};

}  // namespace

int FindStaticRestriction(STMT* stmt, std::list<SQLNODE*>*, bool caseSensitive, SQLNODE* table,
                          SQLNODE* expression, SQLNODE*, std::string& criteria, int budget) {
    QDBTABLEDEF* def = table ? AsTable(table).tableDef : nullptr;
    if (!def) return 0;
    walker w{stmt, caseSensitive, table, def, budget};
    piece p = w.walk(expression, false);
    const bool fits = !p.spoiled && p.terms <= budget;
    if (!fits) p = piece::nothing();
    criteria = p.text;
    def->pushDown.termCount = p.terms;
    if (!p.complete) def->pushDown.wherePushed = false;
    for (SQLNODE* c : p.comparisons) {
        AsComparison(c).pushedDown = 1;
        AsComparison(c).restrictedTable = def;
    }
    return p.spoiled ? TLVX_ERR_WRONG_KIND : 0;
}
