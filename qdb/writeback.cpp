// The transaction end of write-back. Isolation is answered here; sending and
// discarding pending changes are not built yet and fail with code 1003.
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
