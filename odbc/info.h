// Workers of the driver-information entry points: SQLGetInfo, SQLGetFunctions
// and SQLGetTypeInfo (whose rows the result-set fetch reads from lpSQLTypes).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "base/internal_codes.h"


[[nodiscard]] SQLRETURN qdbSQLGetInfo(SQLHDBC dbc, SQLUSMALLINT infoType, SQLPOINTER value,
                                      SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
[[nodiscard]] SQLRETURN qdbSQLGetFunctions(SQLHDBC dbc, SQLUSMALLINT functionId, SQLUSMALLINT* supported);
// Opens the type-information result (result kind 5) of one SQL type, 0 for all.
[[nodiscard]] SQLRETURN qdbSQLGetTypeInfo(SQLHSTMT stmt, SQLSMALLINT dataType);

// Whether SQLGetInfo answers the information type with a text (which the wide
// form gives as UTF-16).
bool IsTextInfoType(SQLUSMALLINT infoType);

// Whether SQLGetFunctions reports function id `id` as supported.
bool IsSupportedFunction(int id);
