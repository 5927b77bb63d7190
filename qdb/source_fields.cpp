// The two record-cache services the table layer needs while it builds tables:
// following a lookup field to the field it shows (to size text lookups), and
// growing a table's fetch list. Neither reports a failure: a broken lookup
// chain ends at the field reached so far.
#include "qdb/record_cache.h"

#include "base/helpers.h"
#include "qdb/system_tables.h"
#include "qdb/table_def.h"

const schemaField* QuickBaseTableCache::findSourceField(const std::string& dbid, const schemaField* field,
                                                        std::set<std::string>& visited) {
    // A loop rather than recursion: each level adds a new key to `visited`, so
    // the walk ends, and the stack does not grow with the chain.
    std::string tableDbid = dbid;
    while (true) {
        std::string referenceId = schemaText(*field, "lusfid");
        if (referenceId.empty()) return field;
        auto table = client.schemaCache.find(tableDbid);
        if (table == client.schemaCache.end()) return field;
        auto reference = table->second.fields.find(STOI(referenceId));
        if (reference == table->second.fields.end()) return field;
        std::string shownId = schemaText(*field, "lutfid");
        std::string masTag = schemaText(reference->second, "mastag");
        if (masTag.empty()) return field;

        std::string master = getDBIDFromMasTag(tableDbid, masTag);
        if (master.empty()) return field;
        client.getSchema(client.state, master);
        auto masterSchema = client.schemaCache.find(master);
        if (masterSchema == client.schemaCache.end()) return field;
        auto shown = masterSchema->second.fields.find(STOI(shownId));
        if (shown == masterSchema->second.fields.end()) return field;

        std::string key = master + "-" + tos(shown->first);
        if (!visited.insert(key).second) return field;
        tableDbid = master;
        field = &shown->second;
    }
}

void QuickBaseTableCache::addFIDToCList(QDBTABLEDEF* table, int fid) {
    if (table->dbid == TOLVEX_RETURN_LATEST_RID_DBID) return;
    if (!table->reading.neededFields.insert(fid)) return;
    tableComplete[table->dbid] = false;
}
