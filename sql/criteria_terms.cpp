// Criteria terms: which comparisons the service can evaluate exactly as the
// driver would, and their terms.
#include "sql/criteria_terms.h"

#include "base/constants.h"
#include "client/schema.h"
#include "convert/qb_datetime.h"
#include "convert/qb_numeric.h"
#include "qdb/record_cache.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"

std::string createQDBCriteria(STMT*, SQLNODE*, SQLNODE*, SQLNODE*, opQDB) { return QDB_RESTRICT_ERROR; }

namespace {

// The service's own type name of a field ("text", "timeofday", ...), from the
// table's schema; empty when the schema does not list the field.
std::string serviceFieldType(QDBTABLEDEF* table, int fieldId) {
    if (!table || !table->qdb) return std::string();
    const auto& schemas = table->qdb->cache.schemaCache;
    auto schema = schemas.find(table->dbid);
    if (schema == schemas.end()) return std::string();
    auto field = schema->second.fields.find(fieldId);
    return field == schema->second.fields.end() ? std::string() : schemaText(field->second, "@field_type");
}

}  // namespace

std::string cachedStringToQueryCriteria(QDBTABLEDEF* table, int fieldId, const std::string& text) {
    if (!text.empty() && serviceFieldType(table, fieldId) == "timeofday") return strMilliSecondsToStrTime(text);
    return text;
}
