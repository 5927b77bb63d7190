// System tables and system variables: running service statements and opening
// their tables are not built yet and fail with code 1003.
#include "qdb/system_tables.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"

short QDBExecute(QDBSTATEMENT* statement, int*, int*)
{
    if (statement && statement->qdb)
        recordNotBuilt(statement->qdb->currentStatement,
                       "QDBExecute: system tables are not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}

short OpenMetaTable(QDB* connection, std::string&, QDBTABLEDEF* definition, QDBTABLEDEF**, bool)
{
    delete definition;
    connection->errorCode = TLVX_ERR_NOT_SUPPORTED;
    recordNotBuilt(connection->currentStatement, "OpenMetaTable: system tables are not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}
