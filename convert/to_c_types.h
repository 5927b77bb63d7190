// ConvertSqlToC: one value the driver holds as an SQL type delivered into an
// application buffer as the ODBC C type asked for, with ODBC's range and
// truncation outcomes; character and binary targets can be read in pieces.
#pragma once

#include <sql.h>
#include <sqlext.h>

// offset: the caller's running piece offset for this column (may be null).
// Returns 0, 1002 (truncated) or an error code; on error lengthOut is not written.
[[nodiscard]] int ConvertSqlToC(SQLSMALLINT sqlType, bool isUnsigned, const void* source, SQLLEN sourceLength,
                                SQLLEN* offset, SQLSMALLINT cType, void* target, SQLLEN targetLength,
                                SQLLEN* lengthOut);

// Bytes an ODBC C type occupies (0 for the variable ones and unknown types).
SQLLEN CTypeSize(SQLSMALLINT cType);
// The C type an SQL type is delivered as under SQL_C_DEFAULT (0 when none).
SQLSMALLINT DefaultCTypeOfSqlType(SQLSMALLINT sqlType);
