// Workers of the attribute and option entry points (ODBC 3 *Attr and ODBC 2
// *Option). The ODBC 2 workers hold the rules for the numbers both versions
// share; the ODBC 3 workers hand those on. Internal callers use these, never SQL*.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "base/internal_codes.h"

// Internal codes of this area (see diagnostics for how they read).

[[nodiscard]] SQLRETURN qdbSQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER stringLength);
[[nodiscard]] SQLRETURN qdbSQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER bufferLength, SQLINTEGER* stringLength);

[[nodiscard]] SQLRETURN qdbSQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER stringLength);
[[nodiscard]] SQLRETURN qdbSQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER bufferLength, SQLINTEGER* stringLength);
[[nodiscard]] SQLRETURN qdbSQLSetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value);
[[nodiscard]] SQLRETURN qdbSQLGetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLPOINTER value);

[[nodiscard]] SQLRETURN qdbSQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                          SQLINTEGER stringLength);
[[nodiscard]] SQLRETURN qdbSQLGetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                          SQLINTEGER bufferLength, SQLINTEGER* stringLength);
[[nodiscard]] SQLRETURN qdbSQLSetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value);
[[nodiscard]] SQLRETURN qdbSQLGetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLPOINTER value);

// SQLSetScrollOptions: concurrency, cursor type or keyset size, rowset size.
[[nodiscard]] SQLRETURN qdbSQLSetScrollOptions(SQLHSTMT stmt, SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                               SQLUSMALLINT rowsetSize);
