#include "qdb/table_flush.h"

#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/table_def.h"

void QDBDropTableRecords(QDBTABLEDEF* table)
{
    if (!table || !table->qdb) return;
    tableReadState& r = table->reading;
    r.recordIds.clear();
    r.recordIndex.clear();
    r.listQuery.clear();
    r.listGiven = false;
    r.positioned = false;
    QuickBaseTableCache& cache = table->qdb->cache;
    cache.tableCaches.erase(table->dbid);
    cache.keptResults.erase(table->dbid);
    cache.tableComplete[table->dbid] = false;
    ++cache.changeCounters[table->dbid];
}
