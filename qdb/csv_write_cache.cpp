// The CSV write cache: a record written back becomes one line of its table's
// pending import, built from the record's cached cells; rows of system tables
// are sent to the service at once instead.
#include "qdb/csv_write_cache.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "base/settings_table.h"
#include "base/text_case.h"
#include "convert/qb_numeric.h"
#include "client/user_reply.h"
#include "qdb/pending_changes.h"
#include "qdb/pending_reads.h"
#include "qdb/qdb.h"
#include "qdb/record_writes.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

constexpr const char* SECONDS_SUFFIX = " sec";

// Moves the point of a plain number text ("-12.5") `places` to the right
// (left when negative), exactly; false, text unchanged, for any other text.
bool shiftPoint(std::string& text, int places) {
    size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::string sign = text.substr(0, at);
    std::string digits;
    long point = -1;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c >= '0' && c <= '9') digits += c;
        else if (c == '.' && point < 0)
            point = static_cast<long>(digits.size());
        else
            return false;
    }
    if (digits.empty()) return false;
    if (point < 0) point = static_cast<long>(digits.size());
    point += places;
    if (point <= 0) {
        digits.insert(0, static_cast<size_t>(1 - point), '0');
        point = 1;
    } else if (point > static_cast<long>(digits.size())) {
        digits.append(static_cast<size_t>(point) - digits.size(), '0');
    }
    std::string whole = digits.substr(0, static_cast<size_t>(point));
    std::string fraction = digits.substr(static_cast<size_t>(point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text = sign + whole + (fraction.empty() ? "" : "." + fraction);
    return true;
}

// A scan that accepts a user id: "-" before any digit, digits, a point after
// two or more digits, lower-case letters after the point.
bool looksLikeUserId(const std::string& value) {
    int digits = 0;
    bool point = false;
    for (char ch : value) {
        if (ch >= '0' && ch <= '9') ++digits;
        else if (ch >= 'a' && ch <= 'z' && point)
            continue;
        else if (ch == '-' && digits == 0)
            continue;
        else if (ch == '.' && digits > 1)
            point = true;
        else
            return false;
    }
    return true;
}

// The schema's field type where the table has one: a duration whose base type
// is "float" maps to a number column, yet takes the unit suffix.
std::string schemaFieldType(const QuickBaseTableCache& cache, const std::string& dbid, int fid) {
    auto schema = cache.client.schemaCache.find(dbid);
    if (schema == cache.client.schemaCache.end()) return std::string();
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
        if (column.qbType == FT_USER) {
            w.userFids.insert(column.fid);
            if (schemaFieldType(cache, table->dbid, column.fid) == "multiuserid")
                w.listUserFids.insert(column.fid);
        } else if (column.qbType == FT_DURATION || schemaFieldType(cache, table->dbid, column.fid) == "duration")
            w.durationFids.insert(column.fid);
        else if (column.qbType == FT_PERCENT)
            w.percentFids.insert(column.fid);
    }
    w.fieldClassesKnown = true;
}

namespace {

std::string trimmed(std::string text) {
    trim(text);
    return text;
}

// The user id a shown user name stands for; empty when no reply named it.
std::string userIdOf(const QuickBaseTableCache& cache, const std::string& name) {
    auto known = cache.client.userIdByName.find(name);
    if (known != cache.client.userIdByName.end()) return known->second;
    for (const auto& [id, shown] : cache.client.userNameById)
        if (shown == name) return id;
    return std::string();
}

// Whether a part of a user value is a name that no reply has mapped yet.
bool unknownName(const QuickBaseTableCache& cache, const std::string& part) {
    return !part.empty() && !looksLikeUserId(part) && part.find('@') == std::string::npos &&
           userIdOf(cache, part).empty();
}

// Reads (once per connection and application) the users of the table's
// application, so that the names a SELECT shows map to user ids. The lookup
// has a request state of its own: without the right to list the users the
// value goes as written and the service judges it.

// Whether a list-user value names someone no reply has mapped yet.
bool needsUserNames(const QuickBaseTableCache& cache, const std::string& value) {
    for (const std::string& part : split(value, ';'))
        if (unknownName(cache, trimmed(part))) return true;
    return false;
}

}  // namespace

void learnUserNames(QDB* qdb, const std::string& dbid) {
    QuickBaseTableCache& cache = qdb->cache;
    auto schema = cache.client.schemaCache.find(dbid);
    if (schema == cache.client.schemaCache.end() || schema->second.app_id.empty()) return;
    if (!qdb->userNamesRead.insert(schema->second.app_id).second) return;
    requestState lookup;
    userPropertyMap users;
    cache.client.getUserRoles(lookup, schema->second.app_id, &users, nullptr);
    if (!lookup.ok()) return;
    for (const auto& [id, properties] : users) {
        auto name = properties.find("name");
        if (id.empty() || name == properties.end() || name->second.empty()) continue;
        cache.client.userNameById.emplace(id, name->second);
        cache.client.userIdByName.emplace(name->second, id);
    }
}

void appendCSVValue(std::string& line, const std::string& value, bool last) {
    line += '"';
    for (char ch : value) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += last ? "\"\r\n" : "\",";
}

std::string makeUserFieldReadyForImport(const QuickBaseTableCache& cache, const std::string& value,
                                        bool listUser) {
    if (value.empty()) return value;
    if (listUser) {
        // A list-user field takes e-mail addresses, user names and user ids,
        // joined by ";": each shown name becomes its id.
        std::string out;
        for (const std::string& piece : split(value, ';')) {
            const std::string part = trimmed(piece);
            if (part.empty()) continue;
            const std::string id = looksLikeUserId(part) || part.find('@') != std::string::npos
                                       ? std::string()
                                       : userIdOf(cache, part);
            out += (out.empty() ? "" : ";") + (id.empty() ? part : id);
        }
        return out;
    }
    if (looksLikeUserId(value)) return "<" + value + ">";
    if (value.find('@') != std::string::npos) return value;
    const std::string id = userIdOf(cache, value);
    return id.empty() ? value : "<" + id + ">";
}

short writeToCSVCache(QDBTABLEDEF* table, int recordId, const std::set<int>& fids) {
    QDB* qdb = table->qdb;
    qdb->lastResult = 0;
    const statementParts* statement = qdb->currentStatement;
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
    if (recordId < 1 && recordId != w.unwrittenId &&
        takePendingLine(qdb, table->dbid, recordId, earlierFids, cells)) {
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
            if (w.userFids.count(fid)) {
                // Only a list-user field takes ids: a single-user value goes as the
                // application wrote it, so that a refusal names what it wrote.
                const bool listUser = w.listUserFids.count(fid) != 0;
                if (listUser && needsUserNames(cache, value)) learnUserNames(qdb, table->dbid);
                value = makeUserFieldReadyForImport(cache, value, listUser);
            } else if (w.durationFids.count(fid) && !value.empty() && qdb->dbc)
                value = durationForImport(*qdb->dbc, value);
            else if (w.percentFids.count(fid) && qdb->dbc)
                value = percentForImport(*qdb->dbc, value);
        }
        appendCSVValue(line, value, --remaining == 0);
    }
    if (!appendPendingLine(qdb, table->dbid, columns, line, recordId))
        return refuseWrite(table->qdb, "Rows of the system table '" + table->name + "' cannot be written.");
    notePendingLine(table, before, recordId, columns, line);
    if (recordId == w.unwrittenId) table->writing.unwrittenId = 0;
    return 0;
}

std::string durationForImport(const DBC& dbc, const std::string& value) {
    std::string seconds = value;
    if (dbc.durationUnitMs == 1 && shiftPoint(seconds, -3)) return seconds + SECONDS_SUFFIX;
    return value + dbc.durationSuffix;
}

namespace {

bool percentTimes100(const DBC& dbc) {
    auto value = dbc.settings.find(settingName(keys::PERCENTTIMES100));
    return value != dbc.settings.end() && !value->second.empty();
}

}  // namespace

std::string percentForImport(const DBC& dbc, const std::string& value) {
    std::string text = value;
    if (!text.empty() && percentTimes100(dbc)) moveDecimalTwoPlacesToTheRight(text);
    return text;
}

std::string percentFromImport(const DBC& dbc, const std::string& value) {
    std::string text = value;
    if (!text.empty() && percentTimes100(dbc)) (void)shiftPoint(text, -2);
    return text;
}

std::string durationFromImport(const DBC& dbc, const std::string& value) {
    const bool milliseconds = dbc.durationUnitMs == 1;
    const std::string suffix = milliseconds ? SECONDS_SUFFIX : dbc.durationSuffix;
    if (value.size() < suffix.size() || value.compare(value.size() - suffix.size(), suffix.size(), suffix) != 0)
        return value;
    std::string number = value.substr(0, value.size() - suffix.size());
    if (milliseconds) {
        shiftPoint(number, 3);
        return number;
    }
    double amount = 0;
    auto parsed = std::from_chars(number.data(), number.data() + number.size(), amount);
    if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) return number;
    char buffer[400];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, amount * static_cast<double>(dbc.durationUnitMs),
                             std::chars_format::fixed);
    return end.ec == std::errc() ? std::string(buffer, end.ptr) : number;
}
