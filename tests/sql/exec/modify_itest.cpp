// INSERT, UPDATE and DELETE run in-process against the emulator: the purge
// that a DELETE the service can select becomes, what it sends and counts, and
// what the record cache holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdb/qdb.h"
#include "sql/exec/execute.h"
#include "tests/sql/engine_fixture.h"

namespace {

class ModifyITest : public sqltest::EngineITest {
protected:
    int run(const std::string& sql) {
        int rc = prepare(sql);
        return rc ? rc : ExecuteQuery(session.stmt, nullptr, false);
    }
};

TEST_F(ModifyITest, DeleteWithoutWherePurgesOnceAndCountsWhatTheServiceDeleted) {
    ASSERT_EQ(run("SELECT Name FROM {Customers}"), 0);
    qbemu::clearLog();
    ASSERT_EQ(run("DELETE FROM {Customers}"), 0) << session.stmt->error.message();
    auto purges = qbemu::log("API_PurgeRecords");
    ASSERT_EQ(purges.size(), 1u);
    EXPECT_EQ(purges[0].field("query"), "{'0'.CT.''}");
    EXPECT_EQ(session.stmt->rowCount, 6);
    EXPECT_EQ(session.stmt->dynamicFunctionCode, 19);
    EXPECT_TRUE(qbemu::records("bq9crmcst").empty());
    // Nothing read before the purge is served after it.
    EXPECT_EQ(session.dbc->qdb->cache.tableCaches.count("bq9crmcst"), 0u);
}

TEST_F(ModifyITest, DeleteFromAReportPurgesOnlyTheReportsRecords) {
    const size_t before = qbemu::records("bq8pttskx").size();
    size_t big = 0;
    for (auto& record : qbemu::records("bq8pttskx"))
        if (!record[10].empty() && std::stod(record[10]) >= 8) ++big;
    ASSERT_GT(big, 0u);
    qbemu::clearLog();
    // Report 7 (Big Tasks) holds the tasks of 8 hours and more.
    ASSERT_EQ(run("DELETE FROM [bq8pttskx~7]"), 0) << session.stmt->error.message();
    auto purges = qbemu::log("API_PurgeRecords");
    ASSERT_EQ(purges.size(), 1u);
    EXPECT_EQ(purges[0].field("query"), "{'10'.GTE.'8'}");
    EXPECT_EQ(session.stmt->rowCount, static_cast<int32_t>(big));
    EXPECT_EQ(qbemu::records("bq8pttskx").size(), before - big);
}

TEST_F(ModifyITest, FailedPurgeReportsTheServiceAndCountsNothing) {
    qbemu::fault(R"({"action":"API_PurgeRecords","kind":"errcode","code":3,"count":1})");
    EXPECT_EQ(run("DELETE FROM {Customers}"), 999);
    EXPECT_NE(session.stmt->error.message().find("[QuickBase]"), std::string::npos)
        << session.stmt->error.message();
    EXPECT_EQ(qbemu::records("bq9crmcst").size(), 6u);
}

}  // namespace
