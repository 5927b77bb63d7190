// DROP TABLE through API_DeleteDatabase, after the schema request that tells
// a table from an application.
#include "qdb/drop_table.h"

#include "base/constants.h"
#include "qdb/aliases.h"
#include "qdb/qdb.h"
#include "qdb/table_names.h"
#include "qdb/statement_parts.h"

namespace {

// While a statement is current, requests report into that statement's own state; otherwise they
// use the state shared by the cache client. QDBDeleteTable takes the reference once, so the schema
// request and the delete leave their outcome in the same place.
requestState& requestOf(QDB* qdb) {
    statementParts* statement = qdb->currentStatement;
    return statement ? statement->request : qdb->cache.client.state;
}

// Returns lastResult, not errcode, which is why QDBDeleteTable clears lastResult before its first
// request: a value left from an earlier call would otherwise come back after a successful delete.
short recorded(QDB* qdb, requestState& state) {
    if (state.errcode != QDB_NO_ERROR) QDBSetErrorMessage(qdb, state, false);
    return qdb->lastResult;
}

}  // namespace

short QDBDeleteTable(QDB* qdb, const char* tableName) {
    qdb->lastResult = 0;
    const std::string name = tableName ? tableName : "";
    std::string dbid = getLastWord(name, " ");
    requestState& state = requestOf(qdb);
    QuickBaseTableCache& cache = qdb->cache;
    cache.client.getSchema(state, dbid);
    if (state.errcode != QDB_NO_ERROR) return recorded(qdb, state);
    auto schema = cache.client.schemaCache.find(dbid);
    // Only a schema that lists child tables counts as an application; for a plain table the words
    // before the dbid are ignored.
    const bool application = schema != cache.client.schemaCache.end() && !schema->second.chdbids.empty();
    // An application's dbid alone names the application itself.
    if (application && name.size() > dbid.size() + 1) {
        // Cuts off the dbid and the space before it: "Sales Orders bqx1" has 17 characters and the
        // dbid 4, so the first 12 remain, "Sales Orders". The size test above guarantees at least
        // one character here.
        const std::string label = name.substr(0, name.size() - dbid.size() - 1);
        const std::string found = getDBIDfromTableNameViaAlias(qdb, dbid, label);
        if (found.empty()) {
            state.errcode = QDB_ERROR_NO_SUCH_DATABASE;
            state.errtext = "No such table";
            state.errdetail = "The table " + label + " does not exist in the application " + dbid;
            return recorded(qdb, state);
        }
        dbid = found;
    }
    cache.client.deleteTable(state, dbid);
    return recorded(qdb, state);
}
