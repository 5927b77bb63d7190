// Opening a table by name (see open_table.h). The name's last word is tried as
// a dbid, a report or a system table; then the part after the last underscore,
// the data source's application aliases, and a child-table alias in front of
// an application's dbid. Schemas come through the connection's schema cache,
// which checks every dbid before a request is made.
#include "qdb/open_table.h"

#include <new>

#include "base/constants.h"
#include "qdb/aliases.h"
#include "qdb/connection_settings.h"
#include "qdb/identifiers.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "qdb/system_tables.h"
#include "qdb/table_columns.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"
#include "qdb/table_reports.h"
#include "base/text_case.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

// The system-table word after the last "~" of `dbid`, lower-cased, or empty.
std::string systemSuffix(const std::string& dbid) {
    size_t tilde = dbid.rfind('~');
    if (tilde == std::string::npos) return std::string();
    std::string word = crushToLower(dbid.substr(tilde + 1));
    for (const char* known : {"pages", "vars", "usersroles", "fields", "aliases", "flush"})
        if (word == known) return word;
    return std::string();
}

bool colonsAllowed(const std::string& rule) {
    return !(rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS ||
             rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS_WITH_INIT_DIGITS);
}

[[nodiscard]] short dropTable(QDB* connection, QDBTABLEDEF*& table) {
    delete table;
    table = nullptr;
    return connection->lastResult;
}

// Records the request's failure as it stands, then drops the table.
[[nodiscard]] short failTable(QDB* connection, QDBTABLEDEF*& table) {
    QDBSetErrorMessage(connection, table->request, false);
    return dropTable(connection, table);
}

bool isApplication(QDB* connection, const std::string& dbid) {
    auto schema = connection->cache.client.schemaCache.find(dbid);
    return schema != connection->cache.client.schemaCache.end() && !schema->second.chdbids.empty();
}

// "'alias dbid', 'alias dbid'" of an application's child tables, in key order.
std::string childTableList(QDB* connection, const std::string& applicationDbid) {
    std::string list;
    for (const auto& [alias, child] : connection->cache.client.schemaCache[applicationDbid].chdbids)
        list += "'" + (alias.size() > 6 ? alias.substr(6) : std::string()) + " " + child + "', ";
    if (list.size() >= 2) list.resize(list.size() - 2);
    return list;
}

// A schema fetch for a dbid that an alias named: any failure ends the opening,
// also an unknown table, which would otherwise open with no columns.
bool aliasFetchFailed(QDB* connection, QDBTABLEDEF* table, const std::string& dbid) {
    connection->cache.client.getSchema(table->request, dbid);
    const std::string code = table->request.errcode;
    if (code == QDB_ERROR_NO_SUCH_DATABASE || code == QDB_ERROR_INVALID_DBID) {
        QDBSetErrorMessage(connection, table->request, false);
        return true;
    }
    return code != QDB_NO_ERROR && checkForQuickBaseError(table);
}

// What the service's refusal of a name means, and how tables are named.
std::string noSuchTableName(const std::string& name) {
    return "No table has the name '" + name +
           "': the driver names a table Application__Table_dbid (its application's name, its own name and "
           "its dbid), as SQLTables lists it, or by its dbid alone.";
}

[[nodiscard]] short openServiceStatement(QDB* connection, std::string& name, QDBTABLEDEF*& definition,
                                         QDBTABLEDEF** table, const std::string& suffix) {
    QDBSTATEMENT* service = connection->currentStatement->serviceStatement;
    definition->dbid = service->target;
    if (crushToLower(definition->dbid) == "msysconf")
        return OpenMetaTable(connection, name, definition, table, true);
    QuickBaseTableCache& cache = connection->cache;
    if (!service->reportColumns.empty())
        cache.client.getReportSchema(definition->request, definition->dbid, service->qid, service->reportColumns);
    else if (suffix != "flush")
        cache.client.getSchema(definition->request, definition->dbid);
    if (definition->request.errcode != QDB_NO_ERROR && checkForQuickBaseError(definition))
        return dropTable(connection, definition);
    bool application = isApplication(connection, service->target);
    return OpenMetaTable(connection, name, definition, table, application);
}

}  // namespace

bool checkForQuickBaseError(QDBTABLEDEF* table) {
    requestState& request = table->request;
    if (request.errcode == QDB_ERROR_NO_SUCH_DATABASE || request.errcode == QDB_ERROR_INVALID_DBID) {
        request.errcode = QDB_NO_ERROR;
        return false;
    }
    if (request.errcode == QDB_NO_ERROR) return false;
    QDBSetErrorMessage(table->qdb, request, false);
    return true;
}

short QDBOpenTable(QDB* connection, std::string& name, bool /*flag*/, QDBTABLEDEF** table, bool deferRelations) {
    std::string dbid = getLastWord(name, " ");
    QDBTABLEDEF* definition = nullptr;
    try {
        definition = new QDBTABLEDEF(connection);
    } catch (...) {
        connection->lastResult = 7;
        return 7;
    }
    definition->name = name;
    definition->qdb = connection;
    connection->lastResult = 0;

    DBC* dbc = connection->dbc;
    const std::string rule = setting(dbc, keys::FIELDNAMECHARACTERS);
    if (!connection->aliases.empty()) {
        std::string key = makeTableName(name, connection->msAccessCaller, rule, colonsAllowed(rule), 0, true);
        auto alias = connection->aliases.find(key);
        if (alias != connection->aliases.end()) dbid = alias->second;
    }

    const std::string suffix = systemSuffix(dbid);
    if (openReport(connection, definition, name, dbid) == reportStepResult::FAILED) return connection->lastResult;

    statementParts* statement = connection->currentStatement;
    if (statement && statement->serviceStatement)
        return openServiceStatement(connection, name, definition, table, suffix);
    const std::string systemTable = systemSuffix(dbid);
    const std::string lowerDbid = crushToLower(dbid);
    // The catalog describes the configuration table and the lists as a select reads them.
    if (!systemTable.empty() || lowerDbid == "msysconf" || lowerDbid == "tables" || lowerDbid == "apps")
        return OpenMetaTable(connection, name, definition, table, true);

    QuickBaseTableCache& cache = connection->cache;
    requestState& request = definition->request;
    cache.client.getSchema(request, dbid);
    // The service's own word that the table does not exist says more than the
    // ill-formed ids that the later tries may meet.
    requestState unknownTable;
    if (request.errcode == QDB_ERROR_NO_SUCH_DATABASE) unknownTable = request;
    if (request.errcode != QDB_NO_ERROR) {
        if (checkForQuickBaseError(definition)) return dropTable(connection, definition);
        const std::string word = getLastWord(name, "_");
        if (word == dbid && unknownTable.errcode == QDB_ERROR_NO_SUCH_DATABASE) {
            // The same dbid: the service has just said it does not exist.
            request.errcode = unknownTable.errcode;
            request.errtext = unknownTable.errtext;
            request.errdetail = unknownTable.errdetail;
        } else {
            dbid = word;
            cache.client.getSchema(request, dbid);
        }
    }

    if (request.errcode != QDB_NO_ERROR && request.errcode != QDB_ERROR_HTTP) {
        const std::string kept = dbid;
        const std::string application = getLastWord(setting(dbc, keys::DSN), " ");
        std::string found = getDBIDfromTableNameViaAlias(connection, application, name);
        if (!found.empty()) {
            dbid = found;
            if (aliasFetchFailed(connection, definition, dbid)) return dropTable(connection, definition);
        } else {
            dbid = kept;
        }
    }

    if (request.errcode == QDB_NO_ERROR && isApplication(connection, dbid)) {
        std::string found, label;
        if (name.size() > dbid.size() + 1) {
            label = name.substr(0, name.size() - dbid.size() - 1);
            found = getDBIDfromTableNameViaAlias(connection, dbid, label);
        }
        if (found.empty()) {
            request.errtext = "No columns";
            request.errdetail = "Parent tables have no columns. Please use one of the following child tables: " +
                                childTableList(connection, dbid);
            return failTable(connection, definition);
        }
        dbid = found;
        name = label;
        if (aliasFetchFailed(connection, definition, dbid)) return dropTable(connection, definition);
    }

    if (request.errcode != QDB_NO_ERROR) {
        if (request.errcode == QDB_ERROR_INVALID_DBID && unknownTable.errcode == QDB_ERROR_NO_SUCH_DATABASE) {
            request.errcode = unknownTable.errcode;
            request.errtext = unknownTable.errtext;
            request.errdetail = unknownTable.errdetail;
        }
        if (request.errcode == QDB_ERROR_INVALID_DBID || request.errcode == QDB_ERROR_NO_SUCH_DATABASE)
            request.errdetail += (request.errdetail.empty() ? "" : " ") + noSuchTableName(name);
        return failTable(connection, definition);
    }

    createQuickBaseFields(connection, definition, name, dbid, deferRelations);
    if (definition) *table = definition;
    return connection->lastResult;
}
