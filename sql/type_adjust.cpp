// Semantic helpers: date/time type codes mapped to the environment's ODBC version.
#include "sql/type_adjust.h"

#include "sql/statement_record.h"

SQLSMALLINT AdjustSqlType(STMT* stmt, SQLSMALLINT sqlType) {
    return AdjustDateTimeType(stmt->dbc->env->odbcVersion, sqlType);
}

SQLSMALLINT AdjustCType(DBC* dbc, SQLSMALLINT cType) { return AdjustDateTimeType(dbc->env->odbcVersion, cType); }
