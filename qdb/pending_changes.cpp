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
    qdb->pendingDeletes[dbid].insert(recordId);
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
