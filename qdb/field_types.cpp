// The field-type mapping (see field_types.h). Integer, float and checkbox
// fields are mapped by one table of rows, first matching row wins; text fields
// follow their own size rules below it.
#include "qdb/field_types.h"

#include <sql.h>
#include <sqlext.h>

#include "base/helpers.h"
#include "qdb/connection_settings.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "base/text_case.h"

namespace {

constexpr uint32_t DEFAULT_TEXT_SIZE = 255;
constexpr uint32_t MAX_TEXT_SIZE = 1048576;
constexpr uint32_t SQL_SERVER_TEXT_SIZE = 8000;
constexpr uint32_t BINARY_FILE_SIZE = 10000000;
constexpr uint32_t SQL_SERVER_FILE_SIZE = 511;
// Both sentinels are negative so that they cannot be mistaken for a scale or type code that a row
// really sets; mapFieldType tests for them before it copies the row's value.
constexpr int16_t KEEP_SCALE = -1;
constexpr int32_t NUMBER_OR_PERCENT = -1;


// What one field brings to the table rows.
struct fieldFacts {
    std::string fieldType;
    bool reference = false;
    bool hasDecimalPlaces = false;
    bool key = false;
    bool dateAsDateTime = false;
};

enum class rowTest { ANY, REFERENCE, DECIMAL_PLACES, RECORD_ID, TIMESTAMP, TIME_OF_DAY, DURATION };
enum class rowExtra { NONE, UPDATABLE, RECORD_ID, TIMESTAMP };

// One row holds the whole SQL shape for a base type plus a test. Because the first match wins, an
// ANY row must come last among the rows of its base type; placed earlier it would hide the more
// specific ones.
struct typeRow {
    char baseType;
    rowTest test;
    int16_t sqlType;
    uint32_t columnSize;
    int16_t scale;  // KEEP_SCALE: the decimal places stay
    int16_t lookupRank;
    int32_t qbType;  // NUMBER_OR_PERCENT: 9 for "percent", else 8
    int32_t conversionClass;
    rowExtra extra;
};

// clang-format off
const typeRow typeRows[] = {
    {'b', rowTest::ANY, SQL_BIT, 1, KEEP_SCALE, 1, FT_CHECKBOX, CC_CHECKBOX, rowExtra::NONE},
    {'f', rowTest::REFERENCE, SQL_INTEGER, 10, KEEP_SCALE, 1000, FT_REFERENCE, CC_TEXT,
     rowExtra::UPDATABLE},
    {'f', rowTest::DECIMAL_PLACES, SQL_NUMERIC, 19, KEEP_SCALE, 5, NUMBER_OR_PERCENT, CC_NUMBER,
     rowExtra::NONE},
    {'f', rowTest::ANY, SQL_DOUBLE, 15, 2, 5, NUMBER_OR_PERCENT, CC_NUMBER, rowExtra::NONE},
    {'i', rowTest::RECORD_ID, SQL_INTEGER, 10, KEEP_SCALE, 1000, FT_RECORD_ID, CC_RECORD_ID,
     rowExtra::RECORD_ID},
    {'i', rowTest::TIMESTAMP, SQL_TIMESTAMP, 23, 3, 100, FT_TIMESTAMP, CC_DATE_TIME,
     rowExtra::TIMESTAMP},
    {'i', rowTest::TIME_OF_DAY, SQL_TIME, 8, 6, 10, FT_TIMESTAMP, CC_DATE_TIME, rowExtra::NONE},
    {'i', rowTest::DURATION, SQL_DOUBLE, 15, 2, 5, FT_DURATION, CC_DATE_TIME, rowExtra::NONE},
    {'i', rowTest::ANY, SQL_DATE, 10, KEEP_SCALE, 10, FT_DATE, CC_DATE_TIME, rowExtra::NONE},
};
// clang-format on

bool rowMatches(const typeRow& row, const fieldFacts& f) {
    switch (row.test) {
    case rowTest::ANY: return true;
    case rowTest::REFERENCE: return f.reference;
    case rowTest::DECIMAL_PLACES: return f.hasDecimalPlaces;
    case rowTest::RECORD_ID: return f.fieldType == "recordid";
    case rowTest::TIMESTAMP:
        // With dateAsDateTime set, date and timeofday fields match here, ahead of their own rows,
        // and become SQL_TIMESTAMP of size 23 and scale 3. Moving the TIMESTAMP row below
        // TIME_OF_DAY would leave times of day as SQL_TIME.
        return f.fieldType == "timestamp" ||
               (f.dateAsDateTime && (f.fieldType == "date" || f.fieldType == "timeofday"));
    case rowTest::TIME_OF_DAY: return f.fieldType == "timeofday";
    case rowTest::DURATION: return f.fieldType == "duration";
    }
    return false;
}

// A numeric field with a mastag whose master table is keyed by its record id.
// A master whose schema could not be fetched is no master.
bool isReference(QuickBaseTableCache& cache, const std::string& dbid, const schemaField& field) {
    auto tag = field.find("mastag");
    if (tag == field.end()) return false;
    std::string master = cache.getDBIDFromMasTag(dbid, tag->second);
    // The master's schema must be requested before the lookup below, since the test reads its key
    // field from the cache. The outcome is judged by the errcode stored with the cached schema, so
    // a failed fetch makes the field an ordinary number.
    cache.client.getSchema(cache.client.state, master);
    auto schema = cache.client.schemaCache.find(master);
    return schema != cache.client.schemaCache.end() && schema->second.errcode == "0" &&
           schema->second.key_fid == "3";
}

int32_t textTypeCode(const std::string& fieldType) {
    // User types are recognised by a part of the name in any letter case, so "multiuserid" is a
    // user as well as "userid". The names in the list below must match exactly, including the
    // capitals in "vCardButton".
    if (crushToLower(fieldType).find("userid") != std::string::npos) return FT_USER;
    static const std::pair<const char*, int32_t> named[] = {
        {"file", FT_FILE},
        {"email", FT_EMAIL},
        {"phone", FT_PHONE},
        {"url", FT_URL},
        {"dblink", FT_DBLINK},
        {"vCardButton", FT_VCARD_BUTTON},
        {"ICalendarButton", FT_ICALENDAR_BUTTON},
    };
    for (const auto& [name, code] : named)
        if (fieldType == name) return code;
    // A text type without an entry is handled as plain text, the only code that lets mapText treat
    // the column as long.
    return FT_TEXT;
}

// What mapText needs to size a column, gathered by mapFieldType. An empty sizeText means that no
// size is known, which is different from a known size of 255: only the former can widen to the
// maximum.
struct textFacts {
    std::string sizeText;  // text size variable, else the maximum length
    bool fromMaxLength = false;
    bool readOnly = false;
    bool key = false;
    bool fewLines = false;  // fewer than 2 lines
    std::string mode;
};

// Works in three passes: a size from the known text size, then short or long with the lookup rank,
// then the overrides for file fields. Later passes overwrite columnSize, so their order matters.
void mapText(QDBCOLUMNDEF& column, const std::string& fieldType, const textFacts& t,
             const fieldMappingOptions& options) {
    column.sqlType = SQL_VARCHAR;
    column.conversionClass = CC_TEXT;
    column.qbType = textTypeCode(fieldType);

    uint32_t size = DEFAULT_TEXT_SIZE;
    if (!t.sizeText.empty()) {
        int n = STOI(t.sizeText);
        // Zero, negative and missing sizes become 255, and larger ones stop at 1048576. The test
        // for n <= 0 has to precede the cast, since a negative number turned into uint32_t would
        // pass as a huge size.
        size = n <= 0 ? DEFAULT_TEXT_SIZE : uint32_t(n) > MAX_TEXT_SIZE ? MAX_TEXT_SIZE : uint32_t(n);
    }
    // Only a size taken from the field's maximum length is capped. For a SQL Server caller a
    // maxlength of 20000 becomes 8000 and stays SQL_VARCHAR, while a size variable of 20000 is
    // kept and turns the column into SQL_LONGVARCHAR below.
    if (options.sqlServerCaller && t.fromMaxLength && size > SQL_SERVER_TEXT_SIZE) size = SQL_SERVER_TEXT_SIZE;
    column.columnSize = size;

    // A column is short if any one of these holds: a special text type, read-only without being a
    // lookup, a known size up to 255, the key, or fewer than 2 lines. A two-line plain text field
    // with size 300 is therefore long and gets rank 2 instead of 1000.
    bool isShort = column.qbType != FT_TEXT || (t.readOnly && t.mode != "lookup") ||
                   (!t.sizeText.empty() && size <= DEFAULT_TEXT_SIZE) || t.key || t.fewLines;
    if (isShort) {
        column.lookupRank = 1000;
    } else {
        column.lookupRank = 2;
        if (!t.sizeText.empty()) {
            if (options.sqlServerCaller && column.columnSize > SQL_SERVER_TEXT_SIZE)
                column.sqlType = SQL_LONGVARCHAR;
        } else {
            // A long column of unknown size gets the largest size the caller takes, replacing the
            // 255 set above.
            column.columnSize = options.sqlServerCaller ? SQL_SERVER_TEXT_SIZE : MAX_TEXT_SIZE;
        }
    }

    // File fields have passed through the short branch, because their type code is not FT_TEXT. If
    // no option below applies, they keep the size worked out there.
    if (fieldType == "file") {
        if (options.binaryFiles) {
            column.sqlType = SQL_LONGVARBINARY;
            column.columnSize = BINARY_FILE_SIZE;
        } else if (options.allRevisions) {
            column.columnSize = options.sqlServerCaller ? SQL_SERVER_TEXT_SIZE : MAX_TEXT_SIZE;
        } else if (options.sqlServerCaller) {
            column.columnSize = SQL_SERVER_FILE_SIZE;
        }
    }
}

}  // namespace

fieldMappingOptions mappingOptions(QDB* qdb) {
    fieldMappingOptions options;
    // Without a connection record the two settings stay false; the flags below live on the QDB
    // itself and are copied either way. deferRelations is left at false for the caller to turn on.
    if (qdb->dbc) {
        options.dateAsDateTime = settingOn(qdb->dbc, keys::DATEASDATETIME);
        options.dontFollowRelationships = settingOn(qdb->dbc, keys::DONTFOLLOWRELATIONSHIPS);
    }
    options.sqlServerCaller = qdb->sqlServerCaller;
    options.binaryFiles = qdb->binaryFiles;
    options.allRevisions = qdb->allRevisions;
    return options;
}

int32_t fieldKindOfMode(const std::string& mode) {
    if (mode == "virtual") return FK_FORMULA;
    if (mode == "lookup") return FK_LOOKUP;
    if (mode == "summary") return FK_SUMMARY;
    // A mode with any other text counts as plain here, yet mapFieldType still makes the field
    // read-only because its mode is not empty.
    return FK_PLAIN;
}

// Reads the field's attributes, settles what is common to all types (kind, updatability, scale,
// key), then hands base type 't' to mapText and looks up 'b', 'f' and 'i' in typeRows.
// table->keyFid must be known and column.name set before the call.
bool mapFieldType(QuickBaseTableCache& cache, QDBTABLEDEF* table, qdbSchema& schema, const schemaField& field,
                  const std::string& fidText, QDBCOLUMNDEF& column, const fieldMappingOptions& options) {
    const std::string fieldType = schemaText(field, "@field_type");
    const std::string baseType = schemaText(field, "@base_type");
    const std::string mode = schemaText(field, "@mode");
    column.fieldKind = fieldKindOfMode(mode);

    // Formulas, lookups, summaries, fields with a role, composite fields and
    // the parts of a composite field whose parent is computed are read-only.
    bool readOnly = !mode.empty() || !schemaText(field, "@role").empty() || field.count("compositeFields");
    std::string parentId = schemaText(field, "parentFieldID");
    if (!readOnly && !parentId.empty()) {
        // Only the direct parent is looked at. A parent id that is absent from the schema leaves
        // the part writable.
        auto parent = schema.fields.find(STOI(parentId));
        readOnly = parent != schema.fields.end() && !schemaText(parent->second, "@mode").empty();
    }
    // The attribute is only cleared here. The reference row, and the record id row when the field
    // is the key, set it back to 1 further down.
    if (readOnly) column.updatable = 0;

    // A text lookup is sized by the field it finally shows; a numeric field
    // with a mastag may be a reference. Both need the master's schema.
    const char base = baseType.empty() ? '\0' : baseType[0];
    const bool followLookup = fieldType == "text" && mode == "lookup" && !options.dontFollowRelationships;
    const bool referenceTest = base == 'f' && field.count("mastag");
    // A pending column is mapped from this field alone: a text lookup takes its own size and a
    // possible reference is typed as a number. The flag tells the caller which columns still
    // depend on another table's schema.
    column.relationPending = options.deferRelations && (followLookup || referenceTest);
    const schemaField* sizing = &field;
    if (followLookup && !column.relationPending) {
        std::set<std::string> visited;
        sizing = cache.findSourceField(table->dbid, &field, visited);
    }
    // Line count and maximum length come from the field the lookup finally shows, while type,
    // mode, id and decimal places are still read from the field itself.
    std::string lines = schemaText(*sizing, "num_lines");
    std::string maxLength = schemaText(*sizing, "maxlength");
    int lineCount = lines.empty() ? 0 : STOI(lines);

    column.fid = STOI(schemaText(field, "@id"));
    column.fidText = fidText;

    std::string decimalPlaces = schemaText(field, "decimal_places");
    // A percent is held as a fraction, which needs two more places: one decimal place gives scale
    // 3, as 12.5 percent is 0.125.
    if (!decimalPlaces.empty()) column.scale = int16_t(STOI(decimalPlaces) + (fieldType == "percent" ? 2 : 0));

    bool key = column.fid == table->keyFid;
    if (key) {
        column.keySequence = 1;
        // Stores the column's name on the table, so a rename after this call would leave the table
        // pointing at the old name.
        table->keyColumnName = column.name;
        column.nullable = 0;
    }

    textFacts t;
    // A size variable set for this table and field takes precedence over the maximum length. A
    // maxlength of "0" sets no limit and is treated like a missing one.
    auto variable = schema.variables.find("TOLVEX_TEXT_SIZE_" + table->dbid + "_" + fidText);
    if (variable != schema.variables.end()) t.sizeText = variable->second;
    if (t.sizeText.empty() && !maxLength.empty() && maxLength != "0") {
        t.sizeText = maxLength;
        t.fromMaxLength = true;
    }
    t.readOnly = readOnly;
    t.key = key;
    t.fewLines = lineCount < 2;
    t.mode = mode;

    if (base == 't') {
        mapText(column, fieldType, t, options);
        return true;
    }
    // An empty base type ends here too, as base is then the null character. Key data may already
    // have been written to the table by this point.
    if (base != 'b' && base != 'f' && base != 'i') return false;

    fieldFacts facts;
    facts.fieldType = fieldType;
    // The pending test stands before isReference so that a deferred mapping never triggers the
    // schema request made there.
    facts.reference = referenceTest && !column.relationPending && isReference(cache, table->dbid, field);
    facts.hasDecimalPlaces = !decimalPlaces.empty();
    facts.key = key;
    facts.dateAsDateTime = options.dateAsDateTime;
    for (const typeRow& row : typeRows) {
        if (row.baseType != base || !rowMatches(row, facts)) continue;
        column.sqlType = row.sqlType;
        column.columnSize = row.columnSize;
        // A fixed scale in the row replaces the one derived from decimal_places; with KEEP_SCALE
        // the derived value stays. A float field without decimal places becomes SQL_DOUBLE with
        // scale 2.
        if (row.scale != KEEP_SCALE) column.scale = row.scale;
        column.lookupRank = row.lookupRank;
        // The service gives a duration the base type float as well: it keeps
        // the class that reads it in the DURATION unit.
        column.qbType = row.qbType != NUMBER_OR_PERCENT ? row.qbType
                        : fieldType == "percent"        ? FT_PERCENT
                        : fieldType == "duration"       ? FT_DURATION
                                                        : FT_NUMBER;
        column.conversionClass = row.conversionClass;
        switch (row.extra) {
        case rowExtra::NONE: break;
        case rowExtra::UPDATABLE: column.updatable = 1; break;
        case rowExtra::RECORD_ID:
            // As the key, the record id can be written and was made not nullable above; beside
            // another key field it only becomes not nullable.
            if (key) column.updatable = 1;
            else
                column.nullable = 0;
            break;
        case rowExtra::TIMESTAMP:
            if (column.fid == 2 && options.sqlServerCaller) column.nullable = 0;
            break;
        }
        break;
    }
    return true;
}
