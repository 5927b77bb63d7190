// The exported result-set and catalog entry points: each guards its worker so
// that no exception crosses the C interface.
#include "convert/clock.h"
#include "odbc/entry_guard.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/refusal.h"
#include "results/catalog_workers.h"
#include "results/results.h"

namespace {

// Turns ODBC calls about results and catalogs into calls of the driver's own workers. The opaque
// handle becomes a STMT* by an unchecked cast, so a null handle stays null and a handle of another
// kind goes unnoticed here. The worker then runs as a lambda under entryGuard, together with the
// name of the exported function. Fetches also hold a time zone around the worker, catalog listings
// pass their return code through qdbCatalogFinished, and the privilege calls end in one shared
// refusal. State that lasts between calls lives on the statement, none of it in this file.
STMT* S(SQLHSTMT h) { return static_cast<STMT*>(h); }

}  // namespace

// Shared end of the refused calls. `name` becomes the start of the detail: "SQLTablePrivileges"
// gives "SQLTablePrivileges: QuickBase has no privileges or procedure columns". The internal code
// 1003 stays in the diagnostic, because the application expects an SQLRETURN. The statement must
// not be null, since it is written to before the refusal is recorded.
SQLRETURN qdbSQLPrivilegesNotSupported(STMT* s, const char* name) {
    // Reset as the prepare and cursor-name calls do, so a refused call leaves no count of an
    // earlier one behind.
    s->rowsAffected = 0;
    // Recorded on the handle; the call fails with SQL_ERROR.
    (void)recordRefusal(s, std::string(name) + ": QuickBase has no privileges or procedure columns");
    return SQL_ERROR;
}

// By ODBC's rules the data and length addresses are deferred: later fetches write through them, so
// the application must keep both valid until the column is bound again or unbound.
TOLVEX_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                           SQLLEN bufferLength, SQLLEN* lengthIndicator) {
    return entryGuard("SQLBindCol", S(h),
                      [&] { return qdbSQLBindCol(S(h), column, cType, data, bufferLength, lengthIndicator); });
}

// A plain fetch is an extended fetch of the next rowset with offset 0. SQLFetch has no output
// arguments, so the row count and the row statuses go to the addresses held in the statement's
// implementation row descriptor.
TOLVEX_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT h) {
    return entryGuard("SQLFetch", S(h), [=] {
        STMT* s = S(h);
        // The hold needs a name: it then lasts until the lambda returns and covers the whole
        // fetch, while an unnamed temporary would end at this line's semicolon.
        tlvxclock::ZoneHold zone(fetchZone(s->fetch));
        // The row count pointer is the one that preparing a text sets to -1, so the application
        // sees that value until a fetch stores a real count.
        return qdbSQLExtendedFetch(s, SQL_FETCH_NEXT, 0, static_cast<SQLULEN*>(s->ird.rowsProcessedPtr),
                                   static_cast<SQLUSMALLINT*>(s->ird.arrayStatusPtr), false);
    });
}

// Unlike SQLFetch, this reports through the caller's own row count and status array, not through
// the descriptor's pointers, and leaves the worker's last argument out.
TOLVEX_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT orientation, SQLLEN offset,
                                                 SQLULEN* rowCount, SQLUSMALLINT* rowStatusArray) {
    return entryGuard("SQLExtendedFetch", S(h), [=] {
        // Taken before the worker starts, as in SQLFetch, so that both ways of fetching convert
        // under the same hold.
        tlvxclock::ZoneHold zone(fetchZone(S(h)->fetch));
        return qdbSQLExtendedFetch(S(h), orientation, offset, rowCount, rowStatusArray);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                                           SQLLEN bufferLength, SQLLEN* lengthIndicator) {
    return entryGuard("SQLGetData", S(h), [=] {
        // Reading a cell does not end the span of the row's look at TZ.
        --S(h)->fetch.calls;
        // The call count was lowered before this line, so the adjustment stands whatever the
        // worker returns.
        return qdbSQLGetData(S(h), column, cType, data, bufferLength, lengthIndicator);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* rowCount) {
    return entryGuard("SQLRowCount", S(h), [&] { return qdbSQLRowCount(S(h), rowCount); });
}

// Further results matter for batches, which come from direct execution: SQLPrepare refuses a text
// that holds more than one statement.
TOLVEX_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h) {
    return entryGuard("SQLMoreResults", S(h), [&] { return qdbSQLMoreResults(S(h)); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count) {
    return entryGuard("SQLNumResultCols", S(h), [&] { return qdbSQLNumResultCols(S(h), count); });
}

// The ODBC 2 form of the call: a character attribute is returned in `text` with its length, a
// numeric one in `number`.
TOLVEX_EXPORT SQLRETURN SQL_API SQLColAttributes(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT attribute,
                                                 SQLPOINTER text, SQLSMALLINT textLength,
                                                 SQLSMALLINT* textLengthOut, SQLLEN* number) {
    return entryGuard("SQLColAttributes", S(h), [&] {
        return qdbSQLColAttributes(S(h), column, attribute, text, textLength, textLengthOut, number);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT column, SQLCHAR* name,
                                               SQLSMALLINT nameLength, SQLSMALLINT* nameLengthOut,
                                               SQLSMALLINT* sqlType, SQLULEN* columnSize, SQLSMALLINT* digits,
                                               SQLSMALLINT* nullable) {
    return entryGuard("SQLDescribeCol", S(h), [&] {
        return qdbSQLDescribeCol(S(h), column, name, nameLength, nameLengthOut, sqlType, columnSize, digits,
                                 nullable);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                          SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                          SQLCHAR* types, SQLSMALLINT typesLength) {
    return entryGuard("SQLTables", S(h), [&] {
        // The worker runs first, as an argument, and the application receives what
        // qdbCatalogFinished makes of its return code. A new catalog listing needs the same
        // wrapping.
        return qdbCatalogFinished(S(h), qdbSQLTables(S(h), catalog, catalogLength, schema, schemaLength, table,
                                                     tableLength, types, typesLength));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                           SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                           SQLSMALLINT tableLength, SQLCHAR* column, SQLSMALLINT columnLength) {
    return entryGuard("SQLColumns", S(h), [&] {
        return qdbCatalogFinished(S(h), qdbSQLColumns(S(h), catalog, catalogLength, schema, schemaLength, table,
                                                      tableLength, column, columnLength));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                              SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                              SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                              SQLUSMALLINT reserved) {
    return entryGuard("SQLStatistics", S(h), [&] {
        return qdbCatalogFinished(S(h), qdbSQLStatistics(S(h), catalog, catalogLength, schema, schemaLength, table,
                                                         tableLength, unique, reserved));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT h, SQLUSMALLINT identifierType, SQLCHAR* catalog,
                                                  SQLSMALLINT catalogLength, SQLCHAR* schema,
                                                  SQLSMALLINT schemaLength, SQLCHAR* table,
                                                  SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                                  SQLUSMALLINT nullable) {
    return entryGuard("SQLSpecialColumns", S(h), [&] {
        // Scope and nullable have the same type and stand side by side, so swapping them would
        // still compile.
        return qdbCatalogFinished(S(h), qdbSQLSpecialColumns(S(h), identifierType, catalog, catalogLength, schema,
                                                             schemaLength, table, tableLength, scope, nullable));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                               SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                               SQLSMALLINT tableLength) {
    return entryGuard("SQLPrimaryKeys", S(h), [&] {
        return qdbCatalogFinished(
            S(h), qdbSQLPrimaryKeys(S(h), catalog, catalogLength, schema, schemaLength, table, tableLength));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT h, SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                               SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLCHAR* pkTable,
                                               SQLSMALLINT pkTableLength, SQLCHAR* fkCatalog,
                                               SQLSMALLINT fkCatalogLength, SQLCHAR* fkSchema,
                                               SQLSMALLINT fkSchemaLength, SQLCHAR* fkTable,
                                               SQLSMALLINT fkTableLength) {
    return entryGuard("SQLForeignKeys", S(h), [&] {
        // The primary key table's three names come before the foreign key table's. Both groups
        // have the same types, so the compiler would not notice an exchange.
        return qdbCatalogFinished(
            S(h),
            qdbSQLForeignKeys(S(h), pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable, pkTableLength,
                              fkCatalog, fkCatalogLength, fkSchema, fkSchemaLength, fkTable, fkTableLength));
    });
}

// The name filters are unnamed and ignored: the worker gets the statement alone, so its answer
// cannot depend on them. Its return code also goes back without qdbCatalogFinished.
TOLVEX_EXPORT SQLRETURN SQL_API SQLProcedures(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT) {
    return entryGuard("SQLProcedures", S(h), [&] { return qdbSQLProcedures(S(h)); });
}

// Refused whatever the arguments, which therefore stay unnamed. The function is still exported, so
// an application gets a diagnostic from the driver.
TOLVEX_EXPORT SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                    SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return entryGuard("SQLProcedureColumns", S(h),
                      [&] { return qdbSQLPrivilegesNotSupported(S(h), "SQLProcedureColumns"); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                   SQLCHAR*, SQLSMALLINT) {
    return entryGuard("SQLTablePrivileges", S(h),
                      [&] { return qdbSQLPrivilegesNotSupported(S(h), "SQLTablePrivileges"); });
}

// The name is passed twice, once for the guard and once for the refusal's detail; keep the two
// alike when copying this pattern.
TOLVEX_EXPORT SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                    SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return entryGuard("SQLColumnPrivileges", S(h),
                      [&] { return qdbSQLPrivilegesNotSupported(S(h), "SQLColumnPrivileges"); });
}
