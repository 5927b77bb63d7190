// The SELECT statement: TOP and LIMIT, the select list, FROM with joins, the
// ODBC outer-join escapes and derived tables, WHERE, GROUP BY, HAVING, UNION
// chains and ORDER BY; and the table-name rule the other statements share.
#include <cmath>
#include <cstring>
#include <string>

#include "base/helpers.h"
#include "sql/parse/grammar.h"

namespace {

const char* asText(const unsigned char* tok) { return reinterpret_cast<const char*>(tok); }

// Wraps a table in a list item. Table lists are chained through the items' nextTable, while the
// join data sits in the table node. Null means no memory.
SQLNODE* newTableItem(SQLNODELIST** tree, SQLNODE* table) {
    SQLNODE* item = NewNode(tree, NODE_TABLE_ITEM);
    if (!item) return nullptr;
    item->tableItem.table = table;
    item->tableItem.nextTable = nullptr;
    return item;
}

// Makes a table that is not joined to anything: joinLeft and joinCondition stay null unless
// ParseLeftInnerOJ fills them for the right side of a join. name is null for a derived table,
// which has derivedSelect instead.
SQLNODE* newTable(SQLNODELIST** tree, char* name) {
    SQLNODE* node = NewNode(tree, NODE_TABLE);
    if (!node) return nullptr;
    TableNode& t = node->table;
    t.tableName = name;
    t.alias = nullptr;
    t.joinLeft = nullptr;
    t.joinCondition = nullptr;
    t.innerJoin = 1;
    t.tableDef = nullptr;
    t.noMatchYet = 1;
    t.derivedSelect = nullptr;
    return node;
}

SQLNODE* newSelect(SQLNODELIST** tree, uint8_t distinct, SQLNODE* selectList, SQLNODE* tableList, SQLNODE* where,
                   SQLNODE* groupBy, SQLNODE* having, SQLNODE* firstUnion) {
    SQLNODE* node = NewNode(tree, NODE_SELECT);
    if (!node) return nullptr;
    SelectNode& s = node->select;
    s.distinct = distinct;
    s.selectList = selectList;
    s.tableList = tableList;
    s.where = where;
    s.groupBy = groupBy;
    s.having = having;
    s.orderBy = nullptr;
    s.nextUnion = nullptr;
    // The first select of a UNION chain points to itself and the later members point to it, so the
    // head can be reached from any member. nextUnion and orderBy are filled in later by
    // ParseSelect and parseSelectStatement.
    s.firstUnion = firstUnion ? firstUnion : node;
    s.rowCount = -1;
    s.currentRow = -2;
    return node;
}

// The derived table "(" SELECT ... ")" [name], "(" already read.
[[nodiscard]] int parseDerivedTable(GRAMMAR_ARGS) {
    // The row limit belongs to the whole statement, so an inner TOP or LIMIT must not replace the
    // outer one. In "SELECT TOP 5 a FROM (SELECT TOP 2 a FROM t) x" the outer TOP sets 5, the
    // inner one sets 2, and the assignment further down puts 5 back.
    int32_t rowLimit = stmt->rowLimit;
    int rc = GetKeyword(stmt, text, length, "SELECT", tok);
    SQLNODE* inner = nullptr;
    if (rc == TLVX_OK) rc = ParseSelect(stmt, text, length, tree, &inner, tok, nullptr);
    if (rc == TLVX_OK) rc = GetSymbol(stmt, text, length, ")", tok);
    char* alias = nullptr;
    if (rc == TLVX_OK) {
        // The name is optional. When the next word is not an identifier, as with WHERE, the text
        // is put back for the next rule and the error is dropped; only lack of memory is passed
        // on.
        Mark mark = Save(text, length, tree);
        rc = GetIdentifier(stmt, text, length, tree, &alias, tok, false, false);
        if (rc == TLVX_ERR_NO_MEMORY) return rc;
        if (rc != TLVX_OK) {
            Restore(mark, text, length, tree);
            alias = nullptr;
        }
        rc = TLVX_OK;
    }
    stmt->rowLimit = rowLimit;
    if (rc != TLVX_OK) return rc;
    SQLNODE* table = newTable(tree, nullptr);
    if (!table) return TLVX_ERR_NO_MEMORY;
    table->table.alias = alias;
    table->table.derivedSelect = inner;
    if (!(*out = newTableItem(tree, table))) return TLVX_ERR_NO_MEMORY;
    return TLVX_OK;
}

// One FROM element: an escaped join, a bare join chain or a single table;
// first and last are its first and last table-list items.
[[nodiscard]] int parseFromElement(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                                   SQLNODE** first, SQLNODE** last, unsigned char* tok) {
    Mark mark = Save(text, length, tree);
    unsigned char next = NextByte(*text, *length);
    int rc;
    // An escape can open only with one of these two bytes, so other text skips the attempt.
    if (next == '{' || next == '-') {
        if ((rc = ParseOuterJoin(stmt, text, length, tree, first, tok, last)) == TLVX_OK) return rc;
        // Codes that EndsParse picks out are returned at once, so that a later attempt cannot hide
        // them.
        if (EndsParse(rc)) return rc;
        Restore(mark, text, length, tree);
    }
    // The join chain is tried before the single table, because "a LEFT JOIN b ON ..." also begins
    // with a valid table and ParseTableref would stop in front of LEFT. A lone table is therefore
    // read again after the join attempts have failed and the text has been restored.
    if ((rc = ParseOJ(stmt, text, length, tree, first, tok, last)) == TLVX_OK) return rc;
    if (EndsParse(rc)) return rc;
    Restore(mark, text, length, tree);
    SQLNODE* table = nullptr;
    if ((rc = ParseTableref(stmt, text, length, tree, &table, tok)) != TLVX_OK) return rc;
    if (!(*first = *last = newTableItem(tree, table))) return TLVX_ERR_NO_MEMORY;
    return TLVX_OK;
}

// True when the outer SELECT of a derived table only selects all of it, so the
// inner SELECT can stand for the statement.
bool selectsAllOfDerived(uint8_t distinct, SQLNODE* selectList, SQLNODE* tableList, SQLNODE* where,
                         SQLNODE* groupBy, SQLNODE* having) {
    // A null selectList stands for "*". The outer TOP and LIMIT need no test, since they are held
    // in stmt->rowLimit and not in the select node that is skipped.
    return !distinct && !selectList && !where && !groupBy && !having && tableList &&
           !tableList->tableItem.nextTable && tableList->tableItem.table->table.derivedSelect;
}

}  // namespace

// Expects the SELECT keyword to be read already. firstUnion is null for the first select of a
// chain and the chain's head for later members. Clauses are taken in a fixed order, and an absent
// optional clause leaves its pointer null. ORDER BY is left for the caller.
int ParseSelect(GRAMMAR_ARGS, SQLNODE* firstUnion) {
    // Derived tables and UNION members both come back through this function, so nesting and long
    // chains count against the same depth limit.
    DepthGuard depth(stmt);
    if (!depth.ok) return TooDeep(stmt);
    // TOP is looked for before DISTINCT, so "SELECT TOP 5 DISTINCT a" is the accepted order.
    int rc = ParseTopOrLimit(stmt, text, length, tok, "TOP");
    if (rc != TLVX_OK) return rc;
    uint8_t distinct = 0;
    SQLNODE *selectList = nullptr, *tableList = nullptr, *where = nullptr, *groupBy = nullptr, *having = nullptr;
    if ((rc = ParseSelectcols(stmt, text, length, tree, &selectList, tok, &distinct)) != TLVX_OK) return rc;
    if ((rc = GetKeyword(stmt, text, length, "FROM", tok)) != TLVX_OK) return rc;
    if ((rc = ParseTablelist(stmt, text, length, tree, &tableList, tok)) != TLVX_OK) return rc;
    if ((rc = ParseWhere(stmt, text, length, tree, &where, tok)) != TLVX_OK) return rc;
    if ((rc = ParseGroupby(stmt, text, length, tree, &groupBy, tok)) != TLVX_OK) return rc;
    if ((rc = ParseHaving(stmt, text, length, tree, &having, tok)) != TLVX_OK) return rc;
    // LIMIT writes the same rowLimit as TOP, and the last one read wins: "SELECT TOP 5 a FROM t
    // LIMIT 3" ends with 3 when maxRows is 0. It stands before ORDER BY, which is read after this
    // function returns.
    if ((rc = ParseTopOrLimit(stmt, text, length, tok, "LIMIT")) != TLVX_OK) return rc;

    // Only a look ahead: the text is restored, and UNION is read for good further down. Without
    // it, the shortcut below could return the inner select while a UNION still waits to be read.
    Mark beforeUnion = Save(text, length, tree);
    bool unionFollows = TryKeyword(stmt, text, length, "UNION", tok);
    Restore(beforeUnion, text, length, tree);
    // A later member of a chain keeps its own node, because the inner select names itself as
    // firstUnion and not the chain's head.
    if (!firstUnion && !unionFollows &&
        selectsAllOfDerived(distinct, selectList, tableList, where, groupBy, having)) {
        // SELECT * FROM (SELECT ...) x is the inner SELECT itself.
        *out = tableList->tableItem.table->table.derivedSelect;
        return TLVX_OK;
    }

    SQLNODE* node = newSelect(tree, distinct, selectList, tableList, where, groupBy, having, firstUnion);
    if (!node) return TLVX_ERR_NO_MEMORY;
    SelectNode& s = node->select;
    *out = node;
    if (!TryKeyword(stmt, text, length, "UNION", tok)) return TLVX_OK;
    // The flag sits on the member to the left of the UNION. In "A UNION B UNION ALL C" it is set
    // on A for the step to B and is not set on B for the step to C.
    if (!TryKeyword(stmt, text, length, "ALL", tok)) s.unionDistinct = 1;
    if ((rc = GetKeyword(stmt, text, length, "SELECT", tok)) != TLVX_OK) return rc;
    // Each member keeps its own DISTINCT; unionDistinct says how it joins the next.
    return ParseSelect(stmt, text, length, tree, &s.nextUnion, tok, s.firstUnion);
}

// Reads an optional "TOP n" or "LIMIT n" into stmt->rowLimit; without the keyword nothing changes
// and the call succeeds.
int ParseTopOrLimit(ParseContext* stmt, SqlText* text, std::size_t* length, unsigned char* tok,
                    const char* keyword) {
    if (*length == 0) return TLVX_OK;
    if (!TryKeyword(stmt, text, length, keyword, tok)) return TLVX_OK;
    double number = 0;
    int16_t type, scale;
    int rc = GetNumber(stmt, text, length, &number, tok, &type, &scale);
    if (rc != TLVX_OK) {
        // Replaces the number reader's message with one that names the keyword.
        SetParseDetail(stmt, (std::string("Could not find number after '") + keyword + "' keyword").c_str());
        return rc;
    }
    if (number < 0) {
        SetParseDetail(
            stmt, (std::string(keyword) + " takes a count of rows of 0 or more, not a negative number").c_str());
        return PARSE_SYNTAX;
    }
    // maxRows of 0 means no cap. With maxRows 100, "TOP 500" gives 100 and "TOP 20" goes on to
    // give 20.
    if (stmt->maxRows != 0 && number > stmt->maxRows) {
        stmt->rowLimit = stmt->maxRows;
        return TLVX_OK;
    }
    // Truncated towards zero and kept within 32 bits; TOP 0 returns no row.
    double whole = std::isnan(number) ? 0.0 : std::trunc(number);
    // Clamped before the cast, because converting a double outside the range of int32_t is
    // undefined in C++. "TOP 3000000000" becomes 2147483647.
    if (whole > INT32_MAX) whole = INT32_MAX;
    if (whole < INT32_MIN) whole = INT32_MIN;
    int32_t limit = static_cast<int32_t>(whole);
    // 0 is the value rowLimit starts with, when no limit was given, so a limit of no rows is
    // stored as -1. "TOP 0.5" truncates to 0 and ends up as -1 too.
    stmt->rowLimit = limit == 0 ? -1 : limit;
    return TLVX_OK;
}

// Reads DISTINCT or ALL, then the columns. ALL is the default and is just skipped. A "*" gives a
// null list and ends the columns, so "*, a" fails when ParseSelect asks for FROM.
int ParseSelectcols(GRAMMAR_ARGS, uint8_t* distinct) {
    *distinct = 0;
    if (PeekToken(stmt, *text, *length, tok) == TOKEN_KEYWORD) {
        if (strcmpi(asText(tok), "DISTINCT") == 0) {
            *distinct = 1;
            TryKeyword(stmt, text, length, nullptr, tok);
        } else if (strcmpi(asText(tok), "ALL") == 0) {
            TryKeyword(stmt, text, length, nullptr, tok);
        }
    }
    if (TrySymbol(stmt, text, length, "*", tok)) {
        *out = nullptr;
        return TLVX_OK;
    }
    return ParseSelectlist(stmt, text, length, tree, out, tok);
}

int ParseSelectlist(GRAMMAR_ARGS) {
    auto read = [&](SQLNODE** item) -> int {
        int rc;
        SQLNODE* expression = nullptr;
        char* alias = nullptr;
        // An identifier may begin "t.*", an expression or a plain column, which shows only after
        // the dot. "t.*" becomes an item with a null expression and t in the alias field; for
        // "t.a" the star is missing, so the text goes back to t and ParseExpression reads it
        // whole.
        Mark mark = Save(text, length, tree);
        bool qualifiedStar = false;
        if (PeekToken(stmt, *text, *length, tok) == TOKEN_IDENTIFIER) {
            if ((rc = GetIdentifier(stmt, text, length, tree, &alias, tok, false, false)) == TLVX_ERR_NO_MEMORY)
                return rc;
            qualifiedStar = rc == TLVX_OK && TrySymbol(stmt, text, length, ".", tok) &&
                            TrySymbol(stmt, text, length, "*", tok);
        }
        if (!qualifiedStar) {
            Restore(mark, text, length, tree);
            // The name read on trial was given up by Restore and must not end up as the item's
            // alias.
            alias = nullptr;
            if ((rc = ParseExpression(stmt, text, length, tree, &expression, tok)) != TLVX_OK) return rc;
            // The alias may follow with or without AS. With AS it is required; without it, only an
            // identifier is taken, so FROM still ends the item.
            if (TryKeyword(stmt, text, length, "AS", tok)) {
                if ((rc = GetIdentifier(stmt, text, length, tree, &alias, tok, false, false)) != TLVX_OK)
                    return rc;
            } else if (PeekToken(stmt, *text, *length, tok) == TOKEN_IDENTIFIER) {
                if ((rc = GetIdentifier(stmt, text, length, tree, &alias, tok, false, false)) != TLVX_OK)
                    return rc;
            }
        }
        return (*item = NewValueItem(tree, expression, alias)) ? TLVX_OK : TLVX_ERR_NO_MEMORY;
    };
    return ParseList(stmt, text, length, out, tok, read,
                     [](SQLNODE* n) -> SQLNODE*& { return n->valueItem.nextValue; });
}

int ParseTablelist(GRAMMAR_ARGS) {
    // Tested before any join rule, so a parenthesis at the start of FROM means a derived table.
    // Parenthesised joins are read inside an escape or to the right of JOIN.
    if (TrySymbol(stmt, text, length, "(", tok)) return parseDerivedTable(stmt, text, length, tree, out, tok);
    SQLNODE* first = nullptr;
    SQLNODE* last = nullptr;
    int rc;
    // A comma list, read as a loop so its length costs no stack.
    for (;;) {
        SQLNODE *elementFirst = nullptr, *elementLast = nullptr;
        if ((rc = parseFromElement(stmt, text, length, tree, &elementFirst, &elementLast, tok)) != TLVX_OK)
            return rc;
        // An element may bring several items, so the previous tail is linked to its first item and
        // last moves to its end. "a, b LEFT JOIN c ON ..., d" becomes the flat list a, b, c, d.
        if (last) {
            last->tableItem.nextTable = elementFirst;
        } else {
            first = elementFirst;
        }
        last = elementLast;
        if (!TrySymbol(stmt, text, length, ",", tok)) break;
        if (TrySymbol(stmt, text, length, "(", tok)) {
            // A derived table stands only for the whole FROM clause.
            SyntaxMessage(stmt, "(", "' instead of <identifier> near: ", *text, *length);
            return PARSE_SYNTAX;
        }
    }
    *out = first;
    return TLVX_OK;
}

// Reads an escaped outer join. vendor keeps which opening was found, so that ReadEscapeClosing can
// ask for the matching end.
int ParseOuterJoin(GRAMMAR_ARGS, SQLNODE** last) {
    bool vendor;
    int rc = ReadEscapeOpening(stmt, text, length, tok, &vendor);
    if (rc != TLVX_OK) return rc;
    if ((rc = GetIdent(stmt, text, length, "oj", tok)) != TLVX_OK) return rc;
    if ((rc = ParseOJ(stmt, text, length, tree, out, tok, last)) != TLVX_OK) return rc;
    return ReadEscapeClosing(stmt, text, length, tok, vendor);
}

// Reads the chain as LEFT joins first and, if that fails, again from the start as INNER joins, so
// one chain holds a single kind. After a second failure the text is not put back here;
// parseFromElement does that before it tries a single table.
int ParseOJ(GRAMMAR_ARGS, SQLNODE** last) {
    Mark mark = Save(text, length, tree);
    SQLNODE* first = nullptr;
    int rc = ParseLeftInnerOJ(stmt, text, length, tree, nullptr, tok, false, false, &first, last);
    if (rc == TLVX_OK || EndsParse(rc)) {
        *out = first;
        return rc;
    }
    Restore(mark, text, length, tree);
    rc = ParseLeftInnerOJ(stmt, text, length, tree, nullptr, tok, true, false, &first, last);
    *out = first;
    return rc;
}

// Reads a left side, a join word, a right side and ON with its condition, and returns the result
// as a run of items from *first to *last; out is not used. nested is true on the right of a JOIN,
// where a table without a further join is enough. The right side is read before ON, so "a LEFT
// JOIN b LEFT JOIN c ON y ON x" gives y to c and x to b.
int ParseLeftInnerOJ(GRAMMAR_ARGS, bool inner, bool nested, SQLNODE** first, SQLNODE** last) {
    (void)out;
    DepthGuard depth(stmt);
    if (!depth.ok) return TooDeep(stmt);
    int rc;
    SQLNODE *leftFirst = nullptr, *leftLast = nullptr;
    if (TrySymbol(stmt, text, length, "(", tok)) {
        if ((rc = ParseLeftInnerOJ(stmt, text, length, tree, nullptr, tok, inner, nested, &leftFirst,
                                   &leftLast)) != TLVX_OK)
            return rc;
        if ((rc = GetSymbol(stmt, text, length, ")", tok)) != TLVX_OK) return rc;
    } else {
        SQLNODE* table = nullptr;
        if ((rc = ParseTableref(stmt, text, length, tree, &table, tok)) != TLVX_OK) return rc;
        if (!(leftFirst = leftLast = newTableItem(tree, table))) return TLVX_ERR_NO_MEMORY;
    }
    Mark beforeJoin = Save(text, length, tree);
    bool joined;
    bool joinRead = false;  // JOIN alone introduced an INNER join
    // A bare JOIN counts as INNER. In the LEFT pass it is not accepted, which sends ParseOJ on to
    // its second pass.
    if (inner) {
        joined = TryKeyword(stmt, text, length, "INNER", tok);
        if (!joined) joined = joinRead = TryKeyword(stmt, text, length, "JOIN", tok);
    } else {
        joined = TryKeyword(stmt, text, length, "LEFT", tok);
    }
    if (!joined) {
        Restore(beforeJoin, text, length, tree);
        *first = leftFirst;
        *last = leftLast;
        if (nested) return TLVX_OK;
        // A chain needs a join: the keyword reader says what is missing.
        rc = GetKeyword(stmt, text, length, inner ? "INNER" : "LEFT", tok);
        return rc != TLVX_OK ? rc : PARSE_SYNTAX;
    }
    if (!inner) TryKeyword(stmt, text, length, "OUTER", tok);
    // Skipped when JOIN itself was the word that opened the join.
    if (!joinRead && (rc = GetKeyword(stmt, text, length, "JOIN", tok)) != TLVX_OK) return rc;
    SQLNODE *rightFirst = nullptr, *rightLast = nullptr;
    if ((rc = ParseLeftInnerOJ(stmt, text, length, tree, nullptr, tok, inner, true, &rightFirst, &rightLast)) !=
        TLVX_OK)
        return rc;
    if ((rc = GetKeyword(stmt, text, length, "ON", tok)) != TLVX_OK) return rc;
    SQLNODE* condition = nullptr;
    if ((rc = ParseBoolean(stmt, text, length, tree, &condition, tok)) != TLVX_OK) return rc;
    // The left run is chained to the right run, and the join is recorded on the first table of the
    // right side. For "(a LEFT JOIN b ON x) LEFT JOIN c ON y" inside an escape the list is a, b,
    // c, and c gets joinLeft a and condition y. joinLeft is thus the first item of the left side,
    // not the one just before.
    leftLast->tableItem.nextTable = rightFirst;
    TableNode& right = rightFirst->tableItem.table->table;
    right.joinLeft = leftFirst;
    right.joinCondition = condition;
    right.innerJoin = inner ? 1 : 0;
    *first = leftFirst;
    *last = rightLast;
    return TLVX_OK;
}

// A table with an optional alias, which follows the name directly without AS. The next token is
// only peeked at, so a keyword such as WHERE or LEFT stays for the caller.
int ParseTableref(GRAMMAR_ARGS) {
    SQLNODE* table = nullptr;
    int rc = ParseTable(stmt, text, length, tree, &table, tok);
    if (rc != TLVX_OK) return rc;
    if (PeekToken(stmt, *text, *length, tok) == TOKEN_IDENTIFIER) {
        if ((rc = GetIdentifier(stmt, text, length, tree, &table->table.alias, tok, false, false)) != TLVX_OK)
            return rc;
    }
    *out = table;
    return TLVX_OK;
}

int ParseTable(GRAMMAR_ARGS) {
    bool spaces = stmt->spacesAllowed;
    char* name = nullptr;
    int rc = GetIdentifier(stmt, text, length, tree, &name, tok, spaces, false);
    if (rc != TLVX_OK) return rc;
    // The text is tested right after the name, with no blanks skipped. For "c..t" the name c is
    // read, both dots are skipped, and t replaces c as the table's name.
    if (*length > 0 && (**text == '.' || **text == '"')) {
        // A catalog or application name before the table's: not kept.
        while (*length > 0 && **text == '.') {
            ++*text;
            --*length;
        }
        if ((rc = GetIdentifier(stmt, text, length, tree, &name, tok, spaces, false)) != TLVX_OK) return rc;
    }
    if (!(*out = newTable(tree, name))) return TLVX_ERR_NO_MEMORY;
    return TLVX_OK;
}

// Shared by SELECT, UPDATE and DELETE. A null *out with a success code means there was no WHERE.
int ParseWhere(GRAMMAR_ARGS) {
    *out = nullptr;
    if (!TryKeyword(stmt, text, length, "WHERE", tok)) return TLVX_OK;
    return ParseBoolean(stmt, text, length, tree, out, tok);
}

// Does not ask whether a GROUP BY came before, so HAVING is accepted without one.
int ParseHaving(GRAMMAR_ARGS) {
    *out = nullptr;
    if (!TryKeyword(stmt, text, length, "HAVING", tok)) return TLVX_OK;
    return ParseBoolean(stmt, text, length, tree, out, tok);
}

// Once GROUP has been read, BY is required and its absence is an error.
int ParseGroupby(GRAMMAR_ARGS) {
    *out = nullptr;
    if (!TryKeyword(stmt, text, length, "GROUP", tok)) return TLVX_OK;
    int rc = GetKeyword(stmt, text, length, "BY", tok);
    if (rc != TLVX_OK) return rc;
    return ParseGroupbyterms(stmt, text, length, tree, out, tok);
}

int ParseGroupbyterms(GRAMMAR_ARGS) {
    auto read = [&](SQLNODE** item) -> int {
        SQLNODE* term = nullptr;
        int rc = ParseTerm(stmt, text, length, tree, &term, tok);
        if (rc != TLVX_OK) return rc;
        if (!(*item = NewNode(tree, NODE_GROUP_ITEM))) return TLVX_ERR_NO_MEMORY;
        (*item)->groupItem.groupTerm = term;
        (*item)->groupItem.nextGroup = nullptr;
        return TLVX_OK;
    };
    return ParseList(stmt, text, length, out, tok, read,
                     [](SQLNODE* n) -> SQLNODE*& { return n->groupItem.nextGroup; });
}

// Called by parseSelectStatement after the last UNION member, so the sort list belongs to the
// whole statement.
int ParseOrderby(GRAMMAR_ARGS) {
    *out = nullptr;
    if (!TryKeyword(stmt, text, length, "ORDER", tok)) return TLVX_OK;
    int rc = GetKeyword(stmt, text, length, "BY", tok);
    if (rc != TLVX_OK) return rc;
    return ParseOrderbyterms(stmt, text, length, tree, out, tok);
}

// The reading of one element is a parameter, so the chaining through nextSort and the sort nodes
// do not depend on what is being sorted.
int ParseSortList(GRAMMAR_ARGS, int (*element)(GRAMMAR_ARGS, bool* descending)) {
    auto read = [&](SQLNODE** item) -> int {
        SQLNODE* term = nullptr;
        bool descending = false;
        int rc = element(stmt, text, length, tree, &term, tok, &descending);
        if (rc != TLVX_OK) return rc;
        return AllocateSortColumnsNode(tree, item, term, descending);
    };
    return ParseList(stmt, text, length, out, tok, read,
                     [](SQLNODE* n) -> SQLNODE*& { return n->sortItem.nextSort; });
}

int ParseOrderbyterms(GRAMMAR_ARGS) { return ParseSortList(stmt, text, length, tree, out, tok, ParseOrderbyterm); }

int ParseOrderbyterm(GRAMMAR_ARGS, bool* descending) {
    Mark mark = Save(text, length, tree);
    uint32_t position = 0;
    int rc;
    // "ORDER BY 2 DESC" gives a numeric node of 2 and descending true. A number that GetInteger
    // refuses is restored and read as an ordinary term.
    if (PeekToken(stmt, *text, *length, tok) == TOKEN_NUMBER &&
        GetInteger(stmt, text, length, &position, tok) == TLVX_OK) {
        // A select-list position.
        if ((rc = AllocateNumericNode(tree, out, position)) != TLVX_OK) return rc;
    } else {
        Restore(mark, text, length, tree);
        if ((rc = ParseTerm(stmt, text, length, tree, out, tok)) != TLVX_OK) return rc;
    }
    *descending = false;
    // Takes ASC or DESC if one is next; any other keyword stays unread.
    if (PeekToken(stmt, *text, *length, tok) == TOKEN_KEYWORD) {
        if (strcmpi(asText(tok), "DESC") == 0) {
            *descending = true;
            TryKeyword(stmt, text, length, nullptr, tok);
        } else if (strcmpi(asText(tok), "ASC") == 0) {
            TryKeyword(stmt, text, length, nullptr, tok);
        }
    }
    return TLVX_OK;
}

// Builds the nodes from the inside out: name, table, list item, select. Each step is skipped once
// an earlier one returned null, so a single test at the end covers them all, and *out is null on
// failure. The null select list is the same mark for "*" that ParseSelectcols leaves.
int BuildSelectAll(SQLNODELIST** tree, const std::string& table, SQLNODE** out) {
    char* name = AllocateString(tree, table.c_str());
    SQLNODE* node = name ? newTable(tree, name) : nullptr;
    SQLNODE* item = node ? newTableItem(tree, node) : nullptr;
    *out = item ? newSelect(tree, 0, nullptr, item, nullptr, nullptr, nullptr, nullptr) : nullptr;
    return *out ? TLVX_OK : TLVX_ERR_NO_MEMORY;
}
