// Rollback and isolation level. A rollback discards what is still pending and
// empties every table's record cache, so that later reads go to the service;
// nothing is sent. Only READ COMMITTED is offered.
#include "qdb/qdb.h"
#include "qdb/writeback.h"

short QDBRollbackTxn(QDB* qdb) {
    QDBDiscardPending(qdb);
    qdb->lastResult = 0;
    return 0;
}

void QDBDiscardPending(QDB* qdb) {
    QuickBaseTableCache& cache = qdb->cache;
    // Every table loses its records and its "whole result cached" mark, so no
    // emptied table hides its records behind the mark; the counters tell open
    // passes to load again.
    for (auto& [name, records] : cache.tableCaches) ++cache.changeCounters[name];
    for (auto& [name, complete] : cache.tableComplete) {
        complete = false;
        ++cache.changeCounters[name];
    }
    cache.tableCaches.clear();
    cache.keptResults.clear();
    qdb->pendingCSV.clear();
    qdb->pendingDeletes.clear();
    qdb->deletionJournal.clear();
    qdb->pendingSystemDeletes.clear();
    qdb->pendingOverlays.clear();
    ++qdb->pendingVersion;
}

short QDBSetTxnIsolation(QDB* qdb, int64_t level) {
    short code = (level & qdb->supportedIsolation) != 0 ? 0 : 3;
    qdb->lastResult = code;
    return code;
}
