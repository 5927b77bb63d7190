// Building a table's columns (see table_columns.h). Everything comes from the
// schema cache; only the reference test and lookup following of the field-type
// mapping may fetch other tables' schemas.
#include "qdb/table_columns.h"

#include <set>

#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/text_case.h"
#include "qdb/connection_settings.h"
#include "qdb/field_types.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

// Records the table's failure, destroys it and leaves `code` on the connection.
void fail(QDB* qdb, QDBTABLEDEF*& table, short code) {
    // The message is taken from the table's own request state, so it is recorded before the
    // delete. The code is set afterwards to replace the one this call leaves on the connection.
    QDBSetErrorMessage(qdb, table->request, false);
    qdb->lastResult = code;
    delete table;
    // The pointer is the caller's own, passed by reference, so the caller sees null and cannot go
    // on with the destroyed table.
    table = nullptr;
}

// Link fields and formula URLs are not data, except those that serve an
// attachment stored on Amazon S3.
bool skippedLink(const schemaField& field, const std::string& fieldType, const std::string& mode) {
    // A "url" field that is not virtual holds entered data and stays a column; only "dblink"
    // fields and virtual URLs go on to the formula test.
    if (fieldType != "dblink" && !(fieldType == "url" && mode == "virtual")) return false;
    return schemaText(field, "formula").find("/AmazonS3/download.aspx?") == std::string::npos;
}

}  // namespace

void createQuickBaseFields(QDB* qdb, QDBTABLEDEF*& table, const std::string& tableName, std::string dbid,
                           bool deferRelations) {
    QuickBaseTableCache& cache = qdb->cache;
    DBC* dbc = qdb->dbc;
    table->dbid = dbid;
    // Adds the entry only if there is none, so opening a table that is already cached in full does
    // not mark it incomplete.
    cache.tableComplete.emplace(dbid, false);

    qdbSchema& schema = cache.client.schemaCache[dbid];
    // A schema that names no key is given field 3, the record id, as its key. This is written into
    // the cached schema, so later readers such as the fields table see it too.
    if (schema.key_fid.empty()) {
        auto recordId = schema.fields.find(3);
        if (recordId != schema.fields.end()) schema.key_fid = schemaText(recordId->second, "@id");
    }
    table->keyFid = STOI(schema.key_fid);

    // The record id, the key and the file path field, if one is set, are put on the fetch list
    // whether or not the report shows them.
    cache.addFIDToCList(table, 3);
    cache.addFIDToCList(table, table->keyFid);
    auto pathField = schema.variables.find("TOLVEX_FILE_PATH_FIELD_" + dbid);
    if (pathField != schema.variables.end() && !pathField->second.empty())
        cache.addFIDToCList(table, STOI(pathField->second));

    const bool useFids = settingOn(dbc, keys::USEFIDS);
    const bool ignoreDuplicates = settingOn(dbc, keys::IGNOREDUPEFIELDNAMES);
    const std::string rule = setting(dbc, keys::FIELDNAMECHARACTERS);
    fieldMappingOptions options = mappingOptions(qdb);
    // Fields 1 to 5 are QuickBase's built-in ones, which the service fills itself. An INSERT
    // without a column list must not count them, or its values would be matched to the wrong
    // columns.
    const bool insertWithoutColumns = qdb->currentStatement && qdb->currentStatement->insertWithoutColumnList;

    std::vector<std::string>& columnIds = table->reportView.columnIds;
    // No report columns means all fields. The list is written back into the table's report view,
    // since `columnIds` refers to it.
    if (columnIds.empty())
        for (const auto& [fid, field] : schema.fields) columnIds.push_back(schemaText(field, "@id"));
    table->fieldColumns.clear();

    std::set<std::string> lowerNames;
    for (const std::string& fidText : columnIds) {
        const int fid = STOI(fidText);
        auto found = schema.fields.find(fid);
        // A report may still list a field that the schema does not have; it is passed over.
        if (found == schema.fields.end()) continue;
        if (insertWithoutColumns && fid <= 5) continue;
        const schemaField& field = found->second;
        const std::string fieldType = schemaText(field, "@field_type");
        const std::string mode = schemaText(field, "@mode");
        // Noted before the link test, so a unique field counts even if it becomes no column. With
        // several unique fields, the last one stays.
        if (schemaText(field, "unique") == "1") schema.unique_fid = fidText;
        if (skippedLink(field, fieldType, mode)) continue;

        // Positions count only the fields kept: if 6 is skipped out of 3, 6 and 7, then 3 gets
        // position 0 and 7 gets 1. The count is raised at the end of the pass, after the type is
        // mapped.
        const uint16_t position = table->columnCount;
        table->columns.emplace_back();
        QDBCOLUMNDEF& column = table->columns.back();
        column.fieldKind = fieldKindOfMode(mode);
        column.name = useFids ? "fid" + fidText : makeColumnName(schema, fid, qdb->msAccessCaller, rule);

        // Names are compared without regard to case, so "Name" and "NAME" collide. When duplicates
        // are ignored, both columns are kept under their own spelling.
        if (!lowerNames.insert(crushToLower(column.name)).second && !ignoreDuplicates) {
            table->request.errtext = "Duplicate field label";
            table->request.errdetail = "In the table '" + tableName + "', more than one field is named: '" +
                                       column.name + "'.";
            fail(qdb, table, TLVX_ERR_SERVICE);
            return;
        }

        // A report's columns come from its own schema: typed at once.
        options.deferRelations = deferRelations && table->qid == 0 && !table->reading.neededFields.count(fid);
        if (!mapFieldType(cache, table, schema, field, fidText, column, options)) {
            // The service's last texts would say nothing about this: name the field.
            table->request.errtext = "Unsupported field type";
            table->request.errdetail = "The field " + fidText + " of the table '" + tableName +
                                       "' has the base type '" + schemaText(field, "@base_type") +
                                       "', which cannot be mapped to an SQL type.";
            fail(qdb, table, 4);
            return;
        }
        // If a report lists a field twice, the map keeps the first position.
        table->fieldColumns.emplace(fid, position);
        ++table->columnCount;
    }
}

void settleColumn(QDBTABLEDEF* table, unsigned index) {
    QDBCOLUMNDEF* column = table ? table->column(index) : nullptr;
    if (!column || !column->relationPending || !table->qdb) return;
    // Cleared before the attempt, so a column is tried once and a failure does not repeat the
    // requests on each later use.
    column->relationPending = false;
    QuickBaseTableCache& cache = table->qdb->cache;
    // Looked up with find, as indexing would add an empty schema for an unknown table.
    auto schema = cache.client.schemaCache.find(table->dbid);
    if (schema == cache.client.schemaCache.end()) return;
    auto field = schema->second.fields.find(column->fid);
    if (field == schema->second.fields.end()) return;
    // Mapped afresh: the pending mapping's choices (a scale, a size) must not stay.
    QDBCOLUMNDEF settled;
    settled.name = column->name;
    // The column is replaced only if the mapping succeeds; otherwise it keeps the type it had
    // while pending.
    if (mapFieldType(cache, table, schema->second, field->second, column->fidText, settled,
                     mappingOptions(table->qdb)))
        *column = std::move(settled);
}
