// The table layer's writes into the record cache: new records with temporary
// ids, values put into the current record, deletions. Nothing here talks to
// the service; write-back (qdb/record_writeback.cpp) does.
#include "qdb/record_writes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/settings_table.h"
#include "base/internal_codes.h"
#include "base/text_case.h"
#include "convert/c_to_qb_text.h"
#include "convert/qb_datetime.h"
#include "convert/qb_numeric.h"
#include "qdb/pending_changes.h"
#include "qdb/pending_reads.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

void tableWriteState::resetRecord() {
    recordChanged = false;
    changedFids.clear();
    fileToUpload = false;
    applicationFileFids.clear();
    keyChanged = false;
}

short refuseWrite(QDB* qdb, const std::string& text) {
    // Recorded like a failed request, so that every caller's
    // QDBGetErrorMessage finds the reason; "2" is the service's own code for
    // invalid input.
    requestState refused;
    refused.errcode = "2";
    refused.errtext = "Invalid input";
    refused.errdetail = text;
    QDBSetErrorMessage(qdb, refused, false);
    return qdb->lastResult;
}

namespace {

bool numberOf(const std::string& text, double& value) {
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Whether `text`, put into a stored record, is the value the record holds
// (as the driver reads it): such a write changes nothing and sends nothing.
// A user field holds an id but reads as the user's name; a number may be
// written in another form (1.2, 1.20); a duration reads in the connection's
// unit; line breaks read as LF whatever the application wrote.
bool holdsAlready(QDBTABLEDEF* table, const QDBCOLUMNDEF& def, int recordId, const std::string& text) {
    QDB* qdb = table->qdb;
    const qdbTableCache* records = qdb->cache.cachedRecords(table);
    std::string stored;
    if (recordId < 1 || !records || !records->contains(recordId) || !records->get(recordId, def.fid, stored))
        return false;
    if (stored == text) return true;
    if (def.qbType == FT_USER) {
        std::string shown;
        qdb->cache.getCellString(table, table->dbid, recordId, def.fid, shown);
        return shown == text;
    }
    double was = 0, now = 0;
    if (def.qbType == FT_NUMBER || def.qbType == FT_PERCENT || def.qbType == FT_DURATION) {
        if (!numberOf(stored, was) || !numberOf(text, now)) return false;
        if (def.qbType == FT_DURATION && qdb->dbc && qdb->dbc->durationUnitMs > 0)
            now *= static_cast<double>(qdb->dbc->durationUnitMs);
        return was == now || std::fabs(was - now) <= 1e-12 * std::fabs(was);
    }
    if (def.sqlType == SQL_TIME || def.sqlType == SQL_TYPE_TIME) {
        // A time of day reads as whole seconds, from milliseconds or h:m:s.
        TIME_STRUCT a{}, b{};
        strMilliSecondsToTime(stored, &a);
        strMilliSecondsToTime(text, &b);
        return !stored.empty() && !text.empty() && a.hour == b.hour && a.minute == b.minute &&
               a.second == b.second;
    }
    return def.qbType == FT_TEXT && sameLineBreaks(stored, text);
}

}  // namespace

short QDBPutData(QDBTABLEDEF* table, unsigned short column, short cType, const void* value, int64_t length,
                 valueSource source) {
    QDB* qdb = table->qdb;
    qdb->lastResult = 0;
    QDBCOLUMNDEF* def = table->column(column);
    if (!def) return refuseWrite(qdb, "No column " + tos<int>(column) + " in the table '" + table->name + "'.");
    if (!def->updatable) return 0;
    if (!table->reading.positioned)
        return refuseWrite(qdb, "The table '" + table->name + "' has no current record to write.");
    tableWriteState& w = table->writing;
    if (!w.recordChanged || w.changedRecordId != table->reading.currentRecordId) {
        w.resetRecord();
        w.recordChanged = true;
        w.changedRecordId = table->reading.currentRecordId;
    }

    SQLSMALLINT type = cType;
    void* data = const_cast<void*>(value);
    SQLLEN len = static_cast<SQLLEN>(length);
    bool unsupported = false;
    std::string text = convertSQLCTypeToString(&type, &data, &len, false, qdb->dbc ? qdb->dbc->timeZoneOffset : 0,
                                               &unsupported);
    if (unsupported)
        return refuseWrite(
            qdb, "The C type " + tos<int>(cType) + " cannot be written to the column '" + def->name + "'.");
    // A percent stays the fraction the application wrote: every read of the
    // pending record shows it so, and only its import form is a percent.
    if (def->fid == RIDFID && text == "0") text.clear();

    const int recordId = table->reading.currentRecordId;
    const statementParts* statement = qdb->currentStatement;
    if (!(statement && statement->serviceStatement) && !isPseudoTableName(table->dbid) &&
        holdsAlready(table, *def, recordId, text))
        return 0;
    qdbTableCache& records = qdb->cache.tableCaches[table->dbid];
    if (def->fid == table->keyFid && def->fid != RIDFID) {
        std::string stored;
        std::string before;
        const bool known = records.get(recordId, def->fid, before);
        if (records.get(recordId, RIDFID, stored) && STOI(stored) >= 1 && (!known || before != text))
            w.keyChanged = true;
    }
    w.changedFids.insert(def->fid);
    if (def->qbType == FT_FILE) {
        // Only the application's own values may name local files to send.
        if (!text.empty() && (source == valueSource::application || qdb->binaryFiles)) {
            w.fileToUpload = true;
            w.applicationFileFids.insert(def->fid);
        } else {
            w.applicationFileFids.erase(def->fid);
        }
    }
    records.set(recordId, def->fid, text);
    return 0;
}

short QDBInsertRecord(QDBTABLEDEF* table) {
    QDB* qdb = table->qdb;
    qdb->lastResult = 0;
    qdbTableCache& records = qdb->cache.tableCaches[table->dbid];
    tableWriteState& w = table->writing;
    // An earlier statement's new records may still be cached or pending under
    // their temporary ids: a new record never takes over their fields or line.
    // -1 is never taken: as a bookmark it has every bit set, which sorted
    // results read as the NULL row of an outer join.
    int32_t& lowest = qdb->lowestTemporaryIds.try_emplace(table->dbid, -1).first->second;
    w.lastTemporaryId = std::min(w.lastTemporaryId, lowest);
    do {
        --w.lastTemporaryId;
    } while (records.contains(w.lastTemporaryId));
    const int id = w.lastTemporaryId;
    lowest = id;
    records.set(id, RIDFID, tos<int>(id));
    tableReadState& r = table->reading;
    r.recordIndex[id] = r.recordIds.size();
    r.recordIds.push_back(id);
    r.currentRecordId = id;
    r.positioned = true;
    w.resetRecord();
    w.unwrittenId = id;
    return 0;
}

short QDBDeleteRecord(QDBTABLEDEF* table) {
    QDB* qdb = table->qdb;
    qdb->lastResult = 0;
    tableReadState& r = table->reading;
    if (!r.positioned) return 0;
    const int id = r.currentRecordId;
    statementParts* statement = qdb->currentStatement;
    if (statement && statement->serviceStatement) {
        // A system table's row stays cached: the transaction end reads it to
        // turn the deletion into its own request. Only fields and role
        // members have such a request; nothing could delete other rows.
        const QDBSTATEMENT* service = statement->serviceStatement;
        const std::string kind = crushToLower(service->kind);
        if (kind != "fields" && kind != "usersroles")
            return refuseWrite(qdb, "Rows of the system table '" + table->name + "' cannot be deleted.");
        if (id < 1) return 0;
        const std::string name = service->target + "~" + kind;
        auto rows = qdb->cache.tableCaches.find(table->dbid);
        const qdbTableCache* records = rows == qdb->cache.tableCaches.end() ? nullptr : &rows->second;
        systemDeletion gone;
        if (kind == "usersroles") {
            qdb->cache.getRawCellString(records, id, 2, gone.user);
            qdb->cache.getRawCellString(records, id, 8, gone.role);
            qdb->cache.getRawCellString(records, id, 1, gone.type);
            // A row that names nobody leaves nothing to remove.
            if (gone.user.empty() && gone.role.empty()) return 0;
        } else {
            qdb->cache.getRawCellString(records, id, 3, gone.fid);
            if (gone.fid.empty()) return 0;
        }
        std::vector<systemDeletion>& queued = qdb->pendingSystemDeletes[name];
        if (std::find(queued.begin(), queued.end(), gone) == queued.end()) queued.push_back(std::move(gone));
        return 0;
    }
    if (isPseudoTableName(table->dbid))
        return refuseWrite(qdb, "Rows of the system table '" + table->name + "' cannot be deleted.");
    const uint64_t before = qdb->pendingVersion;
    addPendingDelete(qdb, table->dbid, id);
    // A new record of this transaction is never added: its line goes.
    std::set<int> fids;
    std::vector<std::string> cells;
    if (id < 1 && id != table->writing.unwrittenId) takePendingLine(qdb, table->dbid, id, fids, cells);
    notePendingDelete(table, before, id);
    auto records = qdb->cache.tableCaches.find(table->dbid);
    if (records != qdb->cache.tableCaches.end() && records->second.erase(id))
        ++qdb->cache.changeCounters[table->dbid];
    r.positioned = false;
    table->writing.resetRecord();
    return 0;
}
