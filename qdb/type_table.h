// The static table of SQL types the driver knows (`lpSQLTypes`), read through
// each connection's QDB (`typeTable`, `typeCount`) by SQLGetTypeInfo, result
// description, parameter binding and column definitions of CREATE/ALTER TABLE.
#pragma once

#include <sql.h>
#include <sqlext.h>

// One row; field names are those of the SQLGetTypeInfo result columns they feed.
// A null text means "none" (NULL in the result set); -1 in UNSIGNED_ATTRIBUTE,
// AUTO_UNIQUE_VALUE, MINIMUM_SCALE and MAXIMUM_SCALE means NULL.
struct SQLTYPEINFO {
    bool listed;  // returned by SQLGetTypeInfo, accepted in column definitions
    const char* TYPE_NAME;
    SQLSMALLINT DATA_TYPE;  // date, time, timestamp kept as the ODBC 2 codes 9, 10, 11
    SQLINTEGER COLUMN_SIZE;
    const char* LITERAL_PREFIX;
    const char* LITERAL_SUFFIX;
    const char* CREATE_PARAMS;
    SQLSMALLINT NULLABLE;
    SQLSMALLINT CASE_SENSITIVE;
    SQLSMALLINT SEARCHABLE;
    SQLSMALLINT UNSIGNED_ATTRIBUTE;
    SQLSMALLINT FIXED_PREC_SCALE;
    SQLSMALLINT AUTO_UNIQUE_VALUE;
    const char* LOCAL_TYPE_NAME;  // QuickBase field type, or the SQL type's own name
    SQLSMALLINT MINIMUM_SCALE;
    SQLSMALLINT MAXIMUM_SCALE;
};

// 20 rows in ascending DATA_TYPE order; never changed at run time.
extern const SQLTYPEINFO lpSQLTypes[];

// Number of rows of lpSQLTypes (20).
unsigned short NumTypes();

// First row of `table` (of `count` rows) whose DATA_TYPE, as stored, equals
// `dataType`; null when none. Callers holding an application's code compare
// with AdjustSqlType applied to DATA_TYPE instead (see FindSQLTypeForStmt).
const SQLTYPEINFO* FindSQLType(const SQLTYPEINFO* table, int count, SQLSMALLINT dataType);
