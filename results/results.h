// The result-set workers that the ODBC entry points forward to: catalog listing,
// binding, fetching, getting data, column description and positioned writes.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;

[[nodiscard]] SQLRETURN qdbSQLTables(STMT* stmt, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                     SQLCHAR* tableTypes, SQLSMALLINT tableTypesLength);
[[nodiscard]] SQLRETURN qdbSQLBindCol(STMT* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                      SQLLEN bufferLength, SQLLEN* lengthIndicator);
// One catalog row: 0, 1 (with info), 100 (no data) or -1.
[[nodiscard]] SQLRETURN qdbSQLFetch(STMT* stmt);
// odbc2 false: SQLFetch, which reports as SQLFetchScroll does (a row that
// cannot be read fails the fetch).
[[nodiscard]] SQLRETURN qdbSQLExtendedFetch(STMT* stmt, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rowCount,
                                            SQLUSMALLINT* rowStatusArray, bool odbc2 = true);
[[nodiscard]] SQLRETURN qdbSQLGetData(STMT* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                      SQLLEN bufferLength, SQLLEN* lengthIndicator);
// One column of the current row into an application buffer (fetch, SQLGetData,
// positioned writes). bindOffset is added to every pointer.
[[nodiscard]] SQLRETURN ODBCGetData(STMT* stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                    SQLLEN bufferLength, SQLLEN* lengthPtr, SQLLEN* indicatorPtr,
                                    SQLLEN bindOffset, bool getDataCall);
[[nodiscard]] SQLRETURN qdbSQLRowCount(STMT* stmt, SQLLEN* rowCount);
[[nodiscard]] SQLRETURN qdbSQLColAttributes(STMT* stmt, SQLUSMALLINT column, SQLUSMALLINT attribute,
                                            SQLPOINTER text, SQLSMALLINT textLength, SQLSMALLINT* textLengthOut,
                                            SQLLEN* number);
[[nodiscard]] SQLRETURN qdbSQLNumResultCols(STMT* stmt, SQLSMALLINT* count);
[[nodiscard]] SQLRETURN qdbSQLDescribeCol(STMT* stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT nameLength,
                                          SQLSMALLINT* nameLengthOut, SQLSMALLINT* sqlType, SQLULEN* columnSize,
                                          SQLSMALLINT* digits, SQLSMALLINT* nullable);
[[nodiscard]] SQLRETURN SetPos(STMT* stmt);
