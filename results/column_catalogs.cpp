// SQLColumns and SQLStatistics: the first prepares a table-list cursor and a
// column pattern (the fetch opens each listed table in turn), the second opens
// its one table at once.
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/table_list.h"
#include "results/catalog_calls.h"
#include "results/catalog_workers.h"
#include "sql/statement_record.h"

SQLRETURN qdbSQLColumns(STMT* s, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR*, SQLSMALLINT,
                        SQLCHAR* table, SQLSMALLINT tableLength, SQLCHAR* column, SQLSMALLINT columnLength) {
    if (startCatalogCall(s) != SQL_SUCCESS) return SQL_ERROR;
    s->resultKind = RESULT_COLUMNS;
    s->catalog.catalogSubKind = CatalogSubKind::None;
    s->catalog.catalogName.clear();
    if (catalogLength != 0) populateString(s->catalog.catalogName, catalog, catalogLength);
    const std::string pattern = patternArgument(s, table, tableLength);
    s->catalog.columnPattern = patternArgument(s, column, columnLength);
    if (hasDanglingEscape(pattern) || hasDanglingEscape(s->catalog.columnPattern))
        return failCatalogCall(s, TLVX_ERR_INVALID_OPERATION);
    short rc = QDBGetTableList(s, pattern);
    if (rc != 0) {
        QDBGetErrorMessage(s->dbc->qdb, s->error);
        return failCatalogCall(s, rc);
    }
    s->catalog.tableName.clear();
    s->catalog.catalogTable = nullptr;
    if (s->catalog.tableList.list == &s->catalog.tableItems && s->catalog.tableItems.size() == 1) {
        // One table named: open it now, so a table that does not exist is
        // reported by the call rather than read as an empty result.
        std::string name = s->catalog.tableItems[0].label;
        QDBTABLEDEF* opened = nullptr;
        if (QDBOpenTable(s->dbc->qdb, name, true, &opened) != 0) return failCatalogCall(s);
        s->catalog.catalogTable = opened;
        s->catalog.tableName = name;
        s->catalog.tableList.position = static_cast<uint32_t>(s->catalog.tableItems.size());
    }
    beginCatalogResult(s);
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLStatistics(STMT* s, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR*, SQLSMALLINT,
                           SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT, SQLUSMALLINT) {
    if (startCatalogCall(s) != SQL_SUCCESS) return SQL_ERROR;
    s->resultKind = RESULT_STATISTICS;
    s->catalog.catalogSubKind = CatalogSubKind::None;
    s->catalog.catalogName.clear();
    if (catalogLength != 0) populateString(s->catalog.catalogName, catalog, catalogLength);
    std::string name;
    populateString(name, table, tableLength);
    truncateText(name, 127);
    QDBTABLEDEF* opened = nullptr;
    if (QDBOpenTable(s->dbc->qdb, name, true, &opened) != 0) {
        s->catalog.catalogTable = nullptr;
        return failCatalogCall(s);
    }
    s->catalog.catalogTable = opened;
    s->catalog.tableName.clear();
    beginCatalogResult(s);
    return SQL_SUCCESS;
}
