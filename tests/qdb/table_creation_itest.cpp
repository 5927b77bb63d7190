// CREATE TABLE and ALTER TABLE ... ADD through the table layer against the
// emulator: the table and fields it then holds, with the types and properties
// of each declared SQL type, the requests sent, and the refusals that send none.
#include <gtest/gtest.h>

#include "base/helpers.h"
#include "qdb/record_reading.h"
#include "qdb/table_creation.h"
#include "qdb/table_def.h"
#include "sql/sqltype.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

// The application the tests create tables in: names below end in this id, and API_CreateTable must
// be sent to it as its target.
const char* const TRACKER = "bq8ptappx";

class TableCreationITest : public ::testing::Test {
protected:
    // Tables and fields made by one test are dropped before the next, so labels can be used again
    // without a clash.
    void SetUp() override { qbemu::reset(); }

    // Makes the session's statement the connection's current one, because the tests read the
    // outcome of each refusal from s.stmt->error.
    QDB* connect(qdbtest::Session& s) {
        QDB* qdb = s.open();
        qdb->currentStatement = s.stmt;
        return qdb;
    }
};

// The row of a type name in the type table, as column definitions look it up.
unsigned short row(const char* typeName) {
    // -1 means not found yet, and it also keeps the loop going: the first listed row whose name
    // matches, case ignored, ends the search.
    int index = -1;
    for (int i = 0; i < NumTypes() && index < 0; ++i)
        if (lpSQLTypes[i].listed && strcmpi(lpSQLTypes[i].TYPE_NAME, typeName) == 0) index = i;
    // EXPECT lets the function go on, so a name missing from the table is reported here and then
    // returned as 65535, which is -1 cast to unsigned short.
    EXPECT_GE(index, 0) << typeName;
    return static_cast<unsigned short>(index);
}

}  // namespace

TEST_F(TableCreationITest, CreatesTheTableAndItsColumns) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    QDBTABLEDEF* t = nullptr;
    // Connecting may have sent requests of its own; clearing here leaves just those of the create
    // call to be counted.
    qbemu::clearLog();
    // The last word picks the application and the rest is the label. The two leading blanks and
    // the three before the id are dropped, so the service gets "Widgets".
    ASSERT_EQ(QDBCreateTable(qdb, "  Widgets   bq8ptappx", &t), 0) << s.stmt->error.message();
    ASSERT_NE(t, nullptr);
    const std::string dbid = qdb->lastCreatedDbid;
    EXPECT_EQ(t->dbid, dbid);
    EXPECT_EQ(qbemu::stateJson("tables/" + dbid)["name"].str(), "Widgets");
    auto log = qbemu::log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].action, "API_CreateTable");
    EXPECT_EQ(log[0].target, TRACKER);
    EXPECT_EQ(log[0].field("tname"), "Widgets");
    EXPECT_EQ(log[0].fields.back().first, "tname");  // nothing after the label
    // The create reply gives only an id to go on, so a second request, addressed to the new table
    // itself, reads its schema.
    EXPECT_EQ(log[1].action, "API_GetSchema");
    EXPECT_EQ(log[1].target, dbid);

    // One declared column and what must come of it. Size and scale are not both passed on:
    // NUMERIC(12,3) sets decimal_places to 3 and its 12 goes nowhere, while VARCHAR(40) sets
    // maxlength to 40.
    struct Column {
        const char* name;
        const char* type;
        unsigned size, scale;
        const char* fieldType;  // what the service then holds
        const char* mode;
        const char* property;  // set by a second request, "" for none
        const char* value;
        // clang-format off
    } columns[] = {
        {"Flag", "BIT", 0, 0, "checkbox", "", "", ""},
        {"Scan", "LONGVARBINARY", 0, 0, "file", "", "", ""},
        {"Essay", "LONGVARCHAR", 0, 0, "text", "", "num_lines", "6"},  // multi-line: it reads back long
        {"Price", "NUMERIC", 12, 3, "float", "", "decimal_places", "3"},
        {"Count", "INTEGER", 0, 0, "float", "", "", ""},
        {"Ratio", "FLOAT", 0, 0, "float", "", "", ""},
        {"Small Ratio", "REAL", 0, 0, "float", "", "", ""},
        {"Big Ratio", "DOUBLE", 0, 0, "float", "", "", ""},
        {"Due", "DATE", 0, 0, "date", "", "", ""},
        {"At", "TIME", 0, 0, "timeofday", "", "", ""},
        {"Stamp", "DATETIME", 0, 0, "timestamp", "", "", ""},
        {"Code", "VARCHAR", 40, 0, "text", "", "maxlength", "40"},
        {"Link", "FORMULA_URL", 200, 0, "url", "virtual", "maxlength", "200"},
    };
    // clang-format on
    for (const Column& c : columns) {
        // Cleared for each column, so that sent[0] is this column's API_AddField and an optional
        // sent[1] its properties request.
        qbemu::clearLog();
        std::string fid;
        ASSERT_EQ(QDBAddColumn(t, c.name, row(c.type), c.size, c.scale, fid), 0)
            << c.name << " " << s.stmt->error.message();
        auto sent = qbemu::log();
        ASSERT_EQ(sent.size(), *c.property ? 2u : 1u) << c.name;
        EXPECT_EQ(sent[0].action, "API_AddField");
        EXPECT_EQ(sent[0].field("label"), c.name);
        EXPECT_EQ(sent[0].field("mode"), c.mode) << c.name;
        // Keeps only the three parts whose relative order matters: label has to come first and
        // type last, with a mode, if sent, between them.
        std::vector<std::string> order;
        for (auto& [part, value] : sent[0].fields)
            if (part == "label" || part == "mode" || part == "type") order.push_back(part);
        EXPECT_EQ(order.back(), "type");
        EXPECT_EQ(order.front(), "label");
        if (*c.property) {
            EXPECT_EQ(sent[1].action, "API_SetFieldProperties");
            // The properties request can only follow the add, since it needs the field id that the
            // add returned in fid.
            EXPECT_EQ(sent[1].field("fid"), fid);
            EXPECT_EQ(sent[1].field(c.property), c.value);
            EXPECT_FALSE(sent[1].has("precision"));
        }
        // Without this flag a field missing from the service would pass unnoticed, as the loop
        // would skip every element and check nothing.
        bool found = false;
        const qbemu::Json held = qbemu::stateJson("tables/" + dbid + "/fields");
        for (const auto& field : held["fields"].elements()) {
            if (field["id"].str() != fid) continue;
            found = true;
            EXPECT_EQ(field["label"].str(), c.name);
            EXPECT_EQ(field["field_type"].str(), c.fieldType) << c.name;
            EXPECT_EQ(field["mode"].str(), c.mode) << c.name;
            if (*c.property) {
                EXPECT_EQ(field["properties"][c.property].str(), c.value) << c.name;
            }
        }
        EXPECT_TRUE(found) << c.name;
    }

    // A label the table has, in another case, is refused without a request.
    qbemu::clearLog();
    std::string fid = "untouched";
    // The message names the label as the table holds it, 'Record ID#', and not in the capitals it
    // was asked for. fid keeps its old value.
    EXPECT_EQ(QDBAddColumn(t, "RECORD ID#", row("VARCHAR"), 10, 0, fid), 997);
    EXPECT_EQ(fid, "untouched");
    EXPECT_EQ(qbemu::log().size(), 0u);
    EXPECT_NE(s.stmt->error.message().find("A field labeled 'Record ID#' already exists."), std::string::npos)
        << s.stmt->error.message();

    // The service's refusal of a second field of one label is reported.
    EXPECT_EQ(QDBAddColumn(t, "Code", row("VARCHAR"), 10, 0, fid), 999);
    // Code was added through t above, yet the local check that gave 997 does not stop it. The
    // request goes out, and the service's own error comes back wrapped as 999.
    EXPECT_NE(s.stmt->error.message().find("Creating column 'Code' of type 'text' caused the following error"),
              std::string::npos)
        << s.stmt->error.message();

    // Creating and deleting an index both answer 3, and the table definition can still be closed
    // afterwards.
    EXPECT_EQ(QDBCreateIndex(t, reinterpret_cast<const unsigned char*>("i"), false, 0, nullptr, nullptr), 3);
    EXPECT_EQ(QDBDeleteIndex(qdb, reinterpret_cast<const unsigned char*>("i")), 3);
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(TableCreationITest, LabelsAndRefusedNames) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    // The id is also found at the end of a name without a blank before it, and the underscore
    // stays in the label. When the name is the id alone, no label is left and a default one is
    // used.
    struct Case {
        const char* name;
        const char* label;
    } created[] = {
        {"Gadgets_bq8ptappx", "Gadgets_"},
        {"bq8ptappx", "New Table Created by Tolvex"},
    };
    for (const Case& c : created) {
        QDBTABLEDEF* t = nullptr;
        ASSERT_EQ(QDBCreateTable(qdb, c.name, &t), 0) << c.name << " " << s.stmt->error.message();
        EXPECT_EQ(qbemu::stateJson("tables/" + qdb->lastCreatedDbid)["name"].str(), c.label);
        EXPECT_EQ(QDBCloseTable(t), 0);
    }

    qbemu::clearLog();
    // The first name ends in a blank, so no id follows it; the last word of the second is not
    // accepted as one.
    for (const char* bad : {"Widgets ", "Widgets nothing1"}) {
        QDBTABLEDEF* t = nullptr;
        EXPECT_EQ(QDBCreateTable(qdb, bad, &t), 999) << bad;
        EXPECT_EQ(t, nullptr);
        // The tables created above left an id here. A refused create has to empty it, or a caller
        // could take the old table for the new one.
        EXPECT_EQ(qdb->lastCreatedDbid, "");
        EXPECT_NE(s.stmt->error.message().find("Invalid DBID"), std::string::npos) << s.stmt->error.message();
    }
    EXPECT_EQ(qbemu::log().size(), 0u);

    // Under Revit the whole name is the label and the data source names the application.
    qdbtest::Session revit(qdbtest::dataSource("QBEmu", {{"DSN", "Tracker bq8ptappx"}}));
    QDB* r = connect(revit);
    // Set before the create call, which is where the flag changes how the name is read.
    r->revitCaller = true;
    QDBTABLEDEF* t = nullptr;
    // The last word looks like an application id but stays in the label; the application comes
    // from the last word of the DSN, "Tracker bq8ptappx".
    ASSERT_EQ(QDBCreateTable(r, "Walls bq9crmapp", &t), 0) << revit.stmt->error.message();
    auto made = qbemu::stateJson("tables/" + r->lastCreatedDbid);
    EXPECT_EQ(made["name"].str(), "Walls bq9crmapp");
    EXPECT_EQ(made["app"].str(), TRACKER);
    EXPECT_EQ(QDBCloseTable(t), 0);
}
