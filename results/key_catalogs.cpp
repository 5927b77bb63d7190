// SQLSpecialColumns, SQLPrimaryKeys, SQLForeignKeys and SQLProcedures.
// QuickBase has no procedures: the procedure list is empty (the privilege
// calls are refused at their entry points).
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "qdb/connection_settings.h"
#include "qdb/identifiers.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/table_list.h"
#include "qdb/table_names.h"
#include "results/catalog_calls.h"
#include "results/catalog_workers.h"
#include "sql/statement_record.h"

namespace {

// Opens the one table of a key call into the statement's catalog table.
[[nodiscard]] short openKeyTable(STMT* s, SQLCHAR* table, SQLSMALLINT tableLength) {
    std::string name = boundedArgument(table, tableLength);
    QDBTABLEDEF* opened = nullptr;
    short rc = QDBOpenTable(s->dbc->qdb, name, true, &opened);
    // On failure the field is set to null, whatever QDBOpenTable left in the local pointer, so a
    // failed key call leaves no table behind for later steps.
    s->catalog.catalogTable = rc == 0 ? opened : nullptr;
    return rc;
}

}  // namespace

// Only SQL_BEST_ROWID needs a table: it is opened here into catalogTable. SQL_ROWVER succeeds
// without opening one, so the table name is not checked, and other identifier types are refused.
// The unnamed arguments (catalog, schema, scope, nullability) have no effect.
SQLRETURN qdbSQLSpecialColumns(STMT* s, SQLUSMALLINT identifierType, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                               SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT, SQLUSMALLINT) {
    // A call that cannot start returns before this function changes the statement; later failures
    // go through failCatalogCall instead.
    if (startCatalogCall(s) != SQL_SUCCESS) return SQL_ERROR;
    s->resultKind = RESULT_SPECIAL_COLUMNS;
    s->catalog.catalogSubKind = CatalogSubKind::None;
    if (identifierType == SQL_BEST_ROWID) {
        // A table that cannot be opened is an error, not an empty key list.
        if (openKeyTable(s, table, tableLength) != 0) return failCatalogCall(s);
    } else if (identifierType != SQL_ROWVER) {
        return failCatalogCall(s, TLVX_ERR_NOT_SUPPORTED);
    }
    s->catalog.tableName.clear();
    beginCatalogResult(s);
    return SQL_SUCCESS;
}

// The table name alone picks the table, since the catalog and schema arguments are ignored. The
// open must succeed before beginCatalogResult runs.
SQLRETURN qdbSQLPrimaryKeys(STMT* s, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* table,
                            SQLSMALLINT tableLength) {
    if (startCatalogCall(s) != SQL_SUCCESS) return SQL_ERROR;
    s->resultKind = RESULT_PRIMARY_KEYS;
    s->catalog.catalogSubKind = CatalogSubKind::None;
    if (openKeyTable(s, table, tableLength) != 0) return failCatalogCall(s);
    s->catalog.tableName.clear();
    beginCatalogResult(s);
    return SQL_SUCCESS;
}

// The names given choose the search. Only a foreign table gives KeysToForeign, only a primary
// table KeysFromPrimary, and both KeysOfPair. The tables themselves are not opened here; the names
// are stored for the result.
SQLRETURN qdbSQLForeignKeys(STMT* s, SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength, SQLCHAR*, SQLSMALLINT,
                            SQLCHAR* pkTable, SQLSMALLINT pkTableLength, SQLCHAR* fkCatalog,
                            SQLSMALLINT fkCatalogLength, SQLCHAR*, SQLSMALLINT, SQLCHAR* fkTable,
                            SQLSMALLINT fkTableLength) {
    if (startCatalogCall(s) != SQL_SUCCESS) return SQL_ERROR;
    s->resultKind = RESULT_FOREIGN_KEYS;
    s->catalog.primaryTableName = boundedArgument(pkTable, pkTableLength);
    s->catalog.tableName = boundedArgument(fkTable, fkTableLength);
    s->catalog.catalogRow = -1;
    // This pattern puts no limit on the list and stays in force when CROSSAPP, APPNAME or APPID is
    // set.
    std::string pattern = "%";
    s->catalog.catalogName.clear();
    if (s->catalog.primaryTableName.empty()) {
        s->catalog.catalogSubKind = CatalogSubKind::KeysToForeign;
        // The catalog kept is that of the side being searched for: the primary side here, the
        // foreign side in the other branch. Length 0 leaves it empty, while SQL_NTS is not 0 and
        // is passed on.
        if (pkCatalogLength != 0) populateString(s->catalog.catalogName, pkCatalog, pkCatalogLength);
    } else {
        s->catalog.catalogSubKind = s->catalog.tableName.empty() ? CatalogSubKind::KeysFromPrimary
                                                                 : CatalogSubKind::KeysOfPair;
        if (fkCatalogLength != 0) populateString(s->catalog.catalogName, fkCatalog, fkCatalogLength);
    }
    QDB* qdb = s->dbc->qdb;
    if (setting(s->dbc, keys::CROSSAPP).empty() && setting(s->dbc, keys::APPNAME).empty() &&
        setting(s->dbc, keys::APPID).empty()) {
        // Candidates come from the given table's own application (under APPID
        // the list holds that application's tables alone).
        const std::string& given = s->catalog.catalogSubKind == CatalogSubKind::KeysToForeign
                                       ? s->catalog.tableName
                                       : s->catalog.primaryTableName;
        // Only the last space-separated word of the given name is used to look up its application.
        const std::string app = qdb->cache.getTableCatalogName(s, getLastWord(given, " "));
        // The application's name becomes a prefix, and the added % lets any table name follow it.
        pattern = makeTableName(app, qdb->msAccessCaller, fieldNameRule(s), areColonsAllowed(s), 0, true) + "%";
    }
    // With both tables named there are no candidates to look for, so the list request is skipped.
    if (s->catalog.catalogSubKind != CatalogSubKind::KeysOfPair) {
        short rc = QDBGetTableList(s, pattern);
        if (rc != 0) {
            // The message is copied into the statement's error before failCatalogCall ends the
            // call with the code.
            QDBGetErrorMessage(qdb, s->error);
            return failCatalogCall(s, rc);
        }
    }
    beginCatalogResult(s);
    return SQL_SUCCESS;
}

// Succeeds with an open result of zero rows, so a caller that fetches sees an empty list rather
// than an error.
SQLRETURN qdbSQLProcedures(STMT* s) {
    s->error.clearCode();
    s->rowsAffected = 0;
    s->rowCount = 0;
    s->openQuery = true;
    return SQL_SUCCESS;
}
