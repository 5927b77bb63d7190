// Workers of the catalog entry points other than SQLTables (results.h):
// column, index, key, procedure and privilege calls.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;

// The schema arguments are not read. If the table pattern leads to a list of exactly one named
// table, that table is opened here and a failed open fails the call; otherwise tables are opened
// one after another while fetching.
[[nodiscard]] SQLRETURN qdbSQLColumns(STMT* stmt, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                      SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                      SQLCHAR* column, SQLSMALLINT columnLength);
// Opens its one table during the call, so a failed open is reported here. The name is cut to 127
// before the open; schema, unique and reserved are not read.
[[nodiscard]] SQLRETURN qdbSQLStatistics(STMT* stmt, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                         SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                         SQLUSMALLINT unique, SQLUSMALLINT reserved);
// While fetching, this result gives one row per key column of catalogTable, and none when that
// pointer is null.
[[nodiscard]] SQLRETURN qdbSQLSpecialColumns(STMT* stmt, SQLUSMALLINT identifierType, SQLCHAR* catalog,
                                             SQLSMALLINT catalogLength, SQLCHAR* schema, SQLSMALLINT schemaLength,
                                             SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                             SQLUSMALLINT nullable);
// Fetched like the special columns: a key of two columns gives rows 0 and 1.
[[nodiscard]] SQLRETURN qdbSQLPrimaryKeys(STMT* stmt, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                          SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength);
// While fetching, catalogSubKind decides whether one table pair is tried or one side is stepped
// through a table list.
[[nodiscard]] SQLRETURN qdbSQLForeignKeys(STMT* stmt, SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                          SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLCHAR* pkTable,
                                          SQLSMALLINT pkTableLength, SQLCHAR* fkCatalog,
                                          SQLSMALLINT fkCatalogLength, SQLCHAR* fkSchema,
                                          SQLSMALLINT fkSchemaLength, SQLCHAR* fkTable, SQLSMALLINT fkTableLength);
// Sets the open-query flag: an empty procedure list with its placeholder column.
[[nodiscard]] SQLRETURN qdbSQLProcedures(STMT* stmt);
