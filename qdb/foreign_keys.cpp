// SQLForeignKeys' relationships between one pair of tables: every reference
// field of the foreign table whose mastag names the primary table, paired with
// the primary table's key field. At most MAX_KEY_PAIRS pairs are reported.
#include "qdb/foreign_keys.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "qdb/aliases.h"
#include "qdb/connection_settings.h"
#include "qdb/identifiers.h"
#include "qdb/qdb.h"
#include "qdb/table_names.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {


// The whole table name is tried as an alias first. Only if that fails is the last word taken as
// the dbid, so "Sales Orders bqx1" gives "bqx1".
std::string resolveDbid(QDB* qdb, const std::string& tableName) {
    auto alias = qdb->aliases.find(tableName);
    return alias != qdb->aliases.end() ? alias->second : getLastWord(tableName, " ");
}

}  // namespace

// Resolves both names to dbids, rules out unrelated applications, loads the foreign table's schema
// and collects the matching reference fields. Results are meaningful only with return value 0: the
// early exits leave keyCount, the rules and the column arrays as they were.
short QDBForeignKey(statementParts* statement, const std::string& pkTableName, const std::string& fkTableName,
                    std::string& primaryDbid, std::string& foreignKeyIndicator, short* updateRule,
                    short* deleteRule, unsigned short* keyCount, std::string* pkColumns, std::string* fkColumns,
                    short* deferrability) {
    QDB* qdb = statement->dbc->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    const bool msAccess = qdb->msAccessCaller;
    const std::string rule = setting(statement->dbc, keys::FIELDNAMECHARACTERS);

    foreignKeyIndicator.clear();
    std::string f = resolveDbid(qdb, fkTableName);
    // Both catalog names and primaryDbid are filled before the checks, so they are set even when
    // no relationship is found.
    statement->catalog.foreignCatalogName = makeName(cache.getTableCatalogName(statement, f), msAccess, 127, 63,
                                                     rule, false);
    std::string p = resolveDbid(qdb, pkTableName);
    statement->catalog.primaryCatalogName = makeName(cache.getTableCatalogName(statement, p), msAccess, 127, 63,
                                                     rule, false);
    primaryDbid = p;

    // Unless CROSSAPP is on, tables of different applications are reported as unrelated. The
    // argument order follows the direction the catalog call asks for.
    if (!settingOn(statement->dbc, keys::CROSSAPP)) {
        bool related = statement->catalog.catalogSubKind == CatalogSubKind::KeysToForeign
                           ? inSameApplication(qdb, f, p)
                           : inSameApplication(qdb, p, f);
        if (!related) return 1;
    }

    requestState& request = statement->request;
    std::string application = cache.client.getAppDBID(request, f);
    if (application.empty()) return 1;
    // The application's schema is loaded before the table's. A failure of either ends with 1, the
    // same answer as for no relationship, and the error stays in the request state.
    cache.client.getSchema(request, application);
    if (request.errcode != QDB_NO_ERROR) return 1;
    cache.client.getSchema(request, f);
    if (request.errcode != QDB_NO_ERROR) return 1;

    *keyCount = 0;
    // A copy: the master-tag look-ups below may add schemas to the cache.
    qdbSchema foreign = cache.client.schemaCache[f];
    for (auto& [fid, properties] : foreign.fields) {
        auto masTag = properties.find("mastag");
        if (masTag == properties.end()) continue;
        std::string master = cache.getDBIDFromMasTag(f, masTag->second);
        // Other references are skipped: a foreign table with masters p, q and p yields two pairs
        // when p is the primary table.
        if (master != p) continue;
        if (*keyCount >= MAX_KEY_PAIRS) break;  // the result arrays hold MAX_KEY_PAIRS pairs
        cache.client.getSchema(request, master);
        qdbSchema& primary = cache.client.schemaCache[master];
        std::string& pkColumn = pkColumns[*keyCount];
        pkColumn = makeColumnName(primary, STOI(primary.key_fid), msAccess, rule);
        // If the key field gives no usable name, the record id column stands in, so that the pair
        // still names a primary column.
        if (pkColumn.empty()) pkColumn = makeColumnName(primary, RIDFID, msAccess, rule);
        fkColumns[*keyCount] = makeColumnName(foreign, fid, msAccess, rule);
        // Overwritten for each pair, so it ends up holding the last foreign column found.
        foreignKeyIndicator = fkColumns[*keyCount];
        ++*keyCount;
    }
    *updateRule = -1;
    *deleteRule = -1;
    *deferrability = -1;
    return *keyCount > 0 ? 0 : 1;
}
