// The rows of the system tables, stored cell by cell in the record cache under
// the table's result name, with record ids from 1 in row order.
#include "base/constants.h"
#include "base/text_case.h"
#include "qdb/connection_settings.h"
#include "qdb/identifiers.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/service_answers.h"
#include "qdb/service_statement.h"
#include "qdb/system_columns.h"
#include "qdb/table_names.h"

namespace {

// Collects the rows of one system table.
struct rowWriter {
    // Its recordIds receives one id per row begun; finish() later counts them.
    QDBSTATEMENT* statement;
    // Refers to the cache's own entry, so each cell lands in the cache at once and a request that
    // fails after rows were begun has to be undone by hand, as pages() does.
    qdbTableCache& records;
    // Stays 0 until the first newRow(), so a cell written earlier would go to record 0, which is
    // not in recordIds.
    int recordId = 0;

    // Indexing the cache creates the entry when the name is new. Cells of an earlier run are
    // dropped here, but the statement's recordIds are not: QDBExecute empties those before any
    // table is answered.
    rowWriter(QDBSTATEMENT* s, const std::string& resultName)
        : statement(s), records(s->qdb->cache.tableCaches[resultName]) {
        records.clear();
    }
    void newRow() { newRow(recordId + 1); }
    // Takes the id from the caller where rows are not numbered consecutively. For fields 1, 2, 3
    // and 6 the record ids are 1, 2, 3 and 6, and the row count is still 4.
    void newRow(int id) {
        recordId = id;
        statement->recordIds.push_back(recordId);
    }
    // Writes into the row begun last. The number goes through systemCellField first, which is how
    // 0 and the negative numbers of hidden cells can be used here.
    void cell(int fid, const std::string& text) { records.set(recordId, systemCellField(fid), text); }
};

// Called only once every row is in place, because it marks the cached result complete. The row
// count is the length of recordIds, not the last id, which can be higher in the fields table.
[[nodiscard]] short finish(QDBSTATEMENT* statement, const std::string& resultName, int* rowCount) {
    statement->qdb->cache.tableComplete[resultName] = true;
    *rowCount = static_cast<int>(statement->recordIds.size());
    statement->qdb->lastResult = 0;
    return 0;
}

// Judges the last request by the client's shared state. On an error it records the message on the
// connection and hands out the code that this leaves there; without one, `result` is not touched.
bool failed(QDB* qdb, short& result) {
    requestState& state = qdb->cache.client.state;
    if (state.errcode == QDB_NO_ERROR) return false;
    QDBSetErrorMessage(qdb, state, false);
    result = qdb->lastResult;
    return true;
}

// A missing key gives empty text and leaves the map as it is, so an absent property becomes an
// empty cell.
std::string property(const std::map<std::string, std::string>& entry, const std::string& key) {
    auto found = entry.find(key);
    return found == entry.end() ? std::string() : found->second;
}

// Sends no request: the variables come from the cached schema of the target. If none is cached,
// indexing creates an empty one and the table has no rows.
short variables(QDBSTATEMENT* statement, const std::string& name, int* rowCount) {
    QuickBaseTableCache& cache = statement->qdb->cache;
    rowWriter rows(statement, name);
    for (const auto& [variable, value] : cache.client.schemaCache[statement->target].variables) {
        rows.newRow();
        rows.cell(1, variable);
        rows.cell(2, value);
    }
    return finish(statement, name, rowCount);
}

short lists(QDBSTATEMENT* statement, const std::string& kind, int* rowCount) {
    QDB* qdb = statement->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    DBC* dbc = qdb->dbc;
    // failed() reads this same state below, so a code left by an earlier request must not be there
    // to be taken for this listing's.
    cache.client.state.errcode = QDB_NO_ERROR;
    cache.client.getTableList(cache.client.state, tlTables, &cache.cachedTables, &cache.cachedApplications,
                              setting(dbc, keys::APPID), setting(dbc, keys::APPNAME), qdb->backupToolCaller);
    // A listing that failed (a refused sign-in, a service error) is the
    // statement's failure, not an empty list.
    short result = 0;
    if (failed(qdb, result)) return result;
    // One listing fills both caches; the kind only chooses which of them becomes the rows.
    const std::vector<tableListItem>& list = kind == "apps" ? cache.cachedApplications : cache.cachedTables;
    const std::string rule = setting(dbc, keys::FIELDNAMECHARACTERS);
    const bool colons = areColonsAllowed(qdb->currentStatement);
    // These two tables are stored under the target itself, not under a name from
    // systemTableResultName.
    rowWriter rows(statement, statement->target);
    for (const tableListItem& item : list) {
        rows.newRow();
        rows.cell(1, makeTableName(item.appName, qdb->msAccessCaller, rule, colons, 0, true));
        rows.cell(2, makeTableName(item.label, qdb->msAccessCaller, rule, colons, 0, true));
        rows.cell(3, item.dbid);
    }
    return finish(statement, statement->target, rowCount);
}

[[nodiscard]] short usersAndRoles(QDBSTATEMENT* statement, const std::string& name, int* rowCount) {
    QDB* qdb = statement->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    std::map<std::string, std::map<std::string, std::string>> users, pairs;
    cache.client.getUserRoles(cache.client.state, statement->target, &users, &pairs);
    short result = 0;
    if (failed(qdb, result)) return result;
    // The hidden cells -2 and -1 keep the ids as listed, so that a write of
    // the row knows which membership it stood for.
    static const std::pair<int, const char*> cells[] = {
        {-2, "@id"},          {-1, "user@id"},       {2, "user@id"},
        {3, "username"},      {4, "userlastAccess"}, {5, "userlastAccessAppLocal"},
        {6, "userfirstName"}, {7, "userlastName"},   {1, "user@type"},
        {9, "name"},          {10, "@accessid"},     {11, "access"},
        {8, "@id"},
    };
    // Built only after the request succeeded, so a failure leaves the rows cached by an earlier
    // run in place.
    rowWriter rows(statement, name);
    for (const auto& [key, entry] : pairs) {
        rows.newRow();
        // One property may fill two cells: "@id" goes to -2 and 8, "user@id" to -1 and 2.
        for (const auto& [fid, key2] : cells) rows.cell(fid, property(entry, key2));
    }
    return finish(statement, name, rowCount);
}

short fields(QDBSTATEMENT* statement, const std::string& name, int* rowCount) {
    QDB* qdb = statement->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    // The cache key of the schema to read. A report's schema has its own entry: table "abc" with
    // report "5" is looked up as "abc~5", while "abc" alone would give the fields of the whole
    // table.
    std::string schemaName = statement->target;
    if (statement->qid.empty()) {
        cache.client.getSchema(cache.client.state, statement->target);
    } else {
        schemaName += "~" + statement->qid;
        cache.client.getReportSchema(cache.client.state, statement->target, statement->qid, std::string());
    }
    short result = 0;
    if (failed(qdb, result)) return result;
    qdbSchema& schema = cache.client.schemaCache[schemaName];
    const std::string rule = setting(qdb->dbc, keys::FIELDNAMECHARACTERS);
    rowWriter rows(statement, name);
    for (const auto& [fid, field] : schema.fields) {
        // A field's row has the field's id, which is what its field 3 then reads.
        rows.newRow(fid);
        // Cells are numbered from 1 in the order of fieldPropertyColumns, the list OpenMetaTable
        // also builds the columns from. Reordering that list moves both together.
        int column = 1;
        for (const columnProperties& entry : fieldPropertyColumns) {
            std::string value;
            // Two columns are worked out instead of copied. With key_fid "6", the field whose
            // "@id" is "6" gets "1" and the others "0". COLUMN_NAME comes from the same
            // makeColumnName call that names the columns of an opened table, so the two agree
            // unless field ids serve as names.
            if (entry.property == "key") value = property(field, "@id") == schema.key_fid ? "1" : "0";
            else if (entry.property == "COLUMN_NAME")
                value = makeColumnName(schema, fid, qdb->msAccessCaller, rule);
            else
                value = property(field, entry.property);
            rows.cell(column++, value);
        }
        // Marks a field the service already has.
        rows.cell(0, "x");
    }
    return finish(statement, name, rowCount);
}

short aliases(QDBSTATEMENT* statement, const std::string& name, int* rowCount) {
    QDB* qdb = statement->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    // The target may be a table: its application is asked for first, and the aliases are read from
    // the application's schema. That is why OpenMetaTable lets aliases through for a table dbid.
    const std::string application = cache.client.getAppDBID(cache.client.state, statement->target);
    // Skipped when the first request failed, since `application` is then no usable id and the
    // first error is the one to report.
    if (cache.client.state.errcode == QDB_NO_ERROR) cache.client.getSchema(cache.client.state, application);
    short result = 0;
    if (failed(qdb, result)) return result;
    rowWriter rows(statement, name);
    for (const auto& [alias, dbid] : cache.client.schemaCache[application].chdbids) {
        rows.newRow();
        rows.cell(1, alias);
        rows.cell(2, dbid);
    }
    return finish(statement, name, rowCount);
}

[[nodiscard]] short pages(QDBSTATEMENT* statement, const std::string& name, int* rowCount) {
    QDB* qdb = statement->qdb;
    QuickBaseTableCache& cache = qdb->cache;
    rowWriter rows(statement, name);
    // Without a page name there is nothing to fetch: no request is sent and the result is complete
    // with zero rows.
    if (!statement->parameter1.empty()) {
        rows.newRow();
        rows.cell(1, statement->parameter1);
        std::string body;
        cache.client.getDBPage(cache.client.state, statement->target, statement->parameter1, body);
        short result = 0;
        // The row was begun and named before the request. Both halves are taken back, the id in
        // the statement and the cells in the cache, so that no page with a name but no body
        // remains.
        if (failed(qdb, result)) {
            statement->recordIds.clear();
            rows.records.clear();
            return result;
        }
        rows.cell(2, body);
    }
    return finish(statement, name, rowCount);
}

}  // namespace

// Gives the cache key for all system tables but the two lists. Target "Bx1", report "7" and kind
// "Fields" give "bx1~7~fields"; without a report the middle part is left out.
std::string systemTableResultName(const QDBSTATEMENT* statement) {
    std::string name = statement->target;
    if (!statement->qid.empty()) name += "~" + statement->qid;
    return crushToLower(name + "~" + crushToLower(statement->kind));
}

// Returns whether the kind is a system table, not whether it succeeded; the code is in `result`,
// which is set only when true is returned. `kind` must already be lower-cased, as the comparisons
// are exact.
bool answerSystemTable(QDBSTATEMENT* statement, const std::string& kind, int* rowCount, short& result) {
    if (kind == "tables" || kind == "apps") {
        result = lists(statement, kind, rowCount);
        return true;
    }
    const std::string name = systemTableResultName(statement);
    if (kind == "vars") result = variables(statement, name, rowCount);
    else if (kind == "usersroles")
        result = usersAndRoles(statement, name, rowCount);
    else if (kind == "fields")
        result = fields(statement, name, rowCount);
    else if (kind == "aliases")
        result = aliases(statement, name, rowCount);
    else if (kind == "pages")
        result = pages(statement, name, rowCount);
    else
        return false;
    return true;
}

short answerFlush(QDBSTATEMENT* statement, int* rowCount) {
    QuickBaseTableCache& cache = statement->qdb->cache;
    cache.tableCaches[statement->target].clear();
    // Must go with the clearing above: an emptied cache still marked complete would pass for a
    // table without records.
    cache.tableComplete[statement->target] = false;
    ++cache.changeCounters[statement->target];
    cache.keptResults.erase(statement->target);
    return completeOneRow(statement, "Success!", rowCount);
}
