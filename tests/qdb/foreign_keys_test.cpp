// Foreign keys from reference fields, computed from schemas planted in the
// connection's schema cache: pairs in field order, key fields, applications,
// CROSSAPP, and the limit of MAX_KEY_PAIRS pairs.
#include <gtest/gtest.h>

#include "qdb/aliases.h"
#include "qdb/foreign_keys.h"
#include "tests/qdb/session_fixture.h"

namespace {

// Holds the out parameters of one QDBForeignKey call. The starting count of 99 matches no expected
// result, so a count left unwritten shows up as a failure. Both arrays have one slot more than
// MAX_KEY_PAIRS, so that a write just past the limit lands in memory a test can look at.
struct Keys {
    short result = -2;
    std::string primaryDbid, indicator;
    short update = 0, remove = 0, deferrability = 0;
    unsigned short count = 99;
    std::string pk[MAX_KEY_PAIRS + 1], fk[MAX_KEY_PAIRS + 1];
};

// Plants two applications, Sales and Stock, for each test anew, so a test may change the cached
// schemas freely. Orders refers to Customers by fields 6 and 9, and to Items in the other
// application by field 12.
class ForeignKeyTest : public ::testing::Test {
protected:
    qdbtest::Session session{qdbtest::Settings{{"CROSSAPP", ""}}};
    QDB* qdb = session.open();
    STMT* stmt = session.stmt;

    void SetUp() override {
        qdbSchema& app = session.plantSchema("bq2appaaa", "bq2appaaa", "Sales");
        app.chdbids = {{"_dbid_customers", "bq2custaa"}, {"_dbid_orders", "bq2rdrsaa"}};
        qdbSchema& other = session.plantSchema("bq2appbbb", "bq2appbbb", "Stock");
        other.chdbids = {{"_dbid_items", "bq2itemaa"}};
        qdbSchema& customers = session.plantSchema("bq2custaa", "bq2appaaa");
        customers.fields[3]["label"] = "Record ID#";
        customers.fields[6]["label"] = "Customer Key";
        // Makes field 6 the key, so the primary column is Customer_Key and not the record id in
        // field 3.
        customers.key_fid = "6";
        qdbSchema& orders = session.plantSchema("bq2rdrsaa", "bq2appaaa");
        orders.fields[3]["label"] = "Record ID#";
        orders.fields[6]["label"] = "Bill To";
        // The tag is in upper case while the application's alias is in lower case: the lookup has
        // to ignore case, or this reference is lost.
        orders.fields[6]["mastag"] = "_DBID_CUSTOMERS";
        orders.fields[9]["label"] = "Ship To";
        orders.fields[9]["mastag"] = "_dbid_customers";
        orders.fields[12]["label"] = "Item";
        // The part before the dot names the application whose aliases are searched: bq2appbbb,
        // then _dbid_items, gives bq2itemaa.
        orders.fields[12]["mastag"] = "bq2appbbb._dbid_items";
        qdbSchema& items = session.plantSchema("bq2itemaa", "bq2appbbb");
        items.fields[3]["label"] = "Record ID#";
    }

    // Every call gets a fresh Keys, but the catalog names are written to the shared stmt and stay
    // there until a later call.
    Keys keys(const std::string& pk, const std::string& fk) {
        Keys k;
        k.result = QDBForeignKey(stmt, pk, fk, k.primaryDbid, k.indicator, &k.update, &k.remove, &k.count, k.pk,
                                 k.fk, &k.deferrability);
        return k;
    }
};

}  // namespace

TEST_F(ForeignKeyTest, ReferenceFieldsInFieldOrder) {
    stmt->catalog.catalogSubKind = CatalogSubKind::KeysOfPair;
    Keys k = keys("Sales__Customers_bq2custaa", "Sales__Orders_bq2rdrsaa");
    ASSERT_EQ(k.result, 0);
    ASSERT_EQ(k.count, 2);
    EXPECT_EQ(k.pk[0], "Customer_Key");
    EXPECT_EQ(k.pk[1], "Customer_Key");
    EXPECT_EQ(k.fk[0], "Bill_To");
    EXPECT_EQ(k.fk[1], "Ship_To");
    // With two pairs the indicator holds the second foreign column, not the first.
    EXPECT_EQ(k.indicator, "Ship_To");
    EXPECT_EQ(k.primaryDbid, "bq2custaa");
    EXPECT_EQ(k.update, -1);
    EXPECT_EQ(k.remove, -1);
    EXPECT_EQ(k.deferrability, -1);
    EXPECT_EQ(stmt->catalog.primaryCatalogName, "Sales");
    EXPECT_EQ(stmt->catalog.foreignCatalogName, "Sales");
}

TEST_F(ForeignKeyTest, KeyFieldFallsBackToRecordId) {
    // Customers has no field 77, so the primary column falls back to field 3, whose label "Record
    // ID#" becomes Record_ID_.
    qdb->cache.client.schemaCache["bq2custaa"].key_fid = "77";
    stmt->catalog.catalogSubKind = CatalogSubKind::KeysOfPair;
    Keys k = keys("Customers bq2custaa", "Orders bq2rdrsaa");
    ASSERT_EQ(k.result, 0);
    EXPECT_EQ(k.pk[0], "Record_ID_");
}

TEST_F(ForeignKeyTest, OtherApplicationsNeedCrossApp) {
    stmt->catalog.catalogSubKind = CatalogSubKind::KeysOfPair;
    // Result 1 means that no key was found: Items belongs to Stock, and CROSSAPP is still empty
    // here. Once it is set, even to "0", the same call finds the pair.
    EXPECT_EQ(keys("Items bq2itemaa", "Orders bq2rdrsaa").result, 1);
    session.dbc->settings["CROSSAPP"] = "0";
    Keys k = keys("Items bq2itemaa", "Orders bq2rdrsaa");
    ASSERT_EQ(k.result, 0);
    ASSERT_EQ(k.count, 1);
    EXPECT_EQ(k.fk[0], "Item");
    EXPECT_EQ(stmt->catalog.primaryCatalogName, "Stock");
}

TEST_F(ForeignKeyTest, UnrelatedAndUnresolvableTables) {
    stmt->catalog.catalogSubKind = CatalogSubKind::KeysOfPair;
    // The reference runs from Orders to Customers, so the swapped order finds nothing.
    EXPECT_EQ(keys("Orders bq2rdrsaa", "Customers bq2custaa").result, 1);
    EXPECT_EQ(keys("Customers bq2custaa", "No Dbid Here").result, 1);
    // A name that carries no dbid can still be resolved through the connection's aliases.
    qdb->aliases["Clients"] = "bq2custaa";
    EXPECT_EQ(keys("Clients", "Orders bq2rdrsaa").result, 0);
}

TEST_F(ForeignKeyTest, MoreThanFifteenPairsStayWithinTheArrays) {
    qdbSchema& orders = qdb->cache.client.schemaCache["bq2rdrsaa"];
    // Adds 20 references to the two from SetUp, 22 in all. The surplus is dropped without an
    // error: the result stays 0 and the count stops at the limit.
    for (int fid = 20; fid < 40; ++fid) {
        orders.fields[fid]["label"] = "Ref " + std::to_string(fid);
        orders.fields[fid]["mastag"] = "_dbid_customers";
    }
    stmt->catalog.catalogSubKind = CatalogSubKind::KeysOfPair;
    Keys k = keys("Customers bq2custaa", "Orders bq2rdrsaa");
    ASSERT_EQ(k.result, 0);
    EXPECT_EQ(k.count, MAX_KEY_PAIRS);
    EXPECT_TRUE(k.pk[MAX_KEY_PAIRS].empty());
    EXPECT_TRUE(k.fk[MAX_KEY_PAIRS].empty());
}

TEST_F(ForeignKeyTest, ApplicationLookups) {
    // Equal ids count as one application even when they are no dbids.
    EXPECT_TRUE(inSameApplication(qdb, "not a dbid", "not a dbid"));
    EXPECT_TRUE(inSameApplication(qdb, "bq2rdrsaa", "bq2custaa"));
    EXPECT_FALSE(inSameApplication(qdb, "bq2rdrsaa", "bq2itemaa"));
    EXPECT_FALSE(inSameApplication(qdb, "bq2rdrsaa", "bq2appaaa"));
    EXPECT_EQ(qdb->cache.getDBIDFromMasTag("bq2rdrsaa", "_DBID_CUSTOMERS"), "bq2custaa");
    EXPECT_EQ(qdb->cache.getDBIDFromMasTag("bq2rdrsaa", "BQ2APPBBB._dbid_items"), "bq2itemaa");
    // An unknown alias gives an empty string, and the lookup must not add it to the map, which the
    // size of 2 below confirms.
    EXPECT_EQ(qdb->cache.getDBIDFromMasTag("bq2rdrsaa", "_dbid_nothing"), "");
    EXPECT_EQ(qdb->cache.client.schemaCache["bq2appaaa"].chdbids.size(), 2u);
    // An empty application before the dot resolves to nothing, although Stock does have this
    // alias.
    EXPECT_EQ(qdb->cache.getDBIDFromMasTag("bq2rdrsaa", "._dbid_items"), "");
    EXPECT_EQ(qdb->cache.client.state.errcode, "0");
}
