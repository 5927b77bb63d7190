// Table lists and their walk, served from lists already held by the connection
// (so no request is sent): patterns, type filters, catalogs, aliases, name
// lengths, and the LIKE matcher they rest on.
#include <gtest/gtest.h>

#include "qdb/name_patterns.h"
#include "qdb/table_list.h"
#include "qdb/table_names.h"
#include "tests/qdb/session_fixture.h"

namespace {

// Builds a list row by hand. Labels of ordinary rows have the form "application: table dbid"; flag
// marks a row that stands for an alias.
tableListItem row(const std::string& app, const std::string& dbid, const std::string& label,
                  const std::string& type, bool flag = false) {
    tableListItem item;
    item.appName = app;
    item.dbid = dbid;
    item.label = label;
    item.tableType = type;
    item.flag = flag;
    return item;
}

struct Walked {
    std::string type, catalog, table;
};

// Collects rows until the call returns nonzero. The position is kept in the statement's list, so
// each walk needs a new QDBGetTableList before it. One Walked serves all calls, so a field that a
// call leaves unwritten repeats its earlier value.
std::vector<Walked> walk(STMT* stmt, const std::string& catalog, const std::string& filter) {
    std::vector<Walked> out;
    Walked w;
    while (QDBGetNextTableName(&stmt->catalog.tableList, w.type, w.catalog, w.table, catalog, filter) == 0)
        out.push_back(w);
    return out;
}

class TableListTest : public ::testing::Test {
protected:
    // Members are initialised in the order declared: the session first, then open(), and only then
    // is the statement read from the session.
    qdbtest::Session session;
    QDB* qdb = session.open();
    STMT* stmt = session.stmt;

    // Fills the connection's lists in advance, so that a listing finds them there. Two of the four
    // rows are TABLE, one is VIEW and one SYSTEM TABLE, which is where the counts in the tests
    // come from.
    void SetUp() override {
        qdb->cache.cachedApplications = {row("Sales", "bq7app000", "", "")};
        qdb->cache.cachedTables = {
            row("Sales", "bq7rx2mfa", "Sales: Orders bq7rx2mfa", "TABLE"),
            row("Sales", "bq7rx2mfb", "Sales: Customers bq7rx2mfb", "TABLE"),
            row("Sales", "bq7rx2mfa~12", "Sales: Open Orders bq7rx2mfa~12", "VIEW"),
            row("Sales", "bq7app000~vars", "Sales: Variables bq7app000~vars", "SYSTEM TABLE"),
        };
    }
};

}  // namespace

// An unescaped "_" takes exactly one character: in "sales__orders%" the two stand for the colon
// and the blank of "Sales: Orders". A backslash makes the next character literal, and a dot has no
// special meaning. The last case can't match, as the value has no 'b'; a matcher that retried
// every "%" in combination would take far too long to find that out.
TEST(LikeMatch, Table) {
    struct Case {
        std::string value, pattern;
        bool match;
        // clang-format off
    } cases[] = {
        {"Sales: Orders bq7rx2mfa", "%", true},
        {"Sales: Orders bq7rx2mfa", "sales__orders%", true},
        {"Sales__Orders_bq7rx2mfa", "Sales\\_\\_Orders\\_bq7rx2mfa", true},
        {"Sales: Orders bq7rx2mfa", "Sales\\_\\_Orders%", false},
        {"abc", "a_c", true},
        {"ac", "a_c", false},
        {"a.c", "a.c", true},
        {"abc", "a.c", false},
        {"a%c", "a\\%c", true},
        {"abc", "a\\%c", false},
        {"a\\c", "a\\\\c", true},
        {"", "%", true},
        {"", "", true},
        {"x", "", false},
        {std::string(200, 'a'), std::string(40, '%') + "a%a%a%a%b", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(likeMatch(c.value, c.pattern, false), c.match) << c.value << " ~ " << c.pattern;
    // The last argument asks for case to be respected; the cases above all pass false.
    EXPECT_FALSE(likeMatch("ABC", "abc", true));
}

TEST(TableNameMatches, DecidingSteps) {
    tableListItem orders = row("Sales", "bq7rx2mfa", "Sales: Orders bq7rx2mfa", "TABLE");
    tableListItem alias = row("Sales", "bq7rx2mfa", "Invoices", "TABLE", true);
    // The name given out for the orders row: the colon and the blanks of its label each become an
    // underscore.
    const std::string made = "Sales__Orders_bq7rx2mfa";
    // Splits the last word off at blanks only, so for "Old_Name_bq7rx2mfa" it is the whole
    // pattern.
    auto matches = [](const tableListItem& r, const std::string& name, const std::string& pattern,
                      const std::string& filter = "", const std::string& catalog = "") {
        return tableNameMatches(filter, catalog, r, name, pattern, getLastWord(pattern, " "), false, nullptr);
    };
    EXPECT_TRUE(matches(orders, made, "%"));
    EXPECT_TRUE(matches(orders, made, "sales__orders%"));
    EXPECT_TRUE(matches(orders, made, "Sales\\_\\_Orders\\_bq7rx2mfa"));
    // The text before the id is wrong, but the pattern ends in the row's dbid, and that is enough
    // for an ordinary row.
    EXPECT_TRUE(matches(orders, made, "Old_Name_bq7rx2mfa"));
    // A pattern has to cover the whole name, so a part of it without wildcards finds nothing.
    EXPECT_FALSE(matches(orders, made, "Orders"));
    // An alias row is found by its alias only; ending in its dbid does not count.
    EXPECT_FALSE(matches(alias, "Invoices", "Old_Name_bq7rx2mfa"));
    EXPECT_TRUE(matches(alias, "Invoices", "invoices"));
    // The type filter is searched for within the type, so "^" is needed to keep "TABLE" from also
    // finding "SYSTEM TABLE".
    EXPECT_FALSE(matches(row("A", "x", "A: T x", "SYSTEM TABLE"), "T_x", "%", "^TABLE"));
    EXPECT_TRUE(matches(row("A", "x", "A: T x", "SYSTEM TABLE"), "T_x", "%", "SYSTEM"));
    EXPECT_FALSE(matches(orders, made, "%", "", "Marketing"));
    // The catalog argument is a LIKE pattern too, with case ignored.
    EXPECT_TRUE(matches(orders, made, "%", "", "sal%"));
}

TEST_F(TableListTest, SingleTableNameBuildsOneRowWithoutListing) {
    // With the list emptied, a listing would have to fill it again, so its staying empty shows
    // that none was made.
    qdb->cache.cachedTables.clear();
    // The catalog name takes two steps: the table's schema names its application bq2app7ab, and
    // that one's schema gives "Customer Care". The row then holds it with an underscore for the
    // blank.
    session.plantSchema("bq2xyz7ab", "bq2app7ab");
    session.plantSchema("bq2app7ab", "bq2app7ab", "Customer Care");
    ASSERT_EQ(QDBGetTableList(stmt, "Old\\_Orders bq2xyz7ab"), 0);
    EXPECT_TRUE(qdb->cache.cachedTables.empty());
    ASSERT_EQ(stmt->catalog.tableItems.size(), 1u);
    const tableListItem& item = stmt->catalog.tableItems[0];
    EXPECT_EQ(item.dbid, "bq2xyz7ab");
    EXPECT_EQ(item.label, "Old_Orders bq2xyz7ab");
    EXPECT_EQ(item.appName, "Customer_Care");
    EXPECT_EQ(item.tableType, "TABLE");
    // The pattern is kept with its escape, while the label above has it removed. The walk still
    // matches the two.
    EXPECT_EQ(stmt->catalog.tableList.pattern, "Old\\_Orders bq2xyz7ab");
    auto rows = walk(stmt, "", "^TABLE");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].table, "Old_Orders bq2xyz7ab");
    EXPECT_EQ(rows[0].catalog, "Customer_Care");

    // An unknown table gives an empty catalog and no diagnostic; "\%x" is no wildcard.
    session.plantSchema("bq2nxpe22", "").errcode = "32";
    // The look-up fails with errcode 32, but the row is built all the same. Unlike "\_" above,
    // "\%" stays in the label as typed.
    ASSERT_EQ(QDBGetTableList(stmt, "Tab\\%x bq2nxpe22"), 0);
    EXPECT_EQ(stmt->catalog.tableItems[0].appName, "");
    EXPECT_EQ(stmt->catalog.tableItems[0].label, "Tab\\%x bq2nxpe22");
    EXPECT_EQ(stmt->error.code(), 0);
}

TEST_F(TableListTest, ListingWalksTheConnectionsTables) {
    ASSERT_EQ(QDBGetTableList(stmt, "%"), 0);
    auto tables = walk(stmt, "", "^TABLE");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].table, "Sales__Orders_bq7rx2mfa");
    EXPECT_EQ(tables[0].catalog, "Sales");
    EXPECT_EQ(tables[0].type, "TABLE");
    EXPECT_EQ(tables[1].table, "Sales__Customers_bq7rx2mfb");
    EXPECT_EQ(stmt->catalog.tableList.position, 4u);  // passed-over rows advance too

    // An empty pattern is taken as "%", so it lists everything.
    ASSERT_EQ(QDBGetTableList(stmt, ""), 0);
    EXPECT_EQ(stmt->catalog.tableList.pattern, "%");
    auto all = walk(stmt, "", ".*");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].table, "Sales__Open_Orders_bq7rx2mfa~12");
    EXPECT_EQ(all[3].type, "SYSTEM TABLE");

    // After the end the outputs keep the last row.
    Walked w{"t", "c", "n"};
    // The list was not fetched again after the walk above, so it is still at its end.
    EXPECT_EQ(QDBGetNextTableName(&stmt->catalog.tableList, w.type, w.catalog, w.table, "", ""), 1);
    EXPECT_EQ(w.table, "n");

    // Each fetch starts the walk over and stores the new pattern; the cached rows stay as they
    // are.
    ASSERT_EQ(QDBGetTableList(stmt, "sales__cust%"), 0);
    auto customers = walk(stmt, "", "");
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0].table, "Sales__Customers_bq7rx2mfb");

    // A name ending in a row's dbid finds that row whatever its label says, and
    // is given out as it was asked.
    ASSERT_EQ(QDBGetTableList(stmt, "Old_Name_bq7rx2mfa"), 0);
    auto byId = walk(stmt, "", "^TABLE");
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0].table, "Old_Name_bq7rx2mfa");
}

TEST_F(TableListTest, CatalogsTypesAndSchemas) {
    stmt->catalog.catalogSubKind = CatalogSubKind::Catalogs;
    ASSERT_EQ(QDBGetTableList(stmt, "%"), 0);
    Walked w{"keep", "", "keep"};
    // Rows of catalogs come from the cached applications, and neither the catalog "zzz" nor the
    // type "^VIEW" filters them out. Only the catalog output is written.
    ASSERT_EQ(QDBGetNextTableName(&stmt->catalog.tableList, w.type, w.catalog, w.table, "zzz", "^VIEW"), 0);
    EXPECT_EQ(w.catalog, "Sales");
    EXPECT_EQ(w.type, "keep");
    EXPECT_EQ(QDBGetNextTableName(&stmt->catalog.tableList, w.type, w.catalog, w.table, "", ""), 1);

    stmt->catalog.catalogSubKind = CatalogSubKind::TableTypes;
    // Fetching twice shows that the fixed rows of types are replaced and not added to: there are
    // three each time.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(QDBGetTableList(stmt, "%"), 0);
        auto types = walk(stmt, "", "");
        ASSERT_EQ(types.size(), 3u);
        EXPECT_EQ(types[0].type, "TABLE");
        EXPECT_EQ(types[1].type, "VIEW");
        EXPECT_EQ(types[2].type, "SYSTEM TABLE");
    }
    stmt->catalog.catalogSubKind = CatalogSubKind::Schemas;
    ASSERT_EQ(QDBGetTableList(stmt, "%"), 0);
    EXPECT_EQ(walk(stmt, "", "").size(), 1u);
}

TEST_F(TableListTest, AliasRowsAreAppendedOnce) {
    // Aliases are held in two maps, by name and by dbid, and both are filled for the table and for
    // its application.
    qdb->aliases["OrdersAlias"] = "bq7rx2mfa";
    qdb->dbidAliases["bq7rx2mfa"] = "OrdersAlias";
    qdb->aliases["SalesApp"] = "bq7app000";
    qdb->dbidAliases["bq7app000"] = "SalesApp";
    // The first listing adds one alias row to the four tables and one to the single application.
    // The second has to find them there and leave the counts at 5 and 2.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(QDBGetTableList(stmt, "%"), 0);
        ASSERT_EQ(qdb->cache.cachedTables.size(), 5u);
        ASSERT_EQ(qdb->cache.cachedApplications.size(), 2u);
    }
    // Refers into the cached vector, so it must not be used after anything that could make the
    // vector grow.
    const tableListItem& added = qdb->cache.cachedTables.back();
    EXPECT_TRUE(added.flag);
    EXPECT_EQ(added.label, "OrdersAlias");
    EXPECT_EQ(added.appName, "SalesApp");
    auto tables = walk(stmt, "", "^TABLE");
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[2].table, "OrdersAlias");
    EXPECT_EQ(tables[2].catalog, "SalesApp");

    // A name that is an alias resolves through the map, not its last word.
    ASSERT_EQ(QDBGetTableList(stmt, "OrdersAlias"), 0);
    ASSERT_EQ(stmt->catalog.tableItems.size(), 1u);
    EXPECT_EQ(stmt->catalog.tableItems[0].dbid, "bq7rx2mfa");
    EXPECT_TRUE(stmt->catalog.tableItems[0].flag);
}

TEST_F(TableListTest, LongLabelsLoseTheirFirstBytes) {
    // 117 letters, a separator and a 9-byte id make 127 bytes. The result has 118, so 9 bytes are
    // gone from the front and the id at the end survives, which is what the table is found by.
    std::string label(127 - 1 - 9, 'L');  // made name of exactly 127 bytes
    qdb->cache.cachedTables = {row("A", "bq7rx2mfa", label + " bq7rx2mfa", "TABLE")};
    ASSERT_EQ(QDBGetTableList(stmt, "%"), 0);
    auto tables = walk(stmt, "", "");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].table.size(), 118u);
    EXPECT_EQ(tables[0].table.substr(tables[0].table.size() - 10), "_bq7rx2mfa");
}

TEST_F(TableListTest, RevitCallerSeesItsApplicationOnly) {
    qdb->revitCaller = true;
    // Of the five cached rows, only the one belonging to the application that the DSN names is
    // given out.
    session.dbc->settings["DSN"] = "Plant Models bq2abcdef";
    qdb->cache.cachedTables.push_back(row("Plant Models", "bq2xyz7ab", "Plant Models: Wall bq2xyz7ab", "TABLE"));
    ASSERT_EQ(QDBGetTableList(stmt, "%"), 0);
    auto tables = walk(stmt, "", "");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].catalog, "Plant_Models");
}

TEST_F(TableListTest, CatalogNamesOfTablesAndReports) {
    session.plantSchema("bq2xyz7ab", "bq2app7ab");
    session.plantSchema("bq2app7ab", "bq2app7ab", "Customer Care");
    session.plantSchema("bq2ztx7ab", "bq2appztx");
    session.plantSchema("bq2appztx", "bq2appztx", "Other App");
    qdb->dbidAliases["bq2appztx"] = "Elsewhere";
    EXPECT_EQ(qdb->cache.getTableCatalogName(stmt, "bq2xyz7ab"), "Customer Care");
    // No schema is planted for the id with "~12"; the part before the tilde is what gets looked
    // up.
    EXPECT_EQ(qdb->cache.getTableCatalogName(stmt, "bq2xyz7ab~12"), "Customer Care");
    // The alias is registered for the application's id, not the table's, so the application has to
    // be found first. Names come back here with their blanks, unlike the catalogs in list rows.
    EXPECT_EQ(qdb->cache.getTableCatalogName(stmt, "bq2ztx7ab"), "Elsewhere");  // the alias wins
}

TEST_F(TableListTest, SqlServerCallerTakesTheCatalogArgument) {
    qdb->sqlServerCaller = true;
    // The caller's catalog is a pattern with an escaped underscore, and the row receives it
    // unescaped.
    stmt->catalog.catalogName = "Customer\\_Care";
    ASSERT_EQ(QDBGetTableList(stmt, "Orders bq2xyz7ab"), 0);
    EXPECT_EQ(stmt->catalog.tableItems[0].appName, "Customer_Care");
    EXPECT_EQ(qdb->cache.client.schemaCache.count("bq2xyz7ab"), 0u) << "no application look-up";
}

TEST_F(TableListTest, AliasNamedAloneIsGivenOutWhole) {
    // Only the map by name is filled, which is enough to resolve an alias that is asked for
    // directly.
    qdb->aliases["OldOrders"] = "bq7rx2mfa";
    session.plantSchema("bq7rx2mfa", "bq7appaaa");
    session.plantSchema("bq7appaaa", "bq7appaaa", "Sales");
    ASSERT_EQ(QDBGetTableList(stmt, "OldOrders"), 0);
    auto rows = walk(stmt, "", "^TABLE");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].table, "OldOrders");  // no id is looked for in an alias (else "O_dOrders")
    EXPECT_EQ(rows[0].catalog, "Sales");
}
