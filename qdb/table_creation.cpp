// CREATE TABLE, ALTER TABLE ... ADD and the index statements (see
// table_creation.h). Field types come from the SQL type table's QuickBase
// names; the executor adds constraints and drops the cached schema afterwards.
#include "qdb/table_creation.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/text_case.h"
#include "qdb/connection_settings.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"
#include "qdb/type_table.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

// Used when nothing is left of the name once the application id and the outer blanks are removed.
const std::string NEW_TABLE_LABEL = "New Table Created by Tolvex";
const std::string FORMULA_PREFIX = "formula_";

// Returns one fixed code whatever the connection's own code becomes, so callers can tell a failed
// request from the codes of QDBOpenTable.
short recordFailure(QDB* connection, requestState& request) {
    QDBSetErrorMessage(connection, request, false);
    return TLVX_ERR_SERVICE;
}

}  // namespace

short QDBCreateTable(QDB* connection, const char* name, QDBTABLEDEF** table) {
    std::string label = name ? name : "";
    std::string application;
    if (connection->revitCaller) {
        application = getLastWord(setting(connection->dbc, keys::DSN), " ");
    } else {
        // "Orders bx1" splits into the application "bx1" and the label "Orders ", whose trailing
        // blank is trimmed below. Cutting by the word's length relies on it standing at the very
        // end of the name.
        application = getLastWord(label, " ");
        label.resize(label.size() - application.size());
    }
    stripLeadingTrailingWhiteSpace(label);
    if (label.empty()) label = NEW_TABLE_LABEL;

    statementParts* statement = connection->currentStatement;
    // A reference, so the error code tested below is the one createTable has just written. Without
    // a current statement the client's shared state is used.
    requestState& request = statement ? statement->request : connection->cache.client.state;
    connection->lastCreatedDbid = connection->cache.client.createTable(request, application, label);
    if (request.errcode != QDB_NO_ERROR) return recordFailure(connection, request);
    // The opener works on a copy, not on the id remembered in the connection.
    std::string created = connection->lastCreatedDbid;
    return QDBOpenTable(connection, created, false, table);
}

// Checks the label and the type row before anything is sent, then uses up to two requests: one
// adds the field, the other sets its properties.
short QDBAddColumn(QDBTABLEDEF* table, const char* name, unsigned short typeRow, unsigned int size,
                   unsigned int scale, std::string& fieldId) {
    QDB* connection = table->qdb;
    QuickBaseTableCache& cache = connection->cache;
    requestState& request = table->request;
    const std::string label = name ? name : "";

    const std::string lowered = crushToLower(label);
    // Compares with the cached schema only, and the new field is not entered there. Until that
    // schema is dropped and read again, a second field with the same label would not be noticed
    // here.
    for (const auto& [fid, field] : cache.client.schemaCache[table->dbid].fields) {
        auto existing = field.find("label");
        if (existing == field.end() || crushToLower(existing->second) != lowered) continue;
        request.errtext = "Column label already exists";
        request.errdetail = "A field labeled '" + existing->second + "' already exists.";
        // Called for recording only; its return value is dropped because a duplicate label has its
        // own code, 997.
        recordFailure(connection, request);
        return 997;
    }

    // typeRow is an index into the type table, so typeCount itself is already out of range.
    if (typeRow >= connection->typeCount) {
        request.errtext = "Unknown column type";
        request.errdetail = "The column '" + label + "' names no type the driver knows.";
        return recordFailure(connection, request);
    }
    const SQLTYPEINFO& row = connection->typeTable[typeRow];
    std::string type = row.LOCAL_TYPE_NAME ? row.LOCAL_TYPE_NAME : "";
    // The prefix is split off into a flag: "formula_text" is sent as type "text" with `formula`
    // true, and plain "text" with it false.
    const bool formula = type.compare(0, FORMULA_PREFIX.size(), FORMULA_PREFIX) == 0;
    if (formula) type.erase(0, FORMULA_PREFIX.size());

    fieldId = tos(cache.client.addField(request, table->dbid, label, type, formula));
    if (request.errcode != QDB_NO_ERROR) return recordFailure(connection, request);

    const std::string params = row.CREATE_PARAMS ? row.CREATE_PARAMS : "";
    std::map<std::string, std::string> properties;
    // The type row says which argument counts. "max length" with size 80 sets maxlength to "80";
    // "precision, scale" with scale 2 sets decimal_places to "2", and the precision in `size` is
    // not sent.
    if (params == "max length") properties["maxlength"] = tos(size);
    else if (params == "precision, scale")
        properties["decimal_places"] = tos(scale);
    // A long text is a multi-line field: one line would read back as VARCHAR(255).
    else if (row.DATA_TYPE == SQL_LONGVARCHAR && type == "text")
        properties["num_lines"] = "6";
    // Types without such settings are finished after one request.
    if (properties.empty()) return 0;
    cache.client.setFieldProperties(request, table->dbid, fieldId, properties);
    // A failure here does not undo the first request: the field exists and `fieldId` already holds
    // its id.
    return request.errcode == QDB_NO_ERROR ? 0 : recordFailure(connection, request);
}

// The connection's code becomes 3 so that the message read for the statement
// is this refusal, not an older failure still held by the connection.
short QDBCreateIndex(QDBTABLEDEF* table, const unsigned char*, bool, unsigned short, unsigned short*, bool*) {
    if (table && table->qdb) table->qdb->lastResult = 3;
    return 3;
}

short QDBDeleteIndex(QDB* connection, const unsigned char*) {
    // Without a connection there is nowhere to leave the code, but the refusal is returned all the
    // same.
    if (connection) connection->lastResult = 3;
    return 3;
}
