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

struct statementCatalog {
    int32_t catalogSubKind = 0;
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
