// The connection's pending changes: the chunking of a table's CSV lines and
// the queue of record ids to purge.
#include "qdb/pending_changes.h"

#include "odbc/handles.h"
#include "qdb/qdb.h"

size_t chunkedCSVString::lineCount() const {
    size_t lines = 0;
    for (const pendingChunk& chunk : chunks) lines += chunk.recordIds.size();
    return lines;
}

bool isPseudoTableName(const std::string& name) {
    if (name.rfind("@@", 0) == 0) return true;
    // "dbid~qid" is a report of an ordinary table; a word after a "~" names a
    // system table ("dbid~fields", "dbid~5~VARS").
    const size_t tilde = name.rfind('~');
    if (tilde == std::string::npos) return false;
    for (size_t i = tilde + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return true;
    }
    return tilde + 1 == name.size();
}

bool appendPendingLine(QDB* qdb, const std::string& dbid, const std::set<int>& fids, const std::string& line,
                       int recordId) {
    if (isPseudoTableName(dbid)) return false;
    const uint64_t chunkSize = qdb->dbc && qdb->dbc->csvChunkSize > 0 ? static_cast<uint64_t>(qdb->dbc->csvChunkSize)
                                                                      : 1000000u;
    const uint64_t limit = chunkSize * 9 / 10;
    std::vector<pendingChunk>& chunks = qdb->pendingCSV[dbid].chunks;
    if (chunks.empty() || chunks.back().fids != fids || chunks.back().text.size() > limit) {
        chunks.emplace_back();
        chunks.back().fids = fids;
    }
    pendingChunk& chunk = chunks.back();
    chunk.text += line;
    chunk.recordIds.push_back(recordId);
    return true;
}

bool addPendingDelete(QDB* qdb, const std::string& dbid, int recordId) {
    if (recordId < 1 || isPseudoTableName(dbid)) return false;
    if (qdb->pendingDeletes[dbid].insert(recordId).second) qdb->deletionJournal.emplace_back(dbid, recordId);
    return true;
}

bool hasPendingChanges(const QDB* qdb) {
    for (const auto& [dbid, lines] : qdb->pendingCSV) {
        if (!lines.empty()) return true;
    }
    for (const auto& [dbid, ids] : qdb->pendingDeletes) {
        if (!ids.empty()) return true;
    }
    return false;
}

pendingMark markPending(const QDB* qdb) {
    pendingMark mark;
    for (const auto& [dbid, lines] : qdb->pendingCSV) {
        pendingMark::lineEnd& end = mark.lines[dbid];
        end.chunks = lines.chunks.size();
        if (!lines.chunks.empty()) {
            end.text = lines.chunks.back().text.size();
            end.lines = lines.chunks.back().recordIds.size();
        }
    }
    mark.deletions = qdb->deletionJournal.size();
    for (const auto& [name, rows] : qdb->pendingSystemDeletes) mark.systemRows[name] = rows.size();
    return mark;
}

namespace {

void forgetRecords(QuickBaseTableCache& cache, const std::string& dbid) {
    cache.tableCaches.erase(dbid);
    cache.keptResults.erase(dbid);
    cache.tableComplete[dbid] = false;
    ++cache.changeCounters[dbid];
}

}  // namespace

void restorePending(QDB* qdb, const pendingMark& mark) {
    for (auto entry = qdb->pendingCSV.begin(); entry != qdb->pendingCSV.end();) {
        std::vector<pendingChunk>& chunks = entry->second.chunks;
        auto marked = mark.lines.find(entry->first);
        const pendingMark::lineEnd end = marked == mark.lines.end() ? pendingMark::lineEnd{} : marked->second;
        const bool grown = chunks.size() > end.chunks ||
                           (end.chunks > 0 && chunks.size() == end.chunks && chunks.back().text.size() > end.text);
        if (grown) {
            chunks.resize(end.chunks);
            if (!chunks.empty()) {
                chunks.back().text.resize(end.text);
                chunks.back().recordIds.resize(end.lines);
            }
            forgetRecords(qdb->cache, entry->first);
        }
        if (chunks.empty()) entry = qdb->pendingCSV.erase(entry);
        else ++entry;
    }
    std::vector<std::pair<std::string, int>>& journal = qdb->deletionJournal;
    for (size_t i = mark.deletions; i < journal.size(); ++i) {
        auto ids = qdb->pendingDeletes.find(journal[i].first);
        if (ids == qdb->pendingDeletes.end()) continue;
        ids->second.erase(journal[i].second);
        if (ids->second.empty()) qdb->pendingDeletes.erase(ids);
        forgetRecords(qdb->cache, journal[i].first);
    }
    if (journal.size() > mark.deletions) journal.resize(mark.deletions);
    for (auto entry = qdb->pendingSystemDeletes.begin(); entry != qdb->pendingSystemDeletes.end();) {
        auto marked = mark.systemRows.find(entry->first);
        const size_t keep = marked == mark.systemRows.end() ? 0 : marked->second;
        if (entry->second.size() > keep) entry->second.resize(keep);
        if (entry->second.empty()) entry = qdb->pendingSystemDeletes.erase(entry);
        else ++entry;
    }
}
