// Column definitions of the system tables.
#include "qdb/system_columns.h"

#include <sql.h>
#include <sqlext.h>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/service_statement.h"
#include "qdb/table_names.h"

// Lays out the columns of the pseudo tables: two fixed lists, and builders that fill a table
// definition from such a list or from values of their own. The builders of several columns first
// drop the old ones, then append a column and raise columnCount after it, because appendColumn
// takes the count as the new column's index. The one-column builders neither clear nor register,
// and set the count to 1. An entry's position in a list decides its field id, so inserting or
// reordering entries moves cells to other fields, which code reading cells by number would not
// follow.
const std::vector<columnProperties> tableColumns = {
    {"application", "application", SQL_VARCHAR, 255, 1, 1, 1000, 0},
    {"name", "name", SQL_VARCHAR, 255, 1, 1, 500, 0},
    {"dbid", "dbid", SQL_VARCHAR, 255, 1, 1, 1000, 1},
};

// The key of the fields table is the field id; the lookup fields that name
// other fields follow it.
const std::vector<columnProperties> fieldPropertyColumns = {
    {"label", "label", SQL_VARCHAR, 255, 1, 1, 1000, 0},
    {"COLUMN_NAME", "COLUMN_NAME", SQL_VARCHAR, 255, 1, 0, 1000, 0},
    {"fid", "@id", SQL_VARCHAR, 255, 0, 0, 1000, 1},
    {"base_type", "@base_type", SQL_VARCHAR, 255, 1, 0, 1, 0},
    {"field_type", "@field_type", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"mode", "@mode", SQL_VARCHAR, 255, 1, 0, 1, 0},
    {"role", "@role", SQL_VARCHAR, 255, 1, 0, 1, 0},
    {"abbreviate", "abbreviate", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"allow_new_choices", "allow_new_choices", SQL_BIT, 1, 1, 1, 1, 0},
    {"allowHTML", "allowHTML", SQL_BIT, 1, 1, 1, 1, 0},
    {"appears_as", "appears_as", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"appears_by_default", "appears_by_default", SQL_BIT, 1, 1, 1, 1, 0},
    {"append_only", "append_only", SQL_BIT, 1, 1, 1, 1, 0},
    {"auto_save", "auto_save", SQL_BIT, 1, 1, 1, 1, 0},
    {"blank_is_zero", "blank_is_zero", SQL_BIT, 1, 1, 1, 1, 0},
    {"bold", "bold", SQL_BIT, 1, 1, 1, 1, 0},
    {"carrychoices", "carrychoices", SQL_BIT, 1, 1, 1, 1, 0},
    {"choices", "choices", SQL_LONGVARCHAR, 8000, 1, 1, 1, 0},
    {"comma_start", "comma_start", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"currency_format", "currency_format", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"currency_symbol", "currency_symbol", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"decimal_places", "decimal_places", SQL_INTEGER, 0, 1, 1, 1, 0},
    {"default_kind", "default_kind", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"default_today", "default_today", SQL_BIT, 1, 1, 1, 1, 0},
    {"default_value", "default_value", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"display_dow", "display_dow", SQL_BIT, 1, 1, 1, 1, 0},
    {"display_graphic", "display_graphic", SQL_BIT, 1, 1, 1, 1, 0},
    {"display_month", "display_month", SQL_BIT, 1, 1, 1, 1, 0},
    {"display_relative", "display_relative", SQL_BIT, 1, 1, 1, 1, 0},
    {"display_time", "display_time", SQL_BIT, 1, 1, 1, 1, 0},
    {"display_user", "display_user", SQL_BIT, 1, 1, 1, 1, 0},
    {"display_zone", "display_zone", SQL_BIT, 1, 1, 1, 1, 0},
    {"does_average", "does_average", SQL_BIT, 1, 1, 1, 1, 0},
    {"does_total", "does_total", SQL_BIT, 1, 1, 1, 1, 0},
    {"doesdatacopy", "doesdatacopy", SQL_BIT, 1, 1, 1, 1, 0},
    {"fieldhelp", "fieldhelp", SQL_LONGVARCHAR, 8000, 1, 1, 1, 0},
    {"find_enabled", "find_enabled", SQL_BIT, 1, 1, 1, 1, 0},
    {"foreignkey", "foreignkey", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"format", "format", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"formula", "formula", SQL_LONGVARCHAR, 8000, 1, 1, 1, 0},
    {"hours24", "hours24", SQL_BIT, 1, 1, 1, 1, 0},
    {"mastag", "mastag", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"max_versions", "max_versions", SQL_INTEGER, 0, 1, 1, 1, 0},
    {"maxlength", "maxlength", SQL_INTEGER, 0, 1, 1, 10, 0},
    {"nowrap", "nowrap", SQL_BIT, 1, 1, 1, 1, 0},
    {"num_lines", "num_lines", SQL_INTEGER, 0, 1, 1, 1, 0},
    {"numberfmt", "numberfmt", SQL_VARCHAR, 255, 1, 1, 1, 0},
    {"parentFieldID", "parentFieldID", SQL_VARCHAR, 255, 1, 1, 100, 0},
    {"required", "required", SQL_BIT, 1, 1, 1, 1, 0},
    {"see_versions", "see_versions", SQL_BIT, 1, 1, 1, 1, 0},
    {"sort_as_given", "sort_as_given", SQL_BIT, 1, 1, 1, 1, 0},
    {"isunique", "unique", SQL_BIT, 1, 1, 1, 1, 0},
    {"use_new_window", "use_new_window", SQL_BIT, 1, 1, 1, 1, 0},
    {"width", "width", SQL_INTEGER, 0, 1, 1, 10, 0},
    {"iskey", "key", SQL_BIT, 1, 1, 0, 1, 0},
    {"lusfid", "lusfid", SQL_VARCHAR, 255, 1, 0, 1000, 2},
    {"lutfid", "lutfid", SQL_VARCHAR, 255, 1, 0, 1000, 3},
    {"snapfid", "snapfid", SQL_VARCHAR, 255, 1, 0, 1000, 4},
};

namespace {

// Adds an empty column and returns it for the caller to fill in. When registered, the field id is
// mapped to the present columnCount, so the caller must raise the count only after this call and
// once per column; otherwise two fields would share an index or point past their column.
QDBCOLUMNDEF& appendColumn(QDBTABLEDEF* table, int32_t fid, bool registered) {
    table->columns.emplace_back();
    QDBCOLUMNDEF& column = table->columns.back();
    // The two ids differ for field 3: fid becomes -3, where the cells are kept, while fidText
    // stays "3". Lookups in fieldColumns therefore need the mapped id.
    column.fid = systemCellField(fid);
    column.fidText = tos<int>(fid);
    if (registered) table->fieldColumns.emplace(column.fid, table->columnCount);
    return column;
}

// The properties the column lists give every column.
void describe(QDBCOLUMNDEF& column, const char* name, int16_t sqlType, uint32_t size, int16_t nullable,
              int16_t updatable, int16_t lookupRank, uint16_t key) {
    // Scale, qbType and conversionClass are not touched here; a caller that needs other values
    // than a new column has must set them itself.
    column.name = name;
    column.sqlType = sqlType;
    column.columnSize = size;
    column.nullable = nullable;
    column.updatable = updatable;
    column.lookupRank = lookupRank;
    column.keySequence = key;
}

// The three members are reset together: a field id left in fieldColumns would survive the emplace
// of the new column and keep its old index.
void startColumns(QDBTABLEDEF* table) {
    table->columns.clear();
    table->columnCount = 0;
    table->fieldColumns.clear();
}

}  // namespace

// Builds the table from a list, in list order. The third entry, for example, is appended while
// columnCount is 2: it asks for field 3, gets fid -3, and fieldColumns maps -3 to index 2.
void createColumns(const std::string& name, QDBTABLEDEF* table, QDBTABLEDEF** out,
                   const std::vector<columnProperties>& columns, const std::string& keyColumnName) {
    table->dbid = crushToLower(getLastWord(name, " "));
    startColumns(table);
    for (const columnProperties& entry : columns) {
        QDBCOLUMNDEF& column = appendColumn(table, table->columnCount + 1, true);
        describe(column, entry.name.c_str(), entry.sqlType, entry.size, entry.nullable, entry.updatable,
                 entry.lookupRank, static_cast<uint16_t>(entry.keyFlag));
        // Only bits and integers get a conversion class of their own; the text types keep the one
        // a new column starts with.
        if (entry.sqlType == SQL_BIT) column.conversionClass = CC_CHECKBOX;
        else if (entry.sqlType == SQL_INTEGER)
            column.conversionClass = CC_RECORD_ID;
        ++table->columnCount;
    }
    table->keyColumnName = keyColumnName;
    *out = table;
}

// The name column is the key and may not be null. Both columns share the updatable flag, so the
// table is writable or read-only as a whole. SQL type and conversion class stay as a new column
// has them.
void createNameValueColumns(QDBTABLEDEF* table, const std::string& dbid, int16_t updatable,
                            const std::string& nameColumn, const std::string& valueColumn) {
    startColumns(table);
    table->dbid = dbid;
    QDBCOLUMNDEF& name = appendColumn(table, 1, true);
    name.name = nameColumn;
    name.updatable = updatable;
    name.nullable = 0;
    name.columnSize = 255;
    name.keySequence = 1;
    table->keyColumnName = nameColumn;
    // Must come before the second append, so that field 2 is registered at index 1 and not at 0
    // again.
    ++table->columnCount;
    QDBCOLUMNDEF& value = appendColumn(table, 2, true);
    value.name = valueColumn;
    value.updatable = updatable;
    value.columnSize = 1048576;
    ++table->columnCount;
}

// The ids are given by hand because the column order is not the field order: UserId comes first
// but is field 2, so fieldColumns maps 2 to index 0 and UserType's 1 to index 1. The row writer
// reads these cells by id, so columns may be reordered but not renumbered.
void createUsersRolesColumns(QDBTABLEDEF* table, const std::string& dbid) {
    struct entry {
        const char* name;
        int32_t fid;
        int16_t sqlType;
        uint32_t size;
        int16_t scale, nullable, updatable, lookupRank;
        uint16_t key;
        int32_t qbType, conversion;
    };
    // clang-format off
    static const entry entries[] = {
        {"UserId", 2, SQL_VARCHAR, 255, 0, 0, 1, 1000, 1, FT_TEXT, CC_TEXT},
        {"UserType", 1, SQL_VARCHAR, 255, 0, 0, 0, 1, 0, FT_TEXT, CC_TEXT},
        {"UserName", 3, SQL_VARCHAR, 255, 0, 1, 0, 500, 0, FT_TEXT, CC_TEXT},
        {"UserLastAccess", 4, SQL_TIMESTAMP, 23, 3, 1, 0, 100, 0, FT_TIMESTAMP, CC_DATE_TIME},
        {"UserLastAccessAppLocal", 5, SQL_VARCHAR, 255, 0, 1, 0, 100, 0, FT_TEXT, CC_TEXT},
        {"UserFirstName", 6, SQL_VARCHAR, 255, 0, 1, 0, 10, 0, FT_TEXT, CC_TEXT},
        {"UserLastName", 7, SQL_VARCHAR, 255, 0, 1, 0, 20, 0, FT_TEXT, CC_TEXT},
        {"RoleAccessId", 10, SQL_VARCHAR, 255, 0, 1, 0, 2, 0, FT_TEXT, CC_TEXT},
        {"RoleAccessName", 11, SQL_VARCHAR, 255, 0, 1, 0, 2, 0, FT_TEXT, CC_TEXT},
        {"RoleId", 8, SQL_VARCHAR, 255, 0, 0, 1, 10, 2, FT_TEXT, CC_TEXT},
        {"RoleName", 9, SQL_VARCHAR, 255, 0, 1, 0, 10, 0, FT_TEXT, CC_TEXT},
    };
    // clang-format on
    startColumns(table);
    table->dbid = dbid;
    for (const entry& e : entries) {
        // UserName is field 3 in the list and so ends up under -3, like any third field.
        QDBCOLUMNDEF& column = appendColumn(table, e.fid, true);
        describe(column, e.name, e.sqlType, e.size, e.nullable, e.updatable, e.lookupRank, e.key);
        column.scale = e.scale;
        column.qbType = e.qbType;
        column.conversionClass = e.conversion;
        ++table->columnCount;
    }
}

// Expects a definition without columns: nothing is cleared, and a leftover column would stay in
// front of this one while the count says 1. Field 0 is not registered, so it cannot be found
// through fieldColumns. The dbid is left to the caller.
void createSingleTextColumn(QDBTABLEDEF* table, const std::string& columnName) {
    QDBCOLUMNDEF& column = appendColumn(table, 0, false);
    column.name = columnName;
    column.updatable = 0;
    column.sqlType = SQL_CHAR;
    column.columnSize = 255;
    column.lookupRank = 1000;
    column.qbType = FT_TEXT;
    table->columnCount = 1;
}

void createSingleIntegerColumn(QDBTABLEDEF* table, const std::string& kind) {
    QDBCOLUMNDEF& column = appendColumn(table, 0, false);
    // A kind that is neither of the two leaves the column's name as it was created.
    if (kind == TOLVEX_RETURN_LATEST_RID_DBID) column.name = "Newest_Record_ID";
    else if (kind == TOLVEX_RETURN_COUNT_ALL)
        column.name = ColumnNameRecordCount;
    column.updatable = 0;
    column.sqlType = SQL_INTEGER;
    column.columnSize = 10;
    column.lookupRank = 1000;
    column.qbType = FT_RECORD_ID;
    table->columnCount = 1;
}
