// The record cache's construction and the two look-ups the catalog calls ask of
// it: the catalog (application) name of a table and the master table of a
// mastag. Both read schemas through the client's schema cache and never report.
#include "qdb/record_cache.h"

#include "base/constants.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

QuickBaseTableCache::QuickBaseTableCache(std::string userAgent, DBC* connection)
    : client(std::move(userAgent), connection->settings) {}

QuickBaseTableCache::~QuickBaseTableCache() = default;

std::string QuickBaseTableCache::getTableCatalogName(statementParts* statement, std::string tableName) {
    // A report's name "dbid~qid" belongs to its table's application.
    size_t tilde = tableName.find('~');
    if (tilde != std::string::npos && tilde + 1 < tableName.size()) tableName.erase(tilde);

    requestState request;
    std::string appDbid = client.getAppDBID(request, tableName);
    if (request.errcode != QDB_NO_ERROR) return std::string();

    QDB* qdb = statement->dbc->qdb;
    auto alias = qdb->dbidAliases.find(appDbid);
    if (alias != qdb->dbidAliases.end()) return alias->second;

    client.getSchema(request, appDbid);
    if (request.errcode != QDB_NO_ERROR) return std::string();
    auto schema = client.schemaCache.find(appDbid);
    return schema == client.schemaCache.end() ? std::string() : schema->second.name;
}

std::string QuickBaseTableCache::getDBIDFromMasTag(std::string tableDbid, std::string masTag) {
    std::string tag = ::crushToLower(masTag);
    std::string application, alias;
    size_t point = tag.find('.');
    if (point == std::string::npos) {
        application = client.getAppDBID(client.state, tableDbid);
        alias = tag;
    } else {
        application = tag.substr(0, point);
        alias = tag.substr(point + 1);
    }
    client.getSchema(client.state, application);
    if (client.state.errcode != QDB_NO_ERROR) {
        client.state.errcode = QDB_NO_ERROR;
        return std::string();
    }
    auto schema = client.schemaCache.find(application);
    if (schema == client.schemaCache.end()) return std::string();
    auto child = schema->second.chdbids.find(alias);
    return child == schema->second.chdbids.end() ? std::string() : child->second;
}
