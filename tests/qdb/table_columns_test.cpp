// Building a table's columns from a planted schema: column order, names and
// duplicate names, built-in fields of an INSERT without a column list, the
// key and merge fields, refused base types, and the field-to-column map kept
// per definition.
#include <gtest/gtest.h>

#include "qdb/open_table.h"
#include "qdb/record_reading.h"
#include "qdb/table_columns.h"
#include "qdb/table_def.h"
#include "tests/qdb/session_fixture.h"

namespace {

// Opens tables whose schema is put into the client's cache by hand, and checks the columns built
// from it. plant() fills the cache under one dbid, openIn() runs QDBOpenTable on it, and names()
// lists the resulting columns in order. The cache belongs to the session's QDB, so each Session is
// opened first and then planted anew. A definition that opens is closed with QDBCloseTable before
// its session ends, while a refused open leaves the pointer null.
const char* const DBID = "bq8tabdef";

// Field 3 becomes the int32 record id and every other field plain text; a test that needs another
// type alters the schema afterwards.
void plant(qdbtest::Session& s, std::vector<std::pair<int, std::string>> labels) {
    qdbSchema& schema = s.plantSchema(DBID, "bq8appdef");
    for (auto& [fid, label] : labels) {
        std::string id = std::to_string(fid);
        schema.fields[fid] = {{"@id", id},
                              {"@field_type", fid == 3 ? "recordid" : "text"},
                              {"@base_type", fid == 3 ? "int32" : "text"},
                              {"label", label}};
    }
}

// Goes by columnCount, not by the size of the vector.
std::vector<std::string> names(QDBTABLEDEF* t) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < t->columnCount; ++i) out.push_back(t->columns[i].name);
    return out;
}

// Sets the current statement because the tests find the open's error message on it. The pointer is
// cleared first, so a table from an earlier call cannot be mistaken for the new result.
short openIn(qdbtest::Session& s, QDBTABLEDEF*& t, std::string name = DBID) {
    s.dbc->qdb->currentStatement = s.stmt;
    t = nullptr;
    return QDBOpenTable(s.dbc->qdb, name, false, &t);
}

}  // namespace

TEST(TableColumns, OrderNamesAndBuiltInFields) {
    qdbtest::Session s;
    s.open();
    plant(s, {{1, "Date Created"}, {3, "Record ID#"}, {5, "Last Modified By"}, {6, "Name"}, {7, "City"}});
    QDBTABLEDEF* t;
    ASSERT_EQ(openIn(s, t), 0) << s.stmt->error.message();
    // The space and the # each turn into an underscore, so "Record ID#" becomes Record_ID_.
    EXPECT_EQ(names(t),
              (std::vector<std::string>{"Date_Created", "Record_ID_", "Last_Modified_By", "Name", "City"}));
    EXPECT_EQ(QDBCloseTable(t), 0);

    // An INSERT without a column list meets the user's fields only.
    s.stmt->insertWithoutColumnList = true;
    ASSERT_EQ(openIn(s, t), 0);
    EXPECT_EQ(names(t), (std::vector<std::string>{"Name", "City"}));
    // With the built-in fields 1, 3 and 5 left out, field 6 moves from position 3 to 0.
    EXPECT_EQ(t->columnOfField(6), 0);
    EXPECT_EQ(QDBCloseTable(t), 0);
    // The next open uses the same statement and needs all five columns again.
    s.stmt->insertWithoutColumnList = false;

    // A definition with another column order keeps its own field map.
    QDBTABLEDEF* all;
    ASSERT_EQ(openIn(s, all), 0);
    // Made without QDBOpenTable, so its qdb and report columns have to be set before the columns
    // are created.
    QDBTABLEDEF* report = new QDBTABLEDEF(s.dbc->qdb);
    report->qdb = s.dbc->qdb;
    // Field 99 is not in the schema and is passed over, which leaves 7 and 3 in the report's
    // order.
    report->reportView.columnIds = {"7", "99", "3"};
    createQuickBaseFields(s.dbc->qdb, report, "report", DBID);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(names(report), (std::vector<std::string>{"City", "Record_ID_"}));
    EXPECT_EQ(report->columnOfField(7), 0);
    // Field 7 is column 4 of the full table (1, 3, 5, 6, 7) and column 0 of the report; one map
    // shared by both would fail here.
    EXPECT_EQ(all->columnOfField(7), 4);
    EXPECT_EQ(all->columnOfField(3), 1);
    EXPECT_EQ(QDBCloseTable(report), 0);
    EXPECT_EQ(QDBCloseTable(all), 0);

    qdbtest::Session fids(qdbtest::Settings{{"USEFIDS", "1"}});
    fids.open();
    plant(fids, {{3, "Record ID#"}, {6, "Name"}, {7, "name"}});
    ASSERT_EQ(openIn(fids, t), 0);
    // Names made from field ids differ even where the labels differ only in case.
    EXPECT_EQ(names(t), (std::vector<std::string>{"fid3", "fid6", "fid7"}));
    EXPECT_EQ(QDBCloseTable(t), 0);
}

// Names that differ only in case count as duplicates, and the message gives the later one, NAME.
// It also quotes the table as it was opened, although the schema is found by the dbid at the end
// of that name.
TEST(TableColumns, DuplicateNames) {
    qdbtest::Session s;
    s.open();
    plant(s, {{3, "Record ID#"}, {6, "Name"}, {7, "NAME"}});
    QDBTABLEDEF* t;
    EXPECT_EQ(openIn(s, t, "People bq8tabdef"), 999);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(s.stmt->error.message().find("Duplicate field label In the table 'People bq8tabdef', "
                                           "more than one field is named: 'NAME'."),
              std::string::npos)
        << s.stmt->error.message();

    qdbtest::Session ignoring(qdbtest::Settings{{"IGNOREDUPEFIELDNAMES", "1"}});
    ignoring.open();
    plant(ignoring, {{3, "Record ID#"}, {6, "Name"}, {7, "NAME"}});
    ASSERT_EQ(openIn(ignoring, t), 0);
    // With the setting on, both columns stay and neither is renamed.
    EXPECT_EQ(names(t), (std::vector<std::string>{"Record_ID_", "Name", "NAME"}));
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST(TableColumns, KeyMergeFieldAndRefusedTypes) {
    qdbtest::Session s;
    s.open();
    plant(s, {{3, "Record ID#"}, {6, "Code"}, {7, "Other Code"}, {8, "Link"}});
    // A reference into the cache: each change made here reaches the next open, and what the open
    // writes can be read back.
    qdbSchema& schema = s.dbc->qdb->cache.client.schemaCache[DBID];
    schema.key_fid.clear();
    schema.fields[6]["unique"] = "1";
    schema.fields[7]["unique"] = "1";
    schema.fields[8]["@field_type"] = "url";
    schema.fields[8]["@mode"] = "virtual";
    QDBTABLEDEF* t;
    ASSERT_EQ(openIn(s, t), 0);
    // The key was cleared above, so the open itself has put the record id field in its place.
    EXPECT_EQ(schema.key_fid, "3");
    EXPECT_EQ(t->keyColumnName, "Record_ID_");
    // Fields 6 and 7 are both unique, and the later one is taken.
    EXPECT_EQ(schema.unique_fid, "7");
    EXPECT_EQ(t->columnOfField(8), -1);  // a formula URL is no column...
    EXPECT_EQ(QDBCloseTable(t), 0);
    schema.fields[8]["formula"] = "x/AmazonS3/download.aspx?y";
    ASSERT_EQ(openIn(s, t), 0);
    EXPECT_EQ(t->columns[t->columnOfField(8)].qbType, FT_URL);  // ...unless it serves a file
    EXPECT_EQ(QDBCloseTable(t), 0);

    schema.fields[7]["@base_type"] = "xml";
    // An unsupported base type gives 4, unlike the 999 of a duplicate name.
    EXPECT_EQ(openIn(s, t), 4);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(s.stmt->error.message().find("Unsupported field type The field 7 of the table "
                                           "'bq8tabdef' has the base type 'xml'"),
              std::string::npos)
        << s.stmt->error.message();
}
