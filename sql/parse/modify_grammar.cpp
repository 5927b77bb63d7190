// INSERT, UPDATE and DELETE.
#include "sql/parse/grammar.h"

// Runs once parseStatement has taken the INSERT keyword. The table and the values are read before
// the insert node is made, so a refusal on the way leaves *out untouched. columnList stays null
// when the statement names no columns.
int ParseInsert(GRAMMAR_ARGS) {
    int rc = GetKeyword(stmt, text, length, "INTO", tok);
    if (rc != TLVX_OK) return rc;
    SQLNODE* table = nullptr;
    if ((rc = ParseTable(stmt, text, length, tree, &table, tok)) != TLVX_OK) return rc;
    SQLNODE *columns = nullptr, *values = nullptr;
    if ((rc = ParseInsertvals(stmt, text, length, tree, &columns, &values, tok)) != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_INSERT);
    if (!node) return TLVX_ERR_NO_MEMORY;
    node->insert.table = table;
    node->insert.columnList = columns;
    node->insert.values = values;
    *out = node;
    return TLVX_OK;
}

// Reads what follows the table name: an optional "(a, b)", then either "VALUES (1, 2)" or a
// SELECT. An opening parenthesis here is taken as the start of the column list. *values receives a
// select node or a value list, so code that reads it has to tell the two apart.
int ParseInsertvals(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree, SQLNODE** columns,
                    SQLNODE** values, unsigned char* tok) {
    int rc;
    *columns = nullptr;
    if (TrySymbol(stmt, text, length, "(", tok)) {
        if ((rc = ParseColumnlist(stmt, text, length, tree, columns, tok)) != TLVX_OK) return rc;
        if ((rc = GetSymbol(stmt, text, length, ")", tok)) != TLVX_OK) return rc;
    } else {
        stmt->insertWithoutColumnList = true;
    }
    // ParseSelect stops before ORDER BY, so an INSERT from a SELECT carries no sort list.
    if (TryKeyword(stmt, text, length, "SELECT", tok))
        return ParseSelect(stmt, text, length, tree, values, tok, nullptr);
    if ((rc = GetKeyword(stmt, text, length, "VALUES", tok)) != TLVX_OK) return rc;
    if ((rc = GetSymbol(stmt, text, length, "(", tok)) != TLVX_OK) return rc;
    if ((rc = ParseValuelist(stmt, text, length, tree, values, tok, nullptr)) != TLVX_OK) return rc;
    return GetSymbol(stmt, text, length, ")", tok);
}

// An item is first tried as a qualifier followed by ".". For "t.a" the name t is read, the dot
// matches and ParseColumn reads a. For a plain "a" no dot follows, so Restore goes back and
// ParseColumn reads the same a again.
int ParseColumnlist(GRAMMAR_ARGS) {
    auto read = [&](SQLNODE** out) -> int {
        // A qualifier before "." is dropped.
        Mark mark = Save(text, length, tree);
        char* qualifier = nullptr;
        int rc = GetIdentifier(stmt, text, length, tree, &qualifier, tok, true, true);
        // Running out of memory has to end the parse here, or it would pass for a missing
        // qualifier.
        if (rc == TLVX_ERR_NO_MEMORY) return rc;
        if (rc != TLVX_OK || !TrySymbol(stmt, text, length, ".", tok)) Restore(mark, text, length, tree);
        SQLNODE* column = nullptr;
        rc = ParseColumn(stmt, text, length, tree, &column, tok);
        if (rc != TLVX_OK) return rc;
        SQLNODE* item = NewNode(tree, NODE_COLUMN_ITEM);
        if (!item) return TLVX_ERR_NO_MEMORY;
        item->columnItem.column = column;
        item->columnItem.nextColumn = nullptr;
        *out = item;
        return TLVX_OK;
    };
    // The second function gives ParseList the field that links one item to the next.
    return ParseList(stmt, text, length, out, tok, read,
                     [](SQLNODE* n) -> SQLNODE*& { return n->columnItem.nextColumn; });
}

int ParseColumn(GRAMMAR_ARGS) {
    char* name = nullptr;
    int rc = GetIdentifier(stmt, text, length, tree, &name, tok, true, true);
    if (rc != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_COLUMN);
    if (!node) return TLVX_ERR_NO_MEMORY;
    // Comes before the two assignments below, so nothing it sets can overwrite them.
    initSqlColumnNode(node);
    node->column.columnName = name;
    node->column.fieldId = 0;
    *out = node;
    return TLVX_OK;
}

int ParseUpdate(GRAMMAR_ARGS) {
    SQLNODE* table = nullptr;
    int rc = ParseTable(stmt, text, length, tree, &table, tok);
    if (rc != TLVX_OK) return rc;
    if ((rc = GetKeyword(stmt, text, length, "SET", tok)) != TLVX_OK) return rc;
    SQLNODE *sets = nullptr, *where = nullptr;
    if ((rc = ParseSetlist(stmt, text, length, tree, &sets, tok)) != TLVX_OK) return rc;
    // Without a WHERE this succeeds and leaves where null, so the node then carries no condition.
    if ((rc = ParseWhere(stmt, text, length, tree, &where, tok)) != TLVX_OK) return rc;
    stmt->singleTable = true;
    SQLNODE* node = NewNode(tree, NODE_UPDATE);
    if (!node) return TLVX_ERR_NO_MEMORY;
    node->update.table = table;
    node->update.setList = sets;
    node->update.where = where;
    *out = node;
    return TLVX_OK;
}

int ParseSetlist(GRAMMAR_ARGS) {
    auto read = [&](SQLNODE** item) -> int { return ParseSet(stmt, text, length, tree, item, tok); };
    return ParseList(stmt, text, length, out, tok, read,
                     [](SQLNODE* n) -> SQLNODE*& { return n->setItem.nextSet; });
}

// Reads one "column = value" pair, where the value may be NULL. The item starts with a null
// nextSet, the link ParseSetlist hands to ParseList.
int ParseSet(GRAMMAR_ARGS) {
    SQLNODE* column = nullptr;
    int rc = ParseColumn(stmt, text, length, tree, &column, tok);
    if (rc != TLVX_OK) return rc;
    if ((rc = GetSymbol(stmt, text, length, "=", tok)) != TLVX_OK) return rc;
    SQLNODE* value = nullptr;
    if ((rc = ParseValueOrNull(stmt, text, length, tree, &value, tok)) != TLVX_OK) return rc;
    SQLNODE* item = NewNode(tree, NODE_SET_ITEM);
    if (!item) return TLVX_ERR_NO_MEMORY;
    item->setItem.column = column;
    item->setItem.value = value;
    item->setItem.nextSet = nullptr;
    *out = item;
    return TLVX_OK;
}

// FROM is required after DELETE. As in ParseUpdate, a missing WHERE is no error and leaves where
// null.
int ParseDelete(GRAMMAR_ARGS) {
    int rc = GetKeyword(stmt, text, length, "FROM", tok);
    if (rc != TLVX_OK) return rc;
    SQLNODE *table = nullptr, *where = nullptr;
    if ((rc = ParseTable(stmt, text, length, tree, &table, tok)) != TLVX_OK) return rc;
    if ((rc = ParseWhere(stmt, text, length, tree, &where, tok)) != TLVX_OK) return rc;
    SQLNODE* node = NewNode(tree, NODE_DELETE);
    if (!node) return TLVX_ERR_NO_MEMORY;
    node->del.table = table;
    node->del.where = where;
    stmt->singleTable = true;
    *out = node;
    return TLVX_OK;
}
