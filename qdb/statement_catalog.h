// What a statement keeps for a catalog call: its arguments and the state of
// its walk over tables, columns and keys (STMT::catalog).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/table_list_item.h"
#include "qdb/table_list.h"

struct QDBTABLEDEF;
struct KEYINFO;

// What a catalog call lists: SQLTables by its arguments, SQLForeignKeys by
// the tables it is given. None for the other calls.
enum class CatalogSubKind : int32_t {
    None = 0,
    Tables = 1,            // tables of type TABLE
    TableTypes = 2,        // the table types
    KeysOfPair = 3,        // foreign keys, both tables given
    KeysToForeign = 4,     // foreign keys, only the foreign table given: each primary table in turn
    KeysFromPrimary = 5,   // foreign keys, only the primary table given: each foreign table in turn
    Catalogs = 6,          // the catalogs (applications)
    SystemTables = 7,      // tables of type SYSTEM
    Views = 8,             // tables of type VIEW
    TablesAndViews = 9,    // TABLE and VIEW: the default, and what MS Access and MS Query always get
    AllTables = 10,        // TABLE, VIEW and SYSTEM
    TablesAndSystem = 11,  // TABLE and SYSTEM
    Schemas = 12,          // the schemas (one empty row)
};

struct statementCatalog {
    CatalogSubKind catalogSubKind = CatalogSubKind::None;
    int32_t catalogRow = -2;
    int16_t typeInfoType = 0;
    QDBTABLELIST tableList;
    std::string tableTypes;
    std::string tableName;
    std::string catalogName;
    std::string foreignTableName;
    std::vector<tableListItem> tableItems;
    std::string tablePattern;
    QDBTABLEDEF* catalogTable = nullptr;
    std::string columnPattern;
    std::string primaryTableName;
    KEYINFO* keyInfo = nullptr;      // owned; freed when the cursor closes
    std::string primaryCatalogName;  // PKTABLE_CAT of SQLForeignKeys rows (QDBForeignKey)
    std::string foreignCatalogName;  // FKTABLE_CAT of SQLForeignKeys rows (QDBForeignKey)
};
