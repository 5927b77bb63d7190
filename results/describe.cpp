// Result description: SQLNumResultCols, SQLColAttributes and SQLDescribeCol for
// catalog results (fixed column tables), query results (the select list) and the
// open-query placeholder column. The ODBC 3 attribute and IRD reads call these.
#include "base/internal_codes.h"
#include "convert/return_string.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "results/catalog_columns.h"
#include "results/results.h"
#include "sql/node.h"
#include "sql/sqltype.h"
#include "sql/statement_record.h"
#include "sql/type_adjust.h"

namespace {

// The count belongs to the whole result, not to a column. The answer functions for catalog and
// query results therefore test it before they look at the column number, which lets
// qdbSQLNumResultCols ask with column 0.
bool isCount(SQLUSMALLINT attribute) { return attribute == SQL_COLUMN_COUNT; }

// A null number is accepted and the value dropped, since a caller may want only the text answer.
void putNumber(SQLLEN* number, SQLLEN value) {
    if (number) *number = value;
}

// A text answer; a cut leaves 1002 and gives SQL_SUCCESS_WITH_INFO.
SQLRETURN putText(STMT* s, const char* text, SQLPOINTER buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    // A null text is answered as an empty string, so the column tables and type rows may leave a
    // text out.
    int rc = ReturnString(buffer, size, length, text ? text : "");
    if (rc == TLVX_ERR_TRUNCATED) return s->error.set(rc);
    return SQL_SUCCESS;
}

// The statement hangs below the root of the first parse tree. Null covers a statement that was not
// parsed, an empty tree list and a null root alike, so callers need one test only.
SQLNODE* statementNode(STMT* s) {
    if (!s->parseTree || s->parseTree->empty()) return nullptr;
    SQLNODE* root = s->parseTree->front();
    return root ? root->root.statement : nullptr;
}

// Walks the linked select list on each call, as no count is kept. The same links give the column
// numbers in queryAnswer, so the two always agree.
int selectListCount(SQLNODE* select) {
    int n = 0;
    for (SQLNODE* item = select->select.selectList; item; item = item->valueItem.nextValue) ++n;
    return n;
}

// Answers for column 0, shared by catalog and query results. The column is described as 4 bytes of
// binary, shown as 8 characters because each byte takes two hexadecimal digits.
[[nodiscard]] SQLRETURN bookmarkAnswer(STMT* s, int columnCount, SQLUSMALLINT attribute, SQLPOINTER text,
                                       SQLSMALLINT textLength, SQLSMALLINT* textLengthOut, SQLLEN* number) {
    switch (attribute) {
    case SQL_COLUMN_COUNT: putNumber(number, columnCount); return SQL_SUCCESS;
    case SQL_COLUMN_TYPE: putNumber(number, SQL_BINARY); return SQL_SUCCESS;
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION: putNumber(number, 4); return SQL_SUCCESS;
    case SQL_COLUMN_DISPLAY_SIZE: putNumber(number, 8); return SQL_SUCCESS;
    case SQL_COLUMN_TYPE_NAME: return putText(s, "BOOKMARK", text, textLength, textLengthOut);
    case SQL_COLUMN_NAME:
    case SQL_COLUMN_OWNER_NAME:
    case SQL_COLUMN_QUALIFIER_NAME:
    case SQL_COLUMN_LABEL:
    case SQL_COLUMN_TABLE_NAME: return putText(s, "", text, textLength, textLengthOut);
    default:
        // SQL_COLUMN_LABEL has the highest number of the ODBC 2 column attributes, so anything
        // above it is refused. What remains below it, such as scale or nullable, has no meaning
        // for a bookmark and is answered with 0.
        if (attribute > SQL_COLUMN_LABEL) return s->error.set(TLVX_ERR_NOT_SUPPORTED);
        putNumber(number, 0);
        return SQL_SUCCESS;
    }
}

// Describes the single column of an open query that has no select list to read. There is no column
// parameter: whatever column number the application gave, it gets this same description.
[[nodiscard]] SQLRETURN placeholderAnswer(STMT* s, SQLUSMALLINT attribute, SQLPOINTER text, SQLSMALLINT textLength,
                                          SQLSMALLINT* textLengthOut, SQLLEN* number) {
    static const char* const NAME = "TolvexOpenQuery";
    switch (attribute) {
    case SQL_COLUMN_COUNT: putNumber(number, 1); return SQL_SUCCESS;
    case SQL_COLUMN_NAME:
    case SQL_COLUMN_TYPE_NAME:
    case SQL_COLUMN_LABEL:
    case SQL_COLUMN_TABLE_NAME: return putText(s, NAME, text, textLength, textLengthOut);
    case SQL_COLUMN_OWNER_NAME: return putText(s, "Tolvex", text, textLength, textLengthOut);
    case SQL_COLUMN_QUALIFIER_NAME: return putText(s, "OpenQuery", text, textLength, textLengthOut);
    // SQL_INTEGER is 4 in the ODBC headers, so this one constant gives the type code and also a
    // length and precision of 4.
    case SQL_COLUMN_TYPE:
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION: putNumber(number, SQL_INTEGER); return SQL_SUCCESS;
    case SQL_COLUMN_DISPLAY_SIZE: putNumber(number, 8); return SQL_SUCCESS;
    case SQL_COLUMN_SCALE:
    case SQL_COLUMN_NULLABLE:
    case SQL_COLUMN_UNSIGNED:
    case SQL_COLUMN_MONEY:
    case SQL_COLUMN_UPDATABLE:
    case SQL_COLUMN_AUTO_INCREMENT:
    case SQL_COLUMN_CASE_SENSITIVE:
    case SQL_COLUMN_SEARCHABLE: putNumber(number, 0); return SQL_SUCCESS;
    default: return s->error.set(TLVX_ERR_NOT_SUPPORTED);
    }
}

// Needs a result kind from 1 to 7: catalogColumns gives null for others, and row 0 is read without
// a test. The caller checks the range first.
[[nodiscard]] SQLRETURN catalogAnswer(STMT* s, SQLUSMALLINT column, SQLUSMALLINT attribute, SQLPOINTER text,
                                      SQLSMALLINT textLength, SQLSMALLINT* textLengthOut, SQLLEN* number) {
    const COLATTRIBUTE* table = catalogColumns(s->resultKind);
    // Row 0 carries the count and rows 1 to count the columns, so an ODBC column number indexes
    // the table directly, without subtracting 1.
    int count = static_cast<uint16_t>(table[0].count);
    if (isCount(attribute)) {
        putNumber(number, count);
        return SQL_SUCCESS;
    }
    // This must come before the table is indexed. With a count of 5, column 6 would read past the
    // last row.
    if (column > count) return s->error.set(TLVX_ERR_BAD_COLUMN);
    if (column == 0) return bookmarkAnswer(s, count, attribute, text, textLength, textLengthOut, number);
    if (attribute > SQL_COLUMN_LABEL) return s->error.set(TLVX_ERR_NOT_SUPPORTED);
    const COLATTRIBUTE& c = table[column];
    SQLLEN value = 0;
    switch (attribute) {
    case SQL_COLUMN_NAME: return putText(s, c.name, text, textLength, textLengthOut);
    case SQL_COLUMN_LABEL: return putText(s, c.label, text, textLength, textLengthOut);
    case SQL_COLUMN_TYPE_NAME: return putText(s, c.typeName, text, textLength, textLengthOut);
    case SQL_COLUMN_TABLE_NAME: return putText(s, c.tableName, text, textLength, textLengthOut);
    case SQL_COLUMN_OWNER_NAME: return putText(s, c.ownerName, text, textLength, textLengthOut);
    case SQL_COLUMN_QUALIFIER_NAME: return putText(s, c.qualifierName, text, textLength, textLengthOut);
    case SQL_COLUMN_AUTO_INCREMENT: value = c.autoIncrement; break;
    case SQL_COLUMN_CASE_SENSITIVE:
        // The column tables are constant and shared by all connections, so a column whose case
        // sensitivity depends on the database holds -2 and is resolved here for this connection.
        // Other stored values are passed on unchanged.
        value = c.caseSensitive == -2 ? (QDBCaseSensitive(s->dbc->qdb) ? 1 : 0) : c.caseSensitive;
        break;
    case SQL_COLUMN_DISPLAY_SIZE: value = c.displaySize; break;
    case SQL_COLUMN_LENGTH: value = c.length; break;
    case SQL_COLUMN_MONEY: value = c.money; break;
    case SQL_COLUMN_NULLABLE: value = c.nullable; break;
    case SQL_COLUMN_PRECISION: value = c.precision; break;
    case SQL_COLUMN_SCALE: value = c.scale; break;
    case SQL_COLUMN_SEARCHABLE: value = c.searchable; break;
    case SQL_COLUMN_TYPE: value = c.type; break;
    case SQL_COLUMN_UNSIGNED: value = c.isUnsigned; break;
    case SQL_COLUMN_UPDATABLE: value = c.updatable; break;
    default: break;
    }
    putNumber(number, value);
    return SQL_SUCCESS;
}

// The three sizes are worked out together from one type, so they cannot disagree; queryAnswer then
// picks the one asked for.
struct Sizes {
    SQLLEN length, precision, display;
};

// Length, precision and display size of a query column by its SQL type.
bool sizesOf(SQLSMALLINT type, SQLLEN p, bool isUnsigned, Sizes& out) {
    // The precision p counts only for types whose size the column itself sets: characters, binary,
    // decimals and SQL_BIGINT. The rest have fixed sizes and ignore it. An unlisted type returns
    // false and leaves out unchanged.
    switch (type) {
    case SQL_BIT: out = {1, 1, 1}; return true;
    case SQL_TINYINT: out = {1, 3, isUnsigned ? 3 : 4}; return true;
    // A signed value needs one more character for its minus sign. With p = 19, signed gives length
    // 20, precision 19 and display 20, while unsigned gives 19 for all three.
    case SQL_BIGINT: out = {isUnsigned ? p : p + 1, p, isUnsigned ? p : p + 1}; return true;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    // Binary data is shown as two hexadecimal digits per byte, so 16 bytes have a display size of
    // 32.
    case SQL_BINARY: out = {p, p, 2 * p}; return true;
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR: out = {p, p, p}; return true;
    case SQL_NUMERIC:
    // The extra two characters are the sign and the decimal point: precision 10 gives length 12
    // and display size 12.
    case SQL_DECIMAL: out = {p + 2, p, p + 2}; return true;
    // The longest signed value, -2147483648, takes 11 characters; the longest unsigned one,
    // 4294967295, takes 10.
    case SQL_INTEGER: out = {4, 10, isUnsigned ? 10 : 11}; return true;
    case SQL_SMALLINT: out = {2, 5, isUnsigned ? 5 : 6}; return true;
    case SQL_FLOAT:
    case SQL_DOUBLE: out = {8, 15, 22}; return true;
    case SQL_REAL: out = {4, 7, 13}; return true;
    case SQL_DATE:
    case SQL_TYPE_DATE: out = {6, 10, 10}; return true;
    case SQL_TIME:
    case SQL_TYPE_TIME: out = {6, 8, 8}; return true;
    case SQL_TIMESTAMP:
    // The length is the 16 bytes of the C timestamp structure; 23 characters hold yyyy-mm-dd
    // hh:mm:ss.fff.
    case SQL_TYPE_TIMESTAMP: out = {16, 23, 23}; return true;
    default: return false;
    }
}

// A column takes the type row of its table's definition, other expressions the row for their
// computed SQL type. A column without a table or definition gives null rather than falling back on
// its sqlType, and queryAnswer then reports TLVX_ERR_NO_TYPE_ROW.
const SQLTYPEINFO* typeRowOfExpression(STMT* s, SQLNODE* expr) {
    if (expr->nodeKind == NODE_COLUMN) {
        SQLNODE* tableNode = expr->column.tableNode;
        QDBTABLEDEF* def = tableNode ? tableNode->table.tableDef : nullptr;
        return def ? QDBGetColumnType(def, static_cast<unsigned short>(expr->column.columnIndex)) : nullptr;
    }
    return FindSQLTypeForStmt(s, expr->sqlType);
}

// Gives the stored definition behind a plain column. Null is a normal answer, for a computed
// expression for instance, and makes queryAnswer use the type row or a default for nullable and
// updatable.
const QDBCOLUMNDEF* columnDefOf(SQLNODE* expr) {
    if (expr->nodeKind != NODE_COLUMN || !expr->column.tableNode) return nullptr;
    QDBTABLEDEF* def = expr->column.tableNode->table.tableDef;
    int index = expr->column.columnIndex;
    if (!def || index < 0 || static_cast<size_t>(index) >= def->columns.size()) return nullptr;
    return &def->columns[index];
}

// Works from the parse tree alone and not from fetched rows, so a SELECT is described the same way
// before it has a result (RESULT_NONE) and after (RESULT_QUERY).
[[nodiscard]] SQLRETURN queryAnswer(STMT* s, SQLNODE* select, SQLUSMALLINT column, SQLUSMALLINT attribute,
                                    SQLPOINTER text, SQLSMALLINT textLength, SQLSMALLINT* textLengthOut,
                                    SQLLEN* number) {
    int count = selectListCount(select);
    if (isCount(attribute)) {
        putNumber(number, count);
        return SQL_SUCCESS;
    }
    if (column == 0) return bookmarkAnswer(s, count, attribute, text, textLength, textLengthOut, number);
    SQLNODE* item = select->select.selectList;
    // The list head is column 1, so column 3 takes two steps. Running off the end leaves item
    // null, which serves as the range check.
    for (int i = 1; item && i < column; ++i) item = item->valueItem.nextValue;
    if (!item) return s->error.set(TLVX_ERR_BAD_COLUMN);
    SQLNODE* expr = item->valueItem.expression;
    const char* alias = item->valueItem.alias;
    const SQLTYPEINFO* row = expr ? typeRowOfExpression(s, expr) : nullptr;
    // The type row is needed before the attribute is looked at, so even a request for the name
    // fails when the expression has none.
    if (!row) return s->error.set(TLVX_ERR_NO_TYPE_ROW);
    const QDBCOLUMNDEF* def = columnDefOf(expr);
    // The adjusted code is used both as the reported type and as the key for sizesOf, so the sizes
    // belong to the type the application sees.
    SQLSMALLINT type = AdjustSqlType(s, row->DATA_TYPE);
    bool isUnsigned = row->UNSIGNED_ATTRIBUTE == 1;
    switch (attribute) {
    case SQL_COLUMN_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_COLUMN_LABEL: {
        // An alias goes before the column's own name: "SELECT a AS b" answers b, "SELECT a"
        // answers a, and a computed expression without an alias has no name.
        const char* name = alias ? alias : expr->nodeKind == NODE_COLUMN ? expr->column.columnName : nullptr;
        if (!name) {
            // An unnamed column is a success with an empty name. The terminator is written only if
            // the buffer has room for it.
            if (text && textLength > 0) *static_cast<char*>(text) = '\0';
            if (textLengthOut) *textLengthOut = 0;
            return SQL_SUCCESS;
        }
        return putText(s, name, text, textLength, textLengthOut);
    }
    case SQL_COLUMN_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME: {
        // Only a plain column can carry a table name, and it is the qualifier held in the query
        // tree; other expressions answer with an empty text.
        const char* qualifier = expr->nodeKind == NODE_COLUMN ? expr->column.qualifier : nullptr;
        if (!qualifier) {
            if (text && textLength > 0) *static_cast<char*>(text) = '\0';
            if (textLengthOut) *textLengthOut = 0;
            return SQL_SUCCESS;
        }
        return putText(s, qualifier, text, textLength, textLengthOut);
    }
    case SQL_COLUMN_OWNER_NAME:
    case SQL_COLUMN_QUALIFIER_NAME: return putText(s, "", text, textLength, textLengthOut);
    case SQL_COLUMN_TYPE_NAME: return putText(s, row->TYPE_NAME, text, textLength, textLengthOut);
    case SQL_COLUMN_TYPE: putNumber(number, type); return SQL_SUCCESS;
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
    case SQL_COLUMN_DISPLAY_SIZE: {
        Sizes z{};
        if (!sizesOf(type, expr->precision, isUnsigned, z)) return s->error.set(TLVX_ERR_NOT_SUPPORTED);
        putNumber(number, attribute == SQL_COLUMN_LENGTH      ? z.length
                          : attribute == SQL_COLUMN_PRECISION ? z.precision
                                                              : z.display);
        return SQL_SUCCESS;
    }
    // A scale of -1 is reported as 0, so the application does not get a negative number of digits.
    case SQL_COLUMN_SCALE: putNumber(number, expr->scale == -1 ? 0 : expr->scale); return SQL_SUCCESS;
    // The table's own definition goes first, because one type can be nullable in general while
    // this column is not.
    case SQL_COLUMN_NULLABLE: putNumber(number, def ? def->nullable : row->NULLABLE); return SQL_SUCCESS;
    case SQL_COLUMN_UNSIGNED:
        // A row holding -1 is reported as unsigned here, although the sizes above treat only the
        // value 1 as unsigned.
        putNumber(number, row->UNSIGNED_ATTRIBUTE == -1 ? 1 : row->UNSIGNED_ATTRIBUTE);
        return SQL_SUCCESS;
    case SQL_COLUMN_MONEY: putNumber(number, row->FIXED_PREC_SCALE); return SQL_SUCCESS;
    // An expression without a column definition answers 2, which is SQL_ATTR_READWRITE_UNKNOWN in
    // ODBC.
    case SQL_COLUMN_UPDATABLE: putNumber(number, def ? def->updatable : 2); return SQL_SUCCESS;
    case SQL_COLUMN_AUTO_INCREMENT:
        putNumber(number, row->AUTO_UNIQUE_VALUE == -1 ? 0 : row->AUTO_UNIQUE_VALUE);
        return SQL_SUCCESS;
    case SQL_COLUMN_CASE_SENSITIVE: putNumber(number, row->CASE_SENSITIVE); return SQL_SUCCESS;
    case SQL_COLUMN_SEARCHABLE: putNumber(number, row->SEARCHABLE); return SQL_SUCCESS;
    default: return s->error.set(TLVX_ERR_NOT_SUPPORTED);
    }
}

}  // namespace

// The central description routine, on which the column count and SQLDescribeCol are built. The
// result kind chooses the source: a fixed table for catalog results, the select list for queries
// and, when there is no result yet, whatever the parse tree says. Each call clears the earlier
// error code, which matters to callers that ask several times.
SQLRETURN qdbSQLColAttributes(STMT* s, SQLUSMALLINT column, SQLUSMALLINT attribute, SQLPOINTER text,
                              SQLSMALLINT textLength, SQLSMALLINT* textLengthOut, SQLLEN* number) {
    s->error.clearCode();
    s->rowsAffected = 0;
    const int kind = s->resultKind;
    if (kind == RESULT_NONE) {
        SQLNODE* node = statementNode(s);
        if (!node) {
            if (s->openQuery) return placeholderAnswer(s, attribute, text, textLength, textLengthOut, number);
            // Without a statement tree the count is a plain 0, so asking for the number of columns
            // succeeds where asking about a column is a sequence error.
            if (isCount(attribute)) {
                putNumber(number, 0);
                return SQL_SUCCESS;
            }
            return s->error.set(TLVX_ERR_SEQUENCE);
        }
        switch (node->nodeKind) {
        case NODE_SELECT: return queryAnswer(s, node, column, attribute, text, textLength, textLengthOut, number);
        case NODE_CREATE_TABLE:
        case NODE_INSERT:
        case NODE_DELETE:
        case NODE_UPDATE:
        case NODE_ALTER_TABLE:
            // For these statements the open-query flag gives the placeholder column, provided the
            // caller passed somewhere to put an answer. qdbSQLNumResultCols passes a number, so it
            // gets 1.
            if (s->openQuery && (number || text))
                return placeholderAnswer(s, attribute, text, textLength, textLengthOut, number);
            break;
        // These kinds do not look at the open-query flag: their column count is 0 even when it is
        // set.
        case NODE_DROP_TABLE:
        case NODE_PASSTHROUGH:
        case NODE_CREATE_INDEX:
        case NODE_DROP_INDEX: break;
        default: return s->error.set(TLVX_ERR_WRONG_KIND);
        }
        // No result columns.
        if (isCount(attribute)) {
            putNumber(number, 0);
            return SQL_SUCCESS;
        }
        return s->error.set(TLVX_ERR_BAD_COLUMN);
    }
    if (kind >= RESULT_TABLES && kind <= RESULT_FOREIGN_KEYS)
        return catalogAnswer(s, column, attribute, text, textLength, textLengthOut, number);
    if (kind == RESULT_QUERY) {
        SQLNODE* node = statementNode(s);
        // queryAnswer reads the select part of the node, so the node kind has to be checked even
        // though the result is already a query.
        if (!node || node->nodeKind != NODE_SELECT) return s->error.set(TLVX_ERR_WRONG_KIND);
        return queryAnswer(s, node, column, attribute, text, textLength, textLengthOut, number);
    }
    return SQL_SUCCESS;
}

// Asks for the count attribute on column 0. A null count is a success without looking at the
// statement, and on failure the caller's variable keeps its old value.
SQLRETURN qdbSQLNumResultCols(STMT* s, SQLSMALLINT* count) {
    s->error.clearCode();
    s->rowsAffected = 0;
    if (!count) return SQL_SUCCESS;
    SQLLEN n = 0;
    SQLRETURN rc = qdbSQLColAttributes(s, 0, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &n);
    if (SQL_SUCCEEDED(rc)) *count = static_cast<SQLSMALLINT>(n);
    return rc;
}

// Makes one attribute request for each output that is not null. The first failure returns at once,
// so outputs handled earlier may already have been written when the call fails.
SQLRETURN qdbSQLDescribeCol(STMT* s, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT nameLength,
                            SQLSMALLINT* nameLengthOut, SQLSMALLINT* sqlType, SQLULEN* columnSize,
                            SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    s->error.clearCode();
    s->rowsAffected = 0;
    SQLRETURN rc = SQL_SUCCESS;
    SQLLEN value = 0;
    // The value is reset before each request, so a request that succeeds without writing a number
    // yields 0 and not the answer to the previous one.
    auto ask = [&](SQLUSMALLINT attribute) {
        value = 0;
        rc = qdbSQLColAttributes(s, column, attribute, nullptr, 0, nullptr, &value);
        return SQL_SUCCEEDED(rc);
    };
    if (sqlType) {
        if (!ask(SQL_COLUMN_TYPE)) return rc;
        *sqlType = static_cast<SQLSMALLINT>(value);
    }
    if (columnSize) {
        // The column size reported is the precision, not the length in bytes: a signed SQL_INTEGER
        // gives 10, not 4.
        if (!ask(SQL_COLUMN_PRECISION)) return rc;
        *columnSize = static_cast<SQLULEN>(static_cast<uint32_t>(value));
    }
    if (digits) {
        if (!ask(SQL_COLUMN_SCALE)) return rc;
        *digits = static_cast<SQLSMALLINT>(value);
    }
    if (nullable) {
        if (!ask(SQL_COLUMN_NULLABLE)) return rc;
        *nullable = static_cast<SQLSMALLINT>(value);
    }
    // The name comes last for a reason: each request clears the error code, so a truncation
    // warning from the name would be lost if another request followed it. It is also the only
    // request here that can cut a text.
    if (name || nameLengthOut) {
        rc = qdbSQLColAttributes(s, column, SQL_COLUMN_NAME, name, nameLength, nameLengthOut, nullptr);
        return rc;
    }
    return rc;
}
