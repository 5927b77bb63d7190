// Table aliases and the look-ups built on them (see aliases.h). Requests go
// through the client's own request state; nothing here writes a diagnostic.
#include "qdb/aliases.h"

#include "base/constants.h"
#include "base/text_case.h"
#include "qdb/qdb.h"

std::string makeAlias(const std::string& name, bool upper) {
    std::string body;
    body.reserve(name.size());
    for (char c : name) {
        bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        body.push_back(keep ? c : '_');
    }
    std::string alias = "_DBID_" + body;
    return upper ? raiseToUpper(alias) : crushToLower(alias);
}

std::string getDBIDfromTableNameViaAlias(QDB* qdb, std::string applicationDbid, std::string tableName) {
    std::string alias = makeAlias(tableName, false);
    QuickBaseTableCache& cache = qdb->cache;
    // Always fetched anew, so a table added since the schema was cached is found.
    cache.client.schemaCache.erase(applicationDbid);
    cache.client.getSchema(cache.client.state, applicationDbid);
    if (cache.client.state.errcode != QDB_NO_ERROR) return std::string();
    auto schema = cache.client.schemaCache.find(applicationDbid);
    if (schema == cache.client.schemaCache.end()) return std::string();
    auto child = schema->second.chdbids.find(alias);
    return child == schema->second.chdbids.end() ? std::string() : child->second;
}

bool inSameApplication(QDB* qdb, std::string a, std::string b) {
    if (a == b) return true;
    QuickBaseTableCache& cache = qdb->cache;
    std::string application = cache.client.getAppDBID(cache.client.state, a);
    if (application.empty()) return false;
    cache.client.getSchema(cache.client.state, application);
    if (cache.client.state.errcode != QDB_NO_ERROR) return false;
    auto schema = cache.client.schemaCache.find(application);
    if (schema == cache.client.schemaCache.end()) return false;
    for (const auto& child : schema->second.chdbids)
        if (child.second == b) return true;
    return false;
}
