// The connection's pending changes: the chunking of a table's CSV lines and
// the queue of record ids to purge.
#include "qdb/pending_changes.h"

#include <algorithm>

#include "qdb/connection_record.h"
#include "qdb/qdb.h"

size_t chunkedCSVString::lineCount() const {
    size_t lines = 0;
    // Counted from the record ids, one per line, so the text needs no scan for line ends.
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
    // Only digits, or nothing, follow the last "~" here. "dbid~5" is an ordinary report and gives
    // false, while a bare "dbid~" gives true; "dbid~5~VARS" has already returned at the "V".
    return tilde + 1 == name.size();
}

bool appendPendingLine(QDB* qdb, const std::string& dbid, const std::set<int>& fids, const std::string& line,
                       int recordId) {
    if (isPseudoTableName(dbid)) return false;
    // Without a connection record, or with a chunk size of zero or less, 1000000 applies, which
    // puts the limit below at 900000 bytes.
    const uint64_t chunkSize = qdb->dbc && qdb->dbc->csvChunkSize > 0
                                   ? static_cast<uint64_t>(qdb->dbc->csvChunkSize)
                                   : 1000000u;
    const uint64_t limit = chunkSize * 9 / 10;
    std::vector<pendingChunk>& chunks = qdb->pendingCSV[dbid].chunks;
    if (chunks.empty() || chunks.back().fids != fids || chunks.back().text.size() > limit) {
        chunks.emplace_back();
        chunks.back().fids = fids;
    }
    pendingChunk& chunk = chunks.back();
    chunk.text += line;
    // Ids and lines must stay parallel: takePendingLine finds a line's text by the position of its
    // id, and gives up when the two counts differ.
    chunk.recordIds.push_back(recordId);
    ++qdb->pendingVersion;
    return true;
}

bool addPendingDelete(QDB* qdb, const std::string& dbid, int recordId) {
    if (recordId < 1 || isPseudoTableName(dbid)) return false;
    // Only a first insertion is journalled. A record already queued before a mark therefore gets
    // no entry after it, and restorePending will not undo the earlier deletion.
    if (qdb->pendingDeletes[dbid].insert(recordId).second) qdb->deletionJournal.emplace_back(dbid, recordId);
    ++qdb->pendingVersion;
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

bool hasPendingChanges(const QDB* qdb, const std::string& dbid) {
    auto lines = qdb->pendingCSV.find(dbid);
    // Looks up with find, since operator[] would leave an empty entry behind for a table that was
    // merely asked about.
    if (lines != qdb->pendingCSV.end() && !lines->second.empty()) return true;
    auto ids = qdb->pendingDeletes.find(dbid);
    return ids != qdb->pendingDeletes.end() && !ids->second.empty();
}

std::vector<size_t> csvLineEnds(const std::string& text) {
    std::vector<size_t> ends;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled inner quote flips the flag twice and so leaves it unchanged. For two lines "a"
        // CR LF "b" CR LF, the CR at index 3 is outside quotes, the LF at 4 is skipped and the
        // recorded end is 5, one past the LF; the second end is 10.
        if (text[i] == '"') quoted = !quoted;
        else if (!quoted && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ends.push_back(++i + 1);
    }
    if (!text.empty() && (ends.empty() || ends.back() != text.size())) ends.push_back(text.size());
    return ends;
}

std::vector<std::string> csvCells(const std::string& text, size_t begin, size_t end) {
    // Starts with one cell, so an empty range gives a single empty cell and a trailing comma gives
    // an empty last one.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        // Must be tested before the plain quote case, which would otherwise close the cell at the
        // first half of a doubled quote.
        if (c == '"' && quoted && i + 1 < end && text[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            cells.emplace_back();
        } else if (!quoted && (c == '\r' || c == '\n')) {
            break;
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

bool takePendingLine(QDB* qdb, const std::string& dbid, int recordId, std::set<int>& fids,
                     std::vector<std::string>& cells) {
    auto table = qdb->pendingCSV.find(dbid);
    if (table == qdb->pendingCSV.end()) return false;
    std::vector<pendingChunk>& chunks = table->second.chunks;
    // Chunks are searched from the newest back, and the ids within each from the end, so the line
    // found is the record's latest.
    for (size_t c = chunks.size(); c-- > 0;) {
        pendingChunk& chunk = chunks[c];
        auto at = std::find(chunk.recordIds.rbegin(), chunk.recordIds.rend(), recordId);
        if (at == chunk.recordIds.rend()) continue;
        const std::vector<size_t> ends = csvLineEnds(chunk.text);
        // Without one record id per line the lines cannot be told apart.
        if (ends.size() != chunk.recordIds.size()) return false;
        // Turns the reverse iterator into a forward index. With ids 7, 9, 7 and a search for 7,
        // rend() - at is 3 and the line is 2.
        const size_t line = static_cast<size_t>(chunk.recordIds.rend() - at) - 1;
        const size_t begin = line == 0 ? 0 : ends[line - 1];
        // A failed statement takes its changes back to its mark: keep the
        // lines as they are before the first one taken out of them.
        if (qdb->markOpen && !qdb->linesBeforeTake.count(dbid)) qdb->linesBeforeTake.emplace(dbid, table->second);
        fids = chunk.fids;
        cells = csvCells(chunk.text, begin, ends[line]);
        chunk.text.erase(begin, ends[line] - begin);
        // Text and id go together, which keeps the positions of the remaining lines valid.
        chunk.recordIds.erase(chunk.recordIds.begin() + static_cast<std::ptrdiff_t>(line));
        // Empty chunks and then empty tables are removed because hasPendingChanges judges by the
        // presence of chunks, not by their lines. `chunk` must not be used after this erase, nor
        // `chunks` after the next.
        if (chunk.recordIds.empty()) chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(c));
        if (chunks.empty()) qdb->pendingCSV.erase(table);
        ++qdb->pendingVersion;
        return true;
    }
    return false;
}

pendingMark markPending(QDB* qdb) {
    // Only one mark is open at a time: a new one discards the copies kept for the previous one.
    qdb->linesBeforeTake.clear();
    qdb->markOpen = true;
    pendingMark mark;
    for (const auto& [dbid, lines] : qdb->pendingCSV) {
        pendingMark::lineEnd& end = mark.lines[dbid];
        end.chunks = lines.chunks.size();
        if (!lines.chunks.empty()) {
            // The last chunk's sizes are enough, since appending changes no earlier chunk; lines
            // taken out are covered by the copies in linesBeforeTake.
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
    // With its records dropped the table no longer counts as completely cached.
    cache.tableComplete[dbid] = false;
    ++cache.changeCounters[dbid];
}

}  // namespace

void keepPending(QDB* qdb) {
    qdb->linesBeforeTake.clear();
    // With the mark closed, takePendingLine stops copying a table's lines before it changes them.
    qdb->markOpen = false;
}

void restorePending(QDB* qdb, const pendingMark& mark) {
    // Lines taken out since the mark come back first; what was appended after
    // the mark is then cut off as for any table.
    for (auto& [dbid, lines] : qdb->linesBeforeTake) {
        // The copy may already hold lines appended between the mark and the first take; the loop
        // over pendingCSV below cuts those off.
        qdb->pendingCSV[dbid] = std::move(lines);
        forgetRecords(qdb->cache, dbid);
    }
    keepPending(qdb);
    for (auto entry = qdb->pendingCSV.begin(); entry != qdb->pendingCSV.end();) {
        std::vector<pendingChunk>& chunks = entry->second.chunks;
        auto marked = mark.lines.find(entry->first);
        // A table that had nothing pending at the mark gets zeros, so all its chunks go and its
        // entry is erased.
        const pendingMark::lineEnd end = marked == mark.lines.end() ? pendingMark::lineEnd{} : marked->second;
        // Growth shows as more chunks, or as a longer last chunk with the same count. Marked at 2
        // chunks and 500 bytes, a table now at 2 chunks and 620 bytes is cut back to 500.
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
        else
            ++entry;
    }
    std::vector<std::pair<std::string, int>>& journal = qdb->deletionJournal;
    for (size_t i = mark.deletions; i < journal.size(); ++i) {
        auto ids = qdb->pendingDeletes.find(journal[i].first);
        // The queued ids of this table may already be gone, and then there is nothing to take
        // back.
        if (ids == qdb->pendingDeletes.end()) continue;
        ids->second.erase(journal[i].second);
        if (ids->second.empty()) qdb->pendingDeletes.erase(ids);
        forgetRecords(qdb->cache, journal[i].first);
    }
    // The guard matters because resize on a journal shorter than the mark would pad it with blank
    // entries.
    if (journal.size() > mark.deletions) journal.resize(mark.deletions);
    for (auto entry = qdb->pendingSystemDeletes.begin(); entry != qdb->pendingSystemDeletes.end();) {
        auto marked = mark.systemRows.find(entry->first);
        const size_t keep = marked == mark.systemRows.end() ? 0 : marked->second;
        if (entry->second.size() > keep) entry->second.resize(keep);
        if (entry->second.empty()) entry = qdb->pendingSystemDeletes.erase(entry);
        else
            ++entry;
    }
    // Reads make their overlay of what is pending anew.
    ++qdb->pendingVersion;
    // The new version alone is not enough: applyPendingValues accepts an overlay that is already
    // made without comparing versions, and would lay the withdrawn values over the records.
    qdb->pendingOverlays.clear();
}
