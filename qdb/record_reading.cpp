// Record reading. Closing is built; the cursor, restrictions, sorts and cell
// reads are not yet and fail with code 1003.
#include "qdb/record_reading.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"

namespace {

// Common exit of the unbuilt calls below: the code goes both on the connection and back to the
// caller, so either place shows the failure.
short notBuilt(QDBTABLEDEF* table, const char* what)
{
    // Without a table or its connection there is nowhere to record the error, and the return value
    // alone carries it.
    if (table && table->qdb) {
        table->qdb->errorCode = TLVX_ERR_NOT_SUPPORTED;
        // For QDBSort the text becomes "QDBSort: sort push-down is not supported yet".
        recordNotBuilt(table->qdb->currentStatement, std::string(what) + " is not supported yet");
    }
    return TLVX_ERR_NOT_SUPPORTED;
}

}  // namespace

short QDBRestrict(QDBTABLEDEF* table, const std::vector<restriction>&)
{
    return notBuilt(table, "QDBRestrict: key restrictions");
}

short QDBSort(QDBTABLEDEF* table, unsigned short, const std::vector<unsigned short>&,
              const std::vector<bool>&)
{
    return notBuilt(table, "QDBSort: sort push-down");
}

int QDBRewind(QDBTABLEDEF* table)
{
    return notBuilt(table, "QDBRewind: reading records");
}

int QDBNextRecord(QDBTABLEDEF* table, bool)
{
    return notBuilt(table, "QDBNextRecord: reading records");
}

int QDBPosition(QDBTABLEDEF* table, unsigned int)
{
    return notBuilt(table, "QDBPosition: positioning on a bookmark");
}

int QDBGetBookmark(QDBTABLEDEF* table, unsigned int*)
{
    return notBuilt(table, "QDBGetBookmark: bookmarks");
}

// The buffer and the length are left unwritten, so the caller must check the code before using
// them.
short QDBGetData(QDBTABLEDEF* table, unsigned short, int64_t, short, void*, int64_t, int64_t*)
{
    return notBuilt(table, "QDBGetData: reading cells");
}

short QDBCloseTable(QDBTABLEDEF*& table)
{
    // Deleting null does nothing, so a second close through the same variable also returns 0;
    // other copies of the pointer dangle.
    delete table;
    table = nullptr;
    return 0;
}
