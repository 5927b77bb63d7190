// The CSV write cache: a record written back becomes one line of its table's
// pending import, built from the record's cached cells; rows of system tables
// are sent to the service at once instead.
#include "qdb/csv_write_cache.h"

#include <map>
#include <vector>

#include "base/text_case.h"
#include "odbc/handles.h"
#include "qdb/pending_changes.h"
#include "qdb/pending_reads.h"
#include "qdb/qdb.h"
#include "qdb/record_writes.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"

namespace {

// A scan that accepts a user id: "-" before any digit, digits, a point after
// two or more digits, lower-case letters after the point.
bool looksLikeUserId(const std::string& value) {
    int digits = 0;
    bool point = false;
    for (char ch : value) {
        if (ch >= '0' && ch <= '9') ++digits;
        else if (ch >= 'a' && ch <= 'z' && point) continue;
        else if (ch == '-' && digits == 0) continue;
        else if (ch == '.' && digits > 1) point = true;
        else return false;
    }
    return true;
}

// The schema's field type where the table has one: a duration whose base type
// is "float" maps to a number column, yet takes the unit suffix.
std::string schemaFieldType(const QuickBaseTableCache& cache, const std::string& dbid, int fid) {
    auto schema = cache.schemaCache.find(dbid);
    if (schema == cache.schemaCache.end()) return std::string();
    auto field = schema->second.fields.find(fid);
    if (field == schema->second.fields.end()) return std::string();
    auto type = field->second.find("@field_type");
    return type == field->second.end() ? std::string() : type->second;
}

}  // namespace

void classifyFields(QDBTABLEDEF* table) {
    tableWriteState& w = table->writing;
    if (w.fieldClassesKnown) return;
    const QuickBaseTableCache& cache = table->qdb->cache;
    for (uint16_t i = 0; i < table->columnCount && i < table->columns.size(); ++i) {
        const QDBCOLUMNDEF& column = table->columns[i];
        if (column.qbType == FT_USER) w.userFids.insert(column.fid);
        else if (column.qbType == FT_DURATION || schemaFieldType(cache, table->dbid, column.fid) == "duration")
            w.durationFids.insert(column.fid);
    }
    w.fieldClassesKnown = true;
}

void appendCSVValue(std::string& line, const std::string& value, bool last) {
    line += '"';
    for (char ch : value) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += last ? "\"\r\n" : "\",";
}

std::string makeUserFieldReadyForImport(const QuickBaseTableCache& cache, const std::string& value) {
    if (value.empty()) return value;
    if (looksLikeUserId(value)) return "<" + value + ">";
    if (value.find('@') != std::string::npos) return value;
    for (const auto& [id, name] : cache.userNameById) {
        if (name == value) return "<" + id + ">";
    }
    return value;
}

short writeToCSVCache(QDBTABLEDEF* table, int recordId, const std::set<int>& fids) {
    QDB* qdb = table->qdb;
    qdb->errorCode = 0;
    const STMT* statement = qdb->currentStatement;
    if (statement && statement->serviceStatement) {
        const std::string kind = crushToLower(statement->serviceStatement->kind);
        if (kind == "vars" || kind == "usersroles" || kind == "fields" || kind == "pages")
            return writeSystemTableRow(table, recordId, kind);
        return refuseWrite(table->qdb, "Rows of the system table '" + table->name + "' cannot be written.");
    }
    if (isPseudoTableName(table->dbid))
        return refuseWrite(table->qdb, "Rows of the system table '" + table->name + "' cannot be written.");
    classifyFields(table);
    const tableWriteState& w = table->writing;
    QuickBaseTableCache& cache = qdb->cache;
    const int cachedId = table->reading.currentRecordId;
    // A new record written again keeps one line, which adds it once: its
    // earlier line is taken back, and the fields not written now go as they were.
    const uint64_t before = qdb->pendingVersion;
    std::set<int> columns = fids;
    std::map<int, std::string> earlier;
    std::set<int> earlierFids;
    std::vector<std::string> cells;
    if (recordId < 1 && recordId != w.unwrittenId && takePendingLine(qdb, table->dbid, recordId, earlierFids, cells)) {
        size_t cell = 0;
        for (int fid : earlierFids)
            if (cell < cells.size()) earlier[fid] = cells[cell++];
        columns.insert(earlierFids.begin(), earlierFids.end());
    }
    std::string line;
    std::string value;
    size_t remaining = columns.size();
    for (int fid : columns) {
        auto kept = earlier.find(fid);
        if (!fids.count(fid) && kept != earlier.end()) {
            value = kept->second;
        } else {
            cache.getCellString(table, table->dbid, cachedId, fid, value);
            if (w.userFids.count(fid)) value = makeUserFieldReadyForImport(cache, value);
            else if (w.durationFids.count(fid) && !value.empty() && qdb->dbc) value += qdb->dbc->durationSuffix;
        }
        appendCSVValue(line, value, --remaining == 0);
    }
    if (!appendPendingLine(qdb, table->dbid, columns, line, recordId))
        return refuseWrite(table->qdb, "Rows of the system table '" + table->name + "' cannot be written.");
    notePendingLine(table, before, recordId, columns, line);
    if (recordId == w.unwrittenId) table->writing.unwrittenId = 0;
    return 0;
}
