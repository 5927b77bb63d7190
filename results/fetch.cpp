// Binding and fetching: SQLBindCol records, the block fetch of catalog and query
// results (qdbSQLExtendedFetch), the catalog row advance (qdbSQLFetch), the
// SQLGetData frame, SQLRowCount and SQLMoreResults.
#include "base/internal_codes.h"
#include "qdb/foreign_keys.h"
#include "qdb/name_patterns.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "qdb/table_list.h"
#include "results/catalog_calls.h"
#include "results/cells.h"
#include "results/key_info.h"
#include "results/positioned_writes.h"
#include "results/results.h"
#include "results/rowset_fetch.h"
#include "results/sequence_error.h"
#include "results/seams.h"
#include "sql/sqltype.h"
#include "sql/statement_record.h"
#include "sql/type_adjust.h"

#include <new>

namespace {

// The list is in no column order, as new bindings go to the front, so it is searched to the end.
// Null means that the column is not bound.
DescriptorRow* findBound(DESC* ard, SQLUSMALLINT column) {
    for (DescriptorRow* r = ard->rows; r; r = r->next)
        if (r->recordNumber == column) return r;
    return nullptr;
}

// The application's status array is optional; without one the status is dropped.
void setFirstIrdStatus(STMT* s, SQLUSMALLINT status) {
    if (auto* statuses = static_cast<SQLUSMALLINT*>(s->ird.arrayStatusPtr)) statuses[0] = status;
}

// While a block is filled, row 0's status belongs to row 0 only.
void setRowIrdStatus(STMT* s, SQLUSMALLINT status) {
    if (s->fetch.rowsetIndex == 0) setFirstIrdStatus(s, status);
}

// The result ends: SQL_NO_DATA from now on.
[[nodiscard]] SQLRETURN endOfResult(STMT* s) {
    // In catalogRow, -1 stands for before the first row, 0 and up for a row, and -2 for the end.
    // advanceCatalogRow tests for -2 first, so later fetches keep answering SQL_NO_DATA until the
    // position is reset.
    s->catalog.catalogRow = -2;
    s->fetch.rowNumber = 0;
    return SQL_NO_DATA;
}

// Must not be called at the end mark: -2 would become -1, and the next step would start the result
// over.
void advance(STMT* s) { s->catalog.catalogRow = s->catalog.catalogRow == -1 ? 0 : s->catalog.catalogRow + 1; }

// Filled bound columns of a catalog row: the last warning wins.
[[nodiscard]] SQLRETURN fillBoundColumns(STMT* s) {
    // An error goes before a warning in the row status, so a row with both is marked
    // SQL_ROW_ERROR.
    int warning = 0;
    SQLRETURN rc = transferBoundColumns(s, warning);
    setRowIrdStatus(s, rc == SQL_ERROR ? SQL_ROW_ERROR : warning ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS);
    return rc;
}

// A column belongs to the key when its keySequence is not 0. This number sets how many rows the
// statistics, special-column and primary-key results have.
int keyColumnCount(const QDBTABLEDEF* table) {
    int n = 0;
    for (const QDBCOLUMNDEF& c : table->columns)
        if (c.keySequence != 0) ++n;
    return n;
}

// The type pattern that QDBGetNextTableName uses to pick tables for SQLTables. A sub kind not
// listed gives null, which the caller treats as a result without rows.
const char* tableTypeFilter(STMT* s) {
    switch (s->catalog.catalogSubKind) {
    case CatalogSubKind::Tables: return "^TABLE";
    case CatalogSubKind::TableTypes:
    case CatalogSubKind::Catalogs:
    case CatalogSubKind::Schemas: return ".*";
    case CatalogSubKind::SystemTables: return "SYSTEM";
    case CatalogSubKind::Views: return "VIEW";
    case CatalogSubKind::TablesAndViews:
        // When sqlServerCaller is set, system tables are listed as well, although the sub kind
        // names tables and views only.
        return s->dbc->qdb && s->dbc->qdb->sqlServerCaller ? "^TABLE|VIEW|SYSTEM" : "^TABLE|VIEW";
    case CatalogSubKind::AllTables: return "^TABLE|VIEW|SYSTEM";
    case CatalogSubKind::TablesAndSystem: return "^TABLE|SYSTEM";
    default: return nullptr;
    }
}

// Kind 2: the next column whose name matches, opening listed tables in turn.
[[nodiscard]] SQLRETURN advanceColumns(STMT* s) {
    if (!s->catalog.tableList.list) return endOfResult(s);
    // Steps off the column returned last, or from -1 to column 0 of a table that qdbSQLColumns has
    // already opened.
    advance(s);
    QDB* qdb = s->dbc->qdb;
    const bool caseSensitive = QDBCaseSensitive(qdb);
    for (;;) {
        QDBTABLEDEF* table = s->catalog.catalogTable;
        // With three columns of which only the third matches, rows 0 and 1 are skipped and row 2
        // is returned. The next call starts at row 3, finds the table used up and goes on to the
        // next listed table.
        if (table && s->catalog.catalogRow < static_cast<int32_t>(table->columns.size())) {
            if (likeMatch(table->columns[s->catalog.catalogRow].name, s->catalog.columnPattern, caseSensitive))
                return SQL_SUCCESS;
            ++s->catalog.catalogRow;
            continue;
        }
        std::string catalog;
        // The old table is closed only after another name has been found, so at the end of the
        // list it stays in catalogTable. When the call named a single table, qdbSQLColumns has
        // already set the list position to its end.
        if (QDBGetNextTableName(&s->catalog.tableList, s->catalog.tableTypes, catalog, s->catalog.tableName,
                                s->catalog.catalogName, "") != 0)
            return endOfResult(s);
        // Only frees: nothing to report.
        if (s->catalog.catalogTable) (void)QDBCloseTable(s->catalog.catalogTable);
        qdb->currentStatement = s;
        QDBTABLEDEF* opened = nullptr;
        std::string name;
        if (QDBOpenTable(qdb, name = s->catalog.tableName, true, &opened) != 0) {
            // The previous table is closed by now, so its pointer must not stay behind. With null
            // here, a later fetch goes on with the next listed table.
            s->catalog.catalogTable = nullptr;
            return SQL_ERROR;
        }
        s->catalog.catalogTable = opened;
        // Row 0 is not returned yet: the loop first tests it against the pattern, and also passes
        // over a table without columns.
        s->catalog.catalogRow = 0;
    }
}

// Kind 7: the next pair of key columns, seeking table pairs as needed.
[[nodiscard]] SQLRETURN advanceForeignKeys(STMT* s) {
    // Taken before advance moves the row, because the single-pair case below uses it to allow one
    // lookup only.
    const bool first = s->catalog.catalogRow == -1;
    if (first) {
        // The statement owns the key data, so what an earlier result left is freed before the new
        // one is stored.
        delete s->catalog.keyInfo;
        s->catalog.keyInfo = new KEYINFO();
    }
    KEYINFO* k = s->catalog.keyInfo;
    if (!k) return endOfResult(s);
    // keyIndex counts the column pairs already returned for the current two tables. A key of two
    // columns is returned with keyIndex 1 and then 2; the third call finds it equal to keyCount
    // and looks for another table pair.
    while (k->keyIndex == static_cast<int16_t>(k->keyCount)) {
        std::string type, catalog;
        // The sub kind decides which side moves. KeysToForeign steps through candidate primary
        // tables, KeysFromPrimary through candidate foreign tables, while the other name stays
        // fixed. KeysOfPair has both names and is tried once.
        switch (s->catalog.catalogSubKind) {
        case CatalogSubKind::KeysOfPair:
            if (!first) return endOfResult(s);
            break;
        case CatalogSubKind::KeysToForeign:
            if (!s->catalog.tableList.list ||
                QDBGetNextTableName(&s->catalog.tableList, type, s->catalog.primaryCatalogName,
                                    s->catalog.primaryTableName, s->catalog.catalogName, "TABLE") != 0)
                return endOfResult(s);
            break;
        case CatalogSubKind::KeysFromPrimary:
            if (!s->catalog.tableList.list ||
                QDBGetNextTableName(&s->catalog.tableList, type, s->catalog.foreignCatalogName,
                                    s->catalog.tableName, s->catalog.catalogName, "TABLE") != 0)
                return endOfResult(s);
            break;
        default: return endOfResult(s);
        }
        short updateRule = -1, deleteRule = -1, deferrability = -1;
        unsigned short count = 0;
        short rc = QDBForeignKey(s, s->catalog.primaryTableName, s->catalog.tableName, k->primaryTable,
                                 k->foreignTable, &updateRule, &deleteRule, &count, k->pkColumns, k->fkColumns,
                                 &deferrability);
        k->updateRule = updateRule;
        k->deleteRule = deleteRule;
        k->deferrability = deferrability;
        // A result of 1 means that this pair gives no rows. A single pair ends the result; with a
        // list, both counters are set to 0 so that the loop condition holds and the next table is
        // tried.
        if (rc == 1) {
            if (s->catalog.catalogSubKind == CatalogSubKind::KeysOfPair) return endOfResult(s);
            k->keyCount = 0;
            k->keyIndex = 0;
            continue;
        }
        // Column pairs beyond MAX_KEY_PAIRS are not returned.
        k->keyCount = count > MAX_KEY_PAIRS ? MAX_KEY_PAIRS : count;
        k->keyIndex = 0;
        if (s->catalog.catalogSubKind == CatalogSubKind::KeysOfPair) break;  // one pair of tables only
    }
    // Raised before the row is read, so it is 1 while the first column pair is current and reaches
    // keyCount on the last.
    ++k->keyIndex;
    advance(s);
    return SQL_SUCCESS;
}

// Moves a catalog result to its next row; SQL_SUCCESS when on one.
[[nodiscard]] SQLRETURN advanceCatalogRow(STMT* s) {
    if (s->catalog.catalogRow == -2) return endOfResult(s);
    switch (s->resultKind) {
    case RESULT_TABLES: {
        const char* filter = tableTypeFilter(s);
        if (!filter || !s->catalog.tableList.list) return endOfResult(s);
        // Here catalogRow only counts rows; the real position is in the table list, and each step
        // leaves the table's name and type in the statement.
        advance(s);
        std::string catalog;
        if (QDBGetNextTableName(&s->catalog.tableList, s->catalog.tableTypes, catalog, s->catalog.tableName,
                                s->catalog.catalogName, filter) != 0)
            return endOfResult(s);
        return SQL_SUCCESS;
    }
    case RESULT_COLUMNS: return advanceColumns(s);
    case RESULT_STATISTICS:
    case RESULT_SPECIAL_COLUMNS:
    case RESULT_PRIMARY_KEYS: {
        if (!s->catalog.catalogTable) return endOfResult(s);
        advance(s);
        int keys = keyColumnCount(s->catalog.catalogTable);
        // Statistics has one row more than the key has columns. With two key columns it gives rows
        // 0, 1 and 2, the others rows 0 and 1. With no key column it still gives one row, the
        // others none.
        bool past = s->resultKind == RESULT_STATISTICS ? keys < s->catalog.catalogRow
                                                       : keys <= s->catalog.catalogRow;
        return past ? endOfResult(s) : SQL_SUCCESS;
    }
    case RESULT_TYPE_INFO: {
        QDB* qdb = s->dbc->qdb;
        // Without a QDB the built-in type table is used. Table and count must come from the same
        // source, since the count bounds the loop below.
        const SQLTYPEINFO* types = qdb ? qdb->typeTable : lpSQLTypes;
        const int count = qdb ? qdb->typeCount : NumTypes();
        // catalogRow is an index into the type table, not a count of returned rows: it jumps over
        // types that are not listed or do not match.
        for (advance(s); s->catalog.catalogRow < count; ++s->catalog.catalogRow) {
            const SQLTYPEINFO& row = types[s->catalog.catalogRow];
            if (!row.listed) continue;
            // A typeInfoType of 0 asks for all types. Otherwise the row's code is adjusted before
            // comparing, so the match is made on the code reported to this application.
            if (s->catalog.typeInfoType != 0 && AdjustSqlType(s, row.DATA_TYPE) != s->catalog.typeInfoType)
                continue;
            return SQL_SUCCESS;
        }
        return endOfResult(s);
    }
    case RESULT_FOREIGN_KEYS: return advanceForeignKeys(s);
    default: return SQL_SUCCESS;  // nothing moves; the row is filled again
    }
}

}  // namespace

SQLRETURN qdbSQLBindCol(STMT* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
                        SQLLEN* lengthIndicator) {
    s->error.clearCode();
    s->rowsAffected = 0;
    // While needData is set the bindings stay as they are: the call is refused before the list is
    // touched.
    if (s->needData) return sequenceError(s, "SQLBindCol");
    DESC* ard = s->ard;
    DescriptorRow* row = findBound(ard, column);
    // A null buffer removes the binding, and removing one that does not exist is a success.
    if (!data) {
        if (!row) return SQL_SUCCESS;
        // Walking the links rather than the rows lets the first row be taken out like any other.
        // It must leave the list before it is deleted, or the list would point to freed memory.
        for (DescriptorRow** link = &ard->rows; *link; link = &(*link)->next)
            if (*link == row) {
                *link = row->next;
                break;
            }
        delete row;  // frees its data-at-execution buffer
        return SQL_SUCCESS;
    }
    if (!row) {
        // Running out of memory becomes an error code here instead of an exception through the
        // ODBC call.
        row = new (std::nothrow) DescriptorRow();
        if (!row) return s->error.set(TLVX_ERR_NO_MEMORY);
        row->recordNumber = column;
        row->next = ard->rows;
        ard->rows = row;
    }
    row->cType = AdjustCType(s->dbc, cType);
    // The default precision is the digit count of a 64-bit value: 19 for the largest signed one,
    // 9223372036854775807, and 20 for the largest unsigned one, 18446744073709551615.
    row->precision = row->cType == SQL_C_NUMERIC || row->cType == SQL_C_SBIGINT ? 19
                     : row->cType == SQL_C_UBIGINT                              ? 20
                                                                                : 0;
    row->scale = 0;
    row->dataPtr = data;
    row->octetLength = bufferLength;
    // SQLBindCol has one pointer for both purposes, so length and indicator share it. Binding a
    // column again overwrites the same row and does not add a second.
    row->octetLengthPtr = lengthIndicator;
    row->indicatorPtr = lengthIndicator;
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLFetch(STMT* s) {
    s->error.clearCode();
    s->rowsAffected = 0;
    // Counted before the move; endOfResult sets it back to 0 when there is no further row.
    ++s->fetch.rowNumber;
    s->rowStatusArray = nullptr;
    s->pendingOperation = PENDING_OPERATION_NONE;
    if (s->resultKind == RESULT_NONE) {
        s->fetch.rowNumber = 0;
        // An open query has no rows to give, so fetching from it reads as an empty result and not
        // as a call out of order.
        if (s->openQuery) return SQL_NO_DATA;
        return sequenceError(s, "SQLFetch");
    }
    SQLRETURN moved = advanceCatalogRow(s);
    // At the end or on an error nothing is transferred, so the bound buffers keep the values of
    // the previous row.
    if (moved != SQL_SUCCESS) return moved;
    return fillBoundColumns(s);
}

SQLRETURN qdbSQLExtendedFetch(STMT* s, SQLUSMALLINT fetchType, SQLLEN row, SQLULEN* rowsFetched,
                              SQLUSMALLINT* statuses, bool odbc2) {
    // The row counts and first status entries are reset before anything can fail, so an early
    // return leaves 0 rows and SQL_ROW_NOROW and not the figures of the previous block.
    if (auto* fetched = static_cast<SQLULEN*>(s->ird.rowsProcessedPtr)) *fetched = 0;
    setFirstIrdStatus(s, SQL_ROW_NOROW);
    s->rowsAffected = 0;
    if (rowsFetched) *rowsFetched = 0;
    if (statuses) statuses[0] = SQL_ROW_NOROW;
    const RowsetReport report{rowsFetched, statuses, odbc2};
    switch (s->resultKind) {
    case RESULT_NONE:
        if (s->openQuery) return SQL_NO_DATA;
        return sequenceError(s, "SQLExtendedFetch");
    case RESULT_QUERY: return fetchQueryRowset(s, fetchType, row, report);
    default:
        // The row argument is not passed on: a catalog rowset is positioned by the fetch type
        // alone.
        if (s->resultKind >= RESULT_TABLES && s->resultKind <= RESULT_FOREIGN_KEYS)
            return fetchCatalogRowset(s, fetchType, report);
        return s->error.set(TLVX_ERR_NOT_SUPPORTED);
    }
}

namespace {

// SQLGetData with no row to read: apart from the path every cell takes. It
// fails whatever the code (a move's 1038 too).
[[gnu::cold, gnu::noinline]] SQLRETURN noRowToRead(STMT* s, int code, const char* detail) {
    if (detail) s->error.setDetail(detail);
    (void)s->error.set(code);
    return SQL_ERROR;
}


// Every other SQLGetData: a bound type, a row to move to, no row to read, a catalog result.
[[gnu::noinline]] SQLRETURN otherGetData(STMT* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                         SQLLEN bufferLength, SQLLEN* lengthIndicator) {
    // SQL_ARD_TYPE asks for the C type the column was bound with; a column without a binding falls
    // back to SQL_C_DEFAULT.
    if (cType == SQL_ARD_TYPE) {
        DescriptorRow* r = findBound(s->ard, column);
        cType = r ? r->cType : SQL_C_DEFAULT;
    }
    const bool query = s->resultKind == RESULT_QUERY;
    if (query && s->fetch.failed)
        return noRowToRead(s, RES_UNKNOWN_ROW,
                           "SQLGetData: no current row: the last fetch failed; fetch a row again first");
    // The test for an empty list spares the lookup in the common case where no row was found
    // deleted.
    if (query && s->fetch.currentRow > 0 && !s->fetch.deletedRows.empty() &&
        rowFoundDeleted(s->fetch, s->fetch.currentRow))
        return noRowToRead(
            s, RES_UNKNOWN_ROW,
            "SQLGetData: no current row: the row's record has been deleted; position on another row");
    // On the row the cursor is on (every SQLGetData after a plain fetch),
    // no move is needed.
    const bool onRow = s->fetch.currentRow != -1 && s->fetch.currentRow == s->fetch.rowNumber;
    if (int code = onRow ? 0 : goToCurrentRow(s))
        return noRowToRead(s, code,
                           code == TLVX_ERR_NOT_SUPPORTED
                               ? "SQLGetData on a row before the last of a rowset of a result read as it comes; "
                                 "fetch one row at a time, name the last row with SQLSetPos, or use a scrollable "
                                 "cursor"
                               : nullptr);
    // The caller passes one cell, not an array, so row 0 must be used: with a row-wise bind type
    // of 40 and rowset index 3, boundCellTarget would otherwise write 120 bytes further on. The
    // index is put back afterwards, on failure too, because later calls still need it.
    const int32_t saved = s->fetch.rowsetIndex;
    s->fetch.rowsetIndex = 0;
    SQLRETURN rc;
    if (query) {
        // ODBCGetData's target for row 0 without a bind offset is the
        // caller's own pointers: the query cell is called straight.
        rc = queryGetData(s, column, cType, data, bufferLength, lengthIndicator);
    } else {
        // The final true marks this as a get-data call. Once a value has been returned whole, that
        // lets endPiece record it, so that the next read of the column answers SQL_NO_DATA.
        rc = ODBCGetData(s, column, cType, data, bufferLength, lengthIndicator, lengthIndicator, 0, true);
    }
    s->fetch.rowsetIndex = saved;
    return rc;
}

}  // namespace

SQLRETURN qdbSQLGetData(STMT* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
                        SQLLEN* lengthIndicator) {
    s->rowsAffected = 0;
    // A query's row the cursor is on, after a fetch that found it (every
    // SQLGetData after a plain fetch): read at once.
    const statementFetch& f = s->fetch;
    // These conditions must stay in step with the checks in otherGetData, as this path skips them.
    // Dropping one could read after a failed fetch, from a deleted record or from a row the cursor
    // is not on. A non-empty deletedRows only takes the longer path, which can still read the row.
    if (s->resultKind == RESULT_QUERY && cType != SQL_ARD_TYPE && !f.failed && f.deletedRows.empty() &&
        f.currentRow != -1 && f.currentRow == f.rowNumber)
        return queryGetData(s, column, cType, data, bufferLength, lengthIndicator);
    return otherGetData(s, column, cType, data, bufferLength, lengthIndicator);
}

SQLRETURN qdbSQLRowCount(STMT* s, SQLLEN* out) {
    s->error.clearCode();
    s->rowsAffected = 0;
    // A positioned count of 0 or more goes before the statement's own, and a negative one means
    // there is none: -1 with a rowCount of 5 gives 5, while 0 gives 0.
    if (out) *out = static_cast<SQLLEN>(s->positionedRowCount >= 0 ? s->positionedRowCount : s->rowCount);
    return SQL_SUCCESS;
}
