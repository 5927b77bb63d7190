// Statement execution: SQLExecute (every parameter set of a prepared statement,
// then autocommit), SQLExecDirect (batches of statements separated by ";", and
// the select of the catalogs), SQLNativeSql and SQLCancel.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;

[[nodiscard]] SQLRETURN qdbSQLExecute(STMT* stmt);
[[nodiscard]] SQLRETURN qdbSQLExecDirect(STMT* stmt, const unsigned char* text, int length);

// Runs the current parameter set, whose data at execution has all arrived
// (SQLParamData), then the sets after it, as SQLExecute runs them: SQL_NEED_DATA
// when a later set awaits data, else the execution's result after the last set.
[[nodiscard]] SQLRETURN qdbRunSuppliedSet(STMT* stmt);
