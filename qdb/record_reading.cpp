// Closing opened tables; the rest of record reading comes with the record cache.
#include "qdb/record_reading.h"

#include "qdb/table_def.h"

short QDBCloseTable(QDBTABLEDEF*& table)
{
    delete table;
    table = nullptr;
    return 0;
}
