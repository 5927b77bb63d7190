// The field-type mapping: one field of a table's cached schema becomes the SQL
// definition of its column (type, size, scale, nullability, updatability,
// lookup rank, key, field kind, QuickBase type code, conversion class).
#pragma once

#include <string>

#include "qdb/record_cache.h"

struct QDB;
struct QDBTABLEDEF;
struct QDBCOLUMNDEF;

// The connection's settings and flags that change the mapping.
struct fieldMappingOptions {
    bool dateAsDateTime = false;           // DATEASDATETIME
    bool dontFollowRelationships = false;  // DONTFOLLOWRELATIONSHIPS
    bool sqlServerCaller = false;
    bool binaryFiles = false;   // FILE=BINARY
    bool allRevisions = false;  // ALLREVISIONS
    // References and text lookups are left pending (QDBCOLUMNDEF::relationPending)
    // instead of reading the other tables' schemas.
    bool deferRelations = false;
};

fieldMappingOptions mappingOptions(QDB* qdb);

// The field kind of a mode text: "virtual" formula, "lookup", "summary", else plain.
int32_t fieldKindOfMode(const std::string& mode);

// Maps `field` (of `schema`, the cached schema of table->dbid) into `column`,
// which is already appended to the table and named. `fidText` is the field id
// as the column list holds it. Text lookups are sized by the field they show,
// and a numeric field with a mastag is tested for a reference, both through
// `cache` (which may fetch the other tables' schemas). False when the base type
// is not one the driver maps; the column is then left half-filled.
bool mapFieldType(QuickBaseTableCache& cache, QDBTABLEDEF* table, qdbSchema& schema, const schemaField& field,
                  const std::string& fidText, QDBCOLUMNDEF& column, const fieldMappingOptions& options);
