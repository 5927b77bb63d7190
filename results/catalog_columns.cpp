// The column tables of the catalog result sets. Every column shares the
// attributes below; only name, type, nullability and case sensitivity vary.
#include "results/catalog_columns.h"

#include <sql.h>

namespace {

// The five shapes a catalog column can have. Each stands for a fixed set of type code, type name,
// precision, byte length and display size, so a table row only has to name its shape.
enum ColumnType { VC128, VC254, CH1, SMALL, INT };

// Numeric columns say "signed": type codes such as -7 or -4 are negative.
constexpr COLATTRIBUTE column(int count, const char* name, ColumnType t, int nullable, int cs) {
    // Non-numeric is the default, hence isUnsigned starts at 1; the two numeric shapes set it to
    // 0. The zeros and the empty type name are placeholders, since each of the five shapes assigns
    // its own values.
    int type = 0, precision = 0, length = 0, display = 0, isUnsigned = 1;
    const char* typeName = "";
    switch (t) {
    // For text shapes, precision, byte length and display size are one number, here 128. It
    // describes the column to the application; no text is cut to it in this code.
    case VC128:
        type = SQL_VARCHAR;
        typeName = "VARCHAR";
        precision = length = display = 128;
        break;
    case VC254:
        type = SQL_VARCHAR;
        typeName = "VARCHAR";
        precision = length = display = 254;
        break;
    case CH1:
        type = SQL_CHAR;
        typeName = "CHAR";
        precision = length = display = 1;
        break;
    // Numeric shapes need three separate values: precision in decimal digits, length in bytes of
    // the binary value. A SMALLINT has 5 digits in 2 bytes, an INTEGER 10 digits in 4.
    case SMALL:
        type = SQL_SMALLINT;
        typeName = "SMALLINT";
        precision = 5;
        length = 2;
        display = 5;
        isUnsigned = 0;
        break;
    case INT:
        // Has to agree with the cells: a column declared INT here is filled by intCell in
        // catalog_cells.cpp, or by a NULL of that type, and a SMALL one by smallCell.
        type = SQL_INTEGER;
        typeName = "INTEGER";
        precision = 10;
        length = 4;
        display = 10;
        isUnsigned = 0;
        break;
    }
    // The values are matched to the members by position, so a member added to COLATTRIBUTE or
    // moved within it shifts everything after it, possibly without a compile error. The name goes
    // in twice, filling two separate members.
    return COLATTRIBUTE{
        count, 0, cs, display, name, length,   0,          name, nullable, "", static_cast<uint32_t>(precision),
        "",    0, 0,  "",      type, typeName, isUnsigned, 0};
}

// Takes index 0 of each table and carries nothing but the count. With it in place, column numbers
// index the table directly: column 1 is element 1. Its texts are null, so a reader must not treat
// it as a column.
constexpr COLATTRIBUTE countRow(int count) {
    return COLATTRIBUTE{count, 0,       0, 0, nullptr, 0, 0,       nullptr, 0, nullptr,
                        0,     nullptr, 0, 0, nullptr, 0, nullptr, 0,       0};
}

// Distinct from the fixed answers 0 and 1 that other rows use. It is stored as it stands, so
// whoever reports case sensitivity has to resolve it against the connection first.
constexpr int CS = -2;  // case follows the connection's identifiers

// clang-format off
const COLATTRIBUTE colAttributeTables[] = {
    countRow(5),
    column(5, "TABLE_CAT", VC128, 1, CS),
    column(5, "TABLE_SCHEM", VC128, 1, CS),
    column(5, "TABLE_NAME", VC128, 0, CS),
    column(5, "TABLE_TYPE", VC128, 0, 0),
    column(5, "REMARKS", VC254, 1, 1),
};
// clang-format on

// clang-format off
const COLATTRIBUTE colAttributeColumns[] = {
    countRow(18),
    column(18, "TABLE_CAT", VC128, 1, CS),
    column(18, "TABLE_SCHEM", VC128, 1, CS),
    column(18, "TABLE_NAME", VC128, 0, CS),
    column(18, "COLUMN_NAME", VC128, 0, CS),
    column(18, "DATA_TYPE", SMALL, 0, 0),
    column(18, "TYPE_NAME", VC128, 0, 0),
    column(18, "COLUMN_SIZE", INT, 1, 0),
    column(18, "BUFFER_LENGTH", INT, 1, 0),
    column(18, "DECIMAL_DIGITS", SMALL, 1, 0),
    column(18, "NUM_PREC_RADIX", SMALL, 1, 0),
    column(18, "NULLABLE", SMALL, 0, 0),
    column(18, "REMARKS", VC254, 1, 1),
    column(18, "COLUMN_DEF", VC254, 1, 1),
    column(18, "SQL_DATA_TYPE", SMALL, 0, 0),
    column(18, "SQL_DATETIME_SUB", SMALL, 1, 0),
    column(18, "CHAR_OCTET_LENGTH", INT, 1, 0),
    column(18, "ORDINAL_POSITION", INT, 0, 0),
    column(18, "IS_NULLABLE", VC254, 1, 1),
};
// clang-format on

// clang-format off
const COLATTRIBUTE colAttributeStatistics[] = {
    countRow(13),
    column(13, "TABLE_CAT", VC128, 1, CS),
    column(13, "TABLE_SCHEM", VC128, 1, CS),
    column(13, "TABLE_NAME", VC128, 0, CS),
    column(13, "NON_UNIQUE", SMALL, 1, 0),
    column(13, "INDEX_QUALIFIER", VC128, 1, CS),
    column(13, "INDEX_NAME", VC128, 1, CS),
    column(13, "TYPE", SMALL, 0, 0),
    column(13, "ORDINAL_POSITION", SMALL, 1, 0),
    column(13, "COLUMN_NAME", VC128, 1, CS),
    column(13, "ASC_OR_DESC", CH1, 1, 1),
    column(13, "CARDINALITY", INT, 1, 0),
    column(13, "PAGES", INT, 1, 0),
    column(13, "FILTER_CONDITION", VC128, 1, CS),
};
// clang-format on

// clang-format off
const COLATTRIBUTE colAttributeSpecialColumns[] = {
    countRow(8),
    column(8, "SCOPE", SMALL, 1, 0),
    column(8, "COLUMNNAME", VC128, 0, CS),
    column(8, "TYPE", SMALL, 0, 0),
    column(8, "TYPENAME", VC128, 0, 0),
    column(8, "PRECISION", INT, 1, 0),
    column(8, "LENGTH", INT, 1, 0),
    column(8, "SCALE", SMALL, 1, 0),
    column(8, "PSEUDO", SMALL, 1, 0),
};
// clang-format on

// clang-format off
const COLATTRIBUTE colAttributeTypeInfo[] = {
    countRow(19),
    column(19, "TYPE_NAME", VC128, 0, 0),
    column(19, "DATA_TYPE", SMALL, 0, 0),
    column(19, "COLUMN_SIZE", INT, 1, 0),
    column(19, "LITERAL_PREFIX", VC128, 1, 0),
    column(19, "LITERAL_SUFFIX", VC128, 1, 0),
    column(19, "CREATE_PARAMS", VC128, 1, 0),
    column(19, "NULLABLE", SMALL, 0, 0),
    column(19, "CASE_SENSITIVE", SMALL, 0, 0),
    column(19, "SEARCHABLE", SMALL, 0, 0),
    column(19, "UNSIGNED_ATTRIBUTE", SMALL, 1, 0),
    column(19, "FIXED_PREC_SCALE", SMALL, 0, 0),
    column(19, "AUTO_UNIQUE_VALUE", SMALL, 1, 0),
    column(19, "LOCAL_TYPE_NAME", VC128, 1, 0),
    column(19, "MINIMUM_SCALE", SMALL, 1, 0),
    column(19, "MAXIMUM_SCALE", SMALL, 1, 0),
    column(19, "SQL_DATA_TYPE", SMALL, 0, 0),
    column(19, "SQL_DATETIME_SUB", SMALL, 1, 0),
    column(19, "NUM_PREC_RADIX", INT, 1, 0),
    column(19, "INTERVAL_PRECISION", SMALL, 1, 0),
};
// clang-format on

// clang-format off
const COLATTRIBUTE colAttributePrimaryKeys[] = {
    countRow(6),
    column(6, "TABLE_CAT", VC128, 1, CS),
    column(6, "TABLE_SCHEM", VC128, 1, CS),
    column(6, "TABLE_NAME", VC128, 0, CS),
    column(6, "COLUMN_NAME", VC128, 0, CS),
    column(6, "KEY_SEQ", SMALL, 0, 0),
    column(6, "PK_NAME", VC254, 1, CS),
};
// clang-format on

// clang-format off
const COLATTRIBUTE colAttributeForeignKeys[] = {
    countRow(14),
    column(14, "PKTABLE_CAT", VC128, 1, CS),
    column(14, "PKTABLE_SCHEM", VC128, 1, CS),
    column(14, "PKTABLE_NAME", VC128, 0, CS),
    column(14, "PKCOLUMN_NAME", VC128, 0, CS),
    column(14, "FKTABLE_CAT", VC128, 1, CS),
    column(14, "FKTABLE_SCHEM", VC128, 1, CS),
    column(14, "FKTABLE_NAME", VC128, 0, CS),
    column(14, "FKCOLUMN_NAME", VC128, 0, CS),
    column(14, "KEY_SEQ", SMALL, 0, 0),
    column(14, "UPDATE_RULE", SMALL, 1, 0),
    column(14, "DELETE_RULE", SMALL, 1, 0),
    column(14, "FK_NAME", VC254, 1, CS),
    column(14, "PK_NAME", VC254, 1, CS),
    column(14, "DEFERRABILITY", SMALL, 1, 0),
};
// clang-format on

}  // namespace

// clang-format off
const COLATTRIBUTE* const colAttributes[8] = {
    nullptr,
    colAttributeTables,
    colAttributeColumns,
    colAttributeStatistics,
    colAttributeSpecialColumns,
    colAttributeTypeInfo,
    colAttributePrimaryKeys,
    colAttributeForeignKeys,
};
// clang-format on

const COLATTRIBUTE* catalogColumns(int32_t resultKind) {
    // Valid kinds are 1 to 7, the index of each table in colAttributes; any other gives null, and
    // index 0 is never used. The array order must match the RESULT_ constants, and a new kind
    // needs both a longer array and a higher bound here.
    return resultKind >= 1 && resultKind <= 7 ? colAttributes[resultKind] : nullptr;
}

// Lets callers check a column number without handling the table themselves. Kind 1, the table
// list, gives 5, and kind 5, the type information, gives 19.
int catalogColumnCount(int32_t resultKind) {
    const COLATTRIBUTE* table = catalogColumns(resultKind);
    // Only the count of row 0 is read; the other rows repeat it. The number is typed by hand in
    // every row, so adding a column means changing it throughout that table. An unknown kind gives
    // 0, which makes catalogCell refuse its columns.
    return table ? static_cast<uint16_t>(table[0].count) : 0;
}
