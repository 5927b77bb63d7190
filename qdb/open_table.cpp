// Opening tables is not built yet and fails with code 1003.
#include "qdb/open_table.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"

short QDBOpenTable(QDB* connection, std::string&, bool, QDBTABLEDEF**)
{
    if (connection) {
        connection->errorCode = TLVX_ERR_NOT_SUPPORTED;
        recordNotBuilt(connection->currentStatement, "QDBOpenTable: opening tables is not supported yet");
    }
    return TLVX_ERR_NOT_SUPPORTED;
}
