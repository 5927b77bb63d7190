// Value expressions: + - * / and signs over terms (literals, parameters, USER,
// aggregates, column references, scalar-function calls in the ODBC escape or
// vendor form), and value lists.
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "base/helpers.h"
#include "convert/bcd.h"
#include "convert/text_to_values.h"
#include "sql/parse/grammar.h"

namespace {

// Reads value expressions by recursive descent, one routine per level of binding: sums are made of
// products, products of signed terms, and a term is a literal, aggregate, parenthesised
// expression, column or function call. Parentheses and arguments lead back into ParseExpression,
// where nesting is counted. ParseTerm tries its forms in a fixed order from one saved position,
// and goes on to the next unless the failure is one that ends the parse. The token buffer is
// overwritten by later reads, so any text a node keeps is first copied into the tree's memory.
const char* asText(const unsigned char* tok) { return reinterpret_cast<const char*>(tok); }

// left arrives by value and *out is written last, so parseChain can pass its result both as the
// left operand and as the place for the new node.
[[nodiscard]] int makeArithmetic(SQLNODELIST** tree, int op, SQLNODE* left, SQLNODE* right, SQLNODE** out) {
    SQLNODE* node = NewNode(tree, NODE_ARITHMETIC);
    if (!node) return TLVX_ERR_NO_MEMORY;
    ArithmeticNode& a = node->arithmetic;
    a.op = op;
    a.left = left;
    a.right = right;
    *out = node;
    return TLVX_OK;
}

// A numeric literal typed from GetNumber's result; tok holds its text.
[[nodiscard]] int makeNumber(SQLNODELIST** tree, double value, int16_t type, int16_t scale, unsigned char* tok,
                             SQLNODE** out) {
    SQLNODE* node = NewNode(tree, NODE_NUMBER);
    if (!node) return TLVX_ERR_NO_MEMORY;
    std::size_t n = std::strlen(asText(tok));
    // At most nine characters, a sign included, always fit 32 bits: 999999999 is below 2147483647.
    // An integer of ten characters or more, such as 1234567890, takes the last branch and becomes
    // a double.
    if (type == TLVX_INTEGER && n < 10) {
        node->valueType = TLVX_INTEGER;
        node->sqlType = SQL_INTEGER;
        node->precision = 10;
        node->scale = 0;
    } else if (type == TLVX_NUMERIC) {
        node->valueType = TLVX_NUMERIC;
        node->sqlType = SQL_DECIMAL;
        // Counts digits only, leaving out the decimal point and a minus sign: -12.50 has six
        // characters, so the precision is 6 - 1 - 1 = 4.
        std::size_t precision = n - 1 - (tok[0] == '-' ? 1 : 0);
        node->precision = static_cast<int32_t>(precision > INT32_MAX ? INT32_MAX : precision);
        node->scale = scale;
        char* t = reinterpret_cast<char*>(tok);
        // The literal's own precision and scale: nothing is cut, no code to pass on.
        static_cast<void>(
            BCDNormalize(t, static_cast<long>(n), t, static_cast<long>(n + 1), node->precision, scale));
        // Normalizing rewrites the text in place and may change its length, so it is measured
        // again before the copy.
        n = std::strlen(t);
    } else {
        node->valueType = TLVX_DOUBLE;
        node->sqlType = SQL_DOUBLE;
        node->precision = 15;
        node->scale = -1;
    }
    // The literal's text must outlive tok, which the next read overwrites.
    char* text = AllocateSpace(tree, n + 2);
    if (!text) return TLVX_ERR_NO_MEMORY;
    std::memcpy(text, tok, n);
    node->number.text = text;
    node->number.number = value;
    *out = node;
    return TLVX_OK;
}

// True when the escape group opens with `{kind ` (any case).
bool escapeIs(const char* group, const char* kind) {
    const char* p = group;
    while (*p == ' ') ++p;
    if (*p++ != '{') return false;
    while (*p == ' ') ++p;
    // Setting bit 0x20 lowers an ASCII letter, so kind must be given in lower case. If the group
    // ends early, its terminating zero turns into a blank, which matches no letter, and the loop
    // stops there.
    for (; *kind; ++kind, ++p)
        if ((*p | 0x20) != *kind) return false;
    // A blank or quote must follow, so that kind "d" does not accept a longer word such as {date.
    return *p == ' ' || *p == '\'';
}

// "date" or "timestamp" when a {d} or {ts} escape was read whole but holds
// no calendar day (or no time of day); null for any other failure.
const char* dayRefused(const char* group, int dateRc, int stampRc) {
    // Both converters were run on the same group, so a code alone does not tell which literal was
    // meant; the word in the escape has to agree with it.
    if (dateRc == CONV_INVALID_DATE && escapeIs(group, "d")) return "date";
    if (stampRc == CONV_INVALID_TIMESTAMP && escapeIs(group, "ts")) return "timestamp";
    return nullptr;
}

// A date, time or timestamp literal from an escape group; 1018 when it is none.
[[nodiscard]] int parseDatetimeEscape(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                                      SQLNODE** out, unsigned char* tok) {
    SqlText after;
    std::size_t left;
    // The escape is read from a copy of the position, and after and left hold where it ends. The
    // caller's position moves only once a node has been made.
    int rc = GetEscape(stmt, *text, *length, tok, &after, &left);
    if (rc != TLVX_OK) {
        if (rc == PARSE_SYNTAX) SetParseDetail(stmt, "<simpleterm>");
        return rc;
    }
    const char* group = asText(tok);
    DATE_STRUCT date;
    TIME_STRUCT time;
    TIMESTAMP_STRUCT stamp;
    SQLNODE* node = nullptr;
    // The three conversions are tried in turn and the first to return 0 decides the node. The date
    // and timestamp codes are kept, because dayRefused needs them when all three fail.
    const int dateRc = CharToDate(group, SQL_NTS, &date);
    if (dateRc == 0) {
        if (!(node = NewNode(tree, NODE_DATE))) return TLVX_ERR_NO_MEMORY;
        node->date = date;
    } else if (CharToTime(group, SQL_NTS, &time) == 0) {
        if (!(node = NewNode(tree, NODE_TIME))) return TLVX_ERR_NO_MEMORY;
        node->time = time;
    } else if (const int stampRc = CharToTimestamp(group, SQL_NTS, &stamp); stampRc == 0) {
        if (!(node = NewNode(tree, NODE_TIMESTAMP))) return TLVX_ERR_NO_MEMORY;
        node->timestamp = stamp;
    } else if (const char* what = dayRefused(group, dateRc, stampRc)) {
        // A date of the right shape that is no calendar day ({d '2025-02-30'}) says so.
        const bool day = std::strcmp(what, "date") == 0;
        // For {d '2025-02-30'} the detail reads: invalid date {d '2025-02-30'}: no such calendar
        // day.
        stmt->detail = std::string("invalid ") + what + " " + group +
                       (day ? ": no such calendar day" : ": no such calendar day or time of day");
        // EndsParse knows both codes, so ParseTerm stops at once and no later alternative replaces
        // this message.
        return day ? CONV_INVALID_DATE : CONV_INVALID_TIMESTAMP;
    } else {
        SetParseDetail(stmt, group);
        // This code does not end the parse, so ParseTerm goes on to its other forms; that is how a
        // {fn ...} escape gets as far as ParseScalar.
        return PARSE_NOT_LITERAL;
    }
    *text = after;
    *length = left;
    *out = node;
    return TLVX_OK;
}

// Writes *aggregate only on a match. ParseTerm uses it to look ahead and ParseAggterm to read, so
// both accept the same five words.
bool isAggregateName(const char* word, int* aggregate) {
    static const struct {
        const char* name;
        int value;
    } names[] = {{"COUNT", AGG_COUNT}, {"AVG", AGG_AVG}, {"MAX", AGG_MAX}, {"MIN", AGG_MIN}, {"SUM", AGG_SUM}};
    for (const auto& n : names) {
        if (strcmpi(word, n.name) == 0) {
            *aggregate = n.value;
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// The operator that follows in a chain, or 0 (the position restored) when none does.
using ChainOperator = int (*)(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                              unsigned char* tok);
using ChainOperand = int (*)(GRAMMAR_ARGS);

// parseChain takes 0 as the end of the chain, so no operator code may be 0.
int additiveOperator(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                     unsigned char* tok) {
    Mark mark = Save(text, length, tree);
    if (TrySymbol(stmt, text, length, "+", tok)) return OP_ADD;
    if (TrySymbol(stmt, text, length, "-", tok)) return OP_SUBTRACT;
    Restore(mark, text, length, tree);
    return 0;
}

int multiplicativeOperator(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                           unsigned char* tok) {
    // Needed because the star has already been read when the byte after it turns out to be a
    // closing parenthesis; the position must then go back in front of the star.
    Mark mark = Save(text, length, tree);
    // "*)" closes the vendor escape form.
    if (TrySymbol(stmt, text, length, "*", tok) && !(*length > 0 && **text == ')')) return OP_MULTIPLY;
    Restore(mark, text, length, tree);
    if (TrySymbol(stmt, text, length, "/", tok)) return OP_DIVIDE;
    Restore(mark, text, length, tree);
    return 0;
}

// Operands joined by operators; the chain nests to the left, one level per operator.
[[nodiscard]] int parseChain(GRAMMAR_ARGS, ChainOperand operand, ChainOperator nextOperator) {
    // Each new node takes the whole result so far as its left side, so 10 - 4 - 3 is built as (10
    // - 4) - 3, which is 3, and not as 10 - (4 - 3), which is 9.
    SQLNODE* result = nullptr;
    int rc = operand(stmt, text, length, tree, &result, tok);
    if (rc != TLVX_OK) return rc;
    ChainDepth chain(stmt);
    while (const int op = nextOperator(stmt, text, length, tree, tok)) {
        // Checked before the next operand is read, so a chain that is too long stops at the
        // operator that passes the limit.
        if (!chain.deeper()) return TooDeep(stmt);
        SQLNODE* right = nullptr;
        if ((rc = operand(stmt, text, length, tree, &right, tok)) != TLVX_OK) return rc;
        if ((rc = makeArithmetic(tree, op, result, right, &result)) != TLVX_OK) return rc;
    }
    *out = result;
    return TLVX_OK;
}

}  // namespace

int ParseExpression(GRAMMAR_ARGS) {
    // Parentheses, aggregate arguments and function arguments all come back through here, so this
    // one guard counts their nesting.
    DepthGuard depth(stmt);
    if (!depth.ok) return TooDeep(stmt);
    return parseChain(stmt, text, length, tree, out, tok, ParseTimes, additiveOperator);
}

// Products are read whole as operands of a sum, which is what makes them bind tighter: in 2 + 3 *
// 4 the right operand of + is already 3 * 4.
int ParseTimes(GRAMMAR_ARGS) {
    return parseChain(stmt, text, length, tree, out, tok, ParseNeg, multiplicativeOperator);
}

// Takes one optional sign before the term. The minus in -5 is read here, so the tree holds
// OP_NEGATE over the literal 5; a plus is read and leaves no trace.
int ParseNeg(GRAMMAR_ARGS) {
    bool negate = false;
    if (TrySymbol(stmt, text, length, "-", tok)) {
        negate = true;
    } else {
        TrySymbol(stmt, text, length, "+", tok);
    }
    SQLNODE* term = nullptr;
    int rc = ParseTerm(stmt, text, length, tree, &term, tok);
    if (rc != TLVX_OK) return rc;
    if (!negate) {
        *out = term;
        return TLVX_OK;
    }
    // Negation has one operand, so right is null; code that walks the tree must allow for that.
    return makeArithmetic(tree, OP_NEGATE, term, nullptr, out);
}

// The order matters: literals come first, then aggregates, parentheses and columns, and
// ParseScalar last, so its error is the one returned when nothing matches.
int ParseTerm(GRAMMAR_ARGS) {
    Mark mark = Save(text, length, tree);
    int rc = ParseSimpleterm(stmt, text, length, tree, out, tok);
    if (rc == TLVX_OK || EndsParse(rc)) return rc;
    // Also takes back any parameter marker the failed attempt appended, so ordinals still follow
    // the text.
    Restore(mark, text, length, tree);
    // An aggregate starts with one of its five keywords; anything else goes on
    // to the forms after it, as a refused aggregate would.
    int aggregate;
    if (PeekToken(stmt, *text, *length, tok) == TOKEN_KEYWORD && isAggregateName(asText(tok), &aggregate)) {
        if ((rc = ParseAggterm(stmt, text, length, tree, out, tok)) == TLVX_OK) return rc;
        Restore(mark, text, length, tree);
    }
    // An opening parenthesis commits the term: errors inside it are returned without trying a
    // column or function.
    if (TrySymbol(stmt, text, length, "(", tok)) {
        SQLNODE* inner = nullptr;
        if ((rc = ParseExpression(stmt, text, length, tree, &inner, tok)) != TLVX_OK) return rc;
        if ((rc = GetSymbol(stmt, text, length, ")", tok)) != TLVX_OK) return rc;
        *out = inner;
        // Parentheses get no node of their own; the shape of the tree keeps the grouping, as in (1
        // + 2) * 3, where the sum is the left operand of the product.
        return TLVX_OK;
    }
    if ((rc = ParseColref(stmt, text, length, tree, out, tok)) == TLVX_OK) return rc;
    if (rc == TLVX_ERR_NO_MEMORY) return rc;
    Restore(mark, text, length, tree);
    rc = ParseScalar(stmt, text, length, tree, out, tok);
    // Only fills an empty detail, so a more exact message already written is kept.
    if (rc != TLVX_OK && stmt->detail.empty()) SetParseDetail(stmt, "<identifier>");
    return rc;
}

int ParseSimpleterm(GRAMMAR_ARGS) {
    // One look at the next token picks the only form that can match.
    tokenType cls = PeekToken(stmt, *text, *length, tok);
    if (cls == TOKEN_STRING) return ParseStringLiteral(stmt, text, length, tree, out, tok);
    if (cls == TOKEN_SYMBOL && std::strcmp(asText(tok), "?") == 0) {
        // The look ahead did not move, so the marker still has to be read before its node is
        // appended.
        TrySymbol(stmt, text, length, "?", tok);
        return AppendParameter(tree, out);
    }
    if (cls == TOKEN_KEYWORD && strcmpi(asText(tok), "USER") == 0) {
        TryKeyword(stmt, text, length, "USER", tok);
        return NewLeaf(tree, NODE_USER, out);
    }
    if (cls == TOKEN_NUMBER ||
        (cls == TOKEN_SYMBOL && (std::strcmp(asText(tok), "-") == 0 || std::strcmp(asText(tok), "+") == 0))) {
        Mark mark = Save(text, length, tree);
        double value;
        int16_t type, scale;
        const int rc = GetNumber(stmt, text, length, &value, tok, &type, &scale);
        if (rc == TLVX_OK) return makeNumber(tree, value, type, scale, tok, out);
        // The text was a number but too large, so it is reported at once; other failures restore
        // the position and fall through to the escape reader.
        if (rc == CONV_OUT_OF_RANGE) return rc;
        Restore(mark, text, length, tree);
    }
    // Whatever is not a literal, a column name included, ends up here too, and the failure sends
    // ParseTerm on to its next form.
    return parseDatetimeEscape(stmt, text, length, tree, out, tok);
}

int ParseAggterm(GRAMMAR_ARGS) {
    int rc = GetKeyword(stmt, text, length, nullptr, tok);
    if (rc != TLVX_OK) return rc;
    int aggregate;
    if (!isAggregateName(asText(tok), &aggregate)) {
        SetParseDetail(stmt, "COUNT, AVG, MAX, MIN, or SUM");
        return PARSE_SYNTAX;
    }
    if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
    SQLNODE* argument = nullptr;
    bool distinct = false;
    // Only COUNT may take a star, and then argument stays null and distinct false. For the others
    // the star is left unread, so SUM(*) fails in ParseExpression.
    if (!(aggregate == AGG_COUNT && TrySymbol(stmt, text, length, "*", tok))) {
        distinct = TryKeyword(stmt, text, length, "DISTINCT", tok);
        if ((rc = ParseExpression(stmt, text, length, tree, &argument, tok)) != TLVX_OK) return rc;
    }
    if ((rc = GetSymbol(stmt, text, length, ")", tok)) != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_AGGREGATE);
    if (!node) return TLVX_ERR_NO_MEMORY;
    AggregateNode& a = node->aggregate;
    a.aggregate = aggregate;
    a.expression = argument;
    a.valueCount = 0.0;
    // Only DISTINCT needs to remember the values it has seen. The nothrow form turns lack of
    // memory into a return code instead of an exception.
    if (distinct) {
        a.distinctValues = new (std::nothrow) std::set<std::string>;
        if (!a.distinctValues) return TLVX_ERR_NO_MEMORY;
    }
    *out = node;
    return TLVX_OK;
}

// Reads either a bare word, kept as a call without arguments, or a function call inside an escape
// opening and closing.
int ParseScalar(GRAMMAR_ARGS) {
    Mark mark = Save(text, length, tree);
    int rc = GetIdent(stmt, text, length, "NULL", tok);
    if (rc == TLVX_OK) {
        // A bare keyword here, NULL above all, is an argument-less call.
        SQLNODE* node = NewNode(tree, NODE_SCALAR);
        if (!node) return TLVX_ERR_NO_MEMORY;
        if (!(node->scalar.functionName = AllocateString(tree, asText(tok)))) return TLVX_ERR_NO_MEMORY;
        *out = node;
        return TLVX_OK;
    }
    Restore(mark, text, length, tree);
    bool vendor;
    // vendor records which opening was read, and the closing must be of the same form.
    if ((rc = ReadEscapeOpening(stmt, text, length, tok, &vendor)) != TLVX_OK) return rc;
    if ((rc = GetIdent(stmt, text, length, "fn", tok)) != TLVX_OK) return rc;
    if ((rc = GetIdent(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
    // Copied now, because reading the parenthesis and the arguments overwrites tok.
    char* name = AllocateString(tree, asText(tok));
    if (!name) return TLVX_ERR_NO_MEMORY;
    const char* separator = nullptr;
    // These two functions separate their arguments by a keyword, as in POSITION('a' IN x) and
    // EXTRACT(YEAR FROM d). For other names separator stays null, which means a comma.
    if (strcmpi(name, "POSITION") == 0) {
        separator = "IN";
    } else if (strcmpi(name, "EXTRACT") == 0) {
        separator = "FROM";
    }
    if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
    SQLNODE* arguments = nullptr;
    Mark afterParen = Save(text, length, tree);
    // A list that cannot be read counts as no arguments. For NOW() the position goes back to just
    // after the opening parenthesis, and the closing one is read next; if something else stands
    // there, that read reports the error.
    if (ParseValuelist(stmt, text, length, tree, &arguments, tok, separator) != TLVX_OK) {
        Restore(afterParen, text, length, tree);
        arguments = nullptr;
    }
    if ((rc = GetSymbol(stmt, text, length, ")", tok)) != TLVX_OK) return rc;
    if ((rc = ReadEscapeClosing(stmt, text, length, tok, vendor)) != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_SCALAR);
    if (!node) return TLVX_ERR_NO_MEMORY;
    node->scalar.functionName = name;
    node->scalar.arguments = arguments;
    *out = node;
    return TLVX_OK;
}

// One name is a column and two joined by a dot are qualifier and column: a gives column a, while
// t.a gives qualifier t and column a.
int ParseColref(GRAMMAR_ARGS) {
    char* first = nullptr;
    int rc = GetIdentifier(stmt, text, length, tree, &first, tok, true, false);
    if (rc != TLVX_OK) return rc;
    char* qualifier = nullptr;
    char* column = first;
    Mark afterFirst = Save(text, length, tree);
    if (TrySymbol(stmt, text, length, ".", tok)) {
        char* second = nullptr;
        rc = GetIdentifier(stmt, text, length, tree, &second, tok, false, false);
        if (rc == TLVX_OK) {
            qualifier = first;
            column = second;
        } else if (rc == TLVX_ERR_NO_MEMORY) {
            return rc;
        } else {
            // No name follows the dot, so the position returns to before it; the first name stands
            // as the column and the dot is left for the caller.
            Restore(afterFirst, text, length, tree);
        }
    }
    SQLNODE* node = NewNode(tree, NODE_COLUMN);
    if (!node) return TLVX_ERR_NO_MEMORY;
    initSqlColumnNode(node);
    node->column.qualifier = qualifier;
    node->column.columnName = column;
    node->column.fieldId = 0;
    *out = node;
    return TLVX_OK;
}

// Looks at the next token through a copy of the position and moves only for NULL, which becomes a
// NODE_NULL leaf here instead of the argument-less call ParseScalar would make of it.
int ParseValueOrNull(GRAMMAR_ARGS) {
    tokenType cls;
    SqlText after;
    std::size_t left;
    int rc = GetToken(stmt, *text, *length, tok, &cls, &after, &left, false, false);
    // Other lexer errors are left to ParseExpression, which starts at the same token.
    if (rc == PARSE_TOKEN_TOO_LONG) return rc;
    if (rc == TLVX_OK && cls == TOKEN_KEYWORD && strcmpi(asText(tok), "NULL") == 0) {
        *text = after;
        *length = left;
        return NewLeaf(tree, NODE_NULL, out);
    }
    return ParseExpression(stmt, text, length, tree, out, tok);
}

SQLNODE* NewValueItem(SQLNODELIST** tree, SQLNODE* expression, char* alias) {
    SQLNODE* item = NewNode(tree, NODE_VALUE_ITEM);
    if (!item) return nullptr;
    item->valueItem.expression = expression;
    item->valueItem.alias = alias;
    item->valueItem.nextValue = nullptr;
    return item;
}

int ParseValuelist(GRAMMAR_ARGS, const char* separator) {
    // Each value is wrapped in an item node, because the link to the next value lives in the item
    // and not in the expression.
    auto read = [&](SQLNODE** item) -> int {
        SQLNODE* value = nullptr;
        int rc = ParseValueOrNull(stmt, text, length, tree, &value, tok);
        if (rc != TLVX_OK) return rc;
        return (*item = NewValueItem(tree, value, nullptr)) ? TLVX_OK : TLVX_ERR_NO_MEMORY;
    };
    // Exactly one separator is in force for the whole list, so with IN or FROM given, a comma ends
    // the list.
    auto more = [&] {
        return separator ? TryKeyword(stmt, text, length, separator, tok)
                         : TrySymbol(stmt, text, length, ",", tok);
    };
    return ParseList(
        out, read, [](SQLNODE* n) -> SQLNODE*& { return n->valueItem.nextValue; }, more);
}
