// Writing the current record back. Most records become a CSV line of their
// table's pending import; a new record with files to upload, or with a key
// value under ALLOWKEYFIELDUPDATES, is added at once (a duplicate key, "51",
// turns the add into an edit by key); a stored record whose key changes under
// ALLOWKEYFIELDUPDATES, or whose key value is not known, is edited at once by
// its record id. Attachments go with API_UploadFile right after.
#include "qdb/record_writeback.h"

#include <unistd.h>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/settings_table.h"
#include "convert/qb_numeric.h"
#include "qdb/csv_write_cache.h"
#include "qdb/qdb.h"
#include "qdb/pending_changes.h"
#include "qdb/record_writes.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

bool settingOn(QDB* qdb, keys key) { return qdb->dbc && !setting(qdb->dbc->settings, key).empty(); }

// The lines of a file value that can be sent: under IGNOREMISSINGFILE a local
// file that cannot be read is left out, so that only its part is dropped.
std::string sendableFiles(const std::string& value) {
    std::string kept;
    for (const std::string& line : splitIntoLines(value)) {
        std::string path = line;
        if (path.rfind("file:///", 0) == 0) path.erase(0, 7);
        const bool remote = line.rfind("https://", 0) == 0 || line == "delete";
        if (!remote && ::access(path.c_str(), R_OK) != 0) continue;
        if (!kept.empty()) kept += "\r\n";
        kept += line;
    }
    return kept;
}

struct recordWrite {
    QDBTABLEDEF* table;
    QDB* qdb;
    requestState& request;
    qdbTableCache& records;
    std::map<int, std::string> values;  // every cached field of the record
    std::set<int> sendFids;             // the fields the add or edit sends
    std::set<int> uploadFids;           // the file fields whose files go by API_UploadFile
    bool ignoreMissing;

    recordWrite(QDBTABLEDEF* t, qdbTableCache& cached)
        : table(t),
          qdb(t->qdb),
          request(t->request),
          records(cached),
          values(cached.fields(t->reading.currentRecordId)),
          ignoreMissing(settingOn(t->qdb, keys::IGNOREMISSINGFILE)) {
        const tableWriteState& w = t->writing;
        for (int fid : w.changedFids) {
            const int index = t->columnOfField(fid);
            const QDBCOLUMNDEF* column = index >= 0 ? t->column(static_cast<unsigned>(index)) : nullptr;
            if (!column || column->qbType != FT_FILE) {
                sendFids.insert(fid);
                continue;
            }
            // A file value the application did not give (copied from the
            // service) is never opened: it does not travel at all.
            if (!w.applicationFileFids.count(fid)) continue;
            if (ignoreMissing && !qdb->binaryFiles) values[fid] = sendableFiles(values[fid]);
            if (values[fid].empty()) continue;
            sendFids.insert(fid);
            uploadFids.insert(fid);
        }
        // The add and the edit take a bare percent as a percent and a bare
        // duration as days: the cached fraction and the number in the
        // connection's unit go in the forms the service reads as such.
        for (int fid : sendFids) {
            const int index = t->columnOfField(fid);
            const QDBCOLUMNDEF* column = index >= 0 ? t->column(static_cast<unsigned>(index)) : nullptr;
            auto value = values.find(fid);
            if (!column || value == values.end() || value->second.empty()) continue;
            if (column->qbType == FT_PERCENT) moveDecimalTwoPlacesToTheRight(value->second);
            else if (column->qbType == FT_DURATION && qdb->dbc)
                value->second = durationForImport(*qdb->dbc, value->second);
        }
    }

    bool ok() const { return request.errcode == QDB_NO_ERROR; }

    void upload(const std::string& rid, bool firstSent) {
        if (uploadFids.empty()) return;
        qdb->cache.client.uploadFileAttachments(request, table->dbid, rid, values, uploadFids, qdb->binaryFiles,
                                                firstSent);
        if (ignoreMissing && request.errcode == QDB_ERROR_FILE_NOT_FOUND) request.errcode = QDB_NO_ERROR;
    }

    // Adds the new record; "51" on a key value becomes an edit by key. The
    // id of the record written, or 0.
    int add() {
        QuickBaseTableCache& cache = qdb->cache;
        bool firstSent = true;
        std::string id = cache.client.AddRecord(request, table->dbid, values, sendFids, qdb->binaryFiles);
        if (request.errcode == QDB_ERROR_FILE_NOT_FOUND && ignoreMissing) {
            // A file that could not be had: the record goes without its files,
            // which are then uploaded one by one.
            std::set<int> plain;
            for (int fid : sendFids)
                if (!uploadFids.count(fid)) plain.insert(fid);
            sendFids = plain;
            firstSent = false;
            id = cache.client.AddRecord(request, table->dbid, values, sendFids, qdb->binaryFiles);
        }
        const int keyFid = table->keyFid;
        auto key = values.find(keyFid);
        if (request.errcode == QDB_ERROR_DUPLICATE_VALUE && sendFids.count(keyFid) && key != values.end() &&
            !key->second.empty())
            id = cache.client.EditRecordByKey(request, table->dbid, key->second, values, sendFids,
                                              qdb->binaryFiles);
        if (!ok()) return 0;
        const int newId = STOI(id);
        records.set(newId, RIDFID, id);
        cache.lastRecordId = newId;
        cache.lastRecordTable = table->dbid;
        upload(id, firstSent);
        if (!ok()) request.errdetail += " The record " + id + " was added without its files.";
        return newId;
    }

    void edit(int recordId) {
        const std::string rid = tos<int>(recordId);
        qdb->cache.client.EditRecord(request, table->dbid, rid, values, sendFids, qdb->binaryFiles);
        // The edit carries the first file of each file field; the others follow.
        if (!ok()) return;
        upload(rid, true);
        if (!ok()) request.errdetail += " The record " + rid + " was changed without its files.";
    }

    // After a write at once: the record written becomes current, as the
    // cache holds it; an edited record leaves the cache (the service may
    // have changed more than was sent).
    void settle(int recordId, bool edited) {
        tableReadState& r = table->reading;
        const int cachedId = r.currentRecordId;
        if (cachedId != recordId || edited) {
            records.erase(cachedId);
            ++qdb->cache.changeCounters[table->dbid];
        }
        if (edited) records.erase(recordId);
        r.positioned = records.contains(recordId);
        if (r.positioned) r.currentRecordId = recordId;
    }
};

}  // namespace

short QDBUpdateRecord(QDBTABLEDEF* table) {
    QDB* qdb = table->qdb;
    qdb->lastResult = 0;
    tableReadState& r = table->reading;
    if (!r.positioned) return refuseWrite(qdb, "The table '" + table->name + "' has no current record to write.");
    tableWriteState& w = table->writing;
    table->request.errcode = QDB_NO_ERROR;
    qdbTableCache& records = qdb->cache.tableCaches[table->dbid];
    const int cachedId = r.currentRecordId;
    int recordId = cachedId;
    std::string text;
    if (records.get(cachedId, RIDFID, text)) recordId = STOI(text);

    const int keyFid = table->keyFid;
    const bool customKey = keyFid != RIDFID && table->columnOfField(keyFid) >= 0;
    const bool allowKeyUpdates = settingOn(qdb, keys::ALLOWKEYFIELDUPDATES);
    // A new record with a key value is added at once (a duplicate key then
    // edits that record); a stored record only when its key really changes.
    const bool keyPut = allowKeyUpdates && customKey && w.changedFids.count(keyFid);
    std::string key;
    const bool keyKnown = records.get(cachedId, keyFid, key) && !key.empty();

    short code = 0;
    const statementParts* statement = qdb->currentStatement;
    if ((statement && statement->serviceStatement) || isPseudoTableName(table->dbid)) {
        // Rows of system tables have no key or files of their own.
        code = writeToCSVCache(table, recordId, w.changedFids);
    } else if (recordId >= 1 && customKey && w.keyChanged && !allowKeyUpdates) {
        // An import matches records by their key: a changed key would add a
        // record or overwrite the one that holds the new value.
        code = refuseWrite(qdb, "The key field of the table '" + table->name +
                                    "' cannot be changed unless ALLOWKEYFIELDUPDATES is set.");
    } else if (recordId < 1 && (w.fileToUpload || keyPut)) {
        recordWrite write(table, records);
        const int newId = write.add();
        if (write.ok()) write.settle(newId, false);
    } else if (recordId >= 1 && ((keyPut && w.keyChanged) || (customKey && !keyKnown))) {
        recordWrite write(table, records);
        write.edit(recordId);
        if (write.ok()) write.settle(recordId, true);
    } else if (recordId >= 1 && w.changedFids.empty() && !w.fileToUpload) {
        // Every value put was the one the record holds: nothing to send.
    } else {
        // A stored record's attachments go now, its other fields wait; a
        // failed upload queues nothing, so the statement's failure holds for
        // the whole record.
        if (w.fileToUpload) {
            recordWrite write(table, records);
            write.upload(tos<int>(recordId), false);
        }
        if (table->request.errcode == QDB_NO_ERROR) {
            std::set<int> fids = w.changedFids;
            fids.insert(keyFid);
            code = writeToCSVCache(table, recordId, fids);
        }
    }
    if (code == 0 && table->request.errcode != QDB_NO_ERROR) {
        QDBSetErrorMessage(qdb, table->request, false);
        code = qdb->lastResult;
    }
    if (code != 0 && recordId >= 1 && r.positioned && r.currentRecordId == cachedId &&
        !(statement && statement->serviceStatement)) {
        // The values put were not written: a later read reloads the record
        // rather than show them.
        if (records.erase(cachedId)) ++qdb->cache.changeCounters[table->dbid];
        r.positioned = false;
    }
    w.resetRecord();
    qdb->lastResult = code;
    return code;
}
