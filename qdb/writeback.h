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
struct requestState;

// What a failed commit does with the changes it could not send: a manual
// transaction keeps them for the next commit (a rollback discards them); an
// autocommit statement fails as a whole and leaves nothing behind.
enum class failedChanges : uint8_t { stayPending, discarded };

// Sends the pending CSV imports, then the purges; 0 or the failure's code.
[[nodiscard]] short QDBCommitTxn(QDB* qdb, failedChanges failed = failedChanges::stayPending);
// Whether a failed request may still have been carried out by the service: a
// transport failure after sending, an unreadable reply, a time-out.
bool QDBOutcomeUnknown(const requestState& failed);
// Discards everything pending and empties the record caches; always 0.
[[nodiscard]] short QDBRollbackTxn(QDB* qdb);
// The same, leaving the connection's last error as it is.
void QDBDiscardPending(QDB* qdb);
// 0 when level shares a bit with the supported levels (READ COMMITTED), else 3;
// the QDB's last error code takes the same value.
[[nodiscard]] short QDBSetTxnIsolation(QDB* qdb, int64_t level);
