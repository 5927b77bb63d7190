// Search conditions: OR, AND and NOT over predicates (comparisons, quantified
// and plain subqueries, EXISTS, IS [NOT] NULL, [NOT] IN, [NOT] LIKE with its
// escape clause, [NOT] BETWEEN, [NOT] ISIN).
#include <cstring>
#include <vector>

#include "base/helpers.h"
#include "sql/parse/grammar.h"

namespace {

// Turns the text of a search condition into a tree of NODE_BOOLEAN and NODE_COMPARISON nodes by
// recursive descent. Control runs from ParseBoolean (OR) through ParseAnd and ParseNot to
// ParseComparison, which calls ParseBoolean again for a parenthesis, so OR binds loosest and NOT
// tightest. The functions share one read position, text and length, which moves on as tokens are
// taken, and tok, which holds the latest token and is overwritten by the next read. Where two
// readings are possible, ParseComparison saves the position and the node list and restores both
// before trying the other.
const char* asText(const unsigned char* tok) { return reinterpret_cast<const char*>(tok); }

// For OP_NOT the operand goes in left and right is null. Both operands are taken by value, so out
// may point at the variable that was passed as one of them, as ParseAnd does.
[[nodiscard]] int makeBoolean(SQLNODELIST** tree, int op, SQLNODE* left, SQLNODE* right, SQLNODE** out) {
    SQLNODE* node = NewNode(tree, NODE_BOOLEAN);
    if (!node) return TLVX_ERR_NO_MEMORY;
    node->boolean.op = op;
    node->boolean.left = left;
    node->boolean.right = right;
    *out = node;
    return TLVX_OK;
}

// A subquery after "(" SELECT, which must be closed by ")"; a TOP or LIMIT inside
// it leaves the statement's row limit alone.
[[nodiscard]] int parseSubquery(GRAMMAR_ARGS) {
    // Put back before rc is looked at, so a failed subquery does not change the limit either;
    // ParseComparison may go on with another reading after such a failure.
    int32_t rowLimit = stmt->rowLimit;
    int rc = ParseSelect(stmt, text, length, tree, out, tok, nullptr);
    stmt->rowLimit = rowLimit;
    if (rc != TLVX_OK) return rc;
    return GetSymbol(stmt, text, length, ")", tok);
}

// The opposite of a comparison operator, or 0.
int opposite(int op) {
    // The pairs are symmetric, so two negations give back the first operator. OP_EXISTS is not
    // listed and yields 0, which makes ParseNot wrap it in a NOT node.
    switch (op) {
    case OP_EQ: return OP_NE;
    case OP_NE: return OP_EQ;
    case OP_LE: return OP_GT;
    case OP_LT: return OP_GE;
    case OP_GE: return OP_LT;
    case OP_GT: return OP_LE;
    case OP_BETWEEN: return OP_NOT_BETWEEN;
    case OP_NOT_BETWEEN: return OP_BETWEEN;
    case OP_IN: return OP_NOT_IN;
    case OP_NOT_IN: return OP_IN;
    case OP_LIKE: return OP_NOT_LIKE;
    case OP_NOT_LIKE: return OP_LIKE;
    case OP_ISIN: return OP_NOT_ISIN;
    case OP_NOT_ISIN: return OP_ISIN;
    default: return 0;
    }
}

// The ODBC LIKE escape clause after a pattern: {escape 'c'} or its vendor form.
// Its character goes into the tree; any other escape group there is refused.
[[nodiscard]] int parseLikeEscape(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                                  SQLNODE** escape, unsigned char* tok) {
    *escape = nullptr;
    // Only looks ahead: without an escape group nothing is consumed and escape stays null, which
    // is a valid result.
    unsigned char next = NextByte(*text, *length);
    if (next != '{' && next != '-') return TLVX_OK;
    if (next == '-' && PeekToken(stmt, *text, *length, tok) == TOKEN_SYMBOL && std::strcmp(asText(tok), "--") != 0)
        return TLVX_OK;  // a minus sign: not an escape group
    bool vendor;
    int rc = ReadEscapeOpening(stmt, text, length, tok, &vendor);
    if (rc != TLVX_OK) return rc;
    if ((rc = GetIdent(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
    if (strcmpi(asText(tok), "escape") != 0) {
        SyntaxMessage(stmt, asText(tok), "' instead of 'escape' near: ", *text, *length);
        return PARSE_SYNTAX;
    }
    SQLNODE* node = NewNode(tree, NODE_STRING);
    if (!node) return TLVX_ERR_NO_MEMORY;
    if ((rc = GetString(stmt, text, length, tree, &node->string.text, tok)) != TLVX_OK) return rc;
    // The length is counted in bytes, so '' and 'ab' are refused, and so is a single character
    // that takes several bytes.
    if (std::strlen(node->string.text) != 1) {
        SyntaxMessage(stmt, node->string.text, "' instead of one escape character near: ", *text, *length);
        return PARSE_SYNTAX;
    }
    // The closing is read according to the form that opened the group. The node is handed out only
    // after that, so escape is still null on every error return.
    if ((rc = ReadEscapeClosing(stmt, text, length, tok, vendor)) != TLVX_OK) return rc;
    *escape = node;
    return TLVX_OK;
}

}  // namespace

int ParseBoolean(GRAMMAR_ARGS) {
    // Each OR and each parenthesis enters this function once more, and the guard turns too deep a
    // nesting into an error before the call stack runs out.
    DepthGuard depth(stmt);
    if (!depth.ok) return TooDeep(stmt);
    SQLNODE* left = nullptr;
    int rc = ParseAnd(stmt, text, length, tree, &left, tok);
    if (rc != TLVX_OK) return rc;
    if (!TryKeyword(stmt, text, length, "OR", tok)) {
        *out = left;
        return TLVX_OK;
    }
    SQLNODE* right = nullptr;
    // Recursion on the right side nests to the right: a OR b OR c becomes OR(a, OR(b, c)).
    if ((rc = ParseBoolean(stmt, text, length, tree, &right, tok)) != TLVX_OK) return rc;
    return makeBoolean(tree, OP_OR, left, right, out);
}

int ParseAnd(GRAMMAR_ARGS) {
    // Read as a loop, not by recursion, so a long AND chain costs no stack; the
    // tree still nests to the right: a AND b AND c is AND(a, AND(b, c)), and
    // each AND counts as a level of nesting.
    std::vector<SQLNODE*> terms;
    ChainDepth chain(stmt);
    for (;;) {
        SQLNODE* term = nullptr;
        int rc = ParseNot(stmt, text, length, tree, &term, tok);
        if (rc != TLVX_OK) return rc;
        terms.push_back(term);
        if (!TryKeyword(stmt, text, length, "AND", tok)) break;
        if (!chain.deeper()) return TooDeep(stmt);
    }
    SQLNODE* result = terms.back();
    // Builds from the end. With three terms result starts as c, i = 1 gives AND(b, c) and i = 0
    // gives AND(a, AND(b, c)). With one term the body never runs and the term itself is the
    // result.
    for (std::size_t i = terms.size() - 1; i-- > 0;) {
        int rc = makeBoolean(tree, OP_AND, terms[i], result, &result);
        if (rc != TLVX_OK) return rc;
    }
    *out = result;
    return TLVX_OK;
}

// Pushes the negation into the comparison where the operator has an opposite, so NOT a = b yields
// the same node as a <> b. Since ParseComparison returns the inner node of a parenthesis, NOT (a =
// b) is flipped too.
int ParseNot(GRAMMAR_ARGS) {
    if (!TryKeyword(stmt, text, length, "NOT", tok)) return ParseComparison(stmt, text, length, tree, out, tok);
    SQLNODE* predicate = nullptr;
    int rc = ParseComparison(stmt, text, length, tree, &predicate, tok);
    if (rc != TLVX_OK) return rc;
    if (predicate->nodeKind == NODE_COMPARISON) {
        ComparisonNode& c = predicate->comparison;
        if (int flipped = opposite(c.op)) {
            c.op = flipped;
            // Negating a quantified comparison swaps the quantifier along with the operator: NOT a
            // > ALL (S) is a <= ANY (S). With a = 3 and S = {1, 5} both are true, whereas a <= ALL
            // (S) would be false.
            if (c.quantifier == QUANT_ALL) {
                c.quantifier = QUANT_ANY;
            } else if (c.quantifier == QUANT_ANY) {
                c.quantifier = QUANT_ALL;
            }
            *out = predicate;
            return TLVX_OK;
        }
    }
    // Reached for EXISTS and for AND, OR and NOT nodes, which have no opposite operator.
    return makeBoolean(tree, OP_NOT, predicate, nullptr, out);
}

int ParseComparison(GRAMMAR_ARGS) {
    // A "(" may open a condition, as in (a = 1 OR b = 2), or an operand, as in (a + b) > 3. The
    // condition is tried first; in the second case it fails at ")" where an operator is expected,
    // and the text is read again from this mark as an expression.
    Mark mark = Save(text, length, tree);
    int rc;
    if (TrySymbol(stmt, text, length, "(", tok)) {
        SQLNODE* inner = nullptr;
        rc = ParseBoolean(stmt, text, length, tree, &inner, tok);
        if (rc == TLVX_OK && TrySymbol(stmt, text, length, ")", tok)) {
            *out = inner;
            return TLVX_OK;
        }
        // Errors that EndsParse picks out are passed on at once instead of being retried as an
        // expression.
        if (EndsParse(rc)) return rc;
        Restore(mark, text, length, tree);
    }
    int op = 0;
    int16_t quantifier = QUANT_NONE;
    SQLNODE* left = nullptr;
    SQLNODE* right = nullptr;
    SQLNODE* third = nullptr;
    SQLNODE* escape = nullptr;
    if (TryKeyword(stmt, text, length, "EXISTS", tok)) {
        if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
        if ((rc = GetKeyword(stmt, text, length, "SELECT", tok)) != TLVX_OK) return rc;
        if ((rc = parseSubquery(stmt, text, length, tree, &left, tok)) != TLVX_OK) return rc;
        // The subquery of EXISTS is the left operand and right stays null; the optimizer looks for
        // it there.
        op = OP_EXISTS;
        quantifier = QUANT_EXISTS;
    } else {
        if ((rc = ParseExpression(stmt, text, length, tree, &left, tok)) != TLVX_OK) return rc;
        bool isNullTest = false;
        // After any other operand IS is left unread and later refused as an unknown word operator.
        if ((left->nodeKind == NODE_COLUMN || left->nodeKind == NODE_SCALAR) &&
            TryKeyword(stmt, text, length, "IS", tok)) {
            if ((rc = GetKeyword(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
            bool negated = strcmpi(asText(tok), "NOT") == 0;
            if (negated && (rc = GetKeyword(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
            if (strcmpi(asText(tok), "NULL") != 0) {
                SyntaxMessage(stmt, asText(tok), "' instead of NULL near: ", *text, *length);
                return PARSE_SYNTAX;
            }
            // The test is stored as an ordinary comparison with a NODE_NULL on the right: OP_EQ
            // for IS NULL, OP_NE for IS NOT NULL. ParseNot can therefore flip it like the others.
            if (!(right = NewNode(tree, NODE_NULL))) return TLVX_ERR_NO_MEMORY;
            op = negated ? OP_NE : OP_EQ;
            isNullTest = true;
        }
        if (!isNullTest && PeekToken(stmt, *text, *length, tok) == TOKEN_SYMBOL) {
            (void)GetSymbol(stmt, text, length, nullptr, tok);  // just peeked: cannot fail
            static const struct {
                const char* symbol;
                int op;
            } symbols[] = {{">", OP_GT}, {">=", OP_GE}, {"<", OP_LT}, {"<=", OP_LE}, {"=", OP_EQ}, {"<>", OP_NE}};
            // Whole tokens are compared, so the order of the table does not matter. An op still 0
            // afterwards means no match, which relies on no operator having the value 0.
            for (const auto& s : symbols) {
                if (std::strcmp(asText(tok), s.symbol) == 0) op = s.op;
            }
            if (!op) {
                SyntaxMessage(stmt, asText(tok), "' instead of =, <>, <, <=, >, or >= near: ", *text, *length);
                return PARSE_SYNTAX;
            }
            if (TryKeyword(stmt, text, length, "ALL", tok)) {
                quantifier = QUANT_ALL;
            } else if (TryKeyword(stmt, text, length, "ANY", tok)) {
                quantifier = QUANT_ANY;
            }
            // In a = (b + 1) the "(" is consumed before SELECT is found missing, so it has to be
            // given back for ParseExpression.
            Mark beforeParen = Save(text, length, tree);
            if (TrySymbol(stmt, text, length, "(", tok) && TryKeyword(stmt, text, length, "SELECT", tok)) {
                if ((rc = parseSubquery(stmt, text, length, tree, &right, tok)) != TLVX_OK) return rc;
                // Marks a plain subquery such as a = (SELECT ...); ALL or ANY read earlier is
                // kept.
                if (quantifier == QUANT_NONE) quantifier = QUANT_SUBQUERY;
            } else {
                Restore(beforeParen, text, length, tree);
                if (quantifier != QUANT_NONE) {
                    // ALL and ANY need a subquery: the reader's own refusal says what is missing.
                    if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
                    rc = GetKeyword(stmt, text, length, "SELECT", tok);
                    // Even if both reads succeed this must not return TLVX_OK, because no right
                    // operand has been built.
                    return rc != TLVX_OK ? rc : PARSE_SYNTAX;
                }
                if ((rc = ParseExpression(stmt, text, length, tree, &right, tok)) != TLVX_OK) return rc;
            }
        } else if (!isNullTest) {
            if ((rc = GetKeyword(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
            bool negated = false;
            if (strcmpi(asText(tok), "NOT") == 0) {
                negated = true;
                if ((rc = GetKeyword(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
            }
            // The word is still in tok here. On 0 the message has already been set, so the caller
            // only returns the code.
            op = ParseTextComparisonOperators(stmt, text, length, asText(tok), negated);
            if (!op) return PARSE_SYNTAX;
            switch (op) {
            case OP_IN:
            case OP_NOT_IN:
                if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
                if (TryKeyword(stmt, text, length, "SELECT", tok)) {
                    rc = parseSubquery(stmt, text, length, tree, &right, tok);
                } else if ((rc = ParseValuelist(stmt, text, length, tree, &right, tok, nullptr)) == TLVX_OK) {
                    rc = GetSymbol(stmt, text, length, ")", tok);
                }
                if (rc != TLVX_OK) return rc;
                break;
            case OP_LIKE:
            case OP_NOT_LIKE:
                if ((rc = ParsePattern(stmt, text, length, tree, &right, tok)) != TLVX_OK) return rc;
                if ((rc = parseLikeEscape(stmt, text, length, tree, &escape, tok)) != TLVX_OK) return rc;
                break;
            case OP_BETWEEN:
            case OP_NOT_BETWEEN:
                if ((rc = ParseExpression(stmt, text, length, tree, &right, tok)) != TLVX_OK) return rc;
                // This AND belongs to BETWEEN and is consumed before ParseAnd can see it. In a
                // BETWEEN 1 AND 5 AND b = 2, right is 1, third is 5, and only the second AND joins
                // two terms.
                if ((rc = GetKeyword(stmt, text, length, "AND", tok)) != TLVX_OK) return rc;
                if ((rc = ParseExpression(stmt, text, length, tree, &third, tok)) != TLVX_OK) return rc;
                break;
            default:  // ISIN, NOT ISIN
                if ((rc = ParseExpression(stmt, text, length, tree, &right, tok)) != TLVX_OK) return rc;
                break;
            }
        }
    }
    SQLNODE* node = NewNode(tree, NODE_COMPARISON);
    if (!node) return TLVX_ERR_NO_MEMORY;
    ComparisonNode& c = node->comparison;
    c.op = op;
    c.quantifier = quantifier;
    c.left = left;
    c.right = right;
    c.third = third;
    // The key restriction and push-down fields start out empty; they are not the parser's to fill.
    c.keyLookupRank = 0;
    c.nextKeyRestriction = nullptr;
    c.pushedDown = 0;
    c.escape = escape;
    *out = node;
    return TLVX_OK;
}

// Maps a word already read, in any letter case, to its operator. The text and length serve only
// the error message, and nothing more is consumed.
int ParseTextComparisonOperators(ParseContext* stmt, SqlText* text, std::size_t* length, const char* keyword,
                                 bool negated) {
    static const struct {
        const char* word;
        int op;
        int negatedOp;
    } words[] = {{"LIKE", OP_LIKE, OP_NOT_LIKE},
                 {"IN", OP_IN, OP_NOT_IN},
                 {"BETWEEN", OP_BETWEEN, OP_NOT_BETWEEN},
                 {"ISIN", OP_ISIN, OP_NOT_ISIN}};
    for (const auto& w : words) {
        if (strcmpi(keyword, w.word) == 0) return negated ? w.negatedOp : w.op;
    }
    SyntaxMessage(stmt, keyword, "' instead of IN, NOT IN, LIKE, NOT LIKE, BETWEEN, NOT BETWEEN near: ", *text,
                  *length);
    return 0;
}

// A pattern is a string literal, a ? parameter or USER, not a general expression. The first token
// is only peeked at, so each reader still finds it; anything else fails in GetKeyword.
int ParsePattern(GRAMMAR_ARGS) {
    tokenType cls = PeekToken(stmt, *text, *length, tok);
    if (cls == TOKEN_STRING) return ParseStringLiteral(stmt, text, length, tree, out, tok);
    if (TrySymbol(stmt, text, length, "?", tok)) return AppendParameter(tree, out);
    int rc = GetKeyword(stmt, text, length, "USER", tok);
    if (rc != TLVX_OK) return rc;
    return NewLeaf(tree, NODE_USER, out);
}
