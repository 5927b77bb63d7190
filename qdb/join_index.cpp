// Join keys and the join index of equi-joins, and the alias of a table in
// its application's schema. Reading the caches here changes nothing in them.
#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"

namespace {

std::vector<std::string> keyOf(const qdbTableCache& records, int rid, const std::vector<int32_t>& fields) {
    std::vector<std::string> key;
    key.reserve(fields.size());
    std::string text;
    for (int32_t fid : fields) {
        records.get(rid, fid, text);
        key.push_back(text);
    }
    return key;
}

}  // namespace

void QuickBaseTableCache::getJoinKeys(QDBTABLEDEF* inner) {
    QDBTABLEDEF* partner = inner->pushDown.joinPartner;
    if (!partner) return;
    auto records = tableCaches.find(partner->dbid);
    if (records == tableCaches.end()) return;
    for (int rid : records->second.ids())
        inner->reading.joinKeys.insert(keyOf(records->second, rid, inner->reading.joinPartnerFields));
}

void QuickBaseTableCache::buildJoinIndex(QDBTABLEDEF* inner) {
    QDBTABLEDEF* partner = inner->pushDown.joinPartner;
    if (!partner) return;
    auto records = tableCaches.find(inner->dbid);
    if (records == tableCaches.end()) return;
    for (int rid : records->second.ids())
        partner->reading.joinIndex[keyOf(records->second, rid, inner->reading.joinFields)].insert(rid);
}

std::string QuickBaseTableCache::getMasTagFromDBID(std::string tableName, const std::string& applicationDbid) {
    const std::string dbid = getLastWord(tableName, " ");
    auto find = [&]() -> std::string {
        auto schema = schemaCache.find(applicationDbid);
        if (schema == schemaCache.end()) return std::string();
        for (const auto& [alias, target] : schema->second.chdbids)
            if (target == dbid) return raiseToUpper(alias);
        return std::string();
    };
    std::string alias = find();
    if (!alias.empty()) return alias;
    // Added since the schema was cached: one fresh fetch.
    schemaCache.erase(applicationDbid);
    getSchema(state, applicationDbid);
    return find();
}
