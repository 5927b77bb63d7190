// Semantic helpers: date/time type codes mapped to the environment's ODBC version.
#include "sql/check/type_adjust.h"

#include "sql/statement_record.h"

// Swaps the three date/time codes between their ODBC 2 and ODBC 3 forms, in whichever direction
// the version asks, and returns other codes as they came; the two wrappers merely fetch the
// version from the environment behind a statement or a connection.
SQLSMALLINT AdjustDateTimeType(int odbcVersion, SQLSMALLINT type) {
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

SQLSMALLINT AdjustSqlType(STMT* stmt, SQLSMALLINT sqlType) {
    return AdjustDateTimeType(stmt->dbc->env->odbcVersion, sqlType);
}

SQLSMALLINT AdjustCType(DBC* dbc, SQLSMALLINT cType) { return AdjustDateTimeType(dbc->env->odbcVersion, cType); }
