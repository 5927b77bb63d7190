// Data definition end to end: CREATE TABLE and ALTER TABLE ... ADD with keys,
// DROP TABLE and the index statements, with the requests they send and the
// emulator's state after a failure.
#include <gtest/gtest.h>

#include <string>

#include "tests/odbc/statement_e2e_fixture.h"

using namespace odbctest;

namespace {

const std::string APP = "bq8ptappx";  // Project Tracker: Projects, Tasks, Files
const std::string PROJECTS = "bq8ptprjx";

class DdlE2E : public StatementE2E {
protected:
    // The dbids of the application's tables, in the emulator's order.
    static std::vector<std::string> tablesOf(const std::string& app) {
        std::vector<std::string> out;
        qbemu::Json state = qbemu::Json::parse(qbemu::state(""));
        for (const qbemu::Json& a : state["apps"].elements()) {
            if (a["dbid"].str() != app) continue;
            for (const qbemu::Json& t : a["tables"].elements()) out.push_back(t["dbid"].str());
        }
        return out;
    }
    static qbemu::Json table(const std::string& dbid) {
        return qbemu::Json::parse(qbemu::state("tables/" + dbid));
    }
    // The labels of a table's fields.
    static std::vector<std::string> labels(const std::string& dbid) {
        std::vector<std::string> out;
        const qbemu::Json t = table(dbid);
        for (const qbemu::Json& f : t["fields"].elements()) out.push_back(f["label"].str());
        return out;
    }
    static std::string fidOf(const std::string& dbid, const std::string& label) {
        const qbemu::Json t = table(dbid);
        for (const qbemu::Json& f : t["fields"].elements())
            if (f["label"].str() == label) return f["id"].str();
        return {};
    }
    void run(const std::string& sql) { ASSERT_TRUE(SQL_SUCCEEDED(direct(sql))) << sql << " " << diag(); }
    std::string newdbid() {
        Rows rows = query("select @@newdbid");
        return rows.empty() ? std::string() : rows[0][0];
    }
};

TEST_F(DdlE2E, CreateTableWithKeysThenDropIt) {
    const auto before = tablesOf(APP);
    qbemu::clearLog();
    run("create table \"Invoices " + APP +
        "\" (Title varchar(40), Amount numeric(10, 2), Project integer, "
        "constraint pk primary key (Title), constraint fk foreign key (Project) references Projects (fid3))");
    const std::string dbid = newdbid();
    ASSERT_FALSE(dbid.empty());
    EXPECT_EQ(before.size() + 1, tablesOf(APP).size());
    EXPECT_EQ(1u, qbemu::count("API_CreateTable"));
    EXPECT_EQ(3u, qbemu::count("API_AddField"));
    EXPECT_EQ(1u, qbemu::count("API_SetKeyField"));
    const std::string title = fidOf(dbid, "Title");
    EXPECT_EQ(title, table(dbid)["key_fid"].str());
    // The reference names the projects table by its alias.
    size_t references = 0;
    for (const auto& r : qbemu::log()) {
        if (r.action == "API_SetFieldProperties" && r.has("foreignkey")) {
            ++references;
            EXPECT_EQ(fidOf(dbid, "Project"), r.field("fid"));
            EXPECT_EQ("1", r.field("foreignkey"));
            EXPECT_EQ("_DBID_PROJECTS", r.field("mastag"));
        }
    }
    EXPECT_EQ(1u, references);

    // The new table reads like any other.
    EXPECT_EQ(Rows{}, query("select Title, Amount from " + dbid));

    // ALTER TABLE adds a field and may make it the key.
    qbemu::clearLog();
    run("alter table " + dbid + " add Code varchar(10), constraint pk primary key (Code)");
    EXPECT_EQ(fidOf(dbid, "Code"), table(dbid)["key_fid"].str());
    EXPECT_EQ(1u, qbemu::count("API_AddField"));

    qbemu::clearLog();
    run("drop table \"Invoices " + dbid + "\"");
    EXPECT_EQ(1u, qbemu::count("API_DeleteDatabase"));
    EXPECT_EQ(before, tablesOf(APP));
}

// A long text column keeps a long description after the round trip: it is
// made a multi-line field, which holds more than a single-line one describes.
TEST_F(DdlE2E, LongTextColumnsReadBackLong) {
    run("create table \"Letters " + APP + "\" (Subject varchar(40), Body longvarchar)");
    const std::string dbid = newdbid();
    ASSERT_FALSE(dbid.empty());
    std::string lines;
    const qbemu::Json created = table(dbid);
    for (const qbemu::Json& f : created["fields"].elements()) {
        if (f["label"].str() == "Body") lines = f["properties"]["num_lines"].str();
    }
    EXPECT_EQ("6", lines);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)("select Subject, Body from " + dbid).c_str(), SQL_NTS)));
    SQLSMALLINT type = 0, digits = 0, nullable = 0, length = 0;
    SQLULEN size = 0;
    SQLCHAR name[64];
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, 2, name, sizeof name, &length, &type, &size, &digits, &nullable));
    EXPECT_GT(size, 255u);
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, 1, name, sizeof name, &length, &type, &size, &digits, &nullable));
    EXPECT_EQ(40u, size);
}

TEST_F(DdlE2E, AFailedDefinitionLeavesTheServiceAsItWas) {
    const auto before = tablesOf(APP);
    // A key on a column the table does not have: the new table goes again.
    Diagnostic d = failure("create table \"Doomed " + APP +
                           "\" (Title varchar(40), constraint pk primary key (Nope))");
    EXPECT_EQ(999, d.native);
    EXPECT_NE(std::string::npos, d.text.find("Cannot find column 'Nope' in ")) << d.text;
    EXPECT_EQ(before, tablesOf(APP));

    // A reference to a table the application does not know.
    d = failure("create table \"Doomed " + APP +
                "\" (Other integer, constraint fk foreign key (Other) references Elsewhere (fid3))");
    EXPECT_EQ(999, d.native);
    EXPECT_NE(std::string::npos, d.text.find("Cannot find alias for Elsewhere")) << d.text;
    EXPECT_EQ(before, tablesOf(APP));

    // A label the table already has: the field added before it goes again.
    const auto fields = labels(PROJECTS);
    d = failure("alter table " + PROJECTS + " add Extra varchar(20), \"Project Name\" varchar(10)");
    EXPECT_EQ(997, d.native) << d.text;
    EXPECT_EQ(fields, labels(PROJECTS));
}

TEST_F(DdlE2E, DropTableResolvesAndRefuses) {
    const auto before = tablesOf(APP);
    struct Case {
        std::string name, words;
    } cases[] = {
        // No table of that name in the application.
        {"\"Old Orders " + APP + "\"", "The table Old Orders does not exist in the application " + APP},
        // Not a well-formed dbid: nothing is asked of the service.
        {"\"Nothing here\"", "Invalid DBID"},
    };
    for (const Case& c : cases) {
        qbemu::clearLog();
        Diagnostic d = failure("drop table " + c.name);
        EXPECT_EQ(999, d.native) << c.name;
        EXPECT_NE(std::string::npos, d.text.find(c.words)) << d.text;
        EXPECT_EQ(0u, qbemu::count("API_DeleteDatabase")) << c.name;
    }
    EXPECT_EQ(before, tablesOf(APP));

    // A table named inside its application by its label.
    run("create table \"Scratch Pad " + APP + "\" (Note varchar(20))");
    const std::string dbid = newdbid();
    qbemu::clearLog();
    run("drop table \"Scratch Pad " + APP + "\"");
    ASSERT_EQ(1u, qbemu::count("API_DeleteDatabase"));
    for (const auto& r : qbemu::log()) {
        if (r.action == "API_DeleteDatabase") {
            EXPECT_EQ(dbid, r.target);
        }
    }
    EXPECT_EQ(before, tablesOf(APP));
}

TEST_F(DdlE2E, IndexStatementsAreRefused) {
    qbemu::clearLog();
    for (const std::string& sql :
         {"create index byBudget on " + PROJECTS + " (Budget)", std::string("drop index byBudget")}) {
        Diagnostic d = failure(sql);
        EXPECT_EQ(3, d.native) << sql << " " << d.text;
        EXPECT_NE(std::string::npos, d.text.find("index statements are not supported")) << d.text;
    }
    for (const auto& r : qbemu::log()) {
        EXPECT_EQ("API_GetSchema", r.action);
    }
}

}  // namespace
