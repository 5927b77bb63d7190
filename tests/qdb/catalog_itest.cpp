// The session layer against the emulator, below the ODBC entry points: opening
// sends nothing, the account's tables are listed with one API_GrantedDBs per
// connection under every FIELDNAMECHARACTERS rule, failures become diagnostics,
// and the alias table named by ALIASDBID is loaded at open.
#include <gtest/gtest.h>

#include <cstdlib>

#include "qdb/aliases.h"
#include "qdb/table_list.h"
#include "tests/odbc/odbc_fixture.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

using qdbtest::dataSource;
using qdbtest::makeTable;

struct Row {
    std::string type, catalog, table;
};

// Reads the listing already stored in the statement, so QDBGetTableList has to succeed on it
// first. The filter goes through unchanged as the last argument, and an empty one is the default.
std::vector<Row> walk(STMT* stmt, const std::string& filter = "") {
    std::vector<Row> rows;
    Row r;
    // A non-zero return ends the walk whatever its cause, so a failure partway shows up as missing
    // rows, not as an error. The same Row is refilled on each step, and push_back stores a copy of
    // it.
    while (QDBGetNextTableName(&stmt->catalog.tableList, r.type, r.catalog, r.table, "", filter) == 0)
        rows.push_back(r);
    return rows;
}

// A text shorter than the prefix compares unequal instead of throwing, because position 0 is valid
// even in an empty string.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool hasTable(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& r : rows)
        if (r.table == name) return true;
    return false;
}


class CatalogITest : public ::testing::Test {
protected:
    // Tests count requests from the start of the log, often without clearing it themselves, so
    // each one needs an emulator that remembers nothing of the test before.
    void SetUp() override { qbemu::reset(); }
};

}  // namespace

// Shows that the listing belongs to the connection, not to the statement: two statements and
// different patterns are served by a single request.
TEST_F(CatalogITest, OneGrantedDBsPerConnection) {
    qdbtest::Session session(dataSource("QBEmu"));
    session.open();
    EXPECT_TRUE(qbemu::log().empty()) << "opening must send nothing";

    ASSERT_EQ(QDBGetTableList(session.stmt, "%"), 0) << session.stmt->error.message();
    auto rows = walk(session.stmt, "^TABLE");
    EXPECT_TRUE(hasTable(rows, "Project_Tracker__Projects_bq8ptprjx"));
    EXPECT_TRUE(hasTable(rows, "Sales_CRM__Orders_bq9crmrdr"));
    for (const Row& r : rows) EXPECT_EQ(r.type, "TABLE");

    // A second statement on the same connection, asking for catalogs instead of tables. It must
    // find the listing that the first statement fetched.
    STMT second(session.dbc);
    second.catalog.catalogSubKind = CatalogSubKind::Catalogs;
    ASSERT_EQ(QDBGetTableList(&second, "%"), 0);
    // This statement is built directly rather than taken from the session, so its list is linked
    // back to it by hand before the walk.
    second.catalog.tableList.statement = &second;
    std::vector<std::string> catalogs;
    Row r;
    while (QDBGetNextTableName(&second.catalog.tableList, r.type, r.catalog, r.table, "", "") == 0)
        catalogs.push_back(r.catalog);
    EXPECT_NE(std::find(catalogs.begin(), catalogs.end(), "Project_Tracker"), catalogs.end());
    ASSERT_EQ(QDBGetTableList(session.stmt, "Sales%"), 0);
    // Three wildcard listings have run by now, "%" on each statement and then "Sales%" on the
    // first, and the log still holds one request.
    EXPECT_EQ(qbemu::count("API_GrantedDBs"), 1u);

    // A table named without wildcards lists nothing; its catalog comes from schemas.
    qbemu::clearLog();
    ASSERT_EQ(QDBGetTableList(session.stmt, "Orders bq9crmrdr"), 0);
    EXPECT_EQ(qbemu::count("API_GrantedDBs"), 0u);
    // The name carries the dbid as its last word. One item comes back, already filled with the
    // application that owns the table.
    ASSERT_EQ(session.stmt->catalog.tableItems.size(), 1u);
    EXPECT_EQ(session.stmt->catalog.tableItems[0].appName, "Sales_CRM");
}

// The same table is listed under each rule. From "Project Tracker: Projects bq8ptprjx", "lnunc"
// replaces the colon and each space, so ": " becomes two underscores, while "lnu" keeps the colon
// and gives ":_". The upper-case "LNUNC" gives the "lnu" result, which shows that rule names are
// matched by case.
TEST_F(CatalogITest, NamesFollowEveryIdentifierRule) {
    struct Case {
        const char* rule;
        std::string name;
        // clang-format off
    } cases[] = {
        {"lnunc", "Project_Tracker__Projects_bq8ptprjx"},
        {"lnuncwi", "Project_Tracker__Projects_bq8ptprjx"},
        {"lnu", "Project_Tracker:_Projects_bq8ptprjx"},
        {"lnus", "Project Tracker: Projects bq8ptprjx"},
        {"lnuhs", "Project Tracker: Projects bq8ptprjx"},
        {"msaccess", "Project Tracker: Projects bq8ptprjx"},
        {"all", "Project Tracker: Projects bq8ptprjx"},
        {"LNUNC", "Project_Tracker:_Projects_bq8ptprjx"},  // unknown rules act as "lnu"
    };
    // clang-format on
    for (const Case& c : cases) {
        // The rule is a data source setting, so each case needs a session of its own.
        qdbtest::Session session(dataSource("QBEmu", {{"FIELDNAMECHARACTERS", c.rule}}));
        session.open();
        ASSERT_EQ(QDBGetTableList(session.stmt, "%"), 0) << c.rule;
        auto rows = walk(session.stmt, "^TABLE");
        EXPECT_TRUE(hasTable(rows, c.name)) << c.rule << ": " << c.name;
    }
}

TEST_F(CatalogITest, BadCredentialsSurfaceAtTheFirstRequest) {
    {
        const char* dsn = "QBEmuBadPassword";
        qdbtest::Session session(dataSource(dsn));
        // Opening succeeds even with a wrong password, because nothing is sent yet. The listing
        // below is the first request that can be refused.
        QDB* qdb = session.open();
        EXPECT_EQ(QDBGetTableList(session.stmt, "%"), 999) << dsn;
        EXPECT_EQ(qdb->lastResult, 999);
        EXPECT_EQ(session.stmt->error.code(), 999);
        EXPECT_TRUE(
            startsWith(session.stmt->error.message(), "28000 28000 [Tolvex][QuickBase]Unknown username/password"))
            << session.stmt->error.message();
        // The failure is recorded on the connection as well as on the statement, with the same
        // text.
        EXPECT_EQ(session.dbc->error.message(), session.stmt->error.message());
        EXPECT_TRUE(qdb->cache.cachedTables.empty());
    }
}

TEST_F(CatalogITest, FailedListingIsSentAgainAndNotKeptHalfRead) {
    qdbtest::Session session(dataSource("QBEmu"));
    QDB* qdb = session.open();
    // The drop hits the session's first request, on a fresh connection. libcurl resends by itself
    // when a reused connection is dropped, which would add a request to the count checked below.
    qbemu::fault(R"({"action":"API_GrantedDBs","kind":"drop","count":1})");
    EXPECT_EQ(QDBGetTableList(session.stmt, "%"), 999);
    EXPECT_TRUE(startsWith(session.stmt->error.message(), "08S01 08S01 [Tolvex][HTTP]"))
        << session.stmt->error.message();

    qbemu::fault(R"({"action":"API_GrantedDBs","kind":"truncate","count":1})");
    EXPECT_EQ(QDBGetTableList(session.stmt, "%"), 999);
    // Rows read before the cut must be thrown away. A partly filled table cache would pass for a
    // complete listing, and the next call would not send the request again.
    EXPECT_TRUE(qdb->cache.cachedTables.empty());
    EXPECT_TRUE(qdb->cache.cachedApplications.empty());

    ASSERT_EQ(QDBGetTableList(session.stmt, "%"), 0) << session.stmt->error.message();
    size_t tables = qdb->cache.cachedTables.size(), apps = qdb->cache.cachedApplications.size();
    EXPECT_GT(tables, 0u);
    ASSERT_EQ(QDBGetTableList(session.stmt, "%"), 0);
    EXPECT_EQ(qdb->cache.cachedTables.size(), tables);
    EXPECT_EQ(qdb->cache.cachedApplications.size(), apps);
    // One request each for the dropped, the truncated and the successful listing. The fourth call
    // was answered from the cache and added no rows to it.
    EXPECT_EQ(qbemu::count("API_GrantedDBs"), 3u);

    // A listing sent again because it gave no table rows replaces the
    // application list rather than repeating its rows.
    qdb->cache.cachedTables.clear();
    ASSERT_EQ(QDBGetTableList(session.stmt, "%"), 0);
    EXPECT_EQ(qbemu::count("API_GrantedDBs"), 4u);
    // The application list was left full when the table list was cleared, so appending to it would
    // have given twice this number.
    EXPECT_EQ(qdb->cache.cachedApplications.size(), apps);
}

TEST_F(CatalogITest, TableNamesResolvedThroughTheApplicationsAliases) {
    qdbtest::Session session(dataSource("QBEmu"));
    QDB* qdb = session.open();
    struct Case {
        std::string application, name, dbid;
    } cases[] = {
        {"bq8ptappx", "Scratch Pad", "bq8ptscrx"},
        {"bq8ptappx", "scratch-pad", "bq8ptscrx"},  // the look-up form ignores case and punctuation
        {"bq8ptappx", "No Such Table", ""},
        {"bq8ptprjx", "Projects", ""},  // a table's dbid lists no aliases
    };
    // The cases share one session, so from the second case on the application's schema is already
    // cached when the look-up starts, and one request is still expected.
    for (const Case& c : cases) {
        qbemu::clearLog();
        EXPECT_EQ(getDBIDfromTableNameViaAlias(qdb, c.application, c.name), c.dbid) << c.name;
        // The application's schema is fetched anew on every call, and stays cached.
        EXPECT_EQ(qbemu::count("API_GetSchema"), 1u) << c.name;
        EXPECT_EQ(qdb->cache.client.schemaCache.count(c.application), 1u) << c.name;
    }
    qbemu::clearLog();
    EXPECT_EQ(getDBIDfromTableNameViaAlias(qdb, "not-a-dbid", "Projects"), "");
    EXPECT_TRUE(qbemu::log().empty()) << "a malformed dbid is never sent";
    // The refusal is recorded in the client's state although no reply ever arrived.
    EXPECT_EQ(qdb->cache.client.state.errcode, "16");
}

TEST_F(CatalogITest, AliasTableFailuresAtOpen) {
    // The leading space in the two "Could not find alias table" endings belongs to the check: that
    // detail is appended to earlier text.
    struct Case {
        qdbtest::Settings extra;
        const char* dsn;
        std::string state, detailEnd;
    } cases[] = {
        {{{"ALIASDBID", "bq8ptprjx"}}, "QBEmu", "IM0", "Could not find 'Alias' column in 'bq8ptprjx'."},
        {{{"ALIASDBID", "bq8ptprjx"}}, "QBEmuBadPassword", "28000", " Could not find alias table 'bq8ptprjx'."},
        {{{"ALIASDBID", "bq8nxnexx"}}, "QBEmu", "IM0", " Could not find alias table 'bq8nxnexx'."},
    };
    for (const auto& c : cases) {
        qbemu::reset();
        // With ALIASDBID set, opening does send a request, so a wrong password fails here and not
        // at the first listing.
        qdbtest::Session session(dataSource(c.dsn, c.extra));
        EXPECT_EQ(QDBOpen(session.dbc, false), 999);
        // A failed open still leaves the QDB attached to the connection, which is where its
        // aliases and error state are read from.
        ASSERT_NE(session.dbc->qdb, nullptr);
        const std::string& message = session.dbc->error.message();
        EXPECT_TRUE(startsWith(message, c.state)) << message;
        EXPECT_EQ(message.substr(message.size() - c.detailEnd.size()), c.detailEnd) << message;
        EXPECT_TRUE(session.dbc->qdb->aliases.empty());
        EXPECT_EQ(qbemu::count("API_GetSchema"), 1u);
    }
}

TEST_F(CatalogITest, AliasTableLoadsAtOpenAndNamesTables) {
    std::string aliasDbid = makeTable(
        {"Alias", "DBID"},
        {
            {"Project List", "bq8ptprjx"},
            {"Project List", "bq8pttskx"},         // the later record wins the alias
            {"", "bq9crmcst"},                     // an empty alias is a key too
            {std::string(130, '?'), "bq9crmrdr"},  // made an identifier, cut to its last 127 bytes
        });
    // Drops whatever creating the table logged, so that the counts below cover the open alone.
    qbemu::clearLog();
    qdbtest::Session session(dataSource("QBEmu", {{"ALIASDBID", aliasDbid}}));
    QDB* qdb = session.open();
    EXPECT_EQ(qbemu::log().size(), 2u);  // the alias table's schema and its records
    EXPECT_EQ(qbemu::count("API_DoQuery"), 1u);
    // Four records give three entries, since both "Project List" records become the key
    // "Project_List" and the second replaces the first.
    EXPECT_EQ(qdb->aliases,
              (std::map<std::string, std::string>{
                  {"", "bq9crmcst"}, {"Project_List", "bq8pttskx"}, {std::string(127, '_'), "bq9crmrdr"}}));
    // The reverse map is keyed by dbid, so the record that lost the alias keeps its entry here.
    EXPECT_EQ(qdb->dbidAliases["bq8ptprjx"], "Project_List");
    EXPECT_EQ(qdb->dbidAliases["bq8pttskx"], "Project_List");

    ASSERT_EQ(QDBGetTableList(session.stmt, "%"), 0) << session.stmt->error.message();
    auto rows = walk(session.stmt, "^TABLE");
    EXPECT_TRUE(hasTable(rows, "Project_List"));
    // The table that lost the alias is listed under its full name, so an entry in dbidAliases
    // alone does not rename a table.
    EXPECT_TRUE(hasTable(rows, "Project_Tracker__Projects_bq8ptprjx"));
}

// The table has the Alias column, so loading gets past the check that fails in
// AliasTableFailuresAtOpen and stops at the missing DBID column.
TEST_F(CatalogITest, AliasTableWithoutDbidColumn) {
    std::string aliasDbid = makeTable({"Alias", "Target"}, {{"Project List", "bq8ptprjx"}});
    qdbtest::Session session(dataSource("QBEmu", {{"ALIASDBID", aliasDbid}}));
    EXPECT_EQ(QDBOpen(session.dbc, false), 999);
    ASSERT_NE(session.dbc->qdb, nullptr);
    // The detail is replaced, not appended to.
    EXPECT_EQ(session.dbc->qdb->cache.client.state.errdetail,
              "Could not find 'DBID' column in '" + aliasDbid + "'.");
    EXPECT_TRUE(session.dbc->qdb->aliases.empty());
}
