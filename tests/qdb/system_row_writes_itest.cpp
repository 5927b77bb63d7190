// Rows written to the system tables, sent at once against the emulator: the
// variable, page, role and field actions each row kind sends, the state they
// reach, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qdb/csv_write_cache.h"
#include "qdb/service_statement.h"
#include "qdb/system_columns.h"
#include "qdb/table_def.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

const std::string APP = "bq8ptappx";
const std::string PROJECTS = "bq8ptprjx";

class SystemRowWritesITest : public ::testing::Test {
protected:
    qdbtest::Session s{qdbtest::dataSource("QBEmu")};
    QDBTABLEDEF* table = nullptr;

    void SetUp() override {
        qbemu::reset();
        s.open();
    }
    void TearDown() override {
        delete table;
        EXPECT_EQ(QDBFreeStatement(s.stmt->serviceStatement), 0);
        s.stmt->serviceStatement = nullptr;
    }

    // Writes one row of `target~kind` whose cells (field id -> text) are given.
    short write(const std::string& target, const std::string& kind, const std::map<int, std::string>& cells,
                int recordId = -1) {
        QDB* qdb = s.dbc->qdb;
        qdb->currentStatement = s.stmt;
        EXPECT_EQ(QDBFreeStatement(s.stmt->serviceStatement), 0);
        s.stmt->serviceStatement = new QDBSTATEMENT(qdb);
        s.stmt->serviceStatement->target = target;
        s.stmt->serviceStatement->kind = kind;
        delete table;
        table = new QDBTABLEDEF(qdb);
        table->qdb = qdb;
        table->dbid = target + "~" + kind;
        qdbTableCache& records = qdb->cache.tableCaches[table->dbid];
        records.clear();
        for (const auto& [fid, text] : cells) records.set(recordId, systemCellField(fid), text);
        qbemu::clearLog();
        return writeSystemTableRow(table, recordId, kind);
    }
    static qbemu::Json app() { return qbemu::Json::parse(qbemu::state("apps/" + APP)); }
    std::string error() const {
        return s.dbc->qdb->cache.client.state.errtext + " " + s.dbc->qdb->cache.client.state.errdetail;
    }
};

TEST_F(SystemRowWritesITest, VariablesAndPages) {
    s.dbc->qdb->cache.client.schemaCache[APP];
    ASSERT_EQ(0, write(APP, "vars", {{1, "Green"}, {2, "7"}})) << error();
    EXPECT_EQ(1u, qbemu::count("API_SetDBVar"));
    EXPECT_EQ("7", app()["variables"]["Green"].str());
    // The application's schema is read again next time.
    EXPECT_EQ(0u, s.dbc->qdb->cache.client.schemaCache.count(APP));

    ASSERT_EQ(0, write(APP, "pages", {{1, "new.html"}, {2, "<p>new</p>"}})) << error();
    EXPECT_EQ(1u, qbemu::count("API_AddReplaceDBPage"));
    bool found = false;
    const qbemu::Json state = app();
    for (const qbemu::Json& page : state["pages"].elements())
        found = found || (page["name"].str() == "new.html" && page["body"].str() == "<p>new</p>");
    EXPECT_TRUE(found);
}

TEST_F(SystemRowWritesITest, UsersAndRoles) {
    const std::string ADA = "57210433.bq2a", GRACE = "57210434.cm5b", EMILE = "57210435.dk7c";
    const std::string GROUP = "4312.gqbe";
    struct Case {
        std::string what;
        std::map<int, std::string> cells;  // -1/-2 listed user and role, 2 UserId, 8 RoleId, 1 UserType
        std::vector<std::string> actions;
        // clang-format off
    } cases[] = {
        {"a new pairing", {{2, EMILE}, {8, "10"}}, {"API_AddUserToRole"}},
        {"a listed user moves", {{-1, GRACE}, {-2, "10"}, {2, GRACE}, {8, "11"}, {1, "user"}},
         {"API_ChangeUserRole"}},
        {"a listed group moves", {{-1, GROUP}, {-2, "11"}, {2, GROUP}, {8, "10"}, {1, "group"}},
         {"API_RemoveGroupFromRole", "API_AddGroupToRole"}},
        // Another member in the row: the new one joins, the listed one leaves.
        {"another member", {{-1, ADA}, {-2, "12"}, {2, EMILE}, {8, "12"}, {1, "user"}},
         {"API_AddUserToRole", "API_RemoveUserFromRole"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_EQ(0, write(APP, "usersroles", c.cells)) << c.what << " " << error();
        std::vector<std::string> actions;
        for (const auto& r : qbemu::log())
            if (r.action != "API_GetUserInfo") actions.push_back(r.action);
        EXPECT_EQ(c.actions, actions) << c.what;
    }
    std::map<std::string, std::vector<long long>> roles;
    const qbemu::Json state = app();
    for (const qbemu::Json& m : state["members"].elements())
        for (const qbemu::Json& r : m["roles"].elements()) roles[m["id"].str()].push_back(r.integer());
    EXPECT_EQ((std::vector<long long>{11}), roles[GRACE]);
    EXPECT_EQ((std::vector<long long>{10}), roles[GROUP]);
    EXPECT_TRUE(roles[ADA].empty());
    EXPECT_EQ(2u, roles[EMILE].size());

    // Both ids make the key: nothing is sent without one of them.
    EXPECT_EQ(999, write(APP, "usersroles", {{2, EMILE}}));
    EXPECT_EQ("1005", s.dbc->qdb->cache.client.state.errcode);
    EXPECT_NE(std::string::npos, error().find("Need both UserId and RoleId"));
    EXPECT_TRUE(qbemu::log().empty());
}

TEST_F(SystemRowWritesITest, FieldsAreCreatedThenGivenTheirProperties) {
    // Columns by position: 1 label, 5 field_type, 18 choices, 22 decimal_places, 36 fieldhelp, 52 isunique.
    ASSERT_EQ(0, write(PROJECTS, "fields", {{1, "Extra"}, {5, "text"}, {52, "1"}})) << error();
    auto log = qbemu::log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("API_AddField", log[0].action);
    EXPECT_EQ("Extra", log[0].field("label"));
    EXPECT_EQ("API_SetFieldProperties", log[1].action);
    EXPECT_EQ("1", log[1].field("unique"));
    EXPECT_FALSE(log[1].has("isunique"));
    // Empty text properties are sent; empty numbers and bits are not.
    EXPECT_TRUE(log[1].has("fieldhelp"));
    EXPECT_FALSE(log[1].has("decimal_places"));
    EXPECT_FALSE(log[1].has("required"));
    // Never the read-only ones.
    for (const char* name : {"COLUMN_NAME", "base_type", "mode", "role", "iskey", "lusfid", "key"})
        EXPECT_FALSE(log[1].has(name)) << name;

    // A listed field (marker "x") is changed under its own id.
    ASSERT_EQ(0, write(PROJECTS, "fields", {{0, "x"}, {1, "Budget"}, {3, "7"}, {22, "3"}}, 7)) << error();
    ASSERT_EQ(1u, qbemu::log().size());
    EXPECT_EQ("7", qbemu::log()[0].field("fid"));
    EXPECT_EQ("3", qbemu::log()[0].field("decimal_places"));

    // A failed creation sets no property.
    qbemu::fault(R"({"action":"API_AddField","kind":"errcode","code":2,"count":1})");
    EXPECT_EQ(999, write(PROJECTS, "fields", {{1, "Another"}, {5, "text"}}));
    EXPECT_EQ(0u, qbemu::count("API_SetFieldProperties"));
}

}  // namespace
