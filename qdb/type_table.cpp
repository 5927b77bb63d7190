// The SQL type table and its look-ups by type code and by name. The rows are
// data; each connection's QDB points at them.
#include "qdb/type_table.h"

#include <iterator>

namespace {

// Rows whose literals take no quotes hold nullptr instead of this. The difference shows in the
// SQLGetTypeInfo result: typeInfoCell turns nullptr into a NULL cell, while an empty string would
// come out as an empty but non-null text.
constexpr const char* Q = "'";  // literal prefix and suffix of character and binary types

}  // namespace

// listed, TYPE_NAME, DATA_TYPE, COLUMN_SIZE, prefix, suffix, CREATE_PARAMS,
// NULLABLE, CASE_SENSITIVE, SEARCHABLE, UNSIGNED, FIXED_PREC_SCALE,
// AUTO_UNIQUE, LOCAL_TYPE_NAME, MINIMUM_SCALE, MAXIMUM_SCALE
// clang-format off
const SQLTYPEINFO lpSQLTypes[] = {
    {true,  "BIT",           -7, 1,        nullptr, nullptr, nullptr,            1, 0, 3, -1, 0, -1, "checkbox",    -1, -1},
    {false, "TINYINT",       -6, 3,        nullptr, nullptr, nullptr,            1, 0, 3,  0, 0,  0, "TINYINT",     -1, -1},
    {false, "BIGINT",        -5, 19,       nullptr, nullptr, nullptr,            1, 0, 3,  0, 0,  0, "BIGINT",      -1, -1},
    {true,  "LONGVARBINARY", -4, 10000000, Q,       Q,       nullptr,            1, 0, 0, -1, 0, -1, "file",        -1, -1},
    {false, "VARBINARY",     -3, 255,      Q,       Q,       "max length",       1, 0, 3, -1, 0, -1, "VARBINARY",   -1, -1},
    {false, "BINARY",        -2, 255,      nullptr, nullptr, "max length",       1, 0, 3, -1, 0, -1, "BINARY",      -1, -1},
    {true,  "LONGVARCHAR",   -1, 1048575,  Q,       Q,       nullptr,            1, 1, 0, -1, 0, -1, "text",        -1, -1},
    {false, "CHAR",           1, 254,      Q,       Q,       "max length",       1, 1, 3, -1, 0, -1, "CHAR",        -1, -1},
    {true,  "NUMERIC",        2, 19,       nullptr, nullptr, "precision, scale", 1, 0, 3, -1, 0, -1, "float",        0, 19},
    {false, "DECIMAL",        3, 19,       nullptr, nullptr, "precision, scale", 1, 0, 3, -1, 0, -1, "DECIMAL",      0, 19},
    {true,  "INTEGER",        4, 10,       nullptr, nullptr, nullptr,            1, 0, 3,  0, 0,  0, "int32",       -1, -1},
    {false, "SMALLINT",       5, 5,        nullptr, nullptr, nullptr,            1, 0, 3,  0, 0,  0, "SMALLINT",    -1, -1},
    {true,  "FLOAT",          6, 15,       nullptr, nullptr, nullptr,            1, 0, 3, -1, 0, -1, "float",       -1, -1},
    {true,  "REAL",           7, 7,        nullptr, nullptr, nullptr,            1, 0, 3, -1, 0, -1, "float",       -1, -1},
    {true,  "DOUBLE",         8, 15,       nullptr, nullptr, nullptr,            1, 0, 3, -1, 0, -1, "float",       -1, -1},
    {true,  "DATE",           9, 10,       nullptr, nullptr, nullptr,            1, 0, 3, -1, 0, -1, "date",        -1, -1},
    {true,  "TIME",          10, 8,        nullptr, nullptr, nullptr,            1, 0, 3, -1, 0, -1, "timeofday",   -1, -1},
    {true,  "DATETIME",      11, 23,       nullptr, nullptr, nullptr,            1, 0, 3, -1, 0, -1, "datetime",     3,  3},
    {true,  "VARCHAR",       12, 254,      Q,       Q,       "max length",       1, 1, 3, -1, 0, -1, "text",        -1, -1},
    {true,  "FORMULA_URL",   12, 254,      Q,       Q,       "max length",       1, 1, 3, -1, 0, -1, "formula_url", -1, -1},
};
// clang-format on

unsigned short NumTypes() { return static_cast<unsigned short>(std::size(lpSQLTypes)); }

// The first match wins, so row order matters where a code occurs twice. In lpSQLTypes both VARCHAR
// and FORMULA_URL carry 12, so a look-up of 12 gives VARCHAR; FORMULA_URL is reached only by
// walking the rows. The result points into the caller's table and must not be freed.
const SQLTYPEINFO* FindSQLType(const SQLTYPEINFO* table, int count, SQLSMALLINT dataType) {
    // The null test sits in the loop condition, so a null table, like a count of zero or less,
    // skips the loop and ends in the null return. Looking up 4 in lpSQLTypes passes ten rows and
    // stops at index 10, INTEGER.
    for (int i = 0; table && i < count; ++i)
        if (table[i].DATA_TYPE == dataType) return &table[i];
    // A code in the newer ODBC numbering also ends here: lpSQLTypes stores dates as 9, so looking
    // up 91 gives null. Callers must therefore test the result before using it.
    return nullptr;
}
