// Write-back and transactions of the service layer. The record writes, the
// write-back of one record, the CSV write cache and the pending changes have
// their own headers, included here; the transaction end is declared here.
#pragma once

#include <cstdint>

#include "qdb/csv_write_cache.h"
#include "qdb/pending_changes.h"
#include "qdb/record_writeback.h"
#include "qdb/record_writes.h"

struct QDB;

// Sends the pending CSV imports, then the purges; 0 or the failure's code.
short QDBCommitTxn(QDB* qdb);
// Discards everything pending and empties the record caches; always 0.
short QDBRollbackTxn(QDB* qdb);
// 0 when level shares a bit with the supported levels (READ COMMITTED), else 3;
// the QDB's last error code takes the same value.
short QDBSetTxnIsolation(QDB* qdb, int64_t level);
