// The cells of the seven catalog results, as ODBCGetData (cells.cpp) hands
// them out; query rows are in query_cells.cpp.
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "convert/to_c_types.h"
#include "qdb/connection_settings.h"
#include "qdb/identifiers.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"
#include "results/catalog_columns.h"
#include "results/cells.h"
#include "results/key_info.h"
#include "results/results.h"
#include "sql/sqltype.h"
#include "sql/statement_record.h"
#include "sql/type_adjust.h"

#include <cstdint>
#include <string>

namespace {

// A catalog cell before conversion.
struct Cell {
    // Chooses the member that holds the value: SQL_INTEGER reads `integer`, SQL_SMALLINT reads
    // `small`, anything else reads `text`. A cell that no case fills thus stays an empty, non-null
    // text.
    SQLSMALLINT type = SQL_CHAR;
    // Takes precedence over the values: catalogCell looks at no other member except `type` once
    // this is set.
    bool null = false;
    // The cell owns its text. catalogCell hands the conversion a pointer into it, so the cell has
    // to outlive that call.
    std::string text;
    // Exactly four bytes, because catalogCell passes its address with a fixed length of 4; `small`
    // is likewise passed with a length of 2.
    int32_t integer = 0;
    int16_t small = 0;
};

// Leaves `type` at SQL_CHAR, even for columns described as VARCHAR; both take the text path in
// catalogCell.
Cell textCell(std::string text) {
    Cell c;
    c.text = std::move(text);
    return c;
}

// A NULL still carries a type, since the conversion is told the source type whether or not there
// is a value. Numeric columns therefore pass their own type instead of the default.
Cell nullCell(SQLSMALLINT type = SQL_CHAR) {
    Cell c;
    c.type = type;
    c.null = true;
    return c;
}

// Narrows to 16 bits without a range check, so callers pass only values that fit, such as type
// codes, scales and key positions.
Cell smallCell(int value) {
    Cell c;
    c.type = SQL_SMALLINT;
    c.small = static_cast<int16_t>(value);
    return c;
}

// Takes 64 bits because sizeOf computes in 64 bits, then keeps the low 32; a larger size would not
// survive the cast.
Cell intCell(int64_t value) {
    Cell c;
    c.type = SQL_INTEGER;
    c.integer = static_cast<int32_t>(value);
    return c;
}

// Accepts both numberings, 9 to 11 and 91 to 93, so the answer is the same whichever one
// AdjustSqlType has produced for the statement.
bool isDateCode(int type) {
    return type == 9 || type == 10 || type == 11 || type == 91 || type == 92 || type == 93;
}

// The subcode that goes with SQL_DATETIME: 1 for a date, 2 for a time, 3 for a timestamp. Zero
// means the type is no date or time, and the callers turn it into a NULL cell.
int dateTimeSub(int type) {
    switch (type) {
    case 9:
    case 91: return 1;
    case 10:
    case 92: return 2;
    case 11:
    case 93: return 3;
    default: return 0;
    }
}

std::string ruleOf(STMT* s) { return setting(s->dbc, keys::FIELDNAMECHARACTERS); }

// Puts a raw name through the connection's naming rule, so that catalog names in different results
// are formed alike. A connection without a QDB is treated as not being an Access caller.
std::string nameOf(STMT* s, const std::string& text) {
    QDB* qdb = s->dbc->qdb;
    return makeName(text, qdb && qdb->msAccessCaller, 127, 63, ruleOf(s), false);
}

// Compares the whole program name, ignoring case. Without a QDB the caller is unknown and the
// answer is false, so the general behaviour applies.
bool programIs(STMT* s, const char* name) {
    QDB* qdb = s->dbc->qdb;
    return qdb && strcmpi(qdb->callingProgram.c_str(), name) == 0;
}

// The catalog of an opened table: GLOBALCATALOG, else the application's name
// (or APPNAME when set under APPID). Remembered per table for the rows of one walk.
std::string tableCatalogText(STMT* s, const QDBTABLEDEF* table) {
    // Tested before the remembered text, so a global catalog overrides a name worked out earlier.
    // It is returned as configured, without passing through nameOf.
    const std::string& global = setting(s->dbc, keys::GLOBALCATALOG);
    if (!global.empty()) return global;
    ResultState& r = s->results;
    // The address alone does not identify a table, since a later definition may be allocated at
    // the same place; the dbid must agree too. An empty dbid never matches, so such a table is
    // worked out anew on each call.
    if (r.catalogTextTable == table && !r.catalogTextDbid.empty() && r.catalogTextDbid == table->dbid)
        return r.catalogText;
    std::string text;
    // APPNAME counts only when APPID is set as well. If either is empty, the name comes from the
    // connection's cache by the table's dbid, which needs a QDB on the connection.
    if (setting(s->dbc, keys::APPID).empty() || setting(s->dbc, keys::APPNAME).empty())
        text = nameOf(s, s->dbc->qdb->cache.getTableCatalogName(s, table->dbid));
    else
        text = nameOf(s, setting(s->dbc, keys::APPNAME));
    // The three members describe one answer and have to be set together; updating the text without
    // its table and dbid would give one table the catalog of another.
    r.catalogTextTable = table;
    r.catalogTextDbid = table->dbid;
    r.catalogText = text;
    return text;
}

// `size` feeds the column size and `length` the buffer length of SQLColumns and SQLSpecialColumns,
// so both cells come from one calculation.
struct ColumnSizes {
    int64_t size, length;
};

// Expects the adjusted type code, not the stored one, though date and time types are handled in
// both numberings. Integer, floating and date types have fixed sizes; the others depend on the
// column's own size.
ColumnSizes sizeOf(int type, const QDBCOLUMNDEF& column, const SQLTYPEINFO& row) {
    const int64_t n = column.columnSize;
    switch (type) {
    case SQL_BIT: return {1, 1};
    case SQL_TINYINT: return {3, 1};
    // One more character for the sign unless the type row says unsigned. With the BIGINT row of
    // lpSQLTypes, whose attribute is 0, a column size of 19 gives a length of 20.
    case SQL_BIGINT: return {n, row.UNSIGNED_ATTRIBUTE == 1 ? n : n + 1};
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY:
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR: return {n, n};
    case SQL_NUMERIC:
    // Two extra characters leave room for a sign and a decimal point: a precision of 19 gives a
    // length of 21.
    case SQL_DECIMAL: return {n, n + 2};
    case SQL_INTEGER: return {10, 4};
    case SQL_SMALLINT: return {5, 2};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {15, 8};
    case SQL_REAL: return {7, 4};
    // For dates and times the size counts characters and the length counts the bytes of the C
    // structure. A date is 10 characters, as in yyyy-mm-dd, and 6 bytes; a timestamp with three
    // fraction digits is 23 characters and 16 bytes.
    case 9:
    case 91: return {10, 6};
    case 10:
    case 92: return {8, 6};
    case 11:
    case 93: return {23, 16};
    default: return {0, 0};
    }
}

// REMARKS of SQLColumns: the field kind's name, " fid", the field id.
std::string fieldKindName(const QDBCOLUMNDEF& c) {
    // Lookup and summary fields are named by their kind alone; qbType is not consulted, so an
    // unknown type does not matter for them.
    if (c.fieldKind == 1) return "Lookup";
    if (c.fieldKind == 2) return "Summary";
    // clang-format off
    static const char* const plain[] = {
        "Text", "User", "Auto Incrementing", "Date/Time", "Time of Day", "Checkbox",
        "Duration", "Email", "Number", "Percent", "Date", "File", "Phone", "URL",
        "Report Link", "vCard Button", "iCal Button", "Integer"};
    // The bounds must stay in step with `plain`, which has 18 names at indexes 0 to 17. A type
    // outside them must not reach the array.
    const bool known = c.qbType >= 0 && c.qbType <= 17;
    // Kind 0 is a formula: type 8 gives "Formula Number", while the same type under a kind other
    // than 0, 1 or 2 gives plain "Number". Type 11, File, has no formula name, and type 2 keeps
    // its name without the prefix.
    if (c.fieldKind == 0) {
        if (!known || c.qbType == 11) return "Formula Unknown";
        if (c.qbType == 2) return "Auto Incrementing";
        return std::string("Formula ") + plain[c.qbType];
    }
    // clang-format on
    return known ? plain[c.qbType] : "Unknown";
}

// The position counts from 1, and 0 means no row yet: position 1 is element 0, and in a list of
// three, position 4 gives null. The pointer refers into the statement's list and is good only
// while that list is unchanged.
const tableListItem* currentItem(STMT* s) {
    auto* list = s->catalog.tableList.list;
    uint32_t at = s->catalog.tableList.position;
    if (!list || at == 0 || at > list->size()) return nullptr;
    return &(*list)[at - 1];
}

// Which columns carry a value depends on the kind of listing: a list of catalogs, schemas or table
// types fills only some columns and leaves the rest NULL. It always returns true, so catalogCell
// ignores the result.
bool tablesCell(STMT* s, int column, Cell& cell) {
    using enum CatalogSubKind;
    const CatalogSubKind sub = s->catalog.catalogSubKind;
    const tableListItem* item = currentItem(s);
    QDB* qdb = s->dbc->qdb;
    // Stands in when there is no current item, so the cases below can read `it` without testing
    // for null; its texts then give empty names. Being static, it is built once and not for each
    // cell.
    static const tableListItem none;
    const tableListItem& it = item ? *item : none;
    switch (column) {
    case 1: {
        // For this one program the catalog column is NULL in every kind of listing, even when
        // GLOBALCATALOG is set, because this test comes first.
        if (sub == TableTypes || sub == Schemas || programIs(s, "crw32.exe")) {
            cell = nullCell();
            break;
        }
        const std::string& global = setting(s->dbc, keys::GLOBALCATALOG);
        cell = textCell(!global.empty() ? global : nameOf(s, it.appName));
        break;
    }
    // A schema name is reported to one program only; others see NULL.
    case 2: cell = programIs(s, "modeler.exe") ? textCell("QuickBase") : nullCell(); break;
    case 3:
        if (sub == TableTypes || sub == Catalogs || sub == Schemas) {
            cell = nullCell();
            break;
        }
        cell = textCell(
            makeTableName(it.label, qdb && qdb->msAccessCaller, ruleOf(s), areColonsAllowed(s), 0, it.flag));
        break;
    // The type comes from the statement and not from the listed item, so it has to match the row
    // that is current when the cell is read.
    case 4: cell = sub == Catalogs || sub == Schemas ? nullCell() : textCell(s->catalog.tableTypes); break;
    // The remarks column carries the table's dbid. The kinds of listing not named here give NULL.
    case 5:
        cell = sub == Tables || sub == TableTypes || sub == Catalogs || sub == TablesAndViews || sub == Schemas
                   ? textCell(it.dbid)
                   : nullCell();
        break;
    }
    return true;
}

// The current row is a column of the opened table: catalogRow is its zero-based index in
// `columns`. The field definition supplies name, size and scale, the type row supplies the type
// name, and the adjusted code decides how both are reported.
[[nodiscard]] int columnsCell(STMT* s, int column, SQLSMALLINT cType, SQLLEN bufferLength, Cell& cell) {
    (void)cType;
    (void)bufferLength;
    QDBTABLEDEF* table = s->catalog.catalogTable;
    // Negative rows are rejected before the cast to size_t, which would turn them into huge
    // indexes. It also covers a walk that has passed the last column.
    if (!table || s->catalog.catalogRow < 0 || static_cast<size_t>(s->catalog.catalogRow) >= table->columns.size())
        return TLVX_ERR_SEQUENCE;
    const QDBCOLUMNDEF& c = table->columns[s->catalog.catalogRow];
    const SQLTYPEINFO* row = QDBGetColumnType(table, static_cast<unsigned short>(s->catalog.catalogRow));
    if (!row) return TLVX_ERR_NO_TYPE_ROW;
    const int type = AdjustSqlType(s, row->DATA_TYPE);
    switch (column) {
    case 1: {
        const std::string& global = setting(s->dbc, keys::GLOBALCATALOG);
        QDB* qdb = s->dbc->qdb;
        // The order decides: GLOBALCATALOG first; then, for a SQL Server caller whose list is the
        // statement's own and holds exactly one table, that item's application name; otherwise the
        // catalog of the opened table.
        if (!global.empty()) cell = textCell(global);
        else if (qdb->sqlServerCaller && s->catalog.tableItems.size() == 1 &&
                 s->catalog.tableList.list == &s->catalog.tableItems)
            cell = textCell(nameOf(s, s->catalog.tableItems[0].appName));
        else
            cell = textCell(tableCatalogText(s, table));
        break;
    }
    case 2: cell = nullCell(); break;
    case 3: cell = textCell(table->name); break;
    case 4: cell = textCell(c.name); break;
    case 5: cell = smallCell(type); break;
    case 6: cell = textCell(row->TYPE_NAME); break;
    case 7: cell = intCell(sizeOf(type, c, *row).size); break;
    case 8: cell = intCell(sizeOf(type, c, *row).length); break;
    case 9: cell = smallCell(c.scale); break;
    // The radix is 10 for floating types too, in line with sizeOf, which gives their precision in
    // decimal digits (15 or 7). Types without a numeric precision give NULL.
    case 10:
        switch (type) {
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE: cell = smallCell(10); break;
        default: cell = nullCell(SQL_SMALLINT);
        }
        break;
    case 11: cell = smallCell(c.nullable); break;
    // A plain number field whose fidText is "6" reads "Number fid6".
    case 12: cell = textCell(fieldKindName(c) + " fid" + c.fidText); break;
    // The default text is converted like any other text; a short buffer gives 01004.
    case 13: cell = textCell(c.defaultText); break;
    // Dates and times report the common code SQL_DATETIME here and are told apart by the next
    // column: a timestamp, 11 or 93, gives SQL_DATETIME and subcode 3.
    case 14: cell = smallCell(isDateCode(type) ? SQL_DATETIME : type); break;
    case 15: cell = dateTimeSub(type) ? smallCell(dateTimeSub(type)) : nullCell(SQL_SMALLINT); break;
    // Only character and binary types have an octet length; it equals the column size, the same
    // figure sizeOf gives as their buffer length.
    case 16:
        switch (type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: cell = intCell(c.columnSize); break;
        default: cell = nullCell(SQL_INTEGER);
        }
        break;
    // Ordinals start at 1 while catalogRow starts at 0.
    case 17: cell = intCell(s->catalog.catalogRow + 1); break;
    // A value other than 0 or 1 means that nullability is unknown, and gives NULL instead of a
    // guess.
    case 18: cell = c.nullable == 0 ? textCell("NO") : c.nullable == 1 ? textCell("YES") : nullCell(); break;
    }
    return 0;
}

// Key sequences count from 1 and need not follow column order, hence the search. The pointer is to
// an element of `columns` itself, on which specialColumnsCell relies to compute an index; null
// means the key has no such part.
const QDBCOLUMNDEF* keyColumn(const QDBTABLEDEF* table, int sequence) {
    for (const QDBCOLUMNDEF& c : table->columns)
        if (c.keySequence == sequence) return &c;
    return nullptr;
}

// Row 0 describes the table as a whole, and each later row one column of the primary key. The row
// number therefore doubles as the key sequence: row 2 is the second key column.
[[nodiscard]] int statisticsCell(STMT* s, int column, Cell& cell) {
    QDBTABLEDEF* table = s->catalog.catalogTable;
    if (!table) return TLVX_ERR_SEQUENCE;
    const int r = s->catalog.catalogRow;
    switch (column) {
    case 1: {
        QDB* qdb = s->dbc->qdb;
        // A SQL Server caller that named a catalog gets that name back, formed by the naming rule,
        // in place of the table's own catalog.
        if (qdb->sqlServerCaller && !s->catalog.catalogName.empty())
            cell = textCell(nameOf(s, s->catalog.catalogName));
        else
            cell = textCell(tableCatalogText(s, table));
        break;
    }
    case 2:
    case 5:
    case 10: cell = nullCell(column == 10 ? SQL_SMALLINT : SQL_CHAR); break;
    case 3: cell = textCell(table->name); break;
    // Zero says the index is unique, as a primary key is. The table row has no index, so its index
    // columns are NULL.
    case 4: cell = r == 0 ? nullCell(SQL_SMALLINT) : smallCell(0); break;
    case 6: cell = r == 0 ? nullCell() : textCell("PrimaryKey"); break;
    case 7: cell = smallCell(r == 0 ? SQL_TABLE_STAT : SQL_INDEX_OTHER); break;
    case 8: cell = r == 0 ? nullCell(SQL_SMALLINT) : smallCell(r); break;
    case 9: {
        if (r == 0) {
            cell = nullCell();
            break;
        }
        // Row r is the column with key sequence r, without an offset, because row 0 is taken by
        // the table row.
        const QDBCOLUMNDEF* key = keyColumn(table, r);
        if (!key) return TLVX_ERR_NO_TYPE_ROW;
        cell = textCell(key->name);
        break;
    }
    case 11:
    case 12: cell = nullCell(SQL_INTEGER); break;
    case 13: cell = nullCell(); break;
    }
    return 0;
}

// Each row is one column of the table's key. There is no leading table row as in statisticsCell,
// so catalogRow 0 is key sequence 1.
[[nodiscard]] int specialColumnsCell(STMT* s, int column, Cell& cell) {
    QDBTABLEDEF* table = s->catalog.catalogTable;
    if (!table) return TLVX_ERR_SEQUENCE;
    const QDBCOLUMNDEF* key = keyColumn(table, s->catalog.catalogRow + 1);
    if (!key) return TLVX_ERR_NO_TYPE_ROW;
    // QDBGetColumnType wants a position, not a pointer. The subtraction is valid because keyColumn
    // returned an element of this same vector; a copy of the column would break it.
    const unsigned short index = static_cast<unsigned short>(key - table->columns.data());
    const SQLTYPEINFO* row = QDBGetColumnType(table, index);
    if (!row) return TLVX_ERR_NO_TYPE_ROW;
    const int type = AdjustSqlType(s, row->DATA_TYPE);
    switch (column) {
    case 1: cell = smallCell(SQL_SCOPE_SESSION); break;
    case 2: cell = textCell(key->name); break;
    case 3: cell = smallCell(type); break;
    case 4: cell = textCell(row->TYPE_NAME); break;
    case 5: cell = intCell(sizeOf(type, *key, *row).size); break;
    case 6: cell = intCell(sizeOf(type, *key, *row).length); break;
    case 7: cell = smallCell(key->scale); break;
    case 8: cell = smallCell(0); break;
    }
    return 0;
}

Cell optionalText(const char* text) { return text ? textCell(text) : nullCell(); }
// Here -1 stands for "no value", so a column read through this helper cannot report a real -1. It
// serves the type table and the rules of foreign keys.
Cell optionalSmall(int value) { return value == -1 ? nullCell(SQL_SMALLINT) : smallCell(value); }

[[nodiscard]] int typeInfoCell(STMT* s, int column, Cell& cell) {
    QDB* qdb = s->dbc->qdb;
    // Table and count must come from the same source, since the count bounds the index into the
    // table. Without a QDB both fall back to the static table.
    const SQLTYPEINFO* types = qdb ? qdb->typeTable : lpSQLTypes;
    const int count = qdb ? qdb->typeCount : NumTypes();
    // Checks only that the row exists. The `listed` flag is not looked at, so the code that moves
    // catalogRow has to skip unlisted rows.
    if (s->catalog.catalogRow < 0 || s->catalog.catalogRow >= count) return TLVX_ERR_SEQUENCE;
    const SQLTYPEINFO& t = types[s->catalog.catalogRow];
    const int type = AdjustSqlType(s, t.DATA_TYPE);
    switch (column) {
    case 1: cell = textCell(t.TYPE_NAME); break;
    case 2: cell = smallCell(type); break;
    case 3: cell = intCell(t.COLUMN_SIZE); break;
    case 4: cell = optionalText(t.LITERAL_PREFIX); break;
    case 5: cell = optionalText(t.LITERAL_SUFFIX); break;
    case 6: cell = optionalText(t.CREATE_PARAMS); break;
    case 7: cell = smallCell(t.NULLABLE); break;
    case 8: cell = smallCell(t.CASE_SENSITIVE); break;
    case 9: cell = smallCell(t.SEARCHABLE); break;
    case 10: cell = optionalSmall(t.UNSIGNED_ATTRIBUTE); break;
    case 11: cell = smallCell(t.FIXED_PREC_SCALE); break;
    case 12: cell = optionalSmall(t.AUTO_UNIQUE_VALUE); break;
    case 13: cell = optionalText(t.LOCAL_TYPE_NAME); break;
    case 14: cell = optionalSmall(t.MINIMUM_SCALE); break;
    case 15: cell = optionalSmall(t.MAXIMUM_SCALE); break;
    case 16: cell = smallCell(isDateCode(type) ? SQL_DATETIME : type); break;
    case 17: cell = dateTimeSub(type) ? smallCell(dateTimeSub(type)) : nullCell(SQL_SMALLINT); break;
    // An integer cell, as colAttributeTypeInfo describes this column as INTEGER; the radix column
    // of SQLColumns is a SMALLINT.
    case 18:
        switch (type) {
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_INTEGER:
        case SQL_SMALLINT: cell = intCell(10); break;
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE: cell = intCell(2); break;
        default: cell = nullCell(SQL_INTEGER);
        }
        break;
    case 19: cell = nullCell(SQL_SMALLINT); break;
    }
    return 0;
}

// Each row is one key column, found by its sequence and not by its position in the table:
// catalogRow 0 is sequence 1, which is also the KEY_SEQ reported.
[[nodiscard]] int primaryKeysCell(STMT* s, int column, Cell& cell) {
    QDBTABLEDEF* table = s->catalog.catalogTable;
    if (!table) return TLVX_ERR_SEQUENCE;
    switch (column) {
    case 1: cell = textCell(tableCatalogText(s, table)); break;
    case 2: cell = nullCell(); break;
    case 3: cell = textCell(table->name); break;
    case 4: {
        const QDBCOLUMNDEF* key = keyColumn(table, s->catalog.catalogRow + 1);
        if (!key) return TLVX_ERR_NO_TYPE_ROW;
        cell = textCell(key->name);
        break;
    }
    case 5: cell = smallCell(s->catalog.catalogRow + 1); break;
    // The key is named after its key column; NULL when the table has no such name.
    case 6: cell = table->keyColumnName.empty() ? nullCell() : textCell(table->keyColumnName); break;
    }
    return 0;
}

// Follows the same precedence as tableCatalogText, but falls back to the name already stored in
// the statement, unchanged and without a cache look-up.
std::string foreignCatalog(STMT* s, const std::string& stored) {
    const std::string& global = setting(s->dbc, keys::GLOBALCATALOG);
    if (!global.empty()) return global;
    if (setting(s->dbc, keys::APPID).empty() || setting(s->dbc, keys::APPNAME).empty()) return stored;
    return nameOf(s, setting(s->dbc, keys::APPNAME));
}

[[nodiscard]] int foreignKeysCell(STMT* s, int column, Cell& cell) {
    KEYINFO* k = s->catalog.keyInfo;
    // keyIndex counts from 1 and is bounded to 15 before it indexes the two column arrays: a value
    // of 1 reads element 0 and 0 is refused.
    if (!k || k->keyIndex < 1 || k->keyIndex > 15) return TLVX_ERR_SEQUENCE;
    const std::string& pk = k->pkColumns[k->keyIndex - 1];
    const std::string& fk = k->fkColumns[k->keyIndex - 1];
    switch (column) {
    case 1: cell = textCell(foreignCatalog(s, s->catalog.primaryCatalogName)); break;
    case 2:
    case 6: cell = nullCell(); break;
    case 3: cell = textCell(s->catalog.primaryTableName); break;
    case 4: cell = textCell(pk); break;
    case 5: cell = textCell(foreignCatalog(s, s->catalog.foreignCatalogName)); break;
    case 7: cell = textCell(s->catalog.tableName); break;
    case 8: cell = textCell(fk); break;
    case 9: cell = smallCell(1); break;
    case 10: cell = optionalSmall(k->updateRule); break;
    case 11: cell = optionalSmall(k->deleteRule); break;
    // The constraint names are the column names themselves, given only when the matching table
    // name is known. The foreign key's name depends on foreignTable, the primary key's on
    // primaryTable.
    case 12: cell = k->foreignTable.empty() ? nullCell() : textCell(fk); break;
    case 13: cell = k->primaryTable.empty() ? nullCell() : textCell(pk); break;
    case 14: cell = optionalSmall(k->deferrability); break;
    }
    return 0;
}

// Fails whatever the code.
[[nodiscard]] SQLRETURN fail(STMT* s, int code) {
    (void)s->error.set(code);
    return SQL_ERROR;
}

}  // namespace

// Out of line: ODBCGetData, which every bound cell of a query passes, keeps a small frame.
[[nodiscard, gnu::noinline]] SQLRETURN catalogCell(STMT* s, const CellTarget& t) {
    // These two positions hold no row. They are refused before the column is looked at, so they
    // cover column 0 and every kind of result.
    if (s->catalog.catalogRow == -1 || s->catalog.catalogRow == -2) return fail(s, TLVX_ERR_SEQUENCE);
    Cell cell;
    // Column 0 is the bookmark, the same for all catalog results: the row number, available only
    // when the statement has bookmarks switched on.
    if (t.column == 0) {
        if (s->useBookmarks == SQL_UB_OFF) return fail(s, TLVX_ERR_BAD_COLUMN);
        cell = intCell(s->fetch.rowNumber);
    } else {
        // An unknown result kind has a column count of 0, so its columns fail here and do not slip
        // through the switch with an empty cell.
        if (t.column > catalogColumnCount(s->resultKind)) return fail(s, TLVX_ERR_BAD_COLUMN);
        int rc = 0;
        switch (s->resultKind) {
        case RESULT_TABLES: tablesCell(s, t.column, cell); break;
        case RESULT_COLUMNS: rc = columnsCell(s, t.column, t.cType, t.bufferLength, cell); break;
        case RESULT_STATISTICS: rc = statisticsCell(s, t.column, cell); break;
        case RESULT_SPECIAL_COLUMNS: rc = specialColumnsCell(s, t.column, cell); break;
        case RESULT_TYPE_INFO: rc = typeInfoCell(s, t.column, cell); break;
        case RESULT_PRIMARY_KEYS: rc = primaryKeysCell(s, t.column, cell); break;
        case RESULT_FOREIGN_KEYS: rc = foreignKeysCell(s, t.column, cell); break;
        }
        if (rc) return fail(s, rc);
    }
    // Comes after the checks above, so a refused column starts no piece. When nothing is left to
    // hand out, the call ends without touching the caller's buffers.
    if (!startPiece(s, t)) return SQL_NO_DATA;
    // These starting values already describe a NULL, so a null cell goes through the same
    // conversion as any other.
    const void* data = nullptr;
    SQLLEN length = SQL_NULL_DATA;
    if (!cell.null) {
        switch (cell.type) {
        case SQL_INTEGER:
            data = &cell.integer;
            length = 4;
            break;
        case SQL_SMALLINT:
            data = &cell.small;
            length = 2;
            break;
        default:
            data = cell.text.data();
            length = static_cast<SQLLEN>(cell.text.size());
            break;
        }
    }
    SQLLEN valueLength = 0;
    // `data` points into the local cell, so the conversion has to finish before this function
    // returns. The cell is rebuilt on each call; what carries over between partial reads is the
    // offset kept in the statement.
    const int rc = ConvertSqlToC(cell.type, GetUnsignedAttribute(s, cell.type), data, length,
                                 &s->fetch.getDataOffset, t.cType, t.buffer, t.bufferLength, &valueLength);
    // Only an error stops here. A warning such as a shortened text goes on, so the caller still
    // gets the length, and is returned at the end.
    const SQLRETURN converted = s->error.set(rc);
    if (converted == SQL_ERROR) return SQL_ERROR;
    if (valueLength == SQL_NULL_DATA) {
        // A NULL can be reported only through the indicator, so without one the call has to fail;
        // otherwise the caller would take its old buffer for data.
        if (!t.indicator) return fail(s, RES_NULL_NO_INDICATOR);
        *t.indicator = SQL_NULL_DATA;
    } else {
        // Indicator first, then length: an application may pass one address for both, and the
        // length must be what remains there.
        if (t.indicator) *t.indicator = 0;
        if (t.length) *t.length = programIs(s, "visio.exe") ? 1024 : valueLength;
    }
    endPiece(s, t, rc);
    return converted;
}
