// Allocation and release of the four handle kinds and the statement worker
// qdbSQLFreeStmt (close, drop, unbind, reset parameters), which transaction end,
// SQLMoreResults, SQLCancel and SQLDisconnect also call.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct ENV;
struct DBC;
struct STMT;

[[nodiscard]] SQLRETURN qdbSQLAllocEnv(SQLHENV* out);
[[nodiscard]] SQLRETURN qdbSQLAllocConnect(ENV* env, SQLHDBC* out);
[[nodiscard]] SQLRETURN qdbSQLAllocStmt(DBC* dbc, SQLHSTMT* out);
// SQLAllocHandle for SQL_HANDLE_DESC: an explicit descriptor on the connection.
[[nodiscard]] SQLRETURN qdbSQLAllocDesc(DBC* dbc, SQLHDESC* out);
[[nodiscard]] SQLRETURN qdbSQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE* out);

// option: SQL_CLOSE, SQL_DROP, SQL_UNBIND, SQL_RESET_PARAMS; others do nothing.
[[nodiscard]] SQLRETURN qdbSQLFreeStmt(STMT* stmt, SQLUSMALLINT option);
[[nodiscard]] SQLRETURN qdbSQLFreeConnect(DBC* dbc);
// Drops every statement of the connection, newest first. A drop that fails stops
// it: the statement's code and message go to the connection, its result is returned.
[[nodiscard]] SQLRETURN qdbDropStatements(DBC* dbc);
[[nodiscard]] SQLRETURN qdbSQLFreeEnv(ENV* env);
[[nodiscard]] SQLRETURN qdbSQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle);
[[nodiscard]] SQLRETURN qdbSQLCloseCursor(STMT* stmt);
// After a call that failed while a result was open: the driver manager now
// holds the statement to have none, so the cursor is closed too, the failure's
// diagnostic kept. Nothing happens while data at execution is awaited.
void qdbCloseAfterFailure(STMT* stmt);
// A catalog call's result: when the call was refused (1007) because a result
// was open, that cursor is closed as after any failure. Returns rc.
SQLRETURN qdbCatalogFinished(STMT* stmt, SQLRETURN rc);
// Closes the cursor; there is never a further result (SQL_NO_DATA).
SQLRETURN qdbSQLMoreResults(STMT* stmt);
