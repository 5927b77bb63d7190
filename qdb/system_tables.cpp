// System tables and system variables. Freeing a service statement is built;
// preparing and running statements are not yet and fail with code 1003.
#include "qdb/system_tables.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"

short QDBPrepare(QDB* qdb, std::string, std::string&, QDBSTATEMENT**, unsigned short& count)
{
    count = 0;
    if (qdb)
        recordNotBuilt(qdb->currentStatement, "QDBPrepare: statement preparation is not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}

short QDBExecute(QDBSTATEMENT* statement, int*, int*)
{
    if (statement && statement->qdb)
        recordNotBuilt(statement->qdb->currentStatement,
                       "QDBExecute: system tables are not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}

short QDBFreeStatement(QDBSTATEMENT* statement)
{
    if (statement->qdb)
        statement->qdb->errorCode = 0;
    delete statement;
    return 0;
}

short OpenMetaTable(QDB* connection, std::string&, QDBTABLEDEF* definition, QDBTABLEDEF**, bool)
{
    delete definition;
    connection->errorCode = TLVX_ERR_NOT_SUPPORTED;
    recordNotBuilt(connection->currentStatement, "OpenMetaTable: system tables are not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}
