// Reading a table that has pending changes: a pass over it sees its records as
// they will be after the commit. The service selects among its stored records
// as it has them (it knows nothing of the pending lines) and orders and counts
// nothing; the pass's id list loses the records waiting for a purge and gains
// every record with a pending line, whatever the criteria said of it; each
// record read carries the values of its lines; the executor evaluates the
// whole statement on them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "client/table_cache.h"

struct QDB;
struct QDBTABLEDEF;

// The pending lines of one table read back, as the record cache holds values:
// made from the lines when a pass starts after they changed.
struct pendingOverlay {
    uint64_t version = 0;  // the connection's pendingVersion it was made at
    bool made = false;
    qdbTableCache values;     // record id -> the fields of its lines, later lines over earlier
    std::vector<int> newIds;  // the new records (temporary ids), in the order they were written
};

// Decides for the statement about to run whether the table's passes fold in
// the connection's pending changes, and marks the table: 1 when they do, 0
// when the table has none, 3 when its pending changes cannot be shown, with
// `reason` saying why: a report, whose criteria and order only the service
// knows, or a needed column that the service computes (formula, lookup,
// summary), which it has not computed for them.
[[nodiscard]] short QDBFoldPending(QDBTABLEDEF* table, std::string& reason);

// The pass's id list as it will be after the commit: ids waiting for a purge
// and new records no longer pending leave; the stored records with pending
// lines that the list lacks, then the pending new records, join at the end.
// The new records are put into the record cache.
void foldPendingIds(QDBTABLEDEF* table, std::vector<int32_t>& ids);
// After records were loaded into the cache: records waiting for a purge leave
// it, and cached records with pending lines take those lines' values again.
void applyPendingValues(QDBTABLEDEF* table);
// Keep the table's overlay current after a write changed the pending changes
// (their version was `before` when it began): the line queued for a record,
// or its deletion. An overlay that was not current is left to be made anew.
void notePendingLine(QDBTABLEDEF* table, uint64_t before, int recordId, const std::set<int>& fids,
                     const std::string& line);
void notePendingDelete(QDBTABLEDEF* table, uint64_t before, int recordId);
// Settles a pending new record (temporary id) in the cache from its line, with
// every needed field; false when `recordId` is no pending new record.
bool settlePendingRecord(QDBTABLEDEF* table, int recordId);
