// The recursive-descent grammar of the dialect. Every routine takes the parse
// context (stmt: what the grammar sees of the statement), the addresses of the
// text position and of the bytes remaining, the address of the tree's node
// list, an out node and the token buffer, and returns 0 or a code with its
// message in the context's error detail text. On success the position has
// moved past what the routine read; alternatives and optional parts are tried
// from a saved Mark and restored when they fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sql/parse/lexer.h"
#include "sql/parse_context.h"
#include "sql/parse/token_readers.h"

#define GRAMMAR_ARGS \
    ParseContext *stmt, SqlText *text, std::size_t *length, SQLNODELIST **tree, SQLNODE **out, unsigned char *tok

// A saved position. Restoring it also takes parameter markers read since off
// the statement's parameter chain, so ordinals follow the text however often an
// abandoned alternative read a "?".
struct Mark {
    SqlText text;
    std::size_t length;
    SQLNODE* parameterTail;
};
Mark Save(SqlText* text, std::size_t* length, SQLNODELIST** tree);
void Restore(const Mark& mark, SqlText* text, std::size_t* length, SQLNODELIST** tree);

// Reads the symbol or keyword (any when expected is null) when it comes next
// and moves past it; otherwise moves nothing and writes no message.
bool TrySymbol(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok);
bool TryKeyword(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok);
// The class of the next token (left in tok) without moving; TOKEN_END on a lexer error.
tokenType PeekToken(ParseContext* stmt, SqlText text, std::size_t length, unsigned char* tok);
// The next byte after blanks, or 0 at the end.
unsigned char NextByte(SqlText text, std::size_t length);

// Counts one level of nesting for as long as it lives; ok is false beyond the
// limit (MAX_PARSE_DEPTH, or the end of the thread's stack coming near).
// The evaluator counts its own nesting with one too.
struct DepthGuard {
    explicit DepthGuard(int32_t& counter);
    explicit DepthGuard(ParseContext* stmt) : DepthGuard(stmt->depth) {}
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int32_t& depth;
    bool ok;
};

// A chain read in a loop (a AND b AND ..., a + b - ...) nests in the tree one
// level per operator, so each further operand counts one level, up to the
// same limit, for as long as the chain lives.
struct ChainDepth {
    explicit ChainDepth(ParseContext* stmt) : stmt(stmt) {}
    ~ChainDepth();
    ChainDepth(const ChainDepth&) = delete;
    ChainDepth& operator=(const ChainDepth&) = delete;
    // One level more; false beyond the limit.
    bool deeper();
    ParseContext* stmt;
    int32_t levels = 0;
};

// 1094 with a detail naming the limit.
[[nodiscard]] int TooDeep(std::string& detail);
[[nodiscard]] inline int TooDeep(ParseContext* stmt) { return TooDeep(stmt->detail); }

// Codes that trying another alternative cannot mend: memory, nesting beyond
// the limit, a literal out of range and a date escape that is no calendar day
// end the parse.
inline bool EndsParse(int rc) {
    return rc == TLVX_ERR_NO_MEMORY || rc == PARSE_TOO_DEEP || rc == CONV_OUT_OF_RANGE ||
           rc == CONV_INVALID_DATE || rc == CONV_INVALID_TIMESTAMP;
}

// Node makers; null when memory runs out.
SQLNODE* NewNode(SQLNODELIST** tree, sqlNode kind);
// The text literal that comes next, as a new string node.
[[nodiscard]] int ParseStringLiteral(GRAMMAR_ARGS);
// A new node of a kind that holds nothing (USER, NULL) in *out; 1001 on no memory.
[[nodiscard]] inline int NewLeaf(SQLNODELIST** tree, sqlNode kind, SQLNODE** out) {
    return (*out = NewNode(tree, kind)) ? TLVX_OK : TLVX_ERR_NO_MEMORY;
}
// A new parameter marker appended to the chain with the next ordinal.
[[nodiscard]] int AppendParameter(SQLNODELIST** tree, SQLNODE** out);
// Reads the rest of the vendor escape opening after "--":
// "(" "*" vendor "(" Microsoft ")" "," product "(" ODBC ")".
[[nodiscard]] int ReadVendorOpening(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok);
// An escape's opening: "{", or "--" and the vendor opening (*vendor set). Any
// other symbol is 1015 with the detail "--".
[[nodiscard]] int ReadEscapeOpening(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok,
                                    bool* vendor);
// Its closing: "}", or "*" ")" "--" for the vendor form.
[[nodiscard]] int ReadEscapeClosing(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok,
                                    bool vendor);

// A list of one or more items: read(&item) makes each, next(item) is its link
// to the one after, and the list goes on while more() reads a separator (a
// comma unless given). *out is the first item.
template <typename Read, typename Next>
[[nodiscard]] int ParseList(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODE** out,
                            unsigned char* tok, Read read, Next next) {
    return ParseList(out, read, next, [&] { return TrySymbol(stmt, text, length, ",", tok); });
}
template <typename Read, typename Next, typename More>
[[nodiscard]] int ParseList(SQLNODE** out, Read read, Next next, More more) {
    SQLNODE* first = nullptr;
    SQLNODE* last = nullptr;
    do {
        SQLNODE* item = nullptr;
        if (int rc = read(&item)) return rc;
        if (last) {
            next(last) = item;
        } else {
            first = item;
        }
        last = item;
    } while (more());
    *out = first;
    return 0;
}

// Value expressions.
[[nodiscard]] int ParseExpression(GRAMMAR_ARGS);
[[nodiscard]] int ParseTimes(GRAMMAR_ARGS);
[[nodiscard]] int ParseNeg(GRAMMAR_ARGS);
[[nodiscard]] int ParseTerm(GRAMMAR_ARGS);
[[nodiscard]] int ParseSimpleterm(GRAMMAR_ARGS);
[[nodiscard]] int ParseAggterm(GRAMMAR_ARGS);
[[nodiscard]] int ParseScalar(GRAMMAR_ARGS);
[[nodiscard]] int ParseColref(GRAMMAR_ARGS);
// NULL standing alone (a NULL node), or an expression.
[[nodiscard]] int ParseValueOrNull(GRAMMAR_ARGS);
// A value item (expression, alias) with no next item; null without memory.
SQLNODE* NewValueItem(SQLNODELIST** tree, SQLNODE* expression, char* alias);
// Values separated by the keyword separator (a comma when null), each NULL or an expression.
[[nodiscard]] int ParseValuelist(GRAMMAR_ARGS, const char* separator);

// Search conditions.
[[nodiscard]] int ParseBoolean(GRAMMAR_ARGS);
[[nodiscard]] int ParseAnd(GRAMMAR_ARGS);
[[nodiscard]] int ParseNot(GRAMMAR_ARGS);
[[nodiscard]] int ParseComparison(GRAMMAR_ARGS);
[[nodiscard]] int ParseTextComparisonOperators(ParseContext* stmt, SqlText* text, std::size_t* length,
                                               const char* keyword, bool negated);
[[nodiscard]] int ParsePattern(GRAMMAR_ARGS);

// SELECT.
[[nodiscard]] int ParseSelect(GRAMMAR_ARGS, SQLNODE* firstUnion);
// The SELECT that "SELECT * FROM <table>" reads, built without a text.
[[nodiscard]] int BuildSelectAll(SQLNODELIST** tree, const std::string& table, SQLNODE** out);
[[nodiscard]] int ParseTopOrLimit(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok,
                                  const char* keyword);
[[nodiscard]] int ParseSelectcols(GRAMMAR_ARGS, uint8_t* distinct);
[[nodiscard]] int ParseSelectlist(GRAMMAR_ARGS);
[[nodiscard]] int ParseTablelist(GRAMMAR_ARGS);
[[nodiscard]] int ParseOuterJoin(GRAMMAR_ARGS, SQLNODE** last);
[[nodiscard]] int ParseOJ(GRAMMAR_ARGS, SQLNODE** last);
[[nodiscard]] int ParseLeftInnerOJ(GRAMMAR_ARGS, bool inner, bool nested, SQLNODE** first, SQLNODE** last);
[[nodiscard]] int ParseTableref(GRAMMAR_ARGS);
[[nodiscard]] int ParseTable(GRAMMAR_ARGS);
[[nodiscard]] int ParseWhere(GRAMMAR_ARGS);
[[nodiscard]] int ParseHaving(GRAMMAR_ARGS);
[[nodiscard]] int ParseGroupby(GRAMMAR_ARGS);
[[nodiscard]] int ParseGroupbyterms(GRAMMAR_ARGS);
[[nodiscard]] int ParseOrderby(GRAMMAR_ARGS);
[[nodiscard]] int ParseOrderbyterms(GRAMMAR_ARGS);
// Sort items, each term and its descending flag read by element.
[[nodiscard]] int ParseSortList(GRAMMAR_ARGS, int (*element)(GRAMMAR_ARGS, bool* descending));
[[nodiscard]] int ParseOrderbyterm(GRAMMAR_ARGS, bool* descending);

// INSERT, UPDATE, DELETE.
[[nodiscard]] int ParseInsert(GRAMMAR_ARGS);
[[nodiscard]] int ParseInsertvals(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                                  SQLNODE** columns, SQLNODE** values, unsigned char* tok);
[[nodiscard]] int ParseColumnlist(GRAMMAR_ARGS);
[[nodiscard]] int ParseColumn(GRAMMAR_ARGS);
[[nodiscard]] int ParseUpdate(GRAMMAR_ARGS);
[[nodiscard]] int ParseSetlist(GRAMMAR_ARGS);
[[nodiscard]] int ParseSet(GRAMMAR_ARGS);
[[nodiscard]] int ParseDelete(GRAMMAR_ARGS);

// Data definition.
[[nodiscard]] int ParseCreate(GRAMMAR_ARGS);
[[nodiscard]] int ParseAlter(GRAMMAR_ARGS);
[[nodiscard]] int ParseDrop(GRAMMAR_ARGS);
[[nodiscard]] int ParseCreatecols(GRAMMAR_ARGS);
[[nodiscard]] int ParseCreatecol(GRAMMAR_ARGS);
[[nodiscard]] int ParseIndexcolumns(GRAMMAR_ARGS);
[[nodiscard]] int ParseIndexcolumn(GRAMMAR_ARGS, bool* descending);

// The pass-through statement SQL.
[[nodiscard]] int ParsePassthrough(GRAMMAR_ARGS);
