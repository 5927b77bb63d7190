// Workers of the attribute and option entry points (ODBC 3 *Attr and ODBC 2
// *Option). The ODBC 2 workers hold the rules for the numbers both versions
// share; the ODBC 3 workers hand those on. Internal callers use these, never SQL*.
#pragma once

#include <sql.h>
#include <sqlext.h>

// Internal codes of this area (see diagnostics for how they read).
inline constexpr int TLVX_OPTION_VALUE_CHANGED = 1069;   // warning: value not taken
inline constexpr int TLVX_OPTION_NOT_SUPPORTED = 1010;
inline constexpr int TLVX_OPTION_STATE = 1007;           // open result: cursor type/concurrency fixed
inline constexpr int TLVX_OPTION_NOSCAN_ASYNC = 1077;
inline constexpr int TLVX_OPTION_TXN_ACTIVE = 1061;
inline constexpr int TLVX_OPTION_ODBC_VERSION = 1079;
inline constexpr int TLVX_OPTION_FOREIGN_DESC = 1081;
inline constexpr int TLVX_OPTION_SCROLLABLE = 1082;
inline constexpr int TLVX_OPTION_UNKNOWN = 1084;
inline constexpr int TLVX_OPTION_BAD_VALUE = 1085;

SQLRETURN qdbSQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                           SQLINTEGER stringLength);
SQLRETURN qdbSQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                           SQLINTEGER bufferLength, SQLINTEGER* stringLength);

SQLRETURN qdbSQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER stringLength);
SQLRETURN qdbSQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER bufferLength, SQLINTEGER* stringLength);
SQLRETURN qdbSQLSetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value);
SQLRETURN qdbSQLGetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLPOINTER value);

SQLRETURN qdbSQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER stringLength);
SQLRETURN qdbSQLGetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER bufferLength, SQLINTEGER* stringLength);
SQLRETURN qdbSQLSetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value);
SQLRETURN qdbSQLGetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLPOINTER value);

// SQLSetScrollOptions: concurrency, cursor type or keyset size, rowset size.
SQLRETURN qdbSQLSetScrollOptions(SQLHSTMT stmt, SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                 SQLUSMALLINT rowsetSize);
