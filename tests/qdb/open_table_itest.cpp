// Opening tables by name against the emulator: by dbid, label and dbid, report,
// application alias and data-source alias; the columns each gets; one
// API_GetSchema per table per connection; and names that resolve to no table
// failing with the service's diagnostic.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "qdb/open_table.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

// Table names in these tests end with one of these dbids; the words in front of it may be
// anything, so the expectations compare with the bare dbid.
const char* const TASKS = "bq8pttskx";
const char* const PROJECTS = "bq8ptprjx";

// Counts the schema requests for one dbid in the emulator's log. The tests expect exact numbers,
// so the log has to start empty, which SetUp sees to.
size_t schemaRequests(const std::string& dbid) {
    size_t n = 0;
    for (const auto& r : qbemu::log())
        if (r.action == "API_GetSchema" && r.target == dbid) ++n;
    return n;
}

class OpenTableITest : public ::testing::Test {
protected:
    void SetUp() override { qbemu::reset(); }

    // Opens `name` on a fresh session's statement; the result code and the table.
    short open(qdbtest::Session& s, std::string name, QDBTABLEDEF*& table) {
        // A second opening on the same session keeps its connection and the schemas cached there;
        // the counts of one request per table depend on that.
        if (!s.dbc->qdb) s.open();
        // Diagnostics go to the current statement, and the tests read them from s.stmt.
        s.dbc->qdb->currentStatement = s.stmt;
        // Cleared first, so that a failed opening shows as null and not as the pointer of the
        // table opened before.
        table = nullptr;
        // QDBOpenTable may shorten the name it is given. Here that is the by-value copy, so the
        // change is lost; ApplicationAliases calls it directly to see it.
        return QDBOpenTable(s.dbc->qdb, name, false, &table);
    }

    // Searches the columns by exact name and gives null when there is none. The pointer leads into
    // the table's own vector, so it must not be used after the table is closed.
    static const QDBCOLUMNDEF* byName(QDBTABLEDEF* t, const std::string& name) {
        for (unsigned i = 0; i < t->columnCount; ++i)
            if (t->columns[i].name == name) return &t->columns[i];
        return nullptr;
    }
};

}  // namespace

// Three spellings, with no text, a space or an underscore before the dbid, lead to one table.
TEST_F(OpenTableITest, ByDbidAndLabelWithOneSchemaRequest) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    for (const char* name : {"bq8pttskx", "Tasks bq8pttskx", "Anything_bq8pttskx"}) {
        QDBTABLEDEF* t = nullptr;
        ASSERT_EQ(open(s, name, t), 0) << name << " " << s.stmt->error.message();
        ASSERT_NE(t, nullptr);
        // The table keeps the whole name it was asked for; the part that was resolved stands in
        // dbid.
        EXPECT_EQ(t->name, name);
        EXPECT_EQ(t->dbid, TASKS);
        EXPECT_EQ(t->columnCount, t->columns.size());
        EXPECT_EQ(t->columns[0].fid, 1);  // field id order, built-in fields first
        EXPECT_EQ(QDBCloseTable(t), 0);
        // The pointer is passed by reference and is null after the close, so the table cannot be
        // closed a second time through it.
        EXPECT_EQ(t, nullptr);
    }
    // The schema outlives the closed tables: the second and third openings take it from the
    // connection.
    EXPECT_EQ(schemaRequests(TASKS), 1u);
}

TEST_F(OpenTableITest, TasksColumns) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = nullptr;
    ASSERT_EQ(open(s, "Tasks bq8pttskx", t), 0) << s.stmt->error.message();
    struct Want {
        const char* name;
        int fid;
        int16_t sqlType;
        uint32_t size;
        int32_t qbType;
        // clang-format off
    } wants[] = {
        {"Record_ID_", 3, SQL_INTEGER, 10, FT_RECORD_ID},
        {"Related_Project", 8, SQL_INTEGER, 10, FT_REFERENCE},
        {"Project_Name", 9, SQL_VARCHAR, 80, FT_TEXT},  // the Projects field it shows
        {"Notes", 7, SQL_VARCHAR, 1048576, FT_TEXT},
        {"Hours", 10, SQL_NUMERIC, 19, FT_NUMBER},
        {"Percent_Done", 11, SQL_NUMERIC, 19, FT_PERCENT},
        {"Due_Date", 13, SQL_DATE, 10, FT_DATE},
        {"Last_Worked", 14, SQL_TIMESTAMP, 23, FT_TIMESTAMP},
        {"Start_Time", 15, SQL_TIME, 8, FT_TIMESTAMP},
        {"Time_Spent", 16, SQL_DOUBLE, 15, FT_DURATION},  // a float-based duration: DURATION applies
        {"Done", 17, SQL_BIT, 1, FT_CHECKBOX},
        {"E_mail", 19, SQL_VARCHAR, 255, FT_EMAIL},
        {"Watchers", 22, SQL_VARCHAR, 255, FT_USER},
        {"Attachment", 23, SQL_VARCHAR, 255, FT_FILE},
    };
    // clang-format on
    for (const Want& w : wants) {
        const QDBCOLUMNDEF* c = byName(t, w.name);
        ASSERT_NE(c, nullptr) << w.name;
        EXPECT_EQ(c->fid, w.fid) << w.name;
        EXPECT_EQ(c->sqlType, w.sqlType) << w.name;
        EXPECT_EQ(c->columnSize, w.size) << w.name;
        EXPECT_EQ(c->qbType, w.qbType) << w.name;
        // The distance from the first column is the column's index, and columnOfField must give
        // the same number for the field id.
        EXPECT_EQ(t->columnOfField(w.fid), c - t->columns.data()) << w.name;
    }
    EXPECT_EQ(t->keyFid, 3);
    EXPECT_EQ(t->keyColumnName, "Record_ID_");
    // Sequence numbers start at 1; the key here has the single column Record_ID_.
    EXPECT_EQ(byName(t, "Record_ID_")->keySequence, 1);
    EXPECT_EQ(byName(t, "Double_Hours")->fieldKind, FK_FORMULA);
    // A formula's value is computed by the service, so its column is marked as not updatable.
    EXPECT_EQ(byName(t, "Double_Hours")->updatable, 0);
    // Field 6 gives attachments their paths (the application's variable).
    EXPECT_EQ(t->reading.neededFields, (std::set<int32_t>{3, 6}));
    EXPECT_EQ(QDBCloseTable(t), 0);

    // The link field of Projects is no column; its unique field is the merge field.
    ASSERT_EQ(open(s, PROJECTS, t), 0) << s.stmt->error.message();
    EXPECT_EQ(byName(t, "Tasks"), nullptr);
    // A field without a column gives -1. Callers have to test for it before they cast the result
    // to an unsigned column number.
    EXPECT_EQ(t->columnOfField(13), -1);
    EXPECT_EQ(s.dbc->qdb->cache.client.schemaCache[PROJECTS].unique_fid, "6");
    EXPECT_EQ(QDBCloseTable(t), 0);
}

// A tilde and a number after the dbid choose a report, whose criteria, columns and sorting are
// then laid over the table.
TEST_F(OpenTableITest, Reports) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = nullptr;
    ASSERT_EQ(open(s, "Open Tasks bq8pttskx~5", t), 0) << s.stmt->error.message();
    EXPECT_EQ(t->dbid, TASKS);
    EXPECT_EQ(t->qid, 5);
    // The report's filter is kept in the service's query syntax: field 17, the checkbox Done,
    // equals 0.
    EXPECT_EQ(t->reportView.criteria, "{'17'.EX.'0'}");
    // An assertion that ends the test, because the loop below indexes four columns.
    ASSERT_EQ(t->columnCount, 4);
    int order[] = {6, 8, 10, 21};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t->columns[i].fid, order[i]);
    // Field 13 is Due_Date, and "A" sorts it ascending.
    EXPECT_EQ(t->reading.sortFields, "13");
    EXPECT_EQ(t->reading.sortOrder, "A");
    EXPECT_EQ(QDBCloseTable(t), 0);

    ASSERT_EQ(open(s, "all columns please bq8pttskx~7", t), 0) << s.stmt->error.message();
    // Report 7 gets more than 20 columns, where report 5 was cut down to its four.
    EXPECT_GT(t->columnCount, 20);
    EXPECT_EQ(t->reportView.criteria, "{'10'.GTE.'8'}");
    EXPECT_EQ(t->reading.sortOrder, "D");
    EXPECT_EQ(QDBCloseTable(t), 0);

    // Report 0 opens as the plain table, without any criteria.
    ASSERT_EQ(open(s, "bq8pttskx~0", t), 0);
    EXPECT_EQ(t->qid, 0);
    EXPECT_TRUE(t->reportView.criteria.empty());
    EXPECT_EQ(QDBCloseTable(t), 0);

    struct Bad {
        const char* name;
        const char* text;
    } bads[] = {
        {"Calendar bq8pttskx~6", "Not a table report"},
        {"bq8pttskx~0099", "No such report"},
        {"bq8pttskx~-4", "No such report"},
    };
    // The dbid is good in each of these names; what is refused is the report, by its type or
    // because its number is unknown.
    for (const Bad& b : bads) {
        t = nullptr;
        EXPECT_EQ(open(s, b.name, t), 999) << b.name;
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(s.stmt->error.message().find(b.text), std::string::npos) << s.stmt->error.message();
    }
    // The statement still holds the diagnostic of the loop's last row, so the row with -4 has to
    // stay last in the array.
    EXPECT_NE(s.stmt->error.message().find("QID of -4 does not exist"), std::string::npos);
    // Six openings, of which three failed, shared one schema: the refusals did not make the
    // connection ask for it again.
    EXPECT_EQ(schemaRequests(TASKS), 1u);
}

TEST_F(OpenTableITest, ApplicationAliases) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = nullptr;
    // A named string and a direct call, since the opening rewrites the name and the test looks at
    // the result.
    std::string name = "Scratch Pad bq8ptappx";
    s.open();
    s.dbc->qdb->currentStatement = s.stmt;
    ASSERT_EQ(QDBOpenTable(s.dbc->qdb, name, false, &t), 0) << s.stmt->error.message();
    EXPECT_EQ(t->dbid, "bq8ptscrx");
    // The application's dbid is cut from the caller's string, which leaves the alias alone, while
    // the table keeps the full name.
    EXPECT_EQ(name, "Scratch Pad");
    EXPECT_EQ(t->name, "Scratch Pad bq8ptappx");
    EXPECT_EQ(QDBCloseTable(t), 0);

    // An application's own dbid, or an alias it does not have, leaves only the application itself,
    // which has no columns to open.
    for (const char* parent : {"bq8ptappx", "Nothing bq8ptappx"}) {
        t = nullptr;
        EXPECT_EQ(open(s, parent, t), 999);
        EXPECT_EQ(t, nullptr);
        // The message is compared as a whole, so the order of the child tables and the commas
        // between them count too.
        EXPECT_NE(s.stmt->error.message().find("No columns Parent tables have no columns. Please use "
                                               "one of the following child tables: 'projects "
                                               "bq8ptprjx', 'scratch_pad bq8ptscrx', 'tasks bq8pttskx'"),
                  std::string::npos)
            << s.stmt->error.message();
    }

    // A name alone resolves in the application that the data source names.
    qdbtest::Session named(qdbtest::dataSource("QBEmu", {{"DSN", "Tracker bq8ptappx"}}));
    // The name carries no dbid; the application comes from the end of the DSN setting.
    ASSERT_EQ(open(named, "Projects", t), 0) << named.stmt->error.message();
    EXPECT_EQ(t->dbid, PROJECTS);
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(OpenTableITest, MissingTablesFailWithTheServiceDiagnostic) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"DSN", "Tracker bq8ptappx"}}));
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"Gone bq8zzzzzz", "does not exist"},  // unknown dbid: the service's 32
        {"No Such Table", "Invalid DBID"},     // no dbid and no alias
    };
    for (const Case& c : cases) {
        QDBTABLEDEF* t = nullptr;
        short code = open(s, c.name, t);
        EXPECT_NE(code, 0) << c.name;
        EXPECT_EQ(t, nullptr) << c.name;
        EXPECT_NE(s.stmt->error.message().find(c.text), std::string::npos)
            << c.name << ": " << s.stmt->error.message();
    }
    // A failed schema is not kept: a later opening asks again, once.
    const size_t asked = schemaRequests("bq8zzzzzz");
    // The table named Gone has already asked for this schema, so the count is compared with that
    // starting point and not with zero.
    QDBTABLEDEF* t = nullptr;
    EXPECT_EQ(open(s, "bq8zzzzzz", t), 999);
    EXPECT_EQ(schemaRequests("bq8zzzzzz"), asked + 1);
}

TEST_F(OpenTableITest, TransportFailureEndsTheOpening) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    // The connection is made before the fault is set, so that the failure can come from opening
    // the table alone.
    s.open();
    // The fault hits one request. A silent second try would succeed and show below as a code of 0
    // and a count of 2.
    qbemu::fault(R"({"action":"API_GetSchema","kind":"errcode","code":4,"count":1})");
    QDBTABLEDEF* t = nullptr;
    EXPECT_EQ(open(s, "Tasks bq8pttskx", t), 999);
    EXPECT_EQ(t, nullptr);
    // The code is kept on the QDB as well as returned.
    EXPECT_EQ(s.dbc->qdb->lastResult, 999);
    EXPECT_FALSE(s.stmt->error.message().empty());
    EXPECT_EQ(schemaRequests(TASKS), 1u);
}

TEST_F(OpenTableITest, AliasTableNames) {
    // Each row pairs an alias with the dbid it stands for; the second dbid holds path and query
    // characters that would change the address of a request.
    std::string aliases = qdbtest::makeTable({"Alias", "DBID"},
                                             {{"My Tasks", TASKS}, {"Sneaky", "../../db/main?a=x"}});
    qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"ALIASDBID", aliases}}));
    QDBTABLEDEF* t = nullptr;
    ASSERT_EQ(open(s, "My Tasks", t), 0) << s.stmt->error.message();
    EXPECT_EQ(t->dbid, TASKS);
    EXPECT_EQ(t->name, "My Tasks");
    EXPECT_EQ(QDBCloseTable(t), 0);

    // A dbid taken from the alias table is checked before any request.
    qbemu::clearLog();
    // The alias is found, but its dbid is refused for its form, with the same message as a name
    // that resolves to nothing.
    EXPECT_EQ(open(s, "Sneaky", t), 999);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(s.stmt->error.message().find("Invalid DBID"), std::string::npos) << s.stmt->error.message();
    for (const auto& r : qbemu::log()) EXPECT_EQ(r.path.find(".."), std::string::npos) << r.path;
}
