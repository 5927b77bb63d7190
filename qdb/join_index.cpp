// Join keys and the join index of equi-joins, and the alias of a table in
// its application's schema. Reading the caches here changes nothing in them.
#include <charconv>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"

namespace {

// A cell's text without a copy where the cache holds it (the record id is made).
std::string_view cellText(const qdbTableCache& records, int rid, int32_t fid, std::string& scratch) {
    std::string_view text;
    if (fid != 3 && records.view(rid, fid, text)) return text;
    records.get(rid, fid, scratch);
    return scratch;
}

// An integer that a double holds exactly and std::to_chars writes back as the
// same digits: no leading zero, no trailing zero (the shortest form may give
// an exponent for those), at most 15 digits.
bool plainInteger(std::string_view text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t digits = text.size() - i;
    if (digits == 0 || digits > 15 || text[i] == '0' || text.back() == '0') return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::string keyPart(std::string_view text) {
    if (plainInteger(text)) return std::string(text);
    // A number by its value: "12.00" in one table finds "12" in the other.
    double number = 0;
    const char* end = text.data() + text.size();
    auto parsed = std::from_chars(text.data(), end, number);
    if (!text.empty() && parsed.ec == std::errc() && parsed.ptr == end) {
        if (number == 0) return "0";
        char out[32];
        auto written = std::to_chars(out, out + sizeof out, number);
        return std::string(out, written.ptr);
    }
    // Texts as the SQL comparison takes them: ASCII case and trailing blanks do not count.
    std::string key = crushToLower(std::string(text));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// The partner's key tuple as its texts stand.
std::vector<std::string> keyOf(const qdbTableCache& records, int rid, const std::vector<int32_t>& fields) {
    std::vector<std::string> key;
    key.reserve(fields.size());
    std::string scratch;
    for (int32_t fid : fields) key.emplace_back(cellText(records, rid, fid, scratch));
    return key;
}

}  // namespace

std::string joinKeyPart(const std::string& text) { return keyPart(text); }

void QuickBaseTableCache::getJoinKeys(QDBTABLEDEF* inner) {
    QDBTABLEDEF* partner = inner->pushDown.joinPartner;
    if (!partner) return;
    auto records = tableCaches.find(partner->dbid);
    if (records == tableCaches.end()) return;
    getJoinKeys(inner, records->second.ids());
}

void QuickBaseTableCache::getJoinKeys(QDBTABLEDEF* inner, const std::vector<int32_t>& partnerIds) {
    QDBTABLEDEF* partner = inner->pushDown.joinPartner;
    if (!partner) return;
    auto records = tableCaches.find(partner->dbid);
    if (records == tableCaches.end()) return;
    for (int rid : partnerIds)
        if (records->second.contains(rid))
            inner->reading.joinKeys.insert(keyOf(records->second, rid, inner->reading.joinPartnerFields));
}

void QuickBaseTableCache::buildJoinIndex(QDBTABLEDEF* inner) {
    auto records = tableCaches.find(inner->dbid);
    if (records == tableCaches.end()) return;
    buildJoinIndex(inner, records->second.ids());
}

void QuickBaseTableCache::buildJoinIndex(QDBTABLEDEF* inner, const std::vector<int32_t>& ids) {
    tableReadState& r = inner->reading;
    r.joinIndex.clear();
    // A key no lookup has: the index counts as built even when it holds no record.
    r.joinIndex[{}];
    auto records = tableCaches.find(inner->dbid);
    if (records == tableCaches.end()) return;
    // The records are gathered by key in a hash table first: the ordered
    // index then takes each key once, and its ids in their order.
    struct gathered {
        std::vector<std::string> key;
        std::vector<int32_t> ids;
    };
    std::vector<gathered> groups;
    std::unordered_map<std::string, size_t> groupOf;
    std::vector<std::string> key;
    std::string flat, scratch;
    for (int rid : ids) {
        if (!records->second.contains(rid)) continue;
        key.clear();
        flat.clear();
        for (int32_t fid : r.joinFields) {
            key.push_back(keyPart(cellText(records->second, rid, fid, scratch)));
            // Each part behind its length: no two tuples give one text.
            flat.append(std::to_string(key.back().size())).append(1, ':').append(key.back());
        }
        auto [at, added] = groupOf.try_emplace(flat, groups.size());
        if (added) groups.push_back({key, {}});
        groups[at->second].ids.push_back(rid);
    }
    for (gathered& g : groups) {
        std::set<int32_t>& held = r.joinIndex[std::move(g.key)];
        for (int32_t rid : g.ids) held.insert(held.end(), rid);
    }
}

std::string QuickBaseTableCache::getMasTagFromDBID(std::string tableName, const std::string& applicationDbid) {
    const std::string dbid = getLastWord(tableName, " ");
    auto find = [&]() -> std::string {
        auto schema = client.schemaCache.find(applicationDbid);
        if (schema == client.schemaCache.end()) return std::string();
        for (const auto& [alias, target] : schema->second.chdbids)
            if (target == dbid) return raiseToUpper(alias);
        return std::string();
    };
    std::string alias = find();
    if (!alias.empty()) return alias;
    // Added since the schema was cached: one fresh fetch.
    client.schemaCache.erase(applicationDbid);
    client.getSchema(client.state, applicationDbid);
    return find();
}
