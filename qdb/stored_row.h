// The stored texts of one record read at once, for reads that take the
// cells of a record one by one (a query's row through SQLGetData or bound
// columns): the texts stay the record's while the stamp holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qdb/qdb.h"
#include "qdb/table_def.h"

// What a read of the current record's stored texts saw.
struct StoredRowStamp {
    const qdbTableCache* records = nullptr;
    uint64_t generation = 0;
    uint64_t changes = 0;
    int32_t rid = 0;
};

// The fields a read takes from record after record, and their slots in
// the cache they were last found in (found anew when the cache changed).
struct StoredRowFields {
    std::vector<int32_t> fids;
    std::vector<int32_t> slots;
    const qdbTableCache* slotsOf = nullptr;
    uint64_t slotsGeneration = 0;
    uint64_t slotsChanges = 0;
};

// QDBStoredTexts of the fields (not the record id; texts[i] for fids[i]),
// leaving in `stamp` what they were read from: Done, OtherWay when the record
// reads another way or is not cached (the stamp then never holds), or
// FailureRecorded.
[[nodiscard]] CellRead QDBStoredRowTexts(QDBTABLEDEF* table, StoredRowFields& fields, std::string_view* texts,
                                         StoredRowStamp& stamp);

// Whether the texts the stamp was left with are still the current record's:
// the same record, settled and not held, and no change of the cache since.
// Inline: every cell of such a read asks.
inline bool QDBStoredRowHolds(const QDBTABLEDEF* table, const StoredRowStamp& stamp) {
    const tableReadState& r = table->reading;
    // The generation before the cache: one of another generation may be gone.
    return stamp.records && r.positioned && r.currentRecordId == stamp.rid && r.heldRecord.empty() &&
           stamp.generation == table->qdb->cache.tableCaches.generation &&
           stamp.records->changesSoFar() == stamp.changes;
}
