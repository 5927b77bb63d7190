/*
 * Clears one table's records both from its opened definition and from the connection's cache,
 * which is keyed by dbid and so shared by every definition open on that table. A definition that
 * must go on reading its current row has to copy it out before another one drops the records.
 */
#include "qdb/table_flush.h"

#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/table_def.h"

void QDBDropTableRecords(QDBTABLEDEF* table) {
    if (!table || !table->qdb) return;
    tableReadState& r = table->reading;
    r.recordIds.clear();
    r.recordIndex.clear();
    r.listQuery.clear();
    r.listGiven = false;
    r.positioned = false;
    // A copy held in this same definition goes too, so only other definitions' copies outlive the
    // drop.
    r.heldRecord.clear();
    QuickBaseTableCache& cache = table->qdb->cache;
    cache.tableCaches.erase(table->dbid);
    cache.keptResults.erase(table->dbid);
    cache.tableComplete[table->dbid] = false;
    ++cache.changeCounters[table->dbid];
}

void QDBHoldCurrentRecord(QDBTABLEDEF* table) {
    if (!table || !table->qdb) return;
    tableReadState& r = table->reading;
    if (!r.positioned) return;
    auto& caches = table->qdb->cache.tableCaches;
    auto records = caches.find(table->dbid);
    if (records == caches.end() || !records->second.contains(r.currentRecordId)) return;
    r.heldRecordId = r.currentRecordId;
    r.heldRecord = records->second.fields(r.currentRecordId);
}
