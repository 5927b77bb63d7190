// The readers behind SQLGetDiagRec/SQLGetDiagField and SQLError. The layout of
// the stored texts is base/diagnostic_text.h.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "base/diagnostic_text.h"

// Worker of SQLGetDiagField (and of SQLGetDiagRec's three reads).
SQLRETURN qdbSQLGetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                             SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo,
                             SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);

// Worker of SQLGetDiagRec.
SQLRETURN qdbSQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                           SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                           SQLSMALLINT bufferLength, SQLSMALLINT* textLength);

// Worker of the ODBC 2 SQLError: reads and consumes the record of the statement,
// else the connection, else the environment.
SQLRETURN qdbSQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* sqlState,
                      SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                      SQLSMALLINT* textLength);
