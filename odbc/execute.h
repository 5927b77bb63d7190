// Statement execution: SQLExecute (every parameter set of a prepared statement,
// then autocommit), SQLExecDirect (batches of statements separated by ";", and
// the select of the catalogs), SQLNativeSql and SQLCancel.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct DBC;
struct STMT;

[[nodiscard]] SQLRETURN qdbSQLExecute(STMT* stmt);
[[nodiscard]] SQLRETURN qdbSQLExecDirect(STMT* stmt, const unsigned char* text, int length);
// The last step of SQLExecDirect and SQLExecDirectW, given the guarded call's
// result: a call that an exception ended leaves no result open.
// qdbSQLExecDirect, leaving no result open when it throws; the caller holds the call lock.
[[nodiscard]] SQLRETURN qdbSQLExecDirectSettled(STMT* stmt, const unsigned char* text, int length);
// SQLNativeSql: the text is parsed (a failure is the parser's) and given back unchanged.
[[nodiscard]] SQLRETURN qdbSQLNativeSql(DBC* dbc, const SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out,
                                        SQLINTEGER outLength, SQLINTEGER* textLength);

// Runs the current parameter set, whose data at execution has all arrived
// (SQLParamData), then the sets after it, as SQLExecute runs them: SQL_NEED_DATA
// when a later set awaits data, else the execution's result after the last set.
[[nodiscard]] SQLRETURN qdbRunSuppliedSet(STMT* stmt);
