// Write-back and transactions of the service layer: sending or discarding the
// connection's pending CSV imports and purges, isolation, record deletion.
#pragma once

#include <cstdint>

struct QDB;
struct QDBTABLEDEF;

// Sends the pending CSV imports, then the purges; 0 or the failure's code.
short QDBCommitTxn(QDB* qdb);
// Discards everything pending and empties the record caches; always 0.
short QDBRollbackTxn(QDB* qdb);
// 0 when level shares a bit with the supported levels (READ COMMITTED), else 3;
// the QDB's last error code takes the same value.
short QDBSetTxnIsolation(QDB* qdb, int64_t level);
// Deletes the table's current record (pending until commit); 0.
short QDBDeleteRecord(QDBTABLEDEF* table);
