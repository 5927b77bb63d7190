// CREATE and ALTER TABLE, DROP TABLE, CREATE and DROP INDEX, pass-through.
#include "sql/exec/data_definition.h"

#include <map>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/diagnostic_text.h"
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/text_case.h"
#include "qdb/aliases.h"
#include "qdb/drop_table.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/system_tables.h"
#include "qdb/table_creation.h"
#include "qdb/table_def.h"
#include "qdb/writeback.h"
#include "sql/node.h"
#include "sql/node_access.h"
#include "sql/service_prepare.h"
#include "sql/statement_record.h"

namespace {

constexpr int32_t FUNCTION_CREATE_TABLE = 77;
constexpr int32_t FUNCTION_DROP_TABLE = 32;
constexpr int32_t FUNCTION_CREATE_INDEX = -1;
constexpr int32_t FUNCTION_DROP_INDEX = -2;
// Sizes the two column arrays in createIndex and bounds the loop that fills them.
constexpr size_t MAX_INDEX_COLUMNS = 15;

QDB* sessionOf(STMT* stmt) { return stmt->dbc ? stmt->dbc->qdb : nullptr; }

// Hands the given code back, so that a caller can copy the session's message and return in one
// expression. Without a session the statement's error stays as it is.
[[nodiscard]] int copyMessage(STMT* stmt, int code) {
    if (QDB* qdb = sessionOf(stmt)) QDBGetErrorMessage(qdb, stmt->error);
    return code;
}

// The session's cursorsDeleted decides, so the statement is left unmarked as long as that flag is
// clear.
void markInTransaction(STMT* stmt) {
    QDB* qdb = sessionOf(stmt);
    if (qdb && qdb->cursorsDeleted) stmt->inTransaction = true;
}

// The entry of every data-definition statement: its function code, then the
// transaction rule. True with `result` to return at once.
bool enter(STMT* stmt, int32_t functionCode, int& pending, int& result) {
    // Stored before the transaction rule is applied, so the code is in place even when the
    // statement is refused.
    stmt->dynamicFunctionCode = functionCode;
    pending = 0;
    int rule = TxnCapableForDDL(stmt);
    // This code does not stop the statement: it is kept in pending and returned once the
    // definition has succeeded. Any other nonzero code ends the statement here.
    if (rule == CODE_DDL_COMMITTED_FIRST) {
        pending = rule;
        return false;
    }
    result = rule;
    return rule != 0;
}

// "fid<digits>", any case: a column given by its field id.
std::string fieldIdOfName(const std::string& name) {
    // "FID12" gives "12". "fid" alone is too short and "fid1a" has a letter among the digits; both
    // give an empty string and are then looked up as ordinary names.
    if (name.size() < 4 || crushToLower(name.substr(0, 3)) != "fid") return {};
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return {};
    return name.substr(3);
}

// Carries out one CREATE or ALTER TABLE. run creates or opens the table and hands the entries in
// order to addColumn or key; their failures go through fail, which undoes the work and closes the
// table. An object serves a single statement.
struct tableDefinition {
    STMT* stmt;
    QDB* qdb;
    // Owned from a successful create or open until close, which sets it to null again.
    QDBTABLEDEF* table = nullptr;
    bool creating;
    // Empty until run has the table open; until then takeBack and close have nothing to act on. It
    // outlives the table structure it is copied from.
    std::string dbid;
    // Starts with the columns the table already has and grows with addColumn, so a key clause can
    // name either sort.
    std::map<std::string, std::string> fieldIds;  // lower-cased column name -> field id
    std::vector<std::string> addedFields;

    // A service failure recorded on the connection from the table's request.
    int serviceFailure(const std::string& code, const std::string& text, const std::string& detail) {
        table->request.errcode = code;
        table->request.errtext = text;
        table->request.errdetail = detail;
        QDBSetErrorMessage(qdb, table->request, false);
        return TLVX_ERR_SERVICE;
    }
    int requestFailure() {
        QDBSetErrorMessage(qdb, table->request, false);
        return TLVX_ERR_SERVICE;
    }

    // Takes back what this statement changed on the service: the table it
    // created (by the dbid it was given, never by name), or the fields it added.
    void takeBack() {
        // Clean-up uses a request of its own, so its outcome does not overwrite the failure
        // recorded in the table's request.
        requestState scratch;
        if (creating && !dbid.empty()) {
            // Deleting the created table removes its fields with it, so addedFields matters only
            // for ALTER TABLE.
            qdb->cache.client.deleteTable(scratch, dbid);
        } else {
            for (const std::string& fid : addedFields) qdb->cache.client.deleteField(scratch, dbid, fid);
        }
    }

    // The message is copied before the clean-up calls run, and takeBack comes before close because
    // the table is freed there. The given code is returned unchanged, so callers can write return
    // fail(code).
    int fail(int code) {
        (void)copyMessage(stmt, code);  // only the message: the code is ours
        takeBack();
        close();
        markInTransaction(stmt);
        return code;
    }

    void close() {
        // The cached schema may predate this statement's changes; without the erase later lookups
        // could still find the old definition.
        if (!dbid.empty()) qdb->cache.client.schemaCache.erase(dbid);
        // Only frees: nothing to report.
        if (table) (void)QDBCloseTable(table);
        table = nullptr;
    }

    int addColumn(ColumnDefNode& d) {
        // The subscript creates the entry, and fid is a reference into the map: the id that
        // QDBAddColumn stores there is what key later finds under this column name.
        std::string& fid = fieldIds[crushToLower(d.columnName ? d.columnName : "")];
        short code = QDBAddColumn(table, d.columnName, static_cast<unsigned short>(d.sqlTypeRow), d.typePrecision,
                                  d.typeScale, fid);
        if (code != 0) return fail(code);
        addedFields.push_back(fid);
        markInTransaction(stmt);
        return 0;
    }

    // Links the column to the master table named in typeName. The application's schema is loaded
    // first, then the table's tag is determined, and finally both field properties are set in one
    // call. Every service call is followed by a look at errcode, since failures show up in the
    // request.
    int foreignKey(ColumnDefNode& d, const std::string& fid) {
        QuickBaseTableCache& cache = qdb->cache;
        const std::string referenced = d.typeName ? d.typeName : "";
        const std::string alias = makeAlias(referenced, false);
        const std::string application = cache.client.getAppDBID(table->request, dbid);
        if (table->request.errcode != QDB_NO_ERROR) return fail(requestFailure());
        // The application's aliases are in its schema, which may not be cached yet.
        cache.client.getSchema(table->request, application);
        if (table->request.errcode != QDB_NO_ERROR) return fail(requestFailure());
        std::string masTag;
        // An alias known to the application only needs upper-casing to become the tag; otherwise
        // the tag is looked up from the referenced text as it was given.
        if (cache.client.schemaCache[application].chdbids.count(alias)) masTag = raiseToUpper(alias);
        else
            masTag = cache.getMasTagFromDBID(referenced, application);
        if (masTag.empty())
            return fail(serviceFailure("996", "Cannot find alias", "Cannot find alias for " + referenced));
        cache.client.setFieldProperties(table->request, dbid, fid, {{"foreignkey", "1"}, {"mastag", masTag}});
        if (table->request.errcode != QDB_NO_ERROR) return fail(requestFailure());
        return 0;
    }

    // Resolves the column to a field id, then sets it as key field or as foreign key. The
    // "fid<digits>" form is tried first, so a column that is really named "fid7" is taken as field
    // 7.
    int key(ColumnDefNode& d) {
        const std::string name = d.columnName ? d.columnName : "";
        std::string fid = fieldIdOfName(name);
        if (fid.empty()) {
            // Finds only columns that exist or were added by an earlier entry, so a key clause has
            // to follow the column it names.
            auto found = fieldIds.find(crushToLower(name));
            if (found != fieldIds.end()) fid = found->second;
        }
        if (fid.empty())
            return fail(
                serviceFailure("995", "Cannot find column", "Cannot find column '" + name + "' in " + dbid));
        if (d.definitionKind == COLDEF_FOREIGN_KEY) return foreignKey(d, fid);
        qdb->cache.client.setKeyField(table->request, dbid, fid);
        if (table->request.errcode != QDB_NO_ERROR) return fail(requestFailure());
        return 0;
    }

    int run(SQLNODE* node, int pending) {
        CreateTableNode& t = node->createTable;
        // Set before the first table call, so the session refers to this statement during the
        // work.
        qdb->currentStatement = stmt;
        if (creating) {
            short code = QDBCreateTable(qdb, t.tableName, &table);
            if (code != 0) {
                (void)copyMessage(stmt, code);  // only the message: the code is ours
                // Created but not opened: it goes again.
                if (code != TLVX_ERR_SERVICE && !qdb->lastCreatedDbid.empty()) {
                    // The object's dbid is still empty at this point, so takeBack could not do
                    // this; the session's lastCreatedDbid identifies the table instead.
                    requestState scratch;
                    qdb->cache.client.deleteTable(scratch, qdb->lastCreatedDbid);
                }
                return code;
            }
        } else {
            std::string name = t.tableName ? t.tableName : "";
            // Whatever code the open gives, the caller gets TLVX_ERR_SERVICE, with the session's
            // message copied.
            if (QDBOpenTable(qdb, name, false, &table) != 0) return copyMessage(stmt, TLVX_ERR_SERVICE);
        }
        // From here on a failure has something to undo: takeBack and close both work by this id.
        dbid = table->dbid;
        markInTransaction(stmt);
        for (unsigned i = 0; i < table->columnCount; ++i)
            fieldIds[crushToLower(table->columns[i].name)] = tos<int>(table->columns[i].fid);
        for (SQLNODE* entry = t.columnDefs; entry; entry = entry->columnDef.nextColumnDef) {
            // A foreign node kind in the list also undoes the entries carried out before it, but
            // copies no message.
            if (entry->nodeKind != NODE_COLUMN_DEF) {
                takeBack();
                close();
                return TLVX_ERR_WRONG_KIND;
            }
            ColumnDefNode& d = entry->columnDef;
            // Relies on the numbering of the kinds: those from COLDEF_PRIMARY_KEY upwards are key
            // clauses, those below it define a column.
            int code = d.definitionKind >= COLDEF_PRIMARY_KEY ? key(d) : addColumn(d);
            // Both methods have already cleaned up through fail, so a second takeBack or close is
            // not needed here.
            if (code != 0) return code;
        }
        close();
        // Either 0 or CODE_DDL_COMMITTED_FIRST, which tells the caller that earlier changes were
        // committed.
        return pending;
    }
};

// The table layer carries out no index statement (3): the diagnostic says why.
[[nodiscard]] int indexRefused(STMT* stmt, int code) {
    if (code != 3) return copyMessage(stmt, code);
    stmt->error.setMessage(ComposeDiagnosticText(
        "HYC00", "HYC00", "[Tolvex]index statements are not supported: QuickBase tables have no indexes"));
    return code;
}

[[nodiscard]] int dropTable(STMT* stmt, SQLNODE* node, int pending) {
    QDB* qdb = sessionOf(stmt);
    qdb->currentStatement = stmt;
    short code = QDBDeleteTable(qdb, node->dropTable.tableName);
    if (code != 0) return copyMessage(stmt, code);
    markInTransaction(stmt);
    return pending;
}

[[nodiscard]] int createIndex(STMT* stmt, SQLNODE* node, int pending) {
    CreateIndexNode& index = node->createIndex;
    QDBTABLEDEF* table = index.table ? AsTable(index.table).tableDef : nullptr;
    unsigned short columns[MAX_INDEX_COLUMNS] = {};
    bool descending[MAX_INDEX_COLUMNS] = {};
    unsigned short count = 0;
    for (SQLNODE* item = index.indexColumns; item && count < MAX_INDEX_COLUMNS; item = AsSortItem(item).nextSort) {
        SQLNODE* term = AsSortItem(item).sortTerm;
        // Only a plain column has an index to pass on; any other sort term is handed over as 0.
        columns[count] = static_cast<unsigned short>(
            term && term->nodeKind == NODE_COLUMN ? AsColumn(term).columnIndex : 0);
        descending[count] = AsSortItem(item).descending != 0;
        ++count;
    }
    short code = QDBCreateIndex(table, reinterpret_cast<const unsigned char*>(index.indexName), index.unique != 0,
                                count, columns, descending);
    if (code != 0) return indexRefused(stmt, code);
    markInTransaction(stmt);
    return pending;
}

[[nodiscard]] int dropIndex(STMT* stmt, SQLNODE* node, int pending) {
    short code = QDBDeleteIndex(sessionOf(stmt),
                                reinterpret_cast<const unsigned char*>(node->dropIndex.indexName));
    if (code != 0) return indexRefused(stmt, code);
    markInTransaction(stmt);
    return pending;
}

// Runs without enter, so the transaction rule is not applied, and the function code comes from the
// service call instead of a constant.
[[nodiscard]] int passThrough(STMT* stmt) {
    stmt->dynamicFunctionCode = 0;
    int rowCount = stmt->rowCount;
    int functionCode = stmt->dynamicFunctionCode;
    // Works on local copies: the function code is stored whatever the outcome, the row count only
    // on success.
    short code = executeServiceStatement(stmt, &rowCount, &functionCode);
    stmt->dynamicFunctionCode = functionCode;
    if (code != 0) return copyMessage(stmt, code);
    stmt->rowCount = rowCount;
    // A negative count stays visible in rowCount but is reported as 0 affected rows, so -1 gives
    // 0.
    stmt->rowsAffected = rowCount < 0 ? 0 : rowCount;
    stmt->inTransaction = true;
    return stmt->execution.pendingCode;
}

}  // namespace

int TxnCapableForDDL(STMT* stmt) {
    QDB* qdb = sessionOf(stmt);
    DBC* dbc = stmt->dbc;
    if (!qdb || !dbc) return 0;
    bool open = false;
    // Uncommitted changes of any statement on the connection count, not just those of the one
    // being executed.
    for (STMT* s = dbc->statements; s && !open; s = s->next) open = s->changedInTransaction;
    if (!open) return 0;
    switch (qdb->txnCapable) {
    case SQL_TC_DML: return CODE_DDL_REFUSED_IN_TRANSACTION;
    case SQL_TC_DDL_IGNORE: return CODE_DDL_IGNORED_IN_TRANSACTION;
    case SQL_TC_DDL_COMMIT: {
        // The pending changes go to the service before the definition does.
        short rc = QDBCommitTxn(qdb);
        // After the commit, cursorsDeleted decides whether the definition still runs: enter stops
        // on CODE_DDL_COMMITTED_STATEMENT_GONE but continues on CODE_DDL_COMMITTED_FIRST.
        if (rc == 0) return qdb->cursorsDeleted ? CODE_DDL_COMMITTED_STATEMENT_GONE : CODE_DDL_COMMITTED_FIRST;
        return copyMessage(stmt, rc);
    }
    // Other capabilities let the definition run with the changes still open.
    default: return 0;
    }
}

int ExecuteDataDefinition(STMT* stmt, SQLNODE* node) {
    // Handled ahead of the switch because it needs neither the pending code nor the transaction
    // rule.
    if (node->nodeKind == NODE_PASSTHROUGH) return passThrough(stmt);
    int pending = 0, result = 0;
    switch (node->nodeKind) {
    case NODE_CREATE_TABLE:
    case NODE_ALTER_TABLE: {
        if (enter(stmt, FUNCTION_CREATE_TABLE, pending, result)) return result;
        // Positional initialisation: the values follow the member order of tableDefinition, so a
        // member added or moved there has to be matched here.
        tableDefinition definition{stmt, sessionOf(stmt), nullptr, node->nodeKind == NODE_CREATE_TABLE, {}, {},
                                   {}};
        return definition.run(node, pending);
    }
    case NODE_DROP_TABLE:
        if (enter(stmt, FUNCTION_DROP_TABLE, pending, result)) return result;
        return dropTable(stmt, node, pending);
    case NODE_CREATE_INDEX:
        if (enter(stmt, FUNCTION_CREATE_INDEX, pending, result)) return result;
        return createIndex(stmt, node, pending);
    case NODE_DROP_INDEX:
        if (enter(stmt, FUNCTION_DROP_INDEX, pending, result)) return result;
        return dropIndex(stmt, node, pending);
    default: return TLVX_ERR_WRONG_KIND;
    }
}
