// Rows written to the system tables of variables, pages, users and roles and
// fields, sent at once. Not built yet.
#include "qdb/csv_write_cache.h"
#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"

short writeSystemTableRow(QDBTABLEDEF* table, int, const std::string& kind) {
    table->qdb->errorCode = TLVX_ERR_NOT_SUPPORTED;
    recordNotBuilt(table->qdb->currentStatement, "writes to the " + kind + " system table are not supported yet");
    return TLVX_ERR_NOT_SUPPORTED;
}
