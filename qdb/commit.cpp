// Commit of the connection's pending changes: every table's CSV lines as
// API_ImportFromCSV requests, then the deleted records as API_PurgeRecords of
// at most 100 ids each (first, for a table whose new records the import
// matches by a value that a deleted record may hold). Nothing that was not
// sent is dropped: it stays pending for the next commit and the failure is
// reported.
//
// A request that the service answered with an error wrote nothing (it checks a
// whole import before writing), so it may be sent again. After "82" the
// request is sent again with half as many chunks, and a single chunk with half
// its lines. After a transport failure ("17") or an unreadable reply the
// service may or may not have imported the lines (unless the request never
// left: no connection could be made); only lines that an import
// matches to one record (a non-empty value of the merge field, which is sent
// only with new records, or of the key field, which a stored record's line
// carries) are sent again, since sending them twice changes the same record
// twice; the others would add a second copy, so they are given up and reported.
//
// Under autocommit a failed commit belongs to the one statement that wrote the
// changes: what it could not send is discarded with it, so that no later
// statement or close sends it, and the application may run it again.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "base/helpers.h"
#include "client/query_string.h"
#include "client/quickbase_client.h"
#include "qdb/csv_write_cache.h"
#include "qdb/pending_changes.h"
#include "qdb/qdb.h"
#include "qdb/writeback.h"

namespace {

constexpr size_t PURGE_BATCH = 100;

// True when a failed request may still have been carried out by the service.
bool outcomeUnknown(const std::string& code) {
    return code == QDB_ERROR_HTTP || code == QDB_ERROR_XML_PARSING || code == QDB_ERROR_LOGIN_TIMEOUT ||
           code == QDB_ERROR_CONNECTION_TIMEOUT || code == QDB_ERROR_OPERATION_CANCELED;
}

// Whether cell `index` of one CSV line holds a value (quotes aside).
bool cellFilled(const std::string& text, size_t begin, size_t end, size_t index) {
    bool quoted = false;
    size_t cell = 0;
    for (size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c == '"' && quoted && i + 1 < end && text[i + 1] == '"') {
            // A doubled quote inside a quoted cell is a quote of the value.
            if (cell == index) return true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            ++cell;
        } else if (!quoted && (c == '\r' || c == '\n')) {
            break;
        } else if (cell == index) {
            return true;
        }
        if (cell > index) break;
    }
    return false;
}

struct tableImport {
    QDB* qdb;
    const std::string& dbid;
    std::vector<pendingChunk>& chunks;
    std::string mergeFid;  // the table's merge field, sent only where it may match
    int keyFid = 3;
    size_t givenUp = 0;    // lines of new records whose outcome is unknown
    bool failed = false;   // lines stay pending
    requestState failure;  // the request that stopped the table or gave lines up

    tableImport(QDB* q, const std::string& d, std::vector<pendingChunk>& c) : qdb(q), dbid(d), chunks(c) {
        auto schema = qdb->cache.client.schemaCache.find(dbid);
        std::string key = schema == qdb->cache.client.schemaCache.end() ? "3" : schema->second.key_fid;
        if (qdb->cache.client.setting("IGNOREMERGEFIELD").empty() &&
            schema != qdb->cache.client.schemaCache.end() && schema->second.unique_fid != key)
            mergeFid = schema->second.unique_fid;
        keyFid = STOI(key) > 0 ? STOI(key) : 3;
    }

    // The merge field of the request of chunks [first, last): only when every
    // line is a new record and carries the field. The service then matches on
    // it instead of the record id or key, so a stored record's line (which
    // names its record) would otherwise be matched by a value it may change.
    std::string mergeFor(size_t first, size_t last) const {
        if (mergeFid.empty() || !chunks[first].fids.count(STOI(mergeFid))) return "";
        for (size_t c = first; c < last; ++c) {
            if (chunks[c].recordIds.empty()) return "";
            for (int id : chunks[c].recordIds)
                if (id >= 1) return "";
        }
        return mergeFid;
    }

    // Whether sending the line again changes the record it changed the first
    // time rather than adding one: the field the import matches by (`matchFid`)
    // is a column with a value.
    bool repeatable(const pendingChunk& chunk, size_t begin, size_t end, int matchFid) const {
        size_t position = 0;
        for (int fid : chunk.fids) {
            if (fid == matchFid) return cellFilled(chunk.text, begin, end, position);
            ++position;
        }
        return false;
    }

    // Keeps the lines of chunks [first, last) that `keep`(chunk, begin, end,
    // record id) takes; a chunk without one record id per line, whose lines
    // cannot be told apart, is asked once with no id. Returns the new end of
    // the range (emptied chunks are removed) and counts the lines dropped.
    template <class Keep>
    size_t keepLines(size_t first, size_t last, size_t& dropped, Keep keep) {
        for (size_t c = first; c < last;) {
            pendingChunk& chunk = chunks[c];
            std::vector<size_t> ends = csvLineEnds(chunk.text);
            pendingChunk kept;
            kept.fids = chunk.fids;
            if (ends.size() != chunk.recordIds.size()) {
                if (keep(chunk, 0, chunk.text.size(), nullptr)) kept = chunk;
                else
                    dropped += ends.size();
            } else {
                size_t begin = 0;
                for (size_t line = 0; line < ends.size(); ++line) {
                    if (keep(chunk, begin, ends[line], &chunk.recordIds[line])) {
                        kept.text.append(chunk.text, begin, ends[line] - begin);
                        kept.recordIds.push_back(chunk.recordIds[line]);
                    } else {
                        ++dropped;
                    }
                    begin = ends[line];
                }
            }
            if (kept.text.empty()) {
                chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(c));
                --last;
            } else {
                chunk = std::move(kept);
                ++c;
            }
        }
        return last;
    }

    // Drops the lines of chunks [first, last) that must not be sent twice;
    // returns the new end of the range.
    size_t dropUnrepeatable(size_t first, size_t last, int matchFid) {
        return keepLines(first, last, givenUp,
                         [&](const pendingChunk& chunk, size_t begin, size_t end, const int* id) {
                             return id && repeatable(chunk, begin, end, matchFid);
                         });
    }

    // Splits a chunk into two of half its lines each; false for a single line.
    bool split(size_t c) {
        pendingChunk& chunk = chunks[c];
        std::vector<size_t> ends = csvLineEnds(chunk.text);
        if (ends.size() < 2) return false;
        size_t half = ends.size() / 2;
        pendingChunk second;
        second.fids = chunk.fids;
        second.text = chunk.text.substr(ends[half - 1]);
        chunk.text.resize(ends[half - 1]);
        if (chunk.recordIds.size() == ends.size()) {
            second.recordIds.assign(chunk.recordIds.begin() + static_cast<std::ptrdiff_t>(half),
                                    chunk.recordIds.end());
            chunk.recordIds.resize(half);
        }
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(second));
        return true;
    }

    // Whether a new record's line carries the value the import matches
    // records by (the merge field, or a key field other than Record ID#).
    bool addsByMatchValue() const {
        const int fid = mergeFid.empty() ? keyFid : STOI(mergeFid);
        if (fid == RIDFID) return false;
        for (const pendingChunk& chunk : chunks) {
            if (!chunk.fids.count(fid)) continue;
            if (chunk.recordIds.empty()) return true;
            for (int id : chunk.recordIds)
                if (id < 1) return true;
        }
        return false;
    }

    // Drops the lines of the stored records `ids`, which were purged.
    void dropRecords(const std::set<int>& ids) {
        size_t dropped = 0;
        keepLines(0, chunks.size(), dropped,
                  [&](const pendingChunk&, size_t, size_t, const int* id) { return !id || !ids.count(*id); });
    }

    void run() {
        requestState& st = qdb->cache.client.state;
        size_t perRequest = qdb->cache.client.setting("CSVCHUNKSIZE").empty() ? chunks.size() : 1;
        size_t next = 0;
        while (next < chunks.size()) {
            // One request takes consecutive chunks with the same columns.
            size_t last = next + 1;
            while (last < chunks.size() && last - next < perRequest && chunks[last].fids == chunks[next].fids)
                ++last;
            size_t bytes = 0;
            for (size_t c = next; c < last; ++c) bytes += chunks[c].text.size();
            std::string text;
            text.reserve(bytes);
            for (size_t c = next; c < last; ++c) text += chunks[c].text;
            const std::string merge = mergeFor(next, last);
            int rid = qdb->cache.client.importFromCSV(
                st, dbid, text, QuickBaseClient::makePeriodDelimitedList(chunks[next].fids), merge);
            if (st.ok()) {
                qdb->cache.lastRecordId = rid;
                qdb->cache.lastRecordTable = dbid;
                next = last;
                continue;
            }
            const std::string code = st.errcode;
            if (outcomeUnknown(code) && !st.undelivered) {
                size_t before = givenUp;
                last = dropUnrepeatable(next, last, merge.empty() ? keyFid : STOI(merge));
                if (givenUp > before) failure = st;
            }
            size_t sent = last - next;
            if (code == QDB_ERROR_OP_TOOK_TOO_LONG || (code == QDB_ERROR_HTTP && sent > 0)) {
                if (sent > 1) {
                    perRequest = sent / 2;
                    continue;
                }
                if (code == QDB_ERROR_OP_TOOK_TOO_LONG && split(next)) {
                    perRequest = 1;
                    continue;
                }
            }
            failed = true;
            failure = st;
            break;
        }
        chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(next));
    }
};

size_t lineCount(const std::vector<pendingChunk>& chunks) {
    size_t lines = 0;
    for (const pendingChunk& chunk : chunks)
        lines += chunk.recordIds.empty() ? csvLineEnds(chunk.text).size() : chunk.recordIds.size();
    return lines;
}

// The records the table's reads kept are stale once the service changed it.
void dropTableCache(QuickBaseTableCache& cache, const std::string& dbid) {
    cache.tableCaches.erase(dbid);
    cache.keptResults.erase(dbid);
    cache.tableComplete[dbid] = false;
    ++cache.changeCounters[dbid];
}

// What becomes of the changes a failed request left: " N <what> of table X
// stay pending for the next commit." or, discarded, "were not <done>." Where
// the request's outcome is unknown the note says they may have been <done>.
std::string leftNote(size_t count, const char* what, const char* done, const std::string& dbid,
                     failedChanges failed, bool unknown) {
    std::string note = " " + tos(count) + " " + what + " of table " + dbid;
    if (failed == failedChanges::stayPending)
        return note + " stay pending for the next commit" +
               (unknown ? "; the failed request may or may not have carried them out." : ".");
    return note + (unknown ? " may or may not have been " : " were not ") + done + ".";
}

// Whether a failed import wrote a user's full name, as the driver shows users,
// into a single-user field: the service takes only an e-mail address or a
// user name there, which the note on the refusal then says.
bool wroteFullUserName(QDB* qdb, const std::string& dbid, const std::vector<pendingChunk>& chunks) {
    const QuickBaseClient& client = qdb->cache.client;
    auto schema = client.schemaCache.find(dbid);
    if (schema == client.schemaCache.end()) return false;
    std::vector<std::string> written;
    for (const pendingChunk& chunk : chunks) {
        std::vector<bool> singleUser;
        for (int fid : chunk.fids) {
            bool single = false;
            if (auto field = schema->second.fields.find(fid); field != schema->second.fields.end()) {
                auto type = field->second.find("@field_type");
                single = type != field->second.end() && type->second == "userid";
            }
            singleUser.push_back(single);
        }
        size_t begin = 0;
        for (size_t end : csvLineEnds(chunk.text)) {
            const std::vector<std::string> cells = csvCells(chunk.text, begin, end);
            begin = end;
            for (size_t i = 0; i < cells.size() && i < singleUser.size(); ++i)
                if (singleUser[i] && cells[i].find('@') == std::string::npos) written.push_back(cells[i]);
        }
    }
    if (written.empty()) return false;
    learnUserNames(qdb, dbid);
    std::set<std::string> names;
    for (const auto& user : client.userNameById) names.insert(user.second);
    for (const std::string& name : written)
        if (names.count(name)) return true;
    return false;
}

// Purges the table's pending deletions, 100 ids a request in ascending order.
// Ids whose purge succeeded leave the set; on failure the rest stays.
bool purgeTable(QDB* qdb, const std::string& dbid, std::set<int>& ids, requestState& failure,
                failedChanges failed) {
    requestState& st = qdb->cache.client.state;
    bool changed = false;
    bool ok = true;
    while (!ids.empty()) {
        std::vector<int> batch;
        for (auto it = ids.begin(); it != ids.end() && batch.size() < PURGE_BATCH; ++it) batch.push_back(*it);
        qdb->cache.client.purgeRecords(st, dbid, queryCriteria::recordIdQuery(batch));
        if (!st.ok()) {
            failure = st;
            failure.errdetail += leftNote(ids.size(), "record deletion(s)", "made", dbid, failed,
                                          QDBOutcomeUnknown(st));
            ok = false;
            break;
        }
        changed = true;
        ids.erase(ids.begin(), ids.upper_bound(batch.back()));
    }
    if (changed) dropTableCache(qdb->cache, dbid);
    return ok;
}

}  // namespace

bool QDBOutcomeUnknown(const requestState& failed) {
    return outcomeUnknown(failed.errcode) && !failed.undelivered;
}

short QDBCommitTxn(QDB* qdb, failedChanges failed) {
    qdb->lastResult = 0;
    bool anyFailed = false;
    requestState failure;
    std::string notes;

    for (auto entry = qdb->pendingCSV.begin(); entry != qdb->pendingCSV.end();) {
        const std::string& dbid = entry->first;
        std::vector<pendingChunk>& chunks = entry->second.chunks;
        const size_t before = chunks.size();
        tableImport import(qdb, dbid, chunks);
        // A new record with the match value of a record deleted in this
        // transaction would be merged into that record by the import and
        // purged with it: such a table's deletions go first.
        auto deletions = qdb->pendingDeletes.find(dbid);
        if (deletions != qdb->pendingDeletes.end() && !deletions->second.empty() && import.addsByMatchValue()) {
            const std::set<int> deleted = deletions->second;
            requestState purgeFailure;
            if (anyFailed || !purgeTable(qdb, dbid, deletions->second, purgeFailure, failed)) {
                if (!anyFailed) failure = purgeFailure;
                anyFailed = true;
                notes += leftNote(lineCount(chunks), "CSV line(s)", "written", dbid, failed, false);
                ++entry;
                continue;
            }
            import.dropRecords(deleted);
        }
        import.run();
        if (chunks.size() != before || import.givenUp > 0) dropTableCache(qdb->cache, dbid);
        if (import.givenUp > 0)
            notes += " " + tos(import.givenUp) + " new record(s) of table " + dbid +
                     " may or may not have been added; they are not sent again.";
        if (import.failed || import.givenUp > 0) {
            anyFailed = true;
            failure = import.failure;
            if (import.failed && !chunks.empty() && wroteFullUserName(qdb, dbid, chunks))
                notes +=
                    " A user field takes the user's e-mail address or user name, not the full name it reads as.";
            if (import.failed && !chunks.empty())
                notes += leftNote(lineCount(chunks), "CSV line(s)", "written", dbid, failed,
                                  QDBOutcomeUnknown(failure));
        }
        if (chunks.empty()) entry = qdb->pendingCSV.erase(entry);
        else
            ++entry;
    }

    // Deletions go out only after every import of this commit succeeded.
    size_t withheld = 0;
    for (auto entry = qdb->pendingDeletes.begin(); entry != qdb->pendingDeletes.end();) {
        if (!anyFailed) {
            requestState purgeFailure;
            if (!purgeTable(qdb, entry->first, entry->second, purgeFailure, failed)) {
                anyFailed = true;
                failure = purgeFailure;
            }
        } else {
            withheld += entry->second.size();
        }
        if (entry->second.empty()) entry = qdb->pendingDeletes.erase(entry);
        else
            ++entry;
    }
    if (qdb->pendingDeletes.empty()) qdb->deletionJournal.clear();
    if (withheld > 0)
        notes += failed == failedChanges::stayPending
                     ? " " + tos(withheld) +
                           " record deletion(s) were not sent and stay pending for the next commit."
                     : " " + tos(withheld) + " record deletion(s) were not sent.";
    // Reads make their overlay of what is still pending anew.
    ++qdb->pendingVersion;
    qdb->pendingOverlays.clear();

    if (!anyFailed) return 0;
    if (failed == failedChanges::discarded) {
        notes += " Nothing of the statement stays pending.";
        QDBDiscardPending(qdb);
    } else if (hasPendingChanges(qdb)) {
        notes += " SQLEndTran with SQL_ROLLBACK discards what stays pending.";
    }
    failure.errdetail += notes;
    QDBSetErrorMessage(qdb, failure, false);
    return qdb->lastResult;
}
