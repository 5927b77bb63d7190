// The statement-level look-ups of the SQL type table: they reach the
// connection's table through its QDB.
#include "sql/sqltype.h"

#include "qdb/qdb.h"
#include "sql/statement_record.h"
#include "sql/type_adjust.h"

const SQLTYPEINFO* FindSQLTypeForStmt(STMT* stmt, SQLSMALLINT sqlType) {
    const QDB* qdb = stmt && stmt->dbc ? stmt->dbc->qdb : nullptr;
    const SQLTYPEINFO* table = qdb ? qdb->typeTable : lpSQLTypes;
    int count = qdb ? qdb->typeCount : NumTypes();
    if (!table || count <= 0) return nullptr;
    // Asked for every cell: the ODBC version is read once, not once a row.
    // Without a connection (no public path gives one) the codes are ODBC 3's.
    const int odbcVersion = stmt && stmt->dbc && stmt->dbc->env ? stmt->dbc->env->odbcVersion : SQL_OV_ODBC3;
    for (int i = 0; i < count; ++i)
        if (AdjustDateTimeType(odbcVersion, table[i].DATA_TYPE) == sqlType) return &table[i];
    return nullptr;
}

bool GetUnsignedAttribute(STMT* stmt, short sqlType) {
    const SQLTYPEINFO* row = FindSQLTypeForStmt(stmt, sqlType);
    return row && row->UNSIGNED_ATTRIBUTE == 1;
}
