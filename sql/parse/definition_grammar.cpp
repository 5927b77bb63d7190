// Data definition: CREATE TABLE, CREATE [UNIQUE] INDEX, ALTER TABLE ... ADD,
// DROP TABLE and DROP INDEX. Names and types are kept as written; semantic
// analysis checks them.
#include <cstring>

#include "base/helpers.h"
#include "sql/parse/grammar.h"

namespace {

// Builds one tree node from the words that follow CREATE, ALTER or DROP; the verb itself is not
// read here. Each statement routine reads its words in order, keeps the names in locals, and makes
// its node only after the last read it needs has succeeded, so a refused statement leaves no
// half-filled node in *out. CREATE TABLE and ALTER TABLE share one reader for column definitions,
// while index columns go through the common sort-list reader. The text position, the bytes
// remaining and the token buffer are shared by all the reads, so each one starts where the last
// stopped.
const char* asText(const unsigned char* tok) { return reinterpret_cast<const char*>(tok); }

// The syntax message of this grammar: the token the failed read left, the text
// given, and the context from where it left off.
[[nodiscard]] int refuse(ParseContext* stmt, SqlText text, std::size_t length, const unsigned char* tok,
                         const char* middle) {
    // tok must still hold the token of the failed read, so nothing may be read between the failure
    // and this call. The position comes in by value and is not moved.
    SyntaxMessage(stmt, asText(tok), middle, text, length);
    return PARSE_SYNTAX;
}

// Fixes both trailing flags at false, so the index, table, column, type and constraint names read
// through it all follow the same rules.
int name(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree, char** out,
         unsigned char* tok) {
    return GetIdentifier(stmt, text, length, tree, out, tok, false, false);
}

// Reduces the reader's code to yes or no. Callers answer a no with refuse, so the failure leaves
// as PARSE_SYNTAX with this grammar's own message.
bool keyword(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok) {
    return GetKeyword(stmt, text, length, expected, tok) == TLVX_OK;
}

bool symbol(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok) {
    return GetSymbol(stmt, text, length, expected, tok) == TLVX_OK;
}

}  // namespace

// Tries the index form first and falls back to TABLE only while nothing has committed the
// statement to an index.
int ParseCreate(GRAMMAR_ARGS) {
    // Saved before UNIQUE is looked for, so the TABLE form can start again from the first word
    // after the verb.
    Mark start = Save(text, length, tree);
    bool unique = TryKeyword(stmt, text, length, "UNIQUE", tok);
    // A failure here is not yet an error, because the word may be TABLE; rc is judged further
    // down.
    int rc = GetKeyword(stmt, text, length, "INDEX", tok);
    if (rc == TLVX_OK) {
        char* index = nullptr;
        SQLNODE *table = nullptr, *columns = nullptr;
        // With INDEX read there is no way back to the TABLE form, so from here each failure is
        // returned as it stands.
        if ((rc = name(stmt, text, length, tree, &index, tok)) != TLVX_OK) return rc;
        if ((rc = GetKeyword(stmt, text, length, "ON", tok)) != TLVX_OK) return rc;
        if ((rc = ParseTable(stmt, text, length, tree, &table, tok)) != TLVX_OK) return rc;
        if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
        if ((rc = ParseIndexcolumns(stmt, text, length, tree, &columns, tok)) != TLVX_OK) return rc;
        if ((rc = GetSymbol(stmt, text, length, ")", tok)) != TLVX_OK) return rc;
        SQLNODE* node = NewNode(tree, NODE_CREATE_INDEX);
        if (!node) return TLVX_ERR_NO_MEMORY;
        node->createIndex.indexName = index;
        node->createIndex.table = table;
        node->createIndex.indexColumns = columns;
        node->createIndex.unique = unique ? 1 : 0;
        *out = node;
        return TLVX_OK;
    }
    // UNIQUE belongs to an index only. CREATE UNIQUE TABLE t stops here, because TABLE came where
    // INDEX was needed, and the TABLE form is not tried.
    if (unique) return refuse(stmt, *text, *length, tok, "' instead of UNIQUE near: ");
    Restore(start, text, length, tree);
    char* table = nullptr;
    SQLNODE* columns = nullptr;
    if ((rc = GetKeyword(stmt, text, length, "TABLE", tok)) != TLVX_OK) return rc;
    if ((rc = name(stmt, text, length, tree, &table, tok)) != TLVX_OK) return rc;
    if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
    if ((rc = ParseCreatecols(stmt, text, length, tree, &columns, tok)) != TLVX_OK) return rc;
    if ((rc = GetSymbol(stmt, text, length, ")", tok)) != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_CREATE_TABLE);
    if (!node) return TLVX_ERR_NO_MEMORY;
    node->createTable.tableName = table;
    node->createTable.columnDefs = columns;
    *out = node;
    return TLVX_OK;
}

// Reads the same column definitions as CREATE TABLE but without parentheses around the list: ADD a
// CHAR(5), b CHAR(9) gives two linked definitions.
int ParseAlter(GRAMMAR_ARGS) {
    char* table = nullptr;
    int rc = GetKeyword(stmt, text, length, "TABLE", tok);
    if (rc != TLVX_OK) return rc;
    if ((rc = name(stmt, text, length, tree, &table, tok)) != TLVX_OK) return rc;
    if (!keyword(stmt, text, length, "ADD", tok))
        return refuse(stmt, *text, *length, tok, "' instead of 'ADD' near: ");
    SQLNODE* columns = nullptr;
    if ((rc = ParseCreatecols(stmt, text, length, tree, &columns, tok)) != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_ALTER_TABLE);
    if (!node) return TLVX_ERR_NO_MEMORY;
    // ALTER fills the createTable fields as CREATE does; the node kind alone tells the two
    // statements apart.
    node->createTable.tableName = table;
    node->createTable.columnDefs = columns;
    *out = node;
    return TLVX_OK;
}

int ParseDrop(GRAMMAR_ARGS) {
    char* named = nullptr;
    int rc;
    // TryKeyword moves nothing when the word is not INDEX, so the TABLE read below needs no saved
    // position.
    if (TryKeyword(stmt, text, length, "INDEX", tok)) {
        if ((rc = name(stmt, text, length, tree, &named, tok)) != TLVX_OK) return rc;
        SQLNODE* node = NewNode(tree, NODE_DROP_INDEX);
        if (!node) return TLVX_ERR_NO_MEMORY;
        node->dropIndex.indexName = named;
        *out = node;
        return TLVX_OK;
    }
    // TABLE is the last choice left, so its failure is the statement's error.
    if ((rc = GetKeyword(stmt, text, length, "TABLE", tok)) != TLVX_OK) return rc;
    if ((rc = name(stmt, text, length, tree, &named, tok)) != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_DROP_TABLE);
    if (!node) return TLVX_ERR_NO_MEMORY;
    node->dropTable.tableName = named;
    *out = node;
    return TLVX_OK;
}

// The comma inside a type's arguments is read by ParseCreatecol before ParseList looks for a
// separator, so a DECIMAL(10,2), b CHAR(5) makes two items, not three.
int ParseCreatecols(GRAMMAR_ARGS) {
    auto read = [&](SQLNODE** item) -> int { return ParseCreatecol(stmt, text, length, tree, item, tok); };
    return ParseList(stmt, text, length, out, tok, read,
                     [](SQLNODE* n) -> SQLNODE*& { return n->columnDef.nextColumnDef; });
}

// Columns and key constraints become the same kind of node, and definitionKind says how to read
// it. A primary key leaves typeName null; a foreign key puts the referenced table there. Both
// leave precision and scale at 0.
int ParseCreatecol(GRAMMAR_ARGS) {
    char* column = nullptr;
    char* type = nullptr;
    int32_t kind = COLDEF_PLAIN;
    uint32_t precision = 0, scale = 0;
    int rc;
    if (TryKeyword(stmt, text, length, "CONSTRAINT", tok)) {
        char* constraint = nullptr;
        if ((rc = name(stmt, text, length, tree, &constraint, tok)) != TLVX_OK) return rc;
        // A null expected word accepts any keyword; tok then shows which one came, compared
        // without regard to case.
        if ((rc = GetKeyword(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
        if (strcmpi(asText(tok), "PRIMARY") == 0) {
            kind = COLDEF_PRIMARY_KEY;
        } else if (strcmpi(asText(tok), "FOREIGN") == 0) {
            kind = COLDEF_FOREIGN_KEY;
        } else {
            return refuse(stmt, *text, *length, tok, "' instead of PRIMARY or FOREIGN near: ");
        }
        if (!keyword(stmt, text, length, "KEY", tok))
            return refuse(stmt, *text, *length, tok, "' instead of 'KEY' near: ");
        if (!symbol(stmt, text, length, "(", tok))
            return refuse(stmt, *text, *length, tok, "' instead of '(' near: ");
        if ((rc = name(stmt, text, length, tree, &column, tok)) != TLVX_OK) return rc;
        if (!symbol(stmt, text, length, ")", tok))
            return refuse(stmt, *text, *length, tok, "' instead of ) near: ");
        if (kind == COLDEF_FOREIGN_KEY) {
            if (!keyword(stmt, text, length, "REFERENCES", tok))
                return refuse(stmt, *text, *length, tok, "' instead of 'REFERENCES' near: ");
            // The referenced table travels in type, which a constraint has no other use for.
            if ((rc = name(stmt, text, length, tree, &type, tok)) != TLVX_OK) return rc;
            if (!symbol(stmt, text, length, "(", tok))
                return refuse(stmt, *text, *length, tok, "' instead of '(' near: ");
            char* referenced = nullptr;
            if ((rc = name(stmt, text, length, tree, &referenced, tok)) != TLVX_OK) return rc;
            if (!symbol(stmt, text, length, ")", tok))
                return refuse(stmt, *text, *length, tok, "' instead of ')' near: ");
        }
    } else {
        if ((rc = name(stmt, text, length, tree, &column, tok)) != TLVX_OK) return rc;
        if ((rc = name(stmt, text, length, tree, &type, tok)) != TLVX_OK) return rc;
        if (TrySymbol(stmt, text, length, "(", tok)) {
            if ((rc = GetInteger(stmt, text, length, &precision, tok)) != TLVX_OK) return rc;
            // The kind records how many arguments were written: CHAR(10) is COLDEF_ONE_ARG with
            // precision 10 and scale 0, DECIMAL(10,2) is COLDEF_TWO_ARGS with 10 and 2, and a type
            // without parentheses stays COLDEF_PLAIN.
            kind = COLDEF_ONE_ARG;
            // Either a comma or the closing parenthesis may follow, so any symbol is read and tok
            // decides.
            if ((rc = GetSymbol(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
            if (std::strcmp(asText(tok), ",") == 0) {
                if ((rc = GetInteger(stmt, text, length, &scale, tok)) != TLVX_OK) return rc;
                kind = COLDEF_TWO_ARGS;
                if ((rc = GetSymbol(stmt, text, length, nullptr, tok)) != TLVX_OK) return rc;
            }
            // Tests the last symbol read, whether one or two arguments came before it. In (10,2,3)
            // that symbol is the second comma, so a third argument is refused.
            if (std::strcmp(asText(tok), ")") != 0)
                return refuse(stmt, *text, *length, tok, "' instead of ) near: ");
        }
    }
    SQLNODE* node = NewNode(tree, NODE_COLUMN_DEF);
    if (!node) return TLVX_ERR_NO_MEMORY;
    ColumnDefNode& d = node->columnDef;
    d.columnName = column;
    d.typeName = type;
    d.definitionKind = kind;
    d.typePrecision = precision;
    d.typeScale = scale;
    d.nextColumnDef = nullptr;
    // Starts at -1, which is no row number, because the type name is not looked up during parsing.
    d.sqlTypeRow = -1;
    *out = node;
    return TLVX_OK;
}

int ParseIndexcolumns(GRAMMAR_ARGS) { return ParseSortList(stmt, text, length, tree, out, tok, ParseIndexcolumn); }

// Reads one column and its direction for ParseSortList, which passes the flag's address; the flag
// is set on every successful return.
int ParseIndexcolumn(GRAMMAR_ARGS, bool* descending) {
    int rc = ParseColumn(stmt, text, length, tree, out, tok);
    if (rc != TLVX_OK) return rc;
    *descending = false;
    if (TryKeyword(stmt, text, length, "DESC", tok)) {
        *descending = true;
    } else {
        // Ascending is already the default, so the result does not matter. The word is read only
        // so that the comma or closing parenthesis comes next.
        TryKeyword(stmt, text, length, "ASC", tok);
    }
    return TLVX_OK;
}
