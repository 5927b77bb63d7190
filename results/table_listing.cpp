// SQLTables: classifies the request into a listing sub-kind (tables by type,
// table types, catalogs, schemas) and has the table catalogue prepare the
// statement's cursor; the fetch walks it. Also the start shared by every
// catalog call.
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/text_case.h"
#include "convert/return_string.h"
#include "qdb/qdb.h"
#include "qdb/table_list.h"
#include "results/catalog_calls.h"
#include "results/results.h"
#include "results/sequence_error.h"
#include "sql/statement_record.h"

#include <algorithm>

namespace {

constexpr SQLLEN ARGUMENT_LIMIT = 127;

bool sameIgnoringCase(char a, char b) { return asciiLower(a) == asciiLower(b); }

// Removes every occurrence of `word`, ignoring ASCII case.
void eraseIgnoringCase(std::string& text, const std::string& word) {
    // The search restarts at the beginning after an erase, so a match formed by the joined halves
    // is removed too. The word must not be empty: it would match at the start of a non-empty text,
    // erase nothing and loop for ever.
    for (;;) {
        auto at = std::search(text.begin(), text.end(), word.begin(), word.end(), sameIgnoringCase);
        if (at == text.end()) return;
        text.erase(at, at + static_cast<std::ptrdiff_t>(word.size()));
    }
}

}  // namespace

bool containsIgnoringCase(const std::string& text, const std::string& word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), sameIgnoringCase) != text.end();
}

bool hasDanglingEscape(const std::string& pattern) {
    // Only the backslashes at the very end count, and they pair up: one trailing backslash gives
    // 1, an escape with nothing after it, while two give 2, an escaped backslash.
    size_t run = 0;
    for (size_t i = pattern.size(); i > 0 && pattern[i - 1] == '\\'; --i) ++run;
    return run % 2 == 1;
}

SQLRETURN startCatalogCall(STMT* s) {
    s->error.clearCode();
    s->rowsAffected = 0;
    if (s->dbc->qdb) s->dbc->qdb->currentStatement = s;
    // The refusal comes before the text and parse tree are touched, so an open result or a
    // statement awaiting data keeps them.
    if (s->resultKind != RESULT_NONE || s->needData) {
        // The caller closes the open cursor (qdbCatalogFinished).
        return sequenceError(s, "catalog function");
    }
    // The call replaces the statement: its text is no part of the call's diagnostics.
    s->sqlText.clear();
    s->openQuery = false;
    if (s->parseTree) {
        qdbReleasePreparation(s);
        s->needData = false;
        s->needDataParam = nullptr;
        s->putDataLength = -1;
        s->rowCount = -1;
        // The row count is unknown, which the application sees as -1 cast to the unsigned type,
        // all bits set; the pointer is optional.
        if (auto* fetched = static_cast<SQLULEN*>(s->ird.rowsProcessedPtr)) *fetched = static_cast<SQLULEN>(-1);
        s->fetch.rowNumber = 0;
        s->rowStatusArray = nullptr;
        s->pendingOperation = PENDING_OPERATION_NONE;
    }
    return SQL_SUCCESS;
}

SQLRETURN failCatalogCall(STMT* s) {
    s->resultKind = RESULT_NONE;
    s->catalog.catalogSubKind = CatalogSubKind::None;
    // The list may point at the statement's own tableItems, so the pointer is dropped without
    // freeing anything.
    s->catalog.tableList.list = nullptr;
    return SQL_ERROR;
}

SQLRETURN failCatalogCall(STMT* s, int code) {
    const SQLRETURN rc = s->error.set(code);
    (void)failCatalogCall(s);  // SQL_ERROR: the code's own return is the answer
    return rc;
}

void beginCatalogResult(STMT* s) {
    s->catalog.catalogRow = -1;
    s->rowCount = -1;
    if (auto* fetched = static_cast<SQLULEN*>(s->ird.rowsProcessedPtr)) *fetched = static_cast<SQLULEN>(-1);
    s->fetch.rowNumber = 0;
    s->rowStatusArray = nullptr;
    s->pendingOperation = PENDING_OPERATION_NONE;
    s->fetch.getDataColumn = 0;
    s->fetch.getDataOffset = 0;
}

void ConvertMetadataId(std::string& text, short limit) {
    // Cutting comes before escaping, so the limit counts characters as the caller wrote them and
    // no escape pair is split. With limit 127, 126 characters stay and may grow to 252; a_b
    // becomes a\_b.
    if (limit > 0 && text.size() > static_cast<size_t>(limit - 1)) text.resize(limit - 1);
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '_' || c == '%' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    text = std::move(out);
}

std::string boundedArgument(const SQLCHAR* text, SQLSMALLINT length) {
    std::string out;
    SQLLEN n = TrueSize(text, length, ARGUMENT_LIMIT);
    if (n > 0) populateString(out, text, static_cast<int>(n));
    return out;
}

std::string patternArgument(STMT* s, const SQLCHAR* text, SQLSMALLINT length) {
    // A null pointer is not an empty string: it matches any name through %, except under
    // metadataId, where it becomes an empty pattern.
    if (!text) return s->metadataId ? std::string() : std::string("%");
    std::string pattern = boundedArgument(text, length);
    if (s->metadataId) ConvertMetadataId(pattern, ARGUMENT_LIMIT);
    return pattern;
}

SQLRETURN qdbSQLTables(STMT* s, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                       SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength, SQLCHAR* tableTypes,
                       SQLSMALLINT tableTypesLength) {
    if (startCatalogCall(s) != SQL_SUCCESS) return SQL_ERROR;
    QDB* qdb = s->dbc->qdb;

    populateString(s->catalog.tableTypes, tableTypes, tableTypesLength);
    populateString(s->catalog.catalogName, catalog, catalogLength);

    // SYSTEM is noted before SYSTEM TABLE is erased, and TABLE is looked for afterwards, or a
    // request for system tables would count as one for tables as well. 'SYSTEM TABLE' alone thus
    // ends as SystemTables, and 'TABLE','SYSTEM TABLE' as TablesAndSystem.
    const bool system = containsIgnoringCase(s->catalog.tableTypes, "SYSTEM");
    eraseIgnoringCase(s->catalog.tableTypes, "SYSTEM TABLE");
    const bool tables = containsIgnoringCase(s->catalog.tableTypes, "TABLE");
    const bool views = containsIgnoringCase(s->catalog.tableTypes, "VIEW");

    auto isOnlyPercent = [](const SQLCHAR* text, SQLSMALLINT length) {
        return TrueSize(text, length, ARGUMENT_LIMIT) == 1 && text[0] == '%';
    };
    auto isEmpty = [](const SQLCHAR* text, SQLSMALLINT length) {
        return TrueSize(text, length, ARGUMENT_LIMIT) == 0;
    };
    const std::string& program = qdb ? qdb->callingProgram : std::string();
    CatalogSubKind sub;
    // Certain callers get tables and views whatever types they ask for. After that, combinations
    // are tested before single types, since the first match wins. A lone % asks for an enumeration
    // when the other arguments are empty: % as catalog gives Catalogs, % as table types gives
    // TableTypes. What matches nothing falls back to TablesAndViews.
    if (containsIgnoringCase(program, "msaccess") || containsIgnoringCase(program, "msqry32") ||
        (qdb && qdb->backupToolCaller))
        sub = CatalogSubKind::TablesAndViews;
    else if (views && tables && system)
        sub = CatalogSubKind::AllTables;
    else if (views && tables)
        sub = CatalogSubKind::TablesAndViews;
    else if (tables && system)
        sub = CatalogSubKind::TablesAndSystem;
    else if (tables)
        sub = CatalogSubKind::Tables;
    else if (views)
        sub = CatalogSubKind::Views;
    else if (system)
        sub = CatalogSubKind::SystemTables;
    else if (containsIgnoringCase(s->catalog.tableTypes, "TYPE"))
        sub = CatalogSubKind::TableTypes;
    else if (isEmpty(schema, schemaLength) && isEmpty(table, tableLength) &&
             isEmpty(tableTypes, tableTypesLength) && isOnlyPercent(catalog, catalogLength))
        sub = CatalogSubKind::Catalogs;
    else if (isEmpty(table, tableLength) && isEmpty(tableTypes, tableTypesLength) &&
             isEmpty(catalog, catalogLength) && isOnlyPercent(schema, schemaLength))
        sub = CatalogSubKind::Schemas;
    else if (isEmpty(table, tableLength) && isEmpty(catalog, catalogLength) && isEmpty(schema, schemaLength) &&
             isOnlyPercent(tableTypes, tableTypesLength))
        sub = CatalogSubKind::TableTypes;
    else
        sub = CatalogSubKind::TablesAndViews;
    s->catalog.catalogSubKind = sub;

    // An enumeration of catalogs comes with an empty table name, which could leave an empty
    // pattern; % takes its place.
    std::string pattern = sub == CatalogSubKind::Catalogs ? std::string("%")
                                                          : patternArgument(s, table, tableLength);
    if (hasDanglingEscape(pattern)) return failCatalogCall(s, TLVX_ERR_INVALID_OPERATION);
    short rc = QDBGetTableList(s, pattern);
    // One table named: it is listed only when it exists.
    bool listed = true;
    if (rc == 0 && s->catalog.tableList.list == &s->catalog.tableItems) rc = QDBTableListed(s, pattern, listed);
    if (rc != 0) {
        if (qdb) QDBGetErrorMessage(qdb, s->error);
        return failCatalogCall(s, rc);
    }
    // An absent table is no error: the call still succeeds and the cursor opens over an empty
    // list.
    if (!listed) s->catalog.tableItems.clear();
    s->catalog.tableName.clear();
    // Set once nothing can fail any more; from here startCatalogCall refuses another catalog call
    // until resultKind is back at RESULT_NONE.
    s->resultKind = RESULT_TABLES;
    beginCatalogResult(s);
    return SQL_SUCCESS;
}
