// The CSV write cache: records written back as lines of their table's
// pending import.
#include "qdb/csv_write_cache.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"

short writeToCSVCache(QDBTABLEDEF* table, int, const std::set<int>&) {
    table->qdb->errorCode = TLVX_ERR_NOT_SUPPORTED;
    recordNotBuilt(table->qdb->currentStatement, "writeToCSVCache: write-back is not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}
