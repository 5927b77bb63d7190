// The ODBC 3 calls that work on an open result row by row: SQLFetchScroll
// (a rowset by fetch orientation) and SQLBulkOperations (add a row, or update,
// delete or fetch the row a bound bookmark names). SQLSetPos's export lives
// beside them; its worker is the result side's.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;

[[nodiscard]] SQLRETURN qdbSQLFetchScroll(STMT* stmt, SQLSMALLINT orientation, SQLLEN offset);
[[nodiscard]] SQLRETURN qdbSQLBulkOperations(STMT* stmt, SQLUSMALLINT operation);
