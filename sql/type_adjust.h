// Date, time and timestamp type codes as the application's ODBC version wants
// them (9/10/11 for ODBC 2, 91/92/93 for ODBC 3); the semantic analysis and the
// type-information result use it.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;
struct DBC;

SQLSMALLINT AdjustSqlType(STMT* stmt, SQLSMALLINT sqlType);
SQLSMALLINT AdjustCType(DBC* dbc, SQLSMALLINT cType);
// The mapping itself, by ODBC version (2 or 3). Inline: every bound cell maps its C type.
inline SQLSMALLINT AdjustDateTimeType(int odbcVersion, SQLSMALLINT type) {
    if (odbcVersion == SQL_OV_ODBC2) {
        switch (type) {
        case SQL_TYPE_DATE: return SQL_DATE;
        case SQL_TYPE_TIME: return SQL_TIME;
        case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
        default: return type;
        }
    }
    switch (type) {
    case SQL_DATE: return SQL_TYPE_DATE;
    case SQL_TIME: return SQL_TYPE_TIME;
    case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    default: return type;
    }
}
