// The readers behind SQLGetDiagRec/SQLGetDiagField and SQLError. The layout of
// the stored texts is base/diagnostic_text.h.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "base/diagnostic_text.h"
#include "results/sequence_error.h"

struct ENV;
struct DBC;
struct STMT;
struct DESC;

// Makes `to` report what `from` reports (a child's failure passed to its parent,
// or back): the code, and each text part that both records keep.
void copyDiagnostic(const STMT* from, DBC* to);
void copyDiagnostic(const DBC* from, STMT* to);
void copyDiagnostic(const DBC* from, ENV* to);
void copyDiagnostic(const DESC* from, DBC* to);
void copyDiagnostic(const DESC* from, STMT* to);

// Worker of SQLGetDiagField (and of SQLGetDiagRec's three reads).
[[nodiscard]] SQLRETURN qdbSQLGetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                                           SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo,
                                           SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);

// Whether SQLGetDiagField answers the field with a text (which the wide form
// gives as UTF-16).
bool isTextDiagnosticField(SQLSMALLINT diagIdentifier);

// Worker of SQLGetDiagRec.
[[nodiscard]] SQLRETURN qdbSQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                                         SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                                         SQLSMALLINT bufferLength, SQLSMALLINT* textLength);

// Worker of the ODBC 2 SQLError: reads and consumes the record of the statement,
// else the connection, else the environment.
[[nodiscard]] SQLRETURN qdbSQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* sqlState,
                                    SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                                    SQLSMALLINT* textLength);
