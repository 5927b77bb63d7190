// Write-back and transactions. Isolation is answered here; sending and
// discarding pending changes are not built yet and fail with code 1003
// (nothing can be pending until write-back exists).
#include "qdb/writeback.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"

short QDBCommitTxn(QDB* qdb)
{
    if (qdb)
        recordNotBuilt(qdb->dbc, "QDBCommitTxn: write-back is not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}

short QDBRollbackTxn(QDB* qdb)
{
    if (qdb)
        recordNotBuilt(qdb->dbc, "QDBRollbackTxn: write-back is not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}

short QDBSetTxnIsolation(QDB* qdb, int64_t level)
{
    short code = (level & qdb->supportedIsolation) != 0 ? 0 : 3;
    qdb->errorCode = code;
    return code;
}

namespace {

short writeNotBuilt(QDBTABLEDEF* table, const char* what)
{
    if (table && table->qdb) {
        table->qdb->errorCode = TLVX_ERR_NOT_SUPPORTED;
        recordNotBuilt(table->qdb->currentStatement, std::string(what) + ": write-back is not supported yet");
    }
    return TLVX_ERR_NOT_SUPPORTED;
}

}  // namespace

short QDBDeleteRecord(QDBTABLEDEF* table)
{
    return writeNotBuilt(table, "QDBDeleteRecord");
}

short QDBInsertRecord(QDBTABLEDEF* table)
{
    return writeNotBuilt(table, "QDBInsertRecord");
}

short QDBPutData(QDBTABLEDEF* table, unsigned short, short, const void*, int64_t)
{
    return writeNotBuilt(table, "QDBPutData");
}

short QDBUpdateRecord(QDBTABLEDEF* table)
{
    return writeNotBuilt(table, "QDBUpdateRecord");
}
