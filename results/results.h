// The result-set workers that the ODBC frame forwards to: catalog listing,
// fetching, getting data, column description and positioned writes.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;

SQLRETURN qdbSQLTables(STMT* stmt, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                       SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                       SQLCHAR* tableTypes, SQLSMALLINT tableTypesLength);
SQLRETURN qdbSQLFetch(STMT* stmt);
SQLRETURN qdbSQLExtendedFetch(STMT* stmt, SQLUSMALLINT orientation, SQLLEN offset,
                              SQLULEN* rowCount, SQLUSMALLINT* rowStatusArray);
SQLRETURN ODBCGetData(STMT* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                      SQLLEN bufferLength, SQLLEN* lengthPtr, SQLLEN* indicatorPtr,
                      SQLLEN bindOffset, bool getDataCall);
SQLRETURN qdbSQLColAttributes(STMT* stmt, SQLUSMALLINT column, SQLUSMALLINT attribute,
                              SQLPOINTER text, SQLSMALLINT textLength, SQLSMALLINT* textLengthOut,
                              SQLLEN* number);
SQLRETURN qdbSQLNumResultCols(STMT* stmt, SQLSMALLINT* count);
SQLRETURN qdbSQLDescribeCol(STMT* stmt, SQLUSMALLINT column, SQLCHAR* name,
                            SQLSMALLINT nameLength, SQLSMALLINT* nameLengthOut,
                            SQLSMALLINT* sqlType, SQLULEN* columnSize, SQLSMALLINT* digits,
                            SQLSMALLINT* nullable);
SQLRETURN SetPos(STMT* stmt);
