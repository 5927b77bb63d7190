// QuickBaseTableCache: the connection's record cache, which is also its QuickBase
// client (it extends QuickBaseClient). Embedded in the QDB (qdb/qdb.h); holds the
// records read per table, the catalog lists, per-table flags and the last record id.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/quickbase_client.h"
#include "client/schema.h"
#include "client/table_list_item.h"

struct DBC;
struct STMT;
struct QDBTABLEDEF;

// Table dbid -> that table's records. Indexing creates an empty entry.
using qdbTableCaches = std::map<std::string, qdbTableCache>;

struct QuickBaseTableCache : QuickBaseClient {
    qdbTableCaches tableCaches;
    std::vector<tableListItem> cachedApplications;
    std::vector<tableListItem> cachedTables;
    std::vector<tableListItem> cachedTableTypes;
    std::map<std::string, bool> tableComplete;  // dbid -> every record of the last full read is cached
    int lastRecordId = 0;
    std::string lastRecordTable;

    // Copies the connection's settings into the client; sends nothing.
    QuickBaseTableCache(std::string userAgent, DBC* connection);
    ~QuickBaseTableCache();
    QuickBaseTableCache(const QuickBaseTableCache&) = delete;
    QuickBaseTableCache& operator=(const QuickBaseTableCache&) = delete;

    // The catalog (application) name of a table or report "dbid~qid": the
    // application's alias when the alias table names it, else its QuickBase name,
    // else empty. Failures are swallowed.
    std::string getTableCatalogName(STMT* statement, std::string tableName);

    // The dbid of the master table that a reference field's mastag names
    // ("alias" or "appdbid.alias", any case); empty when it cannot be found.
    std::string getDBIDFromMasTag(std::string tableDbid, std::string masTag);

    // The field a lookup finally shows, following "lusfid" to the reference
    // field, its mastag to the master table and "lutfid" to the shown field,
    // level by level; `field` itself when it is no lookup or the chain breaks
    // or comes back to a master field already in `visited` ("dbid-fid" keys).
    // The result may belong to another table's cached schema.
    const schemaField* findSourceField(const std::string& dbid, const schemaField* field,
                                       std::set<std::string>& visited);

    // Adds `fid` to the table's fetch list; a field new to it marks the table's
    // cached records incomplete. Nothing for the "@@identity" pseudo-table.
    void addFIDToCList(QDBTABLEDEF* table, int fid);
};
