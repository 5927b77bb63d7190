// Reading one cell of a table's current record: the cached text (never
// changed by reading), user ids as names, file attachments as links, the
// conversion to the C type asked for, and durations in the DURATION unit.
// Values are handed out whole: the application's buffer, not the column's
// size, decides truncation.
#include <sql.h>
#include <sqlext.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sstream>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/settings_table.h"
#include "client/posting.h"
#include "client/quickbase_client.h"
#include "convert/cell_conversion.h"
#include "convert/values_to_text.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "qdb/record_cache.h"
#include "qdb/record_reading.h"
#include "qdb/stored_row.h"
#include "qdb/table_def.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

// The user's name for a user id, or the id when the connection knows no such user.
std::string_view userNameOf(const std::map<std::string, std::string>& names, std::string_view id) {
    const auto name = names.find(std::string(id));
    return name == names.end() ? id : std::string_view(name->second);
}

bool isLowerAlnum(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }
bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// "/up/<dbid>/a/r<digits>/e<digits>/v(a/<one segment>|<digits>)": the only
// paths credentials are sent to for an attachment.
bool isAttachmentPath(const std::string& path) {
    size_t i = 0;
    auto take = [&](const char* text) {
        const size_t n = std::char_traits<char>::length(text);
        if (path.compare(i, n, text) != 0) return false;
        i += n;
        return true;
    };
    auto run = [&](bool (*accept)(char)) {
        const size_t start = i;
        while (i < path.size() && accept(path[i])) ++i;
        return i > start;
    };
    if (!take("/up/") || !run(isLowerAlnum) || !take("/a/r") || !run(isDigit) || !take("/e") || !run(isDigit) ||
        !take("/v"))
        return false;
    if (take("a/")) {
        const size_t start = i;
        while (i < path.size() && path[i] != '/' && path[i] != '?' && path[i] != '#') ++i;
        return i > start && i == path.size();
    }
    return run(isDigit) && i == path.size();
}

// One plain directory name: not empty, not "." or "..", no separator.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Makes `parent`/`name` as an owner-only directory, or accepts an existing
// directory that is no symbolic link; false otherwise.
bool ownDirectory(const std::string& parent, const std::string& name, std::string& path) {
    if (!isPlainName(name)) return false;
    path = parent + "/" + name;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

const qdbTableCache* QuickBaseTableCache::cachedRecords(QDBTABLEDEF* table) const {
    tableReadState& r = table->reading;
    if (r.records && r.recordsGeneration == tableCaches.generation) return r.records;
    auto records = tableCaches.find(table->dbid);
    r.records = records == tableCaches.end() ? nullptr : const_cast<qdbTableCache*>(&records->second);
    r.recordsGeneration = tableCaches.generation;
    return r.records;
}

qdbTableCache& QuickBaseTableCache::recordsOf(QDBTABLEDEF* table) {
    tableReadState& r = table->reading;
    if (!r.records || r.recordsGeneration != tableCaches.generation) {
        r.records = &tableCaches[table->dbid];
        r.recordsGeneration = tableCaches.generation;
    }
    return *r.records;
}

void QuickBaseTableCache::getCellString(QDBTABLEDEF* table, const std::string& dbid, int recordId, int fieldId,
                                        std::string& text) const {
    text.clear();
    const tableReadState& r = table->reading;
    if (!r.positioned) return;
    if (!r.heldRecord.empty() && r.heldRecordId == recordId && dbid == table->dbid) {
        auto held = r.heldRecord.find(fieldId);
        if (held == r.heldRecord.end() || held->second.empty()) return;
        text = held->second;
    } else {
        const qdbTableCache* records = nullptr;
        if (&dbid == &table->dbid) records = cachedRecords(table);
        else if (auto found = tableCaches.find(dbid); found != tableCaches.end())
            records = &found->second;
        if (!records || !records->get(recordId, fieldId, text) || text.empty()) return;
    }
    // An unsaved record's temporary id reads as NULL.
    if (fieldId == RIDFID && recordId < 1 && STOI(text) == recordId) {
        text.clear();
        return;
    }
    const int index = table->columnOfField(fieldId);
    const QDBCOLUMNDEF* column = index >= 0 ? table->column(static_cast<unsigned>(index)) : nullptr;
    if (!column || table->qdb->rawUserField || column->qbType != FT_USER) return;
    if (text[0] != '-' && (text[0] < '1' || text[0] > '9')) return;
    // Each id of the list as its name; an empty last part is dropped.
    std::string names, part;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find(';', from);
        if (end == std::string::npos) end = text.size();
        part.assign(text, from, end - from);
        if (from) names += ';';
        names += userNameOf(client.userNameById, part);
        from = end + 1;
    }
    text = std::move(names);
}

void QuickBaseTableCache::getRawCellString(const qdbTableCache* records, int recordId, int fieldId,
                                           std::string& text) const {
    text.clear();
    if (records) records->get(recordId, fieldId, text);
}

std::string QuickBaseTableCache::attachmentText(QDBTABLEDEF* table, QDBCOLUMNDEF& column,
                                                const std::string& cached) {
    QDB* qdb = table->qdb;
    const std::string base = "https://" + client.transport.server + "/up/" + encodePathSegment(table->dbid) +
                             "/a/r" + tos<int>(table->reading.currentRecordId) + "/e" + tos<int>(column.fid);
    if (!qdb->downloadFiles && !qdb->allRevisions) {
        // The service may give the file's own link: kept when it names an
        // attachment, always on the connection's server.
        if (cached.rfind("https://", 0) == 0 || cached.rfind("http://", 0) == 0) {
            const size_t slash = cached.find('/', cached.find("//") + 2);
            const std::string path = slash == std::string::npos ? std::string() : cached.substr(slash);
            if (isAttachmentPath(path)) return "https://" + client.transport.server + path;
        }
        return base + "/va/" + encodePathSegment(cached);
    }
    // Version numbers, each followed by ".", newest last; only digits make a version.
    std::vector<std::string> versions;
    if (!qdb->allRevisions) {
        versions.push_back("0");
    } else {
        // Each number is followed by "."; what follows the last "." is no number.
        const size_t last = cached.rfind('.');
        std::vector<std::string> parts = last == std::string::npos ? std::vector<std::string>{cached}
                                                                   : split(cached.substr(0, last), '.');
        for (auto part = parts.rbegin(); part != parts.rend(); ++part)
            if (isAllDigits(*part)) versions.push_back(*part);
    }
    std::string out;
    for (const std::string& version : versions) {
        if (!out.empty()) out += hardReturn;
        out += qdb->downloadFiles ? download(table, column, version) : base + "/v" + version;
    }
    return out;
}

std::string QuickBaseTableCache::download(QDBTABLEDEF* table, QDBCOLUMNDEF& column, const std::string& version) {
    // FILEPATH/<dbid>[/<the path field's cleaned text>], owner-only, never
    // through a symbolic link and never above FILEPATH.
    std::string root = table->qdb->dbc ? ::setting(table->qdb->dbc->settings, keys::FILEPATH) : std::string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string directory;
    if (!ownDirectory(root, table->dbid, directory))
        return "Cannot use the download folder: " + root + "/" + table->dbid;
    const int pathFid = downloadPathField(table->dbid);
    if (pathFid > 0) {
        std::string sub;
        getCellString(table, table->dbid, table->reading.currentRecordId, pathFid, sub);
        scrubFilePath(sub);
        const size_t first = sub.find_first_not_of(' ');
        sub = first == std::string::npos ? std::string()
                                         : sub.substr(first, sub.find_last_not_of(' ') - first + 1);
        std::string nested;
        if (!sub.empty()) {
            if (!ownDirectory(directory, sub, nested))
                return "Cannot use the download folder: " + directory + "/" + sub;
            directory = nested;
        }
    }
    std::string path = directory + "/";
    if (!client.downloadFileAttachment(column.request, column.name, path, table->dbid,
                                       tos<int>(table->reading.currentRecordId), tos<int>(column.fid), version)) {
        const int error = errno;
        return ("Error " + tos<int>(error) + " " + std::strerror(error) + " occurred while writing: " + path)
            .substr(0, 511);
    }
    return path;
}

int QuickBaseTableCache::downloadPathField(const std::string& dbid) const {
    auto schema = client.schemaCache.find(dbid);
    if (schema == client.schemaCache.end()) return 0;
    auto variable = schema->second.variables.find("TOLVEX_FILE_PATH_FIELD_" + dbid);
    return variable == schema->second.variables.end() ? 0 : STOI(variable->second);
}

namespace {

// TIMEZONEOFFSET: a timestamp read is the service's instant less the
// connection's offset, as a write adds it, so that a value read and written
// back (or compared by the service) names the same instant.
int32_t readOffsetMinutes(QDB* qdb, CellForm form) {
    return form == CellForm::Timestamp && qdb->dbc ? qdb->dbc->timeZoneOffset : 0;
}

// A millisecond text moved by `minutes`; false (text unchanged) for any other text.
bool shiftMilliseconds(std::string_view text, int32_t minutes, std::string& out) {
    int64_t ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = std::to_string(ms + static_cast<int64_t>(minutes) * 60000);
    return true;
}

// What a conversion's result is as a read: the one place the two meet.
constexpr CellRead readOf(CellResult result) {
    switch (result) {
    case CellResult::Done: return CellRead::Done;
    case CellResult::Truncated: return CellRead::Truncated;
    case CellResult::NotConverted: return CellRead::NotConverted;
    case CellResult::NoData: return CellRead::NoData;
    }
    return CellRead::NotConverted;
}

// The current record settled for a read (fetchRecord: 0, or 999 after a
// recorded failure), left on the connection.
CellRead settled(QDB* qdb, short fetched) {
    const CellRead read = fetched == 0 ? CellRead::Done : CellRead::FailureRecorded;
    qdb->lastResult = readCode(read);
    return read;
}

bool isNumberField(const QDBCOLUMNDEF& column) {
    return column.qbType == FT_NUMBER || column.qbType == FT_PERCENT || column.qbType == FT_REFERENCE ||
           column.qbType == FT_DURATION;
}

// The current record's cell straight from the cache's storage, when no
// reading rule (a held record, the record id, user names, file links) changes
// its text. False: take getCellString's way.
bool storedCell(const QuickBaseTableCache& cache, QDBTABLEDEF* table, const QDBCOLUMNDEF& def,
                std::string_view& text) {
    const tableReadState& r = table->reading;
    if (!r.positioned || !r.heldRecord.empty() || def.fid == RIDFID || def.qbType == FT_FILE ||
        (def.qbType == FT_USER && !table->qdb->rawUserField))
        return false;
    text = {};
    // Not cached (or not this field): an empty cell, as getCellString gives.
    if (const qdbTableCache* records = cache.cachedRecords(table)) records->view(r.currentRecordId, def.fid, text);
    return true;
}

}  // namespace

CellRead QDBGetData(QDBTABLEDEF* table, unsigned short column, int64_t offset, CellForm form, void* buffer,
                    int64_t bufferLength, int64_t* lengthOrIndicator) {
    QDB* qdb = table->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    CellRead read = settled(qdb, cache.fetchRecord(table));
    if (read != CellRead::Done) return read;
    QDBCOLUMNDEF* def = table->column(column);
    if (!def) {
        qdb->lastResult = readCode(CellRead::NotConverted);
        return CellRead::NotConverted;
    }
    std::string copy;
    std::string_view text;
    if (!storedCell(cache, table, *def, text)) {
        cache.getCellString(table, table->dbid, table->reading.currentRecordId, def->fid, copy);
        if (!copy.empty() && def->qbType == FT_FILE) copy = cache.attachmentText(table, *def, copy);
        text = copy;
    }
    if (const int32_t minutes = readOffsetMinutes(qdb, form); minutes != 0 && !text.empty()) {
        std::string shifted;
        if (shiftMilliseconds(text, -minutes, shifted)) {
            copy = std::move(shifted);
            text = copy;
        }
    }
    if (form == CellForm::Bytes && def->sqlType == SQL_LONGVARBINARY && !text.empty()) {
        read = cache.readAttachment(table, column, std::string(text), buffer, bufferLength, lengthOrIndicator,
                                    offset);
    } else {
        const CellColumn traits{qdb->textNull, isNumberField(*def), def->scale};
        int64_t* remaining = qdb->currentStatement ? &qdb->currentStatement->fetch.getDataRemaining : nullptr;
        read = readOf(
            convertCell(text, form, traits, {buffer, bufferLength, lengthOrIndicator, remaining}, offset));
    }
    qdb->lastResult = readCode(read);
    // A ticket is a bearer secret: once read whole its row leaves the cache.
    if (read == CellRead::Done &&
        (table->dbid == TOLVEX_RETURN_TICKET_DBID || table->dbid == TOLVEX_RETURN_NEW_TICKET_DBID))
        cache.tableCaches.erase(table->dbid);
    // The service counts durations in milliseconds.
    if (def->qbType == FT_DURATION && form == CellForm::Double && read == CellRead::Done && buffer &&
        (!lengthOrIndicator || *lengthOrIndicator != SQL_NULL_DATA) && qdb->dbc && qdb->dbc->durationUnitMs > 0)
        *static_cast<double*>(buffer) /= static_cast<double>(qdb->dbc->durationUnitMs);
    return read;
}

bool QDBStoredColumn(QDBTABLEDEF* table, unsigned short column, StoredColumn& out) {
    const QDBCOLUMNDEF* def = table->column(column);
    if (!def || def->fid == RIDFID || def->qbType == FT_FILE || def->qbType == FT_DURATION ||
        (def->qbType == FT_USER && !table->qdb->rawUserField) || def->sqlType == SQL_LONGVARBINARY ||
        table->dbid == TOLVEX_RETURN_TICKET_DBID || table->dbid == TOLVEX_RETURN_NEW_TICKET_DBID)
        return false;
    out = {table, def->fid, {table->qdb->textNull, isNumberField(*def), def->scale}};
    return true;
}

bool QDBRuledColumn(QDBTABLEDEF* table, unsigned short column, StoredColumn& out) {
    const QDBCOLUMNDEF* def = table->column(column);
    if (!def) return false;
    StoredColumn::Rule rule = StoredColumn::Rule::None;
    if (def->fid == RIDFID) rule = StoredColumn::Rule::RecordId;
    else if (def->qbType == FT_USER && !table->qdb->rawUserField)
        rule = StoredColumn::Rule::UserName;
    else if (def->qbType == FT_DURATION)
        rule = StoredColumn::Rule::Duration;
    if (rule == StoredColumn::Rule::None) return QDBStoredColumn(table, column, out);
    if (table->dbid == TOLVEX_RETURN_TICKET_DBID || table->dbid == TOLVEX_RETURN_NEW_TICKET_DBID) return false;
    out = {table, def->fid, {table->qdb->textNull, isNumberField(*def), def->scale}, rule};
    return true;
}

std::string_view QDBUserName(QDBTABLEDEF* table, std::string_view id) {
    return userNameOf(table->qdb->cache.client.userNameById, id);
}

namespace {

// The current record's id in decimal, written once per record; false for a
// record not cached or a temporary id (a new record's, which reads as NULL on
// QDBGetData's way).
bool recordIdText(QDBTABLEDEF* table, const qdbTableCache* records, std::string_view& text) {
    tableReadState& r = table->reading;
    if (r.currentRecordId < 1 || !records || !records->contains(r.keptRow, r.currentRecordId)) return false;
    if (r.idTextRecordId != r.currentRecordId || !r.idText[0]) {
        const auto written = std::to_chars(r.idText, r.idText + sizeof r.idText - 1, r.currentRecordId);
        *written.ptr = '\0';
        r.idTextRecordId = r.currentRecordId;
    }
    text = std::string_view(r.idText);
    return true;
}

// The current record settled for a read of stored texts: Done with `records`
// (null when the table has none cached), OtherWay when its cells read another
// way (a held record), or FailureRecorded.
CellRead storedRecord(QDBTABLEDEF* table, const qdbTableCache*& records) {
    QDB* qdb = table->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    const tableReadState& r = table->reading;
    // A settled record is what fetchRecord would leave: read at once.
    const CellRead read = settled(qdb, r.positioned ? 0 : cache.fetchRecord(table));
    if (read != CellRead::Done) return read;
    if (!r.positioned || !r.heldRecord.empty()) return CellRead::OtherWay;
    records = r.records && r.recordsGeneration == cache.tableCaches.generation ? r.records
                                                                               : cache.cachedRecords(table);
    return CellRead::Done;
}

}  // namespace

namespace {

// QDBStoredText's way for a record not settled, not of the table's cache
// entry found before, or held: kept apart so that the way of every other
// cell stays short.
[[gnu::noinline]] CellRead storedTextOtherwise(QDBTABLEDEF* table, const StoredColumn& column,
                                               std::string_view& text) {
    const qdbTableCache* records = nullptr;
    if (const CellRead read = storedRecord(table, records); read != CellRead::Done) return read;
    if (column.table != table) return CellRead::OtherWay;
    if (column.rule == StoredColumn::Rule::RecordId)
        return recordIdText(table, records, text) ? CellRead::Done : CellRead::OtherWay;
    text = {};
    // Not cached (or not this field): an empty cell, as getCellString gives.
    tableReadState& r = table->reading;
    if (records) records->view(r.keptRow, r.currentRecordId, column.fid, text);
    return CellRead::Done;
}

}  // namespace

CellRead QDBStoredText(QDBTABLEDEF* table, const StoredColumn& column, std::string_view& text) {
    // A settled record of the table's cache entry, found before: its row is
    // kept, so a cell is one check and one read.
    tableReadState& r = table->reading;
    QDB* qdb = table->qdb;
    if (!r.positioned || !r.records || r.recordsGeneration != qdb->cache.tableCaches.generation ||
        !r.heldRecord.empty() || column.table != table ||
        !r.records->keptView(r.keptRow, r.currentRecordId, column.fid, text)) [[unlikely]]
        return storedTextOtherwise(table, column, text);
    qdb->lastResult = readCode(CellRead::Done);
    return CellRead::Done;
}

CellRead QDBStoredTexts(QDBTABLEDEF* table, const int32_t* fids, size_t count, std::string_view* texts) {
    const qdbTableCache* records = nullptr;
    if (count > MAX_STORED_TEXTS) return CellRead::OtherWay;
    if (const CellRead read = storedRecord(table, records); read != CellRead::Done) return read;
    if (!records) std::fill(texts, texts + count, std::string_view());
    else
        records->views(table->reading.currentRecordId, fids, count, texts);
    return CellRead::Done;
}

CellRead QDBStoredRowTexts(QDBTABLEDEF* table, StoredRowFields& fields, std::string_view* texts,
                           StoredRowStamp& stamp) {
    stamp = {};
    const qdbTableCache* records = nullptr;
    if (const CellRead read = storedRecord(table, records); read != CellRead::Done) return read;
    if (!records) return CellRead::OtherWay;
    const uint64_t generation = table->qdb->cache.tableCaches.generation;
    const size_t count = fields.fids.size();
    if (fields.slotsOf != records || fields.slotsGeneration != generation ||
        fields.slotsChanges != records->changesSoFar() || fields.slots.size() != count) {
        fields.slots.resize(count);
        records->slotsOf(fields.fids.data(), count, fields.slots.data());
        fields.slotsOf = records;
        fields.slotsGeneration = generation;
        fields.slotsChanges = records->changesSoFar();
    }
    const tableReadState& r = table->reading;
    if (!records->viewsBySlot(r.currentRecordId, fields.slots.data(), count, texts)) return CellRead::OtherWay;
    stamp = {records, generation, records->changesSoFar(), r.currentRecordId};
    return CellRead::Done;
}

CellRead QDBStoredData(QDBTABLEDEF* table, const StoredColumn& column, CellForm form, void* buffer,
                       int64_t bufferLength, int64_t* lengthOrIndicator) {
    std::string_view text;
    // A timestamp under TIMEZONEOFFSET takes QDBGetData's way, which shifts it.
    const CellRead stored = form == CellForm::Bytes || readOffsetMinutes(table->qdb, form) != 0
                                ? CellRead::OtherWay
                                : QDBStoredText(table, column, text);
    if (stored != CellRead::Done) return stored;
    QDB* qdb = table->qdb;
    int64_t* remaining = qdb->currentStatement ? &qdb->currentStatement->fetch.getDataRemaining : nullptr;
    const CellRead read = readOf(
        convertCell(text, form, column.traits, {buffer, bufferLength, lengthOrIndicator, remaining}, 0));
    qdb->lastResult = readCode(read);
    return read;
}

bool QDBStoredNumber(QDBTABLEDEF* table, unsigned short column, std::string_view& text, int32_t& scale,
                     CellRead& read) {
    QDB* qdb = table->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    tableReadState& r = table->reading;
    // A settled record is what fetchRecord would leave.
    read = settled(qdb, r.positioned ? 0 : cache.fetchRecord(table));
    if (read != CellRead::Done) return false;
    const QDBCOLUMNDEF* def = table->column(column);
    // Durations change unit, users become names, a held record is read from
    // its copy: those take QDBGetData's way.
    if (!def || !r.positioned || !r.heldRecord.empty() || def->qbType == FT_DURATION || def->qbType == FT_USER ||
        def->qbType == FT_FILE || table->dbid == TOLVEX_RETURN_TICKET_DBID ||
        table->dbid == TOLVEX_RETURN_NEW_TICKET_DBID)
        return false;
    scale = def->scale;
    const qdbTableCache* records = r.records && r.recordsGeneration == cache.tableCaches.generation
                                       ? r.records
                                       : cache.cachedRecords(table);
    if (def->fid != RIDFID) return records && records->view(r.keptRow, r.currentRecordId, def->fid, text);
    return recordIdText(table, records, text);
}

bool QDBNumberText(QDBTABLEDEF* table, unsigned short column, bool wholeOnly, std::string_view& text,
                   CellRead& read) {
    int32_t scale = 0;
    return QDBStoredNumber(table, column, text, scale, read) && IsDoubleText(text, wholeOnly);
}

CellRead QuickBaseTableCache::readAttachment(QDBTABLEDEF* table, unsigned short column, const std::string& link,
                                             void* buffer, int64_t bufferLength, int64_t* lengthOrIndicator,
                                             int64_t offset) {
    QDBCOLUMNDEF& def = table->columns[column];
    auto& held = table->reading.heldAttachments[column];
    if (held.first != link || held.second.empty()) {
        held = {};
        const size_t slash = link.size() > 8 ? link.find('/', 8) : std::string::npos;
        const std::string path = slash == std::string::npos ? std::string() : link.substr(slash);
        if (!isAttachmentPath(path)) {
            def.request.errcode = QDB_ERROR_HTTP;
            def.request.errtext = "Not an attachment link.";
            def.request.errdetail = "The cell does not name a file attachment of this table.";
            QDBSetErrorMessage(table->qdb, def.request, false);
            table->reading.heldAttachments.erase(column);
            return CellRead::NotConverted;
        }
        // Prepares only: a setup failure is reported by the transfer below.
        (void)client.getResponseStream(def.request, path);
        std::ostringstream body;
        if (def.request.errcode != QDB_NO_ERROR || !client.downloadToStream(def.request, body) ||
            def.request.errcode != QDB_NO_ERROR) {
            QDBSetErrorMessage(table->qdb, def.request, false);
            table->reading.heldAttachments.erase(column);
            return CellRead::NotConverted;
        }
        held = {link, body.str()};
    }
    const int64_t size = static_cast<int64_t>(held.second.size());
    if (offset < 0) offset = 0;
    const int64_t remaining = size > offset ? size - offset : 0;
    if (lengthOrIndicator) *lengthOrIndicator = remaining;
    if (table->qdb->currentStatement) table->qdb->currentStatement->fetch.getDataRemaining = remaining;
    if (bufferLength <= 0) return CellRead::Truncated;
    const int64_t piece = std::min(remaining, bufferLength);
    if (buffer && piece > 0) std::memcpy(buffer, held.second.data() + offset, static_cast<size_t>(piece));
    if (offset + bufferLength < size) return CellRead::Truncated;
    table->reading.heldAttachments.erase(column);
    return CellRead::Done;
}
