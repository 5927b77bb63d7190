// The statement-level look-ups of the SQL type table (qdb/type_table.h): the
// connection's table read with the application's ODBC version.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "qdb/type_table.h"

struct STMT;

// First row of the statement's connection type table whose DATA_TYPE, after
// AdjustSqlType for the statement, equals `sqlType`; null when none.
const SQLTYPEINFO* FindSQLTypeForStmt(STMT* stmt, SQLSMALLINT sqlType);

// Whether values of `sqlType` (an application's code) are unsigned: the first
// row of the statement's connection type table that matches after
// AdjustSqlType decides (UNSIGNED_ATTRIBUTE 1); false when none matches.
bool GetUnsignedAttribute(STMT* stmt, short sqlType);
