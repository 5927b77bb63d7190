// Write-back and transactions of the service layer: sending or discarding the
// connection's pending CSV imports and purges, isolation, record deletion.
#pragma once

#include <cstdint>
#include <set>

struct QDB;
struct QDBTABLEDEF;

// What write-back keeps in an opened table: the temporary ids of new records,
// the fields changed in the current record, and the user and duration fields
// that CSV lines treat apart.
struct tableWriteState {
    int32_t nextTempRecordId = 0;   // last temporary id handed out (-1, -2, ...)
    std::set<int32_t> changedFids;  // stored into the current record, not yet written back
    bool recordChanged = false;
    std::set<int32_t> userFids;     // columns of qbType 1, gathered at the first CSV line
    std::set<int32_t> durationFids; // columns of qbType 6
};

// Sends the pending CSV imports, then the purges; 0 or the failure's code.
short QDBCommitTxn(QDB* qdb);
// Discards everything pending and empties the record caches; always 0.
short QDBRollbackTxn(QDB* qdb);
// 0 when level shares a bit with the supported levels (READ COMMITTED), else 3;
// the QDB's last error code takes the same value.
short QDBSetTxnIsolation(QDB* qdb, int64_t level);
// Deletes the table's current record (pending until commit); 0.
short QDBDeleteRecord(QDBTABLEDEF* table);
// Starts a new record (temporary id -1, -2, ...) and makes it current.
short QDBInsertRecord(QDBTABLEDEF* table);
// Stores one value (ODBC C type, length or SQL_NULL_DATA) in the current record.
short QDBPutData(QDBTABLEDEF* table, unsigned short column, short cType, const void* value,
                 int64_t length);
// Writes the current record back (joins the pending CSV import).
short QDBUpdateRecord(QDBTABLEDEF* table);
