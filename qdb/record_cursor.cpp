// The table cursor and chunked loading: the ordered id list of a table's
// query (one API_GenResultsTable), steps that load the chunk around the
// current record when it is not cached with every needed field (one
// API_DoQuery page, then holes by id in groups of 100), bookmarks and
// positioning. A kept id list and the table's completeness belong to the exact
// query, sort and fields they were made with, so no pass reuses another's.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/pending_reads.h"
#include "qdb/record_reading.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/statement_parts.h"

namespace {

statementParts* currentStatement(QDBTABLEDEF* table) {
    return table->qdb ? table->qdb->currentStatement : nullptr;
}

// What identifies a fetched list: the query, the slist and the options.
std::string listSignature(std::string_view query, const tableReadState& r) {
    std::string signature(query);
    return signature.append(1, '\n').append(r.sortFields).append(1, '\n').append(r.ridOptions);
}

// The table's query as tableQuery gives it, without a copy where it is one
// of its parts alone (`built` holds any other).
std::string_view stepQuery(QDBTABLEDEF* table, std::string& built) {
    const std::string& where = table->pushDown.whereCriteria;
    const std::string& report = table->reportView.criteria;
    if (table->reading.restrictionTerms.empty() && (where.empty() || report.empty()))
        return report.empty() ? std::string_view(where) : std::string_view(report);
    built = QuickBaseTableCache::tableQuery(table);
    return built;
}

// Whether the `n` bytes at a and b are equal; the short texts a step compares
// (a sort, its options, mostly no query) without a call.
bool sameBytes(const char* a, const char* b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    uint64_t x = 0, y = 0, u = 0, v = 0;
    if (n >= 8) {
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        std::memcpy(&u, a + n - 8, 8);
        std::memcpy(&v, b + n - 8, 8);
        return x == y && u == v;
    }
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether `kept` is listSignature(query, r), compared in place: a step of a
// pass builds no signature of its own.
bool isListSignature(std::string_view kept, std::string_view query, const tableReadState& r) {
    const size_t sort = query.size() + 1, options = sort + r.sortFields.size() + 1;
    return kept.size() == options + r.ridOptions.size() && kept[sort - 1] == '\n' && kept[options - 1] == '\n' &&
           sameBytes(kept.data(), query.data(), query.size()) &&
           sameBytes(kept.data() + sort, r.sortFields.data(), r.sortFields.size()) &&
           sameBytes(kept.data() + options, r.ridOptions.data(), r.ridOptions.size());
}

// The id list's options: the sort order of each sort field.
void setListOptions(tableReadState& r) {
    constexpr std::string_view prefix = "sortorder-";
    if (r.ridOptions.size() == prefix.size() + r.sortOrder.size() &&
        sameBytes(r.ridOptions.data(), prefix.data(), prefix.size()) &&
        sameBytes(r.ridOptions.data() + prefix.size(), r.sortOrder.data(), r.sortOrder.size()))
        return;
    r.ridOptions.assign(prefix);
    r.ridOptions += r.sortOrder;
}

}  // namespace

std::string QuickBaseTableCache::tableQuery(QDBTABLEDEF* table) {
    // Key restrictions, pushed WHERE criteria and a report's criteria all hold
    // (asked at every step of a pass: no text is built for no terms).
    if (table->reading.restrictionTerms.empty())
        return queryCriteria::both(table->pushDown.whereCriteria, table->reportView.criteria);
    std::string query = queryCriteria::both(table->reading.restrictionTerms.text(), table->pushDown.whereCriteria);
    return queryCriteria::both(query, table->reportView.criteria);
}

bool QuickBaseTableCache::isComplete(const std::string& dbid, const std::string& signature,
                                     const std::set<int32_t>& fields) const {
    auto flag = tableComplete.find(dbid);
    if (flag == tableComplete.end() || !flag->second) return false;
    auto kept = keptResults.find(dbid);
    if (kept == keptResults.end() || kept->second.signature != signature) return false;
    return std::includes(kept->second.fields.begin(), kept->second.fields.end(), fields.begin(), fields.end());
}

short QuickBaseTableCache::rewind(QDBTABLEDEF* table) {
    tableReadState& r = table->reading;
    QDB* qdb = table->qdb;
    qdb->lastResult = 0;
    r.chunkPosition = 0;
    r.windowStart = 0;
    r.cursor = 0;
    r.droppedUpTo = 0;
    r.heldRecord.clear();
    table->writing.recordChanged = false;
    QDBTABLEDEF* partner = table->pushDown.joinPartner;
    if (r.joinPartnerFields.empty() || !partner) {
        statementParts* statement = currentStatement(table);
        if (statement && statement->serviceStatement && !statement->serviceStatement->recordLoop) {
            table->request.errcode = QDB_NO_ERROR;
            r.recordIds = statement->serviceStatement->recordIds;
            r.recordIndex.clear();
            r.listQuery.clear();
            r.listGiven = true;
            r.positioned = true;
            if (!r.recordIds.empty()) r.currentRecordId = r.recordIds.front();
        } else if (r.listGiven) {
            // A list of a join or a service statement is not this pass's.
            r.recordIds.clear();
            r.recordIndex.clear();
            r.listGiven = false;
        } else if (r.foldPending && r.foldedVersion != qdb->pendingVersion) {
            // The pending changes changed since the list was folded.
            r.recordIds.clear();
            r.recordIndex.clear();
        }
        return 0;
    }
    readJoinIndex(table);
    return 0;
}

RecordStep QuickBaseTableCache::nextRecord(QDBTABLEDEF* table, bool idOnly) {
    tableReadState& r = table->reading;
    QDB* qdb = table->qdb;
    setListOptions(r);
    // A given list (a join index's, a service statement's) is no answer to the query.
    std::string built;
    const std::string_view query = r.listGiven ? std::string_view() : stepQuery(table, built);
    if (!r.recordIds.empty() && !r.listGiven && !isListSignature(r.listQuery, query, r)) {
        // The criteria changed since the list was fetched: it is not this pass's.
        r.recordIds.clear();
        r.recordIndex.clear();
        r.cursor = r.chunkPosition = r.windowStart = 0;
    }
    if (r.recordIds.empty() && !r.listGiven) {
        const std::string signature = listSignature(query, r);
        if (isComplete(table->dbid, signature, r.neededFields)) {
            r.recordIds = keptResults[table->dbid].ids;
        } else {
            client.getRidVector(table->request, table->dbid, std::string(query), r.sortFields, r.ridOptions,
                                r.recordIds);
            if (table->request.errcode != QDB_NO_ERROR) {
                r.recordIds.clear();
                table->request.errdetail += " QuickBaseTableCache::nextRecord";
                QDBSetErrorMessage(qdb, table->request, false);
                return RecordStep::FailureRecorded;
            }
        }
        if (r.foldPending) foldPendingIds(table, r.recordIds);
        r.recordIndex.clear();
        r.listQuery = signature;
    }
    table->writing.recordChanged = false;
    r.positioned = false;
    if (!r.heldRecord.empty()) r.heldRecord.clear();
    qdb->lastResult = 0;
    while (!r.positioned) {
        if (r.recordIds.empty() || r.cursor >= r.recordIds.size()) {
            endPass(table, listSignature(query, r));
            qdb->lastResult = stepCode(RecordStep::NoRecord);
            return RecordStep::NoRecord;
        }
        r.currentRecordId = r.recordIds[r.cursor++];
        if (idOnly) {
            r.positioned = true;
        } else {
            if (fetchRecord(table) != 0) {
                // Not read (999, recorded): a fetch after the failure asks for this record again.
                --r.cursor;
                return RecordStep::FailureRecorded;
            }
        }
    }
    return RecordStep::OnRecord;
}

void QuickBaseTableCache::endPass(QDBTABLEDEF* table, const std::string& signature) {
    tableReadState& r = table->reading;
    bool complete = table->pushDown.joinPartner != nullptr;
    if (!complete) {
        auto records = tableCaches.find(table->dbid);
        // An empty result is complete too: an inner table of a join that has
        // no records is not asked again for every outer row.
        complete = records != tableCaches.end() || r.recordIds.empty();
        for (size_t i = 0; complete && i < r.recordIds.size(); ++i)
            complete = records->second.holdsAll(r.recordIds[i], r.neededFields);
    }
    tableComplete[table->dbid] = complete;
    if (complete) tableCaches[table->dbid].shrinkToFit();
    // A folded list is no answer of the service's to its query.
    if (complete && !r.listGiven && !r.foldPending) {
        keptResult& kept = keptResults[table->dbid];
        kept.signature = signature;
        kept.fields = r.neededFields;
        kept.ids = r.recordIds;
    } else if (!complete) {
        keptResults.erase(table->dbid);
        if (!r.listGiven) r.recordIds.clear();
    }
}

short QuickBaseTableCache::fetchRecord(QDBTABLEDEF* table) {
    tableReadState& r = table->reading;
    QDB* qdb = table->qdb;
    qdb->lastResult = 0;
    if (r.positioned) return 0;
    r.positioned = true;
    // A new record of the transaction is read from its pending line.
    if (r.foldPending && settlePendingRecord(table, r.currentRecordId)) return 0;
    statementParts* statement = currentStatement(table);
    qdbTableCache& records = recordsOf(table);
    if (statement && statement->pushDown.idsOnly && statement->pushDown.wherePushedDown &&
        statement->pushDown.sortsPushedDown && r.restrictionTermCount <= MAX_CRITERIA_TERMS) {
        // Only record ids are needed, and the service did all the filtering.
        if (!records.contains(r.currentRecordId)) records.addIds(r.recordIds);
        if (!records.contains(r.currentRecordId)) records.addIds({r.currentRecordId});
        return 0;
    }
    if (r.restrictionTermCount > MAX_CRITERIA_TERMS && statement) statement->pushDown.sortsPushedDown = false;
    // The table's records were dropped since its chunk was loaded (another
    // statement's flush): the chunk is loaded again from here.
    const bool held = records.holdsAll(r.currentRecordId, r.neededFields);
    if (!held && r.cursor > 0 && (r.cursor - 1 < r.windowStart || changeCounters[table->dbid] != r.changeCounter))
        r.chunkPosition = r.cursor - 1;
    if (!held && r.chunkPosition < r.cursor) {
        short code = GetNextChunkOfRecords(table, tableQuery(table));
        qdb->lastResult = code;
        if (code != 0) return code;
    }
    // Gone from the service since the id list was made: the step moves on.
    if (!held && !records.contains(r.currentRecordId)) r.positioned = false;
    qdb->lastResult = 0;
    return 0;
}

std::string QuickBaseTableCache::getStringCList(QDBTABLEDEF* table) {
    std::string out;
    std::set<int32_t> fields = table->reading.neededFields;
    // Downloads need the field that names each record's subfolder.
    if (table->qdb->downloadFiles && !fields.empty()) {
        const int pathFid = downloadPathField(table->dbid);
        if (pathFid > 0) fields.insert(pathFid);
    }
    for (int32_t fid : fields) {
        if (fid == RIDFID) continue;
        if (!out.empty()) out += '.';
        out += tos<int>(fid);
    }
    // An empty clist would bring the table's default columns.
    return out.empty() ? strRIDFID : out;
}

short QuickBaseTableCache::loadChunkPart(QDBTABLEDEF* table, const std::string& query,
                                         const std::string& options) {
    QDB* qdb = table->qdb;
    client.loadRecordMap(table->request, table->dbid, query, getStringCList(table), table->reading.sortFields,
                         options, &tableCaches[table->dbid], qdb->downloadFiles || qdb->allRevisions,
                         qdb->rawUserField);
    return table->request.errcode == QDB_NO_ERROR ? 0 : 1;
}

short QuickBaseTableCache::GetNextChunkOfRecords(QDBTABLEDEF* table, const std::string& query) {
    tableReadState& r = table->reading;
    QDB* qdb = table->qdb;
    qdbTableCache& records = tableCaches[table->dbid];
    const size_t n = r.recordIds.size();
    // A temporary id is a pending new record, which the service does not have.
    auto loaded = [&](size_t i) { return r.recordIds[i] < 1 || records.holdsAll(r.recordIds[i], r.neededFields); };
    while (r.chunkPosition < n && loaded(r.chunkPosition)) ++r.chunkPosition;
    // The page before the last stays, for a rowset that spans the two.
    if (r.dropBehind && r.windowStart > r.droppedUpTo && r.windowStart <= r.chunkPosition) {
        records.dropRecords(std::vector<int>(r.recordIds.begin() + static_cast<std::ptrdiff_t>(r.droppedUpTo),
                                             r.recordIds.begin() + static_cast<std::ptrdiff_t>(r.windowStart)));
        r.droppedUpTo = r.windowStart;
    }
    r.windowStart = r.chunkPosition;
    r.changeCounter = changeCounters[table->dbid];
    auto fail = [&] {
        QDBSetErrorMessage(qdb, table->request, false);
        return qdb->lastResult;
    };
    if (r.chunkPosition < n) {
        for (;;) {
            const std::string options = "num-" + tos<long long>(r.chunkSize) + ".skp-" +
                                        tos<unsigned long long>(r.chunkPosition) + ".sortorder-" + r.sortOrder;
            // The request's code decides below.
            (void)loadChunkPart(table, query, options);
            if (table->request.errcode != QDB_ERROR_VIEW_TOO_LARGE) break;
            r.chunkSize /= 2;
            if (r.chunkSize <= 60) break;
        }
        if (table->request.errcode != QDB_NO_ERROR) return fail();
    }
    // Records of the window that the page did not bring (changed or reordered
    // since the id list), by id.
    const size_t end = std::min<size_t>(n,
                                        r.chunkPosition + static_cast<size_t>(std::max<int64_t>(r.chunkSize, 1)));
    std::vector<int> missing;
    for (size_t i = r.chunkPosition; i < end; ++i) {
        if (!loaded(i)) missing.push_back(r.recordIds[i]);
        if (missing.size() == static_cast<size_t>(MAX_CRITERIA_TERMS) || (i + 1 == end && !missing.empty())) {
            if (loadChunkPart(table, queryCriteria::recordIdQuery(missing), "") != 0) return fail();
            missing.clear();
        }
    }
    // The first page of a pass through many: room for the pages to come at once.
    if (r.windowStart == 0 && end < n && !r.dropBehind) records.expectRecords(records.size() + (n - end));
    r.chunkPosition += static_cast<uint64_t>(std::max<int64_t>(r.chunkSize, 1));
    if (r.foldPending) applyPendingValues(table);
    return 0;
}

RecordStep QuickBaseTableCache::position(QDBTABLEDEF* table, unsigned int bookmark) {
    tableReadState& r = table->reading;
    QDB* qdb = table->qdb;
    const int rid = static_cast<int>(bookmark);
    r.currentRecordId = rid;
    r.heldRecord.clear();
    qdbTableCache& records = tableCaches[table->dbid];
    // A record this transaction deleted is gone for a cursor opened before
    // the delete too, as one the service deleted is.
    if (auto deleted = qdb->pendingDeletes.find(table->dbid);
        rid >= 1 && deleted != qdb->pendingDeletes.end() && deleted->second.count(rid)) {
        r.positioned = false;
        qdb->lastResult = stepCode(RecordStep::NoRecord);
        return RecordStep::NoRecord;
    }
    if (r.foldPending && !settlePendingRecord(table, rid) && rid < 1) {
        // A new record of the transaction deleted since.
        r.positioned = false;
        qdb->lastResult = stepCode(RecordStep::NoRecord);
        return RecordStep::NoRecord;
    }
    if (records.holdsAll(rid, r.neededFields)) {
        r.positioned = true;
        qdb->lastResult = stepCode(RecordStep::OnRecord);
        return RecordStep::OnRecord;
    }
    if (r.recordIds.empty()) {
        // The list of the pass the bookmark came from: the step's own query.
        r.ridOptions = "sortorder-" + r.sortOrder;
        const std::string query = tableQuery(table);
        client.getRidVector(table->request, table->dbid, query, r.sortFields, r.ridOptions, r.recordIds, true);
        if (table->request.errcode != QDB_NO_ERROR) {
            r.recordIds.clear();
            QDBSetErrorMessage(qdb, table->request, false);
            return RecordStep::FailureRecorded;
        }
        r.recordIndex = client.ridPositions;
        if (r.foldPending) {
            foldPendingIds(table, r.recordIds);
            r.recordIndex.clear();
        }
        r.listQuery = listSignature(query, r);
        r.listGiven = false;
    }
    r.positioned = false;
    if (r.recordIndex.size() != r.recordIds.size()) {
        r.recordIndex.clear();
        for (size_t i = 0; i < r.recordIds.size(); ++i) r.recordIndex[r.recordIds[i]] = i;
    }
    auto at = r.recordIndex.find(rid);
    if (at == r.recordIndex.end()) {
        qdb->lastResult = stepCode(RecordStep::NoRecord);
        return RecordStep::NoRecord;
    }
    r.cursor = at->second + 1;
    // A record its chunk could not bring is loaded by id below.
    (void)fetchRecord(table);
    if (!records.holdsAll(rid, r.neededFields)) {
        // Flushed or written back since its chunk was loaded: load it by id.
        // A failed load fails the positioning: the fields it misses would
        // read as NULL, or the record as deleted.
        if (loadChunkPart(table, queryCriteria::recordIdQuery({rid}), "") != 0) {
            r.positioned = false;
            QDBSetErrorMessage(qdb, table->request, false);
            return RecordStep::FailureRecorded;
        }
        if (r.foldPending) applyPendingValues(table);
    }
    if (!records.contains(rid)) {
        r.positioned = false;
        qdb->lastResult = stepCode(RecordStep::NoRecord);
        return RecordStep::NoRecord;
    }
    r.positioned = true;
    qdb->lastResult = stepCode(RecordStep::OnRecord);
    return RecordStep::OnRecord;
}

short QuickBaseTableCache::closeTable(QDBTABLEDEF*& table) {
    delete table;
    table = nullptr;
    return 0;
}

int QDBRewind(QDBTABLEDEF* table) { return table->qdb->cache.rewind(table); }

RecordStep QDBNextRecord(QDBTABLEDEF* table, bool idOnly) { return table->qdb->cache.nextRecord(table, idOnly); }

RecordStep QDBPosition(QDBTABLEDEF* table, unsigned int recordId) {
    return table->qdb->cache.position(table, recordId);
}

int QDBGetBookmark(QDBTABLEDEF* table, unsigned int* bookmark) {
    *bookmark = static_cast<unsigned int>(table->reading.currentRecordId);
    table->qdb->lastResult = 0;
    return 0;
}

short QDBCloseTable(QDBTABLEDEF*& table) {
    if (!table) return 0;
    if (!table->qdb) {
        delete table;
        table = nullptr;
        return 0;
    }
    return table->qdb->cache.closeTable(table);
}
