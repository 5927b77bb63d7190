// The field-type mapping as a table: one row per rule of the mapping, each a
// schema field, the options that matter and the column it must become. Master
// tables and lookups are planted in the schema cache, so no request is sent.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "base/helpers.h"
#include "qdb/field_types.h"
#include "qdb/table_def.h"
#include "tests/qdb/session_fixture.h"

namespace {

// These ids are also spelled out in strings further down: the size variables such as
// TOLVEX_TEXT_SIZE_bq8tabdef_6 and the visited keys such as bq8mastr2-8. Changing one here means
// changing those too.
const char* const TABLE = "bq8tabdef";
const char* const APP = "bq8appdef";
const char* const MASTER = "bq8mastr2";  // keyed by its record id
const char* const KEYED = "bq8mastr3";   // keyed by another field

// Rows and mapOne both fill this by position, so the member order is part of the contract. For a
// float with two decimal places, {SQL_NUMERIC, 19, 2, 1, 1, 5, FT_NUMBER, CC_NUMBER} reads as size
// 19, scale 2, nullable, updatable, rank 5. Several neighbours share a type, so swapping two of
// them would still compile.
struct Expect {
    int16_t sqlType;
    uint32_t size;
    int16_t scale;
    int16_t nullable;
    int16_t updatable;
    // Compared with the column's lookupRank.
    int16_t rank;
    int32_t qbType;
    int32_t conversionClass;
};

// The last three members have defaults, so most rows stop after expect. A row that needs a later
// one has to fill those before it: {}, 6 sets the key field, and {}, 3, {{name, value}} sets a
// variable while keeping the default key.
struct Case {
    const char* what;
    schemaField field;
    Expect expect;
    fieldMappingOptions options = {};
    // Fields made by f get id 6, so with key 3 they are ordinary columns. A row makes its field
    // the key by passing 6 here, or by giving the field id 3.
    int keyFid = 3;
    std::map<std::string, std::string> variables = {};
};

// A field of the table with the given attributes and elements; "@id" 6 unless given.
schemaField f(std::initializer_list<std::pair<const std::string, std::string>> items) {
    schemaField field(items);
    // emplace does not replace an existing entry, so a row that gives its own "@id", such as "3"
    // for the record id, keeps it.
    field.emplace("@id", "6");
    return field;
}

// Builds one application whose aliases lead to a normal master, a master with another key, a
// master in error and the child table itself. Child field 10 refers to the master, and child field
// 12 shows master field 8 through it. Master field 9 refers back to the child, and master field 8
// shows child field 12 through that, which closes the circle. The rows lean on these exact field
// numbers.
void plantWorld(qdbtest::Session& s) {
    // This reference is written to again after more schemas have been planted, so plantSchema must
    // return references that later calls leave valid.
    qdbSchema& app = s.plantSchema(APP, "");
    app.chdbids["_dbid_master"] = MASTER;
    app.chdbids["_dbid_keyed"] = KEYED;
    // This alias does resolve, but to a schema that carries an error code. The row with
    // _dbid_nothing covers the other case, an alias that is not there at all. Both must fall back
    // to a plain SQL_DOUBLE number.
    app.chdbids["_dbid_gone"] = "bq8gone22";
    qdbSchema& master = s.plantSchema(MASTER, APP);
    // The text lookup row shows this field. Its maxlength of 80 must win over the lookup's own 20,
    // and its four lines must not turn the lookup into a long text.
    master.fields[7] = {
        {"@id", "7"}, {"@field_type", "text"}, {"@base_type", "text"}, {"num_lines", "4"}, {"maxlength", "80"}};
    // A lookup back into the child table, for the circular chain.
    master.fields[8] = {{"@id", "8"},    {"@field_type", "text"}, {"@base_type", "text"}, {"@mode", "lookup"},
                        {"lusfid", "9"}, {"lutfid", "12"},        {"maxlength", "30"}};
    master.fields[9] = {
        {"@id", "9"}, {"@field_type", "float"}, {"@base_type", "float"}, {"mastag", "_dbid_child"}};
    // The alias is added after master field 9 has named it, which works because mastag is plain
    // text here and is resolved when a mapping or a chain follows it.
    app.chdbids["_dbid_child"] = TABLE;
    // The key decides whether a mastag counts as a reference: a float pointing here stays
    // SQL_DOUBLE with rank 5, while one pointing at MASTER becomes SQL_INTEGER with rank 1000.
    s.plantSchema(KEYED, APP).key_fid = "6";
    // The master that cannot be fetched stays a failed entry.
    s.plantSchema("bq8gone22", APP).errcode = "32";

    qdbSchema& table = s.plantSchema(TABLE, APP);
    // The lookups name this field as their lusfid to reach the master, so it needs the mastag.
    table.fields[10] = {
        {"@id", "10"}, {"@field_type", "float"}, {"@base_type", "float"}, {"mastag", "_dbid_master"}};
    // Serves two rows. As a virtual composite it makes a field with parentFieldID 11 read-only,
    // and having no mastag it is a dead end for a lookup that names it as lusfid.
    table.fields[11] = {{"@id", "11"},
                        {"@field_type", "text"},
                        {"@base_type", "text"},
                        {"@mode", "virtual"},
                        {"compositeFields", ""}};
    table.fields[12] = {{"@id", "12"},    {"@field_type", "text"}, {"@base_type", "text"}, {"@mode", "lookup"},
                        {"lusfid", "10"}, {"lutfid", "8"},         {"maxlength", "40"}};
}

// Maps one case in a session of its own, so variables and schemas from one row cannot affect the
// next. It checks the ids and the key handling itself and returns the rest for expectSame. Pass
// out to get the whole column, for members that Expect does not hold.
Expect mapOne(const Case& c, QDBCOLUMNDEF* out = nullptr) {
    qdbtest::Session s;
    QDB* qdb = s.open();
    plantWorld(s);
    // Has to come after plantWorld: the index operator would otherwise create an empty schema, and
    // lookups and parents would not be found.
    qdbSchema& schema = qdb->cache.client.schemaCache[TABLE];
    // Size variables are read from the table's own schema, and their names end in the table's dbid
    // and the field id. For that reason they fit the default field 6.
    for (auto& [name, value] : c.variables) schema.variables[name] = value;
    QDBTABLEDEF table(qdb);
    table.qdb = qdb;
    table.dbid = TABLE;
    table.keyFid = c.keyFid;
    QDBCOLUMNDEF column;
    // Set before the mapping runs, because for a key field this name is expected to arrive in
    // table.keyColumnName.
    column.name = "col";
    // The result is dereferenced without a check, so a case's field must contain "@id". Building
    // it with f guarantees that.
    auto id = c.field.find("@id");
    EXPECT_TRUE(mapFieldType(qdb->cache, &table, schema, c.field, id->second, column, c.options)) << c.what;
    EXPECT_EQ(column.fid, STOI(id->second));
    EXPECT_EQ(column.fidText, id->second);
    // The key is recognised by id alone. The record id row with field 3 and key 3 expects sequence
    // 1 and its name on the table; the same field with key 6 expects sequence 0.
    if (column.fid == c.keyFid) {
        EXPECT_EQ(column.keySequence, 1) << c.what;
        EXPECT_EQ(table.keyColumnName, "col") << c.what;
    } else {
        EXPECT_EQ(column.keySequence, 0) << c.what;
    }
    if (out) *out = column;
    // The order must follow the members of Expect, since the values are matched by position.
    return {column.sqlType,   column.columnSize, column.scale,  column.nullable,
            column.updatable, column.lookupRank, column.qbType, column.conversionClass};
}

// Compares member by member with EXPECT, so one run shows all the differences of a row, each
// labelled with the row's description.
void expectSame(const Case& c, const Expect& got) {
    const Expect& e = c.expect;
    EXPECT_EQ(got.sqlType, e.sqlType) << c.what;
    EXPECT_EQ(got.size, e.size) << c.what;
    EXPECT_EQ(got.scale, e.scale) << c.what;
    EXPECT_EQ(got.nullable, e.nullable) << c.what;
    EXPECT_EQ(got.updatable, e.updatable) << c.what;
    EXPECT_EQ(got.rank, e.rank) << c.what;
    EXPECT_EQ(got.qbType, e.qbType) << c.what;
    EXPECT_EQ(got.conversionClass, e.conversionClass) << c.what;
}

// Turns date and timeofday fields into SQL_TIMESTAMP with size 23, scale 3 and rank 100. Without
// it they map to SQL_DATE and SQL_TIME with rank 10.
fieldMappingOptions dateAsDateTime() {
    fieldMappingOptions o;
    o.dateAsDateTime = true;
    return o;
}
// Limits long text to 8000, gives file columns 511 instead of 255, and makes the date modified
// column not nullable. A size variable of 20000 is not cut to 8000 but moves the column to
// SQL_LONGVARCHAR.
fieldMappingOptions sqlServer() {
    fieldMappingOptions o;
    o.sqlServerCaller = true;
    return o;
}
// A file column becomes SQL_LONGVARBINARY of 10000000 instead of SQL_VARCHAR of 255, while its
// type and conversion class stay the same.
fieldMappingOptions binary() {
    fieldMappingOptions o;
    o.binaryFiles = true;
    return o;
}
// With all revisions a file column grows to 1048576, or to 8000 when the caller is SQL Server, so
// this option takes precedence over the usual 255 and 511.
fieldMappingOptions revisions(bool sqlServerCaller) {
    fieldMappingOptions o;
    o.allRevisions = true;
    o.sqlServerCaller = sqlServerCaller;
    return o;
}
// A lookup then keeps its own maxlength: the row that gets 80 from the master field gets 20 with
// this option.
fieldMappingOptions dontFollow() {
    fieldMappingOptions o;
    o.dontFollowRelationships = true;
    return o;
}

}  // namespace

// For text, a size variable beats maxlength, and maxlength beats the default of 255 or, for
// several lines, 1048576. So maxlength 40 with a variable of 100 gives 100, a variable of 0 or -5
// gives 255, and 9999999 is cut to 1048576. Sizes above 255 take rank 2 instead of 1000, except
// for files. A multi-line key or formula stays at 255. A percent with two decimal places expects
// scale 4, where a float expects 2.
TEST(FieldTypes, EveryRowOfTheMapping) {
    // clang-format off
    const Case cases[] = {
        // Checkboxes.
        {"checkbox", f({{"@field_type", "checkbox"}, {"@base_type", "bool"}}),
         {SQL_BIT, 1, 0, 1, 1, 1, FT_CHECKBOX, CC_CHECKBOX}},
        // Numbers.
        {"reference to a record-id keyed master, read-only mode ignored",
         f({{"@field_type", "float"}, {"@base_type", "float"}, {"@mode", "virtual"},
            {"mastag", "_dbid_master"}}),
         {SQL_INTEGER, 10, 0, 1, 1, 1000, FT_REFERENCE, CC_TEXT}},
        {"reference with application-qualified mastag",
         f({{"@field_type", "float"}, {"@base_type", "float"}, {"mastag", "BQ8APPDEF._DBID_MASTER"}}),
         {SQL_INTEGER, 10, 0, 1, 1, 1000, FT_REFERENCE, CC_TEXT}},
        {"mastag to a master keyed by another field",
         f({{"@field_type", "float"}, {"@base_type", "float"}, {"mastag", "_dbid_keyed"}}),
         {SQL_DOUBLE, 15, 2, 1, 1, 5, FT_NUMBER, CC_NUMBER}},
        {"mastag that names no table",
         f({{"@field_type", "float"}, {"@base_type", "float"}, {"mastag", "_dbid_nothing"}}),
         {SQL_DOUBLE, 15, 2, 1, 1, 5, FT_NUMBER, CC_NUMBER}},
        {"mastag whose master could not be fetched",
         f({{"@field_type", "float"}, {"@base_type", "float"}, {"mastag", "_dbid_gone"}}),
         {SQL_DOUBLE, 15, 2, 1, 1, 5, FT_NUMBER, CC_NUMBER}},
        {"float with decimal places",
         f({{"@field_type", "float"}, {"@base_type", "float"}, {"decimal_places", "2"}}),
         {SQL_NUMERIC, 19, 2, 1, 1, 5, FT_NUMBER, CC_NUMBER}},
        {"percent with decimal places",
         f({{"@field_type", "percent"}, {"@base_type", "float"}, {"decimal_places", "2"}}),
         {SQL_NUMERIC, 19, 4, 1, 1, 5, FT_PERCENT, CC_NUMBER}},
        {"percent without decimal places",
         f({{"@field_type", "percent"}, {"@base_type", "float"}}),
         {SQL_DOUBLE, 15, 2, 1, 1, 5, FT_PERCENT, CC_NUMBER}},
        {"currency", f({{"@field_type", "currency"}, {"@base_type", "float"}}),
         {SQL_DOUBLE, 15, 2, 1, 1, 5, FT_NUMBER, CC_NUMBER}},
        // Integers.
        {"record id as key",
         f({{"@id", "3"}, {"@field_type", "recordid"}, {"@base_type", "int32"}, {"@role", "recordid"}}),
         {SQL_INTEGER, 10, 0, 0, 1, 1000, FT_RECORD_ID, CC_RECORD_ID}},
        {"record id with another key",
         f({{"@id", "3"}, {"@field_type", "recordid"}, {"@base_type", "int32"}, {"@role", "recordid"}}),
         {SQL_INTEGER, 10, 0, 0, 0, 1000, FT_RECORD_ID, CC_RECORD_ID}, {}, 6},
        {"timestamp", f({{"@field_type", "timestamp"}, {"@base_type", "int64"}}),
         {SQL_TIMESTAMP, 23, 3, 1, 1, 100, FT_TIMESTAMP, CC_DATE_TIME}},
        {"date modified for SQL Server",
         f({{"@id", "2"}, {"@field_type", "timestamp"}, {"@base_type", "int64"}, {"@role", "modified"}}),
         {SQL_TIMESTAMP, 23, 3, 0, 0, 100, FT_TIMESTAMP, CC_DATE_TIME}, sqlServer()},
        {"date modified otherwise",
         f({{"@id", "2"}, {"@field_type", "timestamp"}, {"@base_type", "int64"}, {"@role", "modified"}}),
         {SQL_TIMESTAMP, 23, 3, 1, 0, 100, FT_TIMESTAMP, CC_DATE_TIME}},
        {"date as timestamp", f({{"@field_type", "date"}, {"@base_type", "int64"}}),
         {SQL_TIMESTAMP, 23, 3, 1, 1, 100, FT_TIMESTAMP, CC_DATE_TIME}, dateAsDateTime()},
        {"time of day as timestamp", f({{"@field_type", "timeofday"}, {"@base_type", "int64"}}),
         {SQL_TIMESTAMP, 23, 3, 1, 1, 100, FT_TIMESTAMP, CC_DATE_TIME}, dateAsDateTime()},
        {"time of day", f({{"@field_type", "timeofday"}, {"@base_type", "int64"}}),
         {SQL_TIME, 8, 6, 1, 1, 10, FT_TIMESTAMP, CC_DATE_TIME}},
        {"duration", f({{"@field_type", "duration"}, {"@base_type", "int64"}}),
         {SQL_DOUBLE, 15, 2, 1, 1, 5, FT_DURATION, CC_DATE_TIME}},
        {"date", f({{"@field_type", "date"}, {"@base_type", "int64"}}),
         {SQL_DATE, 10, 0, 1, 1, 10, FT_DATE, CC_DATE_TIME}},
        {"other integer type", f({{"@field_type", "rating"}, {"@base_type", "int32"}}),
         {SQL_DATE, 10, 0, 1, 1, 10, FT_DATE, CC_DATE_TIME}},
        // Text sizes and kinds.
        {"one-line text", f({{"@field_type", "text"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_TEXT, CC_TEXT}},
        {"multi-line text", f({{"@field_type", "text"}, {"@base_type", "text"}, {"num_lines", "5"}}),
         {SQL_VARCHAR, 1048576, 0, 1, 1, 2, FT_TEXT, CC_TEXT}},
        {"multi-line text for SQL Server",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"num_lines", "5"}}),
         {SQL_VARCHAR, 8000, 0, 1, 1, 2, FT_TEXT, CC_TEXT}, sqlServer()},
        {"multi-line key text", f({{"@field_type", "text"}, {"@base_type", "text"}, {"num_lines", "5"}}),
         {SQL_VARCHAR, 255, 0, 0, 1, 1000, FT_TEXT, CC_TEXT}, {}, 6},
        {"multi-line formula text",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"num_lines", "5"}, {"@mode", "virtual"}}),
         {SQL_VARCHAR, 255, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}},
        {"maxlength 0 is no maximum",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"maxlength", "0"}, {"num_lines", "3"}}),
         {SQL_VARCHAR, 1048576, 0, 1, 1, 2, FT_TEXT, CC_TEXT}},
        {"maxlength sizes a long text",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"maxlength", "4000"}, {"num_lines", "3"}}),
         {SQL_VARCHAR, 4000, 0, 1, 1, 2, FT_TEXT, CC_TEXT}},
        {"short maxlength makes a short text",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"maxlength", "40"}, {"num_lines", "3"}}),
         {SQL_VARCHAR, 40, 0, 1, 1, 1000, FT_TEXT, CC_TEXT}},
        {"maxlength above 8000 for SQL Server",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"maxlength", "20000"}, {"num_lines", "3"}}),
         {SQL_VARCHAR, 8000, 0, 1, 1, 2, FT_TEXT, CC_TEXT}, sqlServer()},
        {"size variable above 8000 for SQL Server",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"maxlength", "100"}, {"num_lines", "3"}}),
         {SQL_LONGVARCHAR, 20000, 0, 1, 1, 2, FT_TEXT, CC_TEXT}, sqlServer(), 3,
         {{"TOLVEX_TEXT_SIZE_bq8tabdef_6", "20000"}}},
        {"size variable 0", f({{"@field_type", "text"}, {"@base_type", "text"}, {"num_lines", "3"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_TEXT, CC_TEXT}, {}, 3, {{"TOLVEX_TEXT_SIZE_bq8tabdef_6", "0"}}},
        {"negative size variable", f({{"@field_type", "text"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_TEXT, CC_TEXT}, {}, 3, {{"TOLVEX_TEXT_SIZE_bq8tabdef_6", "-5"}}},
        {"size variable above the largest size",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"num_lines", "3"}}),
         {SQL_VARCHAR, 1048576, 0, 1, 1, 2, FT_TEXT, CC_TEXT}, {}, 3,
         {{"TOLVEX_TEXT_SIZE_bq8tabdef_6", "9999999"}}},
        {"size variable wins over maxlength",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"maxlength", "40"}}),
         {SQL_VARCHAR, 100, 0, 1, 1, 1000, FT_TEXT, CC_TEXT}, {}, 3, {{"TOLVEX_TEXT_SIZE_bq8tabdef_6", "100"}}},
        {"user", f({{"@field_type", "userid"}, {"@base_type", "text"}, {"num_lines", "3"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_USER, CC_TEXT}},
        {"list of users", f({{"@field_type", "multiUserId"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_USER, CC_TEXT}},
        {"email", f({{"@field_type", "email"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_EMAIL, CC_TEXT}},
        {"phone", f({{"@field_type", "phone"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_PHONE, CC_TEXT}},
        {"url", f({{"@field_type", "url"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_URL, CC_TEXT}},
        {"dblink", f({{"@field_type", "dblink"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_DBLINK, CC_TEXT}},
        {"vCard button", f({{"@field_type", "vCardButton"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_VCARD_BUTTON, CC_TEXT}},
        {"iCalendar button", f({{"@field_type", "ICalendarButton"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_ICALENDAR_BUTTON, CC_TEXT}},
        {"case matters for named text types", f({{"@field_type", "Email"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_TEXT, CC_TEXT}},
        {"file", f({{"@field_type", "file"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_FILE, CC_TEXT}},
        {"binary file", f({{"@field_type", "file"}, {"@base_type", "text"}}),
         {SQL_LONGVARBINARY, 10000000, 0, 1, 1, 1000, FT_FILE, CC_TEXT}, binary()},
        {"file with all revisions", f({{"@field_type", "file"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 1048576, 0, 1, 1, 1000, FT_FILE, CC_TEXT}, revisions(false)},
        {"file with all revisions for SQL Server", f({{"@field_type", "file"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 8000, 0, 1, 1, 1000, FT_FILE, CC_TEXT}, revisions(true)},
        {"file for SQL Server", f({{"@field_type", "file"}, {"@base_type", "text"}}),
         {SQL_VARCHAR, 511, 0, 1, 1, 1000, FT_FILE, CC_TEXT}, sqlServer()},
        // Read-only rules.
        {"role makes read-only", f({{"@field_type", "text"}, {"@base_type", "text"}, {"@role", "x"}}),
         {SQL_VARCHAR, 255, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}},
        {"composite field is read-only",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"compositeFields", ""}}),
         {SQL_VARCHAR, 255, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}},
        {"part of a computed composite is read-only",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"parentFieldID", "11"}}),
         {SQL_VARCHAR, 255, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}},
        {"part of a missing parent stays updatable",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"parentFieldID", "99"}}),
         {SQL_VARCHAR, 255, 0, 1, 1, 1000, FT_TEXT, CC_TEXT}},
        // Lookups take their size from the field they show.
        {"text lookup sized by its master field",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"@mode", "lookup"}, {"lusfid", "10"},
            {"lutfid", "7"}, {"maxlength", "20"}}),
         {SQL_VARCHAR, 80, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}},
        {"text lookup not followed",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"@mode", "lookup"}, {"lusfid", "10"},
            {"lutfid", "7"}, {"maxlength", "20"}}),
         {SQL_VARCHAR, 20, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}, dontFollow()},
        {"lookup through a reference without mastag",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"@mode", "lookup"}, {"lusfid", "11"},
            {"lutfid", "7"}, {"maxlength", "20"}}),
         {SQL_VARCHAR, 20, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}},
        {"lookup of a field the master lacks",
         f({{"@field_type", "text"}, {"@base_type", "text"}, {"@mode", "lookup"}, {"lusfid", "10"},
            {"lutfid", "77"}, {"maxlength", "20"}}),
         {SQL_VARCHAR, 20, 0, 1, 0, 1000, FT_TEXT, CC_TEXT}},
    };
    // clang-format on
    for (const Case& c : cases) expectSame(c, mapOne(c));
}

TEST(FieldTypes, FieldKindsAndRefusedBaseTypes) {
    QDBCOLUMNDEF column;
    // The expectation stays empty because this case is never passed to expectSame; fieldKind is
    // not part of Expect and is read from the column instead.
    Case lookup{"kind", f({{"@field_type", "text"}, {"@base_type", "text"}, {"@mode", "summary"}}), {}};
    mapOne(lookup, &column);
    EXPECT_EQ(column.fieldKind, FK_SUMMARY);
    EXPECT_EQ(fieldKindOfMode("virtual"), FK_FORMULA);
    EXPECT_EQ(fieldKindOfMode("lookup"), FK_LOOKUP);
    EXPECT_EQ(fieldKindOfMode(""), FK_PLAIN);
    // Modes are matched by exact case, and an unknown one counts as a plain field instead of an
    // error.
    EXPECT_EQ(fieldKindOfMode("Virtual"), FK_PLAIN);

    qdbtest::Session s;
    QDB* qdb = s.open();
    // The mapping is refused because of the base type alone, so no master tables are planted.
    qdbSchema& schema = s.plantSchema(TABLE, APP);
    QDBTABLEDEF table(qdb);
    table.dbid = TABLE;
    // "Text" is in the list because base types are case-sensitive too: "text" is accepted
    // throughout the table above.
    for (const char* base : {"", "x", "Text"}) {
        // A new column for each base type, so nothing carries over from the previous attempt.
        QDBCOLUMNDEF refused;
        schemaField field = f({{"@field_type", "text"}, {"@base_type", base}});
        EXPECT_FALSE(mapFieldType(qdb->cache, &table, schema, field, "6", refused, {})) << base;
    }
}

// Runs two walks over the same cache, first around the circle that plantWorld builds and then
// along a chain that ends. The second depends on edits made to the schemas after the first.
TEST(FieldTypes, LookupChains) {
    qdbtest::Session s;
    QDB* qdb = s.open();
    plantWorld(s);
    QuickBaseTableCache& cache = qdb->cache;
    // A reference into the cache, used again for the second walk, so the entry must stay in place
    // while more schemas are added.
    const schemaField& child = cache.client.schemaCache[TABLE].fields[12];
    // 12 shows master field 8, which shows field 12 again: the chain stops at
    // the master field where its key would repeat... and ends at the child field.
    std::set<std::string> visited;
    // From child field 12, lusfid 10 leads to the master and lutfid 8 picks its field. From there
    // lusfid 9 leads back to the child and lutfid 12 picks the starting field. The next step would
    // be bq8mastr2-8 again, so the walk ends on the child field.
    const schemaField* end = cache.findSourceField(TABLE, &child, visited);
    // Compares addresses: the result must be the cached field itself, not an equal copy.
    EXPECT_EQ(end, &child);
    EXPECT_EQ(visited, (std::set<std::string>{"bq8mastr2-8", "bq8tabdef-12"}));

    // A lookup of a lookup ends at the third table's field.
    cache.client.schemaCache[MASTER].fields[8]["lusfid"] = "9";
    // Master field 8 still has lutfid 12, but field 9 now leads to the third table, so the same
    // number picks a different field 12.
    cache.client.schemaCache[MASTER].fields[9]["mastag"] = "_dbid_third";
    // The alias goes into the application's schema, because that is where the master's mastag is
    // resolved.
    cache.client.schemaCache[APP].chdbids["_dbid_third"] = "bq8third2";
    // Without "@mode" this field is no lookup, which is what ends the chain here.
    s.plantSchema("bq8third2", APP).fields[12] = {{"@id", "12"}, {"maxlength", "55"}};
    // The set still holds bq8mastr2-8 from the first walk, and the second walk passes through that
    // field again. Left in place, the key would stop it too early.
    visited.clear();
    end = cache.findSourceField(TABLE, &child, visited);
    EXPECT_EQ(end, &cache.client.schemaCache["bq8third2"].fields[12]);
}

// Follows the complete flag of one table as fields are requested: a new field clears it, a field
// already on the list leaves it alone.
TEST(FieldTypes, FetchList) {
    qdbtest::Session s;
    QDB* qdb = s.open();
    QuickBaseTableCache& cache = qdb->cache;
    QDBTABLEDEF table(qdb);
    table.dbid = TABLE;
    cache.addFIDToCList(&table, 3);
    // at throws if there is no entry, so this also shows that the call created one.
    EXPECT_FALSE(cache.tableComplete.at(TABLE));
    // Stands in for a finished load, so the next two calls start from a complete table.
    cache.tableComplete[TABLE] = true;
    // Field 3 is already on the list, so the table stays complete and nothing needs fetching
    // again.
    cache.addFIDToCList(&table, 3);
    EXPECT_TRUE(cache.tableComplete.at(TABLE));
    // Field 7 is new, so what was complete for field 3 alone no longer is.
    cache.addFIDToCList(&table, 7);
    EXPECT_FALSE(cache.tableComplete.at(TABLE));
    EXPECT_EQ(table.reading.neededFields, (std::set<int32_t>{3, 7}));

    // This pseudo table must be passed over entirely, with no field listed and no flag created.
    QDBTABLEDEF identity(qdb);
    identity.dbid = "@@identity";
    cache.addFIDToCList(&identity, 3);
    EXPECT_TRUE(identity.reading.neededFields.empty());
    // Uses count because at would throw for the missing entry and the index operator would create
    // it.
    EXPECT_EQ(cache.tableComplete.count("@@identity"), 0u);
}
