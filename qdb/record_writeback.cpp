// Writing the current record back: to the pending CSV lines, or at once.
#include "qdb/record_writeback.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"

short QDBUpdateRecord(QDBTABLEDEF* table) {
    table->qdb->errorCode = TLVX_ERR_NOT_SUPPORTED;
    recordNotBuilt(table->qdb->currentStatement, "QDBUpdateRecord: write-back is not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}
