// Date, time and timestamp type codes as the application's ODBC version wants
// them (9/10/11 for ODBC 2, 91/92/93 for ODBC 3); the semantic analysis and the
// type-information result use it.
#pragma once

#include <sql.h>

struct STMT;
struct DBC;

SQLSMALLINT AdjustSqlType(STMT* stmt, SQLSMALLINT sqlType);
SQLSMALLINT AdjustCType(DBC* dbc, SQLSMALLINT cType);
// The mapping itself, by ODBC version (2 or 3).
SQLSMALLINT AdjustDateTimeType(int odbcVersion, SQLSMALLINT type);
