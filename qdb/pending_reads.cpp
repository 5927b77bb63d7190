// Reading a table with pending changes. The pending CSV lines stay the one
// record of what a transaction wrote: a pass reads them back into an overlay
// (made again only after they changed), undoing what the import form added
// (user ids in angle brackets, the duration unit), and lays it over the
// records the service gives.
#include "qdb/pending_reads.h"

#include <algorithm>
#include <set>

#include "base/constants.h"
#include "base/helpers.h"
#include "qdb/connection_record.h"
#include "qdb/csv_write_cache.h"
#include "qdb/pending_changes.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"

namespace {

// A cell of a pending line as the record cache would hold it after the import.
std::string cachedForm(QDBTABLEDEF* table, int fid, const std::string& value) {
    const tableWriteState& w = table->writing;
    if (value.empty()) return value;
    if (w.userFids.count(fid) && value.size() > 2 && value.front() == '<' && value.back() == '>')
        return value.substr(1, value.size() - 2);
    if (w.durationFids.count(fid) && table->qdb->dbc) return durationFromImport(*table->qdb->dbc, value);
    if (w.percentFids.count(fid) && table->qdb->dbc) return percentFromImport(*table->qdb->dbc, value);
    // The service gives every line break back as LF: a pending text reads so
    // too, before the commit as after it (the import still carries it as written).
    const int index = table->columnOfField(fid);
    const QDBCOLUMNDEF* column = index >= 0 ? table->column(static_cast<unsigned>(index)) : nullptr;
    if (column && column->qbType == FT_TEXT && value.find('\r') != std::string::npos) {
        std::string lines;
        size_t i = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(value.c_str());
        while (i < value.size())
            if (const unsigned char c = lineBreakByte(bytes, i)) lines += static_cast<char>(c);
            else
                lines += value[i++];  // a NUL of the value's own
        return lines;
    }
    return value;
}

// Stages the line text[begin, end) of record `rid` with columns `fids`; a
// new record not yet in the overlay joins its new records.
void stageLine(QDBTABLEDEF* table, pendingOverlay& overlay, int rid, const std::set<int>& fids,
               const std::string& text, size_t begin, size_t end) {
    const std::vector<std::string> cells = csvCells(text, begin, end);
    if (rid < 1 && !overlay.values.contains(rid) &&
        std::find(overlay.newIds.begin(), overlay.newIds.end(), rid) == overlay.newIds.end())
        overlay.newIds.push_back(rid);
    overlay.values.beginRecord(rid);
    size_t cell = 0;
    for (int fid : fids) {
        if (cell >= cells.size()) break;
        const std::string value = cachedForm(table, fid, cells[cell++]);
        overlay.values.beginCell(fid);
        overlay.values.appendCell(value.data(), value.size());
        overlay.values.endCell();
    }
    overlay.values.endRecord();
}

void makeOverlay(QDBTABLEDEF* table, pendingOverlay& overlay) {
    QDB* qdb = table->qdb;
    classifyFields(table);
    overlay.values.clear();
    overlay.newIds.clear();
    auto lines = qdb->pendingCSV.find(table->dbid);
    if (lines != qdb->pendingCSV.end()) {
        for (const pendingChunk& chunk : lines->second.chunks) {
            const std::vector<size_t> ends = csvLineEnds(chunk.text);
            if (ends.size() != chunk.recordIds.size()) continue;
            size_t begin = 0;
            for (size_t line = 0; line < ends.size(); ++line) {
                stageLine(table, overlay, chunk.recordIds[line], chunk.fids, chunk.text, begin, ends[line]);
                begin = ends[line];
            }
        }
    }
    // Later lines of a record go over its earlier ones.
    overlay.values.commitLoad();
    overlay.version = qdb->pendingVersion;
    overlay.made = true;
}

// The table's overlay when it was current at `before`, or null: it is made
// anew at the next pass instead.
pendingOverlay* currentAt(QDBTABLEDEF* table, uint64_t before) {
    auto overlay = table->qdb->pendingOverlays.find(table->dbid);
    if (overlay == table->qdb->pendingOverlays.end() || !overlay->second.made || overlay->second.version != before)
        return nullptr;
    return &overlay->second;
}

// The table's overlay; made again when `current` and the lines changed since.
pendingOverlay& overlayOf(QDBTABLEDEF* table, bool current) {
    pendingOverlay& overlay = table->qdb->pendingOverlays[table->dbid];
    if (!overlay.made || (current && overlay.version != table->qdb->pendingVersion)) makeOverlay(table, overlay);
    return overlay;
}

const std::set<int>* deletionsOf(const QDBTABLEDEF* table) {
    auto ids = table->qdb->pendingDeletes.find(table->dbid);
    return ids == table->qdb->pendingDeletes.end() ? nullptr : &ids->second;
}

// Stages record `rid` of the overlay into `records`, with an empty value for
// each of `absent` it has not.
void stage(qdbTableCache& records, const qdbTableCache& values, int rid, const std::set<int32_t>* absent) {
    records.beginRecord(rid);
    std::map<int, std::string> fields = values.fields(rid);
    fields.erase(3);
    if (absent)
        for (int32_t fid : *absent) fields.emplace(fid, std::string());
    for (const auto& [fid, text] : fields) {
        records.beginCell(fid);
        records.appendCell(text.data(), text.size());
        records.endCell();
    }
    records.endRecord();
}

}  // namespace

short QDBFoldPending(QDBTABLEDEF* table, std::string& reason) {
    tableReadState& r = table->reading;
    r.foldPending = table->qdb && hasPendingChanges(table->qdb, table->dbid);
    if (!r.foldPending) return 0;
    if (table->qid != 0) {
        reason = "a report shows only what the service selects";
        return 3;
    }
    // The record id is a virtual field, yet known: a new record's reads as NULL.
    for (const QDBCOLUMNDEF& column : table->columns) {
        if (column.fieldKind == FK_PLAIN || column.fid == RIDFID || !r.neededFields.count(column.fid)) continue;
        reason = "the service has not computed its column '" + column.name + "' for them";
        return 3;
    }
    return 1;
}

void foldPendingIds(QDBTABLEDEF* table, std::vector<int32_t>& ids) {
    pendingOverlay& overlay = overlayOf(table, true);
    const std::set<int>* deleted = deletionsOf(table);
    std::erase_if(ids, [&](int32_t id) {
        return id < 1 ? !overlay.values.contains(id) : deleted && deleted->count(id) > 0;
    });
    const std::set<int32_t> listed(ids.begin(), ids.end());
    // A stored record whose pending values the criteria never saw.
    for (int rid : overlay.values.ids())
        if (rid >= 1 && !listed.count(rid) && !(deleted && deleted->count(rid))) ids.push_back(rid);
    qdbTableCache& records = table->qdb->cache.tableCaches[table->dbid];
    for (int rid : overlay.newIds) {
        if (!listed.count(rid)) ids.push_back(rid);
        stage(records, overlay.values, rid, &table->reading.neededFields.ids());
    }
    records.commitLoad();
    table->reading.foldedVersion = overlay.version;
    applyPendingValues(table);
}

void applyPendingValues(QDBTABLEDEF* table) {
    QDB* qdb = table->qdb;
    qdbTableCache& records = qdb->cache.tableCaches[table->dbid];
    if (const std::set<int>* deleted = deletionsOf(table))
        for (int id : *deleted) records.erase(id);
    const pendingOverlay& overlay = overlayOf(table, false);
    std::string cached;
    for (int rid : overlay.values.ids()) {
        if (rid < 1 || !records.contains(rid)) continue;
        bool same = true;
        for (const auto& [fid, text] : overlay.values.fields(rid))
            if (fid != 3 && (!records.get(rid, fid, cached) || cached != text)) same = false;
        if (!same) stage(records, overlay.values, rid, nullptr);
    }
    records.commitLoad();
}

void notePendingLine(QDBTABLEDEF* table, uint64_t before, int recordId, const std::set<int>& fids,
                     const std::string& line) {
    pendingOverlay* overlay = currentAt(table, before);
    if (!overlay) return;
    classifyFields(table);
    stageLine(table, *overlay, recordId, fids, line, 0, line.size());
    overlay->values.commitLoad();
    overlay->version = table->qdb->pendingVersion;
}

void notePendingDelete(QDBTABLEDEF* table, uint64_t before, int recordId) {
    pendingOverlay* overlay = currentAt(table, before);
    if (!overlay) return;
    // A purge is read from the pending deletions; a new record leaves the overlay.
    if (recordId < 1) {
        overlay->values.erase(recordId);
        std::erase(overlay->newIds, recordId);
    }
    overlay->version = table->qdb->pendingVersion;
}

bool settlePendingRecord(QDBTABLEDEF* table, int recordId) {
    if (recordId >= 1) return false;
    pendingOverlay* overlay = &overlayOf(table, false);
    if (!overlay->values.contains(recordId)) overlay = &overlayOf(table, true);
    if (!overlay->values.contains(recordId)) return false;
    qdbTableCache& records = table->qdb->cache.tableCaches[table->dbid];
    if (!records.holdsAll(recordId, table->reading.neededFields)) {
        stage(records, overlay->values, recordId, &table->reading.neededFields.ids());
        records.commitLoad();
    }
    return true;
}
