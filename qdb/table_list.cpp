// Table lists behind SQLTables, SQLColumns and SQLForeignKeys: QDBGetTableList
// prepares a statement's cursor (one named table, or one of the connection's
// lists, read once per connection), QDBGetNextTableName walks it.
#include "qdb/table_list.h"

#include "base/constants.h"
#include "base/text_case.h"
#include "qdb/connection_settings.h"
#include "qdb/identifiers.h"
#include "qdb/name_patterns.h"
#include "qdb/qdb.h"
#include "qdb/table_names.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

// An unescaped "%" or "_": at the start, or after any byte but a backslash.
bool hasWildcard(const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i)
        if ((name[i] == '%' || name[i] == '_') && (i == 0 || name[i - 1] != '\\')) return true;
    return false;
}

// "\_" becomes "_"; every other backslash stays.
std::string unescapeUnderscores(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the backslash is dropped here; the underscore is copied on the next round, so
        // "a\_b" becomes "a_b" while "a\%b" is left as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '_') continue;
        out.push_back(text[i]);
    }
    return out;
}

// Fills `fill` (and the application list) through the client. When the list to
// fill is empty a request may go out: the reply is gathered apart and kept only
// when the whole listing succeeded, so a failed one leaves nothing half-read.
void fetchList(QDB* qdb, requestState& request, tableListTypes kind, std::vector<tableListItem>& fill) {
    QuickBaseTableCache& cache = qdb->cache;
    const std::string appId = setting(qdb->dbc, keys::APPID);
    const std::string appName = setting(qdb->dbc, keys::APPNAME);
    request.errcode = QDB_NO_ERROR;
    if (!fill.empty()) {
        cache.client.getTableList(request, kind, &fill, &cache.cachedApplications, appId, appName,
                                  qdb->backupToolCaller);
        return;
    }
    // Without APPID the reply lists every application: it replaces the list, so a
    // listing sent again (it had no table rows) does not repeat application rows.
    std::vector<tableListItem> rows, apps;
    // With APPID set the rows already known are the starting point, so moving the result back
    // below does not lose them.
    if (!appId.empty()) apps = cache.cachedApplications;
    cache.client.getTableList(request, kind, &rows, &apps, appId, appName, qdb->backupToolCaller);
    if (request.errcode != QDB_NO_ERROR) return;
    fill = std::move(rows);
    cache.cachedApplications = std::move(apps);
}

// Appends, once, rows naming applications and tables by their aliases.
void extendWithAliases(QDB* qdb) {
    if (qdb->aliases.empty()) return;
    std::vector<tableListItem>& apps = qdb->cache.cachedApplications;
    std::vector<tableListItem>& tables = qdb->cache.cachedTables;
    std::map<std::string, std::string> appAliases;  // application name -> its alias
    // Alias rows go in at the end with their flag set, so a flagged last row means the list was
    // extended before. Without this test each catalog call would append the same aliases again.
    if (!apps.empty() && !apps.back().flag) {
        // The count is taken before the loop because the loop appends to the same vector; reading
        // the size each time would walk into the new alias rows.
        size_t count = apps.size();
        for (size_t i = 0; i < count; ++i) {
            auto alias = qdb->dbidAliases.find(apps[i].dbid);
            if (alias == qdb->dbidAliases.end()) continue;
            appAliases[apps[i].appName] = alias->second;
            tableListItem row;
            row.appName = alias->second;
            row.dbid = apps[i].dbid;
            row.tableType = apps[i].tableType;
            row.flag = true;
            apps.push_back(row);
        }
    }
    if (!tables.empty() && !tables.back().flag) {
        size_t count = tables.size();
        for (size_t i = 0; i < count; ++i) {
            auto alias = qdb->dbidAliases.find(tables[i].dbid);
            if (alias == qdb->dbidAliases.end()) continue;
            auto appAlias = appAliases.find(tables[i].appName);
            tableListItem row;
            row.appName = appAlias != appAliases.end() ? appAlias->second : tables[i].appName;
            row.dbid = tables[i].dbid;
            row.label = alias->second;
            row.tableType = tables[i].tableType;
            row.flag = true;
            tables.push_back(row);
        }
    }
}

// Builds the one row from the name itself, without listing any tables or checking that the table
// is among them. An alias gives its dbid directly; otherwise the dbid is the last word, so "Tasks
// bq7xk2" and "Tasks_bq7xk2" both give "bq7xk2".
[[nodiscard]] short prepareSingleTable(statementParts* statement, QDB* qdb, const std::string& name) {
    QDBTABLELIST& cursor = statement->catalog.tableList;
    tableListItem row;
    auto alias = qdb->aliases.find(name);
    if (alias != qdb->aliases.end()) {
        row.dbid = alias->second;
        row.flag = true;
    } else {
        row.dbid = getLastWord(name, " ");
    }
    cursor.qdb = qdb;
    cursor.statement = statement;
    cursor.pattern = name;
    cursor.position = 0;
    if (qdb->sqlServerCaller) {
        row.appName = unescapeUnderscores(statement->catalog.catalogName);
    } else {
        row.appName = makeName(qdb->cache.getTableCatalogName(statement, row.dbid), qdb->msAccessCaller, 127, 63,
                               fieldNameRule(statement), false);
    }
    row.label = unescapeUnderscores(name);
    row.tableType = "TABLE";
    // The row is kept in the statement rather than in the shared cache, so the cursor's pointer
    // stays good after this function returns and other statements' lists are untouched.
    statement->catalog.tableItems.clear();
    statement->catalog.tableItems.push_back(row);
    cursor.list = &statement->catalog.tableItems;
    return 0;
}

}  // namespace

short QDBGetTableList(statementParts* statement, std::string name) {
    QDB* qdb = statement->dbc->qdb;
    // An unescaped underscore counts as a wildcard: "Tasks\_bq7xk2" takes the single-table path,
    // while "Tasks_bq7xk2" is treated as a pattern and walks the whole list.
    if (!name.empty() && !hasWildcard(name)) return prepareSingleTable(statement, qdb, name);

    QDBTABLELIST& cursor = statement->catalog.tableList;
    QuickBaseTableCache& cache = qdb->cache;
    qdb->currentStatement = statement;
    cursor.pattern = name.empty() ? "%" : name;
    cursor.position = 0;
    cursor.qdb = qdb;
    cursor.statement = statement;

    std::vector<tableListItem>* list;
    requestState& request = cursor.request;
    request.errcode = QDB_NO_ERROR;
    switch (statement->catalog.catalogSubKind) {
    case CatalogSubKind::Catalogs:
        // Every successful listing may also bring application rows, so a table listing made
        // earlier can spare this request.
        if (cache.cachedApplications.empty()) fetchList(qdb, request, tlApplications, cache.cachedTables);
        list = &cache.cachedApplications;
        break;
    case CatalogSubKind::TableTypes:
        // Emptied first because the Schemas case leaves its blank row in this same vector, and
        // because fetchList gathers rows apart only for an empty list.
        cache.cachedTableTypes.clear();
        fetchList(qdb, request, tlTableTypes, cache.cachedTableTypes);
        list = &cache.cachedTableTypes;
        break;
    case CatalogSubKind::Schemas:
        cache.cachedTableTypes.assign(1, tableListItem());
        list = &cache.cachedTableTypes;
        break;
    default:
        fetchList(qdb, request, tlTables, cache.cachedTables);
        list = &cache.cachedTables;
        break;
    }
    if (request.errcode != QDB_NO_ERROR) {
        QDBSetErrorMessage(qdb, request, false);
        return qdb->lastResult;
    }
    extendWithAliases(qdb);
    // The cursor keeps the address of the vector and an index, not a row address, so rows appended
    // later by another call do not leave it dangling.
    cursor.list = list;
    return 0;
}

short QDBTableListed(statementParts* statement, const std::string& name, bool& listed) {
    QDB* qdb = statement->dbc->qdb;
    listed = false;
    qdb->currentStatement = statement;
    // A request of its own is used, so a walk already under way on the statement's cursor keeps
    // its position, list and request state.
    requestState request;
    fetchList(qdb, request, tlTables, qdb->cache.cachedTables);
    if (request.errcode != QDB_NO_ERROR) {
        QDBSetErrorMessage(qdb, request, false);
        return qdb->lastResult;
    }
    extendWithAliases(qdb);
    // Aliases are compared exactly as written, before any unescaping or change of case.
    if (qdb->aliases.count(name)) {
        listed = true;
        return 0;
    }
    const std::string plain = unescapeUnderscores(name);
    // With a single space as delimiter getLastWord also accepts a later underscore, so "Tasks
    // bq7xk2" and "App__Tasks_bq7xk2" both give "bq7xk2".
    const std::string bySpace = crushToLower(getLastWord(plain, " "));
    const std::string byUnderscore = crushToLower(getLastWord(plain, "_"));
    const std::string rule = setting(qdb->dbc, keys::FIELDNAMECHARACTERS);
    const bool colons = areColonsAllowed(statement);
    const bool caseSensitive = QDBCaseSensitive(qdb);
    for (const tableListItem& row : qdb->cache.cachedTables) {
        const std::string dbid = crushToLower(row.dbid);
        const std::string made = makeTableName(row.label, qdb->msAccessCaller, rule, colons, 0, row.flag);
        // Ids are compared in lower case whatever the connection's setting; only the generated
        // names follow caseSensitive.
        if (dbid == bySpace || dbid == byUnderscore ||
            (caseSensitive ? made == plain : crushToLower(made) == crushToLower(plain))) {
            listed = true;
            return 0;
        }
    }
    // A name that is not found is an answer, not an error: the result is 0 and `listed` keeps the
    // false it was given at the start.
    return 0;
}

short QDBGetNextTableName(QDBTABLELIST* cursor, std::string& tableType, std::string& catalog, std::string& table,
                          const std::string& catalogPattern, const std::string& typeFilter) {
    QDB* qdb = cursor->qdb;
    statementParts* statement = cursor->statement;
    if (!cursor->list || !qdb || !statement) return 1;  // never prepared, or the last one failed
    qdb->lastResult = 0;
    const std::string rule = setting(qdb->dbc, keys::FIELDNAMECHARACTERS);
    std::vector<tableListItem>& rows = *cursor->list;

    // Application rows are handed out one after another with no pattern or type test, so the
    // catalog pattern has no effect on this list.
    if (statement->catalog.catalogSubKind == CatalogSubKind::Catalogs) {
        if (cursor->position >= rows.size()) return 1;
        catalog = makeName(rows[cursor->position++].appName, qdb->msAccessCaller, 127, 63, rule, false);
        return 0;
    }

    std::string pattern = cursor->pattern;
    // Taken before the prefix below is added, so a dbid given alone as the pattern can still be
    // recognised by its last word.
    const std::string lastWord = getLastWord(pattern, " ");
    const bool caseSensitive = QDBCaseSensitive(qdb);
    // The data source name without its last word goes in front: with a DSN of "Sales Data" the
    // pattern "Tasks" becomes "Sales: Tasks".
    if (qdb->revitCaller) pattern = trimLastWord(setting(qdb->dbc, keys::DSN), " ") + ": " + pattern;
    const bool colons = areColonsAllowed(statement);

    const std::regex* filter = nullptr;
    if (!typeFilter.empty()) {
        if (cursor->typeFilterText != typeFilter) {
            // The locale has to be set before the pattern is assigned, since imbue discards
            // whatever expression the regex holds.
            cursor->typeFilter.imbue(std::locale::classic());
            cursor->typeFilter.assign(typeFilter, std::regex::ECMAScript | std::regex::icase);
            // Stored only after the compilation succeeded. If assign throws on a malformed filter,
            // the old text remains and the next call compiles again instead of using a broken
            // expression.
            cursor->typeFilterText = typeFilter;
        }
        filter = &cursor->typeFilter;
    }

    tableListItem row;
    std::string madeName;
    for (;;) {
        if (cursor->position >= rows.size()) return 1;  // the list may grow between calls
        row = rows[cursor->position];
        madeName = makeTableName(row.label, qdb->msAccessCaller, rule, colons, 0, row.flag);
        // Moved on before the test, so rejected rows and the returned row alike are behind the
        // cursor when the next call resumes.
        ++cursor->position;
        if (tableNameMatchesCompiled(filter, catalogPattern, row, madeName, pattern, lastWord, caseSensitive))
            break;
    }
    tableType = row.tableType;
    catalog = makeName(row.appName, qdb->msAccessCaller, 127, 63, rule, false);
    // A table asked for by its dbid gets back the caller's own text, so "Tasks\_bq7xk2" returns as
    // "Tasks_bq7xk2". Otherwise the generated name is shortened again with room kept for the dbid:
    // for an alias row with a 9-character dbid the two limits become 118 and 54.
    if (pattern == row.dbid || lastWord == row.dbid) table = unescapeUnderscores(pattern);
    else
        table = makeTableName(madeName, qdb->msAccessCaller, rule, colons, int(row.dbid.size()), row.flag);
    return 0;
}
