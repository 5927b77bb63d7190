// What a statement keeps for its result set: the arguments and walk state of
// a catalog call, and the cursor and get-data position of fetching.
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

struct statementFetch {
    int64_t rowNumber = 0;          // SQL_ROW_NUMBER of the current row
    int32_t rowsetIndex = 0;        // row of the rowset that SQLGetData and positioned calls act on
    int64_t rowsetStart = 0;        // number of the current rowset's first row, 0 none
    uint16_t getDataColumn = 0;     // column last read with SQLGetData, 0 none
    int64_t getDataOffset = 0;      // bytes of getDataColumn already returned
    int64_t getDataRemaining = 0;   // length of the current value still to be returned
};
