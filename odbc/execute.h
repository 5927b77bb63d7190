// Statement execution: SQLExecute (every parameter set of a prepared statement,
// then autocommit), SQLExecDirect (batches of statements separated by ";", and
// the select of the catalogs), SQLNativeSql and SQLCancel.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;

SQLRETURN qdbSQLExecute(STMT* stmt);
SQLRETURN qdbSQLExecDirect(STMT* stmt, const unsigned char* text, int length);
