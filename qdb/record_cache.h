// QuickBaseTableCache: the connection's record cache, which is also its QuickBase
// client (it extends QuickBaseClient). Embedded in the QDB (qdb/qdb.h); holds the
// records read per table, the catalog lists, per-table flags and the last record id.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "client/quickbase_client.h"
#include "client/schema.h"
#include "client/table_list_item.h"

struct DBC;
struct STMT;

// Table dbid -> that table's records. Indexing creates an empty entry.
using qdbTableCaches = std::map<std::string, qdbTableCache>;

struct QuickBaseTableCache : QuickBaseClient {
    qdbTableCaches tableCaches;
    std::vector<tableListItem> cachedApplications;
    std::vector<tableListItem> cachedTables;
    std::vector<tableListItem> cachedTableTypes;
    std::map<std::string, std::map<int, int>> fieldColumns;  // dbid -> field id -> column index
    std::map<std::string, bool> tableComplete;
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
};
