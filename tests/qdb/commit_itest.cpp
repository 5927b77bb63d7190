// Commit and rollback of a connection's pending changes against the emulator:
// the imports and purges a commit sends, how it halves and resends under "82"
// and transport failures, and what stays pending after each kind of failure
// so that a later commit sends it once, without duplicated records.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/helpers.h"
#include "qdb/transaction.h"
#include "qdb/writeback.h"
#include "tests/qdb/fault_kinds.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

const std::string SCRATCH = "bq8ptscrx";   // Name 6, Qty 7, When 8, Code 9 (unique), File 10
const std::string READINGS = "bq6fwkrdg";  // 2500 generated records
const std::string TRACKER = "bq8ptappx";

size_t lines(const std::string& csv) {
    size_t n = 0;
    for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++n;
    return n;
}

// A chunk of new Scratch Pad records: Name and Code, one line each.
pendingChunk newRecords(int first, int count) {
    pendingChunk chunk;
    chunk.fids = {6, 9};
    for (int i = first; i < first + count; ++i) {
        chunk.text += "\"row " + std::to_string(i) + "\",\"C" + std::to_string(i) + "\"\r\n";
        chunk.recordIds.push_back(-i);
    }
    return chunk;
}

// The Code values of the table's records, as many times as they are stored.
std::multiset<std::string> codes(const std::string& dbid) {
    std::multiset<std::string> out;
    for (auto& record : qbemu::records(dbid)) out.insert(record.count(9) ? record.at(9) : "");
    return out;
}

// The roles Project Tracker gives a member; none when it is not listed.
std::vector<long long> rolesOf(const std::string& id) {
    const qbemu::Json state = qbemu::stateJson("apps/" + TRACKER + "/members");
    std::vector<long long> out;
    for (const qbemu::Json& m : state["members"].elements()) {
        if (m["id"].str() == id) {
            for (const qbemu::Json& r : m["roles"].elements()) out.push_back(r.integer());
        }
    }
    return out;
}

std::multiset<std::string> expectedCodes(int count) {
    std::multiset<std::string> out;
    for (int i = 1; i <= count; ++i) out.insert("C" + std::to_string(i));
    return out;
}

class CommitITest : public ::testing::Test {
protected:
    void SetUp() override { qbemu::reset(); }

    // A session whose Scratch Pad schema names Code as its unique field,
    // as opening the table records it.
    QDB* connect(qdbtest::Session& s) {
        QDB* qdb = s.open();
        qdb->currentStatement = s.stmt;
        qdbSchema& schema = s.plantSchema(SCRATCH, TRACKER, "Scratch Pad");
        schema.unique_fid = "9";
        // One request first, so the connection is reused as in a live session
        // (libcurl then sends a request once more when the server drops it).
        requestState warm;
        qdb->cache.client.loadUID(warm);
        return qdb;
    }

    static std::string message(QDB* qdb) {
        std::string text;
        QDBGetErrorMessage(qdb, text);
        return text;
    }
};

}  // namespace

TEST_F(CommitITest, SendsEveryChunkOfATableInOneImportWithItsColumnsAndMergeField) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    auto& chunks = qdb->pendingCSV[SCRATCH].chunks;
    chunks = {newRecords(1, 2), newRecords(3, 2), newRecords(5, 1)};
    qbemu::clearLog();

    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    auto imports = qbemu::log("API_ImportFromCSV");
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].target, SCRATCH);
    EXPECT_EQ(imports[0].field("clist"), "6.9");
    EXPECT_EQ(imports[0].field("mergeFieldId"), "9");
    EXPECT_EQ(imports[0].field("msInUTC"), "1");
    EXPECT_FALSE(imports[0].has("skipfirst"));
    EXPECT_EQ(imports[0].field("records_csv").rfind("\"row 1\",\"C1\"\r\n\"row 2\"", 0), 0u);
    EXPECT_EQ(lines(imports[0].field("records_csv")), 5u);
    EXPECT_TRUE(qdb->pendingCSV.empty());
    EXPECT_EQ(codes(SCRATCH), expectedCodes(5));
    EXPECT_EQ(qdb->cache.lastRecordTable, SCRATCH);
    EXPECT_EQ(qdb->cache.lastRecordId, STOI(qbemu::records(SCRATCH).back().at(3)));

    // Nothing pending: nothing sent.
    qbemu::clearLog();
    EXPECT_EQ(QDBCommitTxn(qdb), 0);
    EXPECT_TRUE(qbemu::log().empty());
}

TEST_F(CommitITest, ChunkSizeSettingSendsOneChunkARequestAndIgnoreMergeFieldDropsIt) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"CSVCHUNKSIZE", "1000"}, {"IGNOREMERGEFIELD", "1"}}));
    QDB* qdb = connect(s);
    qdb->pendingCSV[SCRATCH].chunks = {newRecords(1, 2), newRecords(3, 2), newRecords(5, 1)};
    qbemu::clearLog();

    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    auto imports = qbemu::log("API_ImportFromCSV");
    ASSERT_EQ(imports.size(), 3u);
    EXPECT_EQ(lines(imports[0].field("records_csv")), 2u);
    EXPECT_EQ(lines(imports[2].field("records_csv")), 1u);
    for (auto& r : imports) EXPECT_FALSE(r.has("mergeFieldId"));
    EXPECT_EQ(codes(SCRATCH), expectedCodes(5));
}

TEST_F(CommitITest, ChunksWithOtherColumnsGoInTheirOwnRequest) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    pendingChunk withQty;
    withQty.fids = {6, 7, 9};
    withQty.text = "\"row 3\",\"4\",\"C3\"\r\n";
    withQty.recordIds = {-3};
    qdb->pendingCSV[SCRATCH].chunks = {newRecords(1, 2), withQty};
    qbemu::clearLog();

    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    auto imports = qbemu::log("API_ImportFromCSV");
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0].field("clist"), "6.9");
    EXPECT_EQ(imports[1].field("clist"), "6.7.9");
    EXPECT_EQ(codes(SCRATCH), expectedCodes(3));
}

// The merge field goes only with new records that carry it: a stored record's
// line names its record by id, and the service would match on the merge field
// instead (a changed unique value would then add a record or hit another).
TEST_F(CommitITest, MergeFieldOnlyWithNewRecordsThatCarryIt) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    qdb->pendingCSV[SCRATCH].chunks = {newRecords(1, 2)};
    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    const std::string first = qbemu::records(SCRATCH)[0].at(3);

    pendingChunk stored;  // an UPDATE of Code and Qty of the first record
    stored.fids = {3, 7, 9};
    stored.text = "\"" + first + "\",\"5\",\"C9\"\r\n";
    stored.recordIds = {STOI(first)};
    pendingChunk noCode;  // a new record without Code
    noCode.fids = {6};
    noCode.text = "\"plain\"\r\n";
    noCode.recordIds = {-3};
    qdb->pendingCSV[SCRATCH].chunks = {stored, noCode};
    qbemu::clearLog();

    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    auto imports = qbemu::log("API_ImportFromCSV");
    ASSERT_EQ(imports.size(), 2u);
    for (auto& r : imports) EXPECT_FALSE(r.has("mergeFieldId")) << r.field("clist");
    EXPECT_EQ(codes(SCRATCH), (std::multiset<std::string>{"", "C2", "C9"}));
}

// "82" (and a transport failure) on a request: the same lines are sent again
// in requests of half as many chunks, and a single chunk with half its lines.
TEST_F(CommitITest, HalvesAndResendsUnderOperationTookTooLongAndTransportFailures) {
    struct Case {
        const char* name;
        std::string faults;
        std::vector<size_t> requestLines;  // lines of each import, in order
        // clang-format off
    } cases[] = {
        {"82 on the first request",
         R"({"kind":"errcode","code":82,"action":"API_ImportFromCSV","count":1})", {5, 2, 2, 1}},
        {"82 on the first two passes",
         R"({"kind":"errcode","code":82,"action":"API_ImportFromCSV","count":2})", {5, 2, 1, 1, 1, 1, 1}},
        {"82 on the retry's second request",
         R"([{"kind":"errcode","code":82,"action":"API_ImportFromCSV","count":1},)"
         R"({"kind":"delay","seconds":0,"action":"API_ImportFromCSV","count":1},)"
         R"({"kind":"errcode","code":82,"action":"API_ImportFromCSV","count":1}])",
         {5, 2, 2, 1, 1, 1}},
        {"a dropped connection, sent again by libcurl too",
         R"({"kind":"drop","action":"API_ImportFromCSV","count":2})", {5, 5, 2, 2, 1}},
        {"a server error page",
         R"({"kind":"status","status":500,"action":"API_ImportFromCSV","count":1})", {5, 2, 2, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qbemu::reset();
        qdbtest::Session s(qdbtest::dataSource("QBEmu"));
        QDB* qdb = connect(s);
        auto& chunks = qdb->pendingCSV[SCRATCH].chunks;
        for (int i = 1; i <= 5; ++i) chunks.push_back(newRecords(i, 1));
        qbemu::clearLog();
        qbemu::fault(c.faults);

        EXPECT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
        std::vector<size_t> sent;
        for (auto& r : qbemu::log("API_ImportFromCSV")) sent.push_back(lines(r.field("records_csv")));
        EXPECT_EQ(sent, c.requestLines);
        EXPECT_EQ(codes(SCRATCH), expectedCodes(5));
        EXPECT_TRUE(qdb->pendingCSV.empty());
    }
}

TEST_F(CommitITest, ASingleChunkTooLargeForOneImportIsSplitByLines) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    qdb->pendingCSV[SCRATCH].chunks = {newRecords(1, 5)};
    qbemu::limits(R"({"import_max_rows":2})");
    qbemu::clearLog();

    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    std::vector<size_t> sent;
    for (auto& r : qbemu::log("API_ImportFromCSV")) sent.push_back(lines(r.field("records_csv")));
    EXPECT_EQ(sent, (std::vector<size_t>{5, 2, 3, 1, 2}));
    EXPECT_EQ(codes(SCRATCH), expectedCodes(5));
}

TEST_F(CommitITest, PurgesAHundredIdsARequestAndDropsTheTableCache) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    for (int rid = 1; rid <= 250; ++rid) qdb->pendingDeletes[READINGS].insert(rid);
    qdb->cache.tableCaches[READINGS].set(7, 6, "cached");
    qdb->cache.tableComplete[READINGS] = true;
    qbemu::clearLog();

    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    auto purges = qbemu::log("API_PurgeRecords");
    ASSERT_EQ(purges.size(), 3u);
    std::string first = "{'3'.EX.'1";
    for (int rid = 2; rid <= 100; ++rid) first += " OR " + std::to_string(rid);
    EXPECT_EQ(purges[0].field("query"), first + "'}");
    EXPECT_EQ(purges[2].field("query").rfind("{'3'.EX.'201 OR ", 0), 0u);
    EXPECT_EQ(qbemu::records(READINGS).size(), 2250u);
    EXPECT_TRUE(qdb->pendingDeletes.empty());
    EXPECT_EQ(qdb->cache.tableCaches.count(READINGS), 0u);
    EXPECT_FALSE(qdb->cache.tableComplete[READINGS]);
}

TEST_F(CommitITest, AFailedImportWithholdsThePurgesAndSaysSo) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    qdb->pendingCSV[SCRATCH].chunks = {newRecords(1, 2)};
    qdb->pendingDeletes[READINGS] = {1, 2};
    // A leftover failure of an earlier request does not decide anything.
    qdb->cache.client.state.errcode = "87";
    qbemu::fault(R"({"kind":"errcode","code":84,"text":"Database error","action":"API_ImportFromCSV"})");
    qbemu::clearLog();

    EXPECT_EQ(QDBCommitTxn(qdb), 999);
    EXPECT_NE(message(qdb).find("Database error"), std::string::npos);
    EXPECT_NE(message(qdb).find("2 record deletion(s) were not sent"), std::string::npos) << message(qdb);
    EXPECT_NE(message(qdb).find("2 CSV line(s) of table bq8ptscrx stay pending"), std::string::npos);
    EXPECT_EQ(qbemu::log("API_PurgeRecords").size(), 0u);
    EXPECT_EQ(qdb->pendingDeletes[READINGS].size(), 2u);
    EXPECT_EQ(qdb->pendingCSV[SCRATCH].chunks.size(), 1u);

    // The next commit sends both, once.
    qbemu::clearLog();
    ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
    EXPECT_EQ(qbemu::log("API_ImportFromCSV").size(), 1u);
    EXPECT_EQ(qbemu::log("API_PurgeRecords").size(), 1u);
    EXPECT_EQ(codes(SCRATCH), expectedCodes(2));
    EXPECT_EQ(qbemu::records(READINGS).size(), 2498u);
}

// Each fault kind on each request of a commit: the commit fails with the
// service's diagnostic, nothing is stored twice, and what was not sent stays
// pending so that the next commit sends it once (new records whose import may
// have run without a merge field to match them are given up and reported).
TEST_F(CommitITest, EveryFaultKindOnEveryRequestLeavesNoDuplicatesAndKeepsWhatWasNotSent) {
    for (const qdbtest::FaultKind& k : qdbtest::FAULT_KINDS) {
        for (bool merge : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (merge ? " with a merge field" : " without one"));
            qbemu::reset();
            qdbtest::Settings extra;
            if (!merge) extra["IGNOREMERGEFIELD"] = "1";
            qdbtest::Session s(qdbtest::dataSource("QBEmu", extra));
            QDB* qdb = connect(s);
            qdb->pendingCSV[SCRATCH].chunks = {newRecords(1, 3)};
            qbemu::fault(k.on("API_ImportFromCSV"));

            EXPECT_EQ(QDBCommitTxn(qdb), 999);
            EXPECT_NE(message(qdb).find(k.shows), std::string::npos) << message(qdb);
            const bool unknown = std::string(k.name) != "errcode" && std::string(k.name) != "header";
            const bool givenUp = unknown && !merge;
            if (givenUp) {
                EXPECT_NE(message(qdb).find("3 new record(s) of table bq8ptscrx may or may not have been added"),
                          std::string::npos)
                    << message(qdb);
            }
            EXPECT_EQ(qdb->pendingCSV.count(SCRATCH), givenUp ? 0u : 1u);
            EXPECT_EQ(qbemu::records(SCRATCH).size(), k.ran ? 3u : 0u);

            qbemu::clearFaults();
            ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
            EXPECT_TRUE(qdb->pendingCSV.empty());
            EXPECT_EQ(codes(SCRATCH), givenUp && !k.ran ? std::multiset<std::string>{} : expectedCodes(3));
        }

        SCOPED_TRACE(std::string(k.name) + " on a purge");
        qbemu::reset();
        qdbtest::Session s(qdbtest::dataSource("QBEmu"));
        QDB* qdb = connect(s);
        for (int rid = 1; rid <= 150; ++rid) qdb->pendingDeletes[READINGS].insert(rid);
        // The second batch fails: the first stays purged and is not sent again.
        qbemu::fault(std::string(R"([{"kind":"delay","seconds":0,"action":"API_PurgeRecords"},)") +
                     k.on("API_PurgeRecords") + "]");
        EXPECT_EQ(QDBCommitTxn(qdb), 999);
        EXPECT_NE(message(qdb).find(k.shows), std::string::npos) << message(qdb);
        EXPECT_NE(message(qdb).find("50 record deletion(s) of table bq6fwkrdg stay pending"), std::string::npos);
        EXPECT_EQ(qdb->pendingDeletes[READINGS].size(), 50u);
        EXPECT_EQ(qbemu::records(READINGS).size(), k.ran ? 2350u : 2400u);
        qbemu::clearFaults();
        qbemu::clearLog();
        ASSERT_EQ(QDBCommitTxn(qdb), 0) << message(qdb);
        ASSERT_EQ(qbemu::log("API_PurgeRecords").size(), 1u);
        EXPECT_EQ(qbemu::log("API_PurgeRecords")[0].field("query").rfind("{'3'.EX.'101 OR ", 0), 0u);
        EXPECT_EQ(qbemu::records(READINGS).size(), 2350u);
        EXPECT_TRUE(qdb->pendingDeletes.empty());

        // The role removal, then the field deletion of a transaction end: the
        // failed row stays, and sending it again after it ran counts as done.
        SCOPED_TRACE(std::string(k.name) + " on a role removal and a field deletion");
        qbemu::reset();
        qdbtest::Session t(qdbtest::dataSource("QBEmu"));
        qdb = connect(t);
        const std::string roles = TRACKER + "~usersroles", fields = SCRATCH + "~fields";
        qdb->pendingSystemDeletes[roles] = {{"57210434.cm5b", "10", "user", ""}};
        qdb->pendingSystemDeletes[fields] = {{"", "", "", "7"}};
        for (const char* action : {"API_RemoveUserFromRole", "API_DeleteField"}) {
            qbemu::fault(k.on(action));
            EXPECT_EQ(QDBSendSystemDeletions(qdb), 999) << action;
            EXPECT_NE(message(qdb).find(k.shows), std::string::npos) << message(qdb);
            EXPECT_EQ(qdb->pendingSystemDeletes.size(), action == std::string("API_DeleteField") ? 1u : 2u);
            qbemu::clearFaults();
        }
        qbemu::clearLog();
        ASSERT_EQ(QDBSendSystemDeletions(qdb), 0) << message(qdb);
        EXPECT_EQ(qbemu::log().size(), 1u);
        EXPECT_TRUE(qdb->pendingSystemDeletes.empty());
        EXPECT_EQ(qbemu::stateJson("tables/" + SCRATCH + "/fields")["fields"].size(), 9u);
        EXPECT_TRUE(rolesOf("57210434.cm5b").empty());
    }
}

TEST_F(CommitITest, RollbackSendsNothingAndEmptiesEveryCacheAndFlag) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    qdb->pendingCSV[SCRATCH].chunks = {newRecords(1, 2)};
    qdb->pendingDeletes[READINGS] = {1};
    qdb->pendingSystemDeletes[TRACKER + "~usersroles"] = {{"57210434.cm5b", "10", "user", ""}};
    qdb->cache.tableCaches[READINGS].set(1, 6, "x");
    qdb->cache.tableComplete[READINGS] = true;
    qdb->cache.tableComplete["bq8pttskx"] = true;  // flagged, no records cached
    qdb->cache.lastRecordId = 42;
    qdb->cache.lastRecordTable = SCRATCH;
    qbemu::clearLog();

    EXPECT_EQ(QDBRollbackTxn(qdb), 0);
    EXPECT_TRUE(qbemu::log().empty());
    EXPECT_TRUE(qdb->pendingCSV.empty());
    EXPECT_TRUE(qdb->pendingDeletes.empty());
    EXPECT_TRUE(qdb->pendingSystemDeletes.empty());
    EXPECT_TRUE(qdb->cache.tableCaches.empty());
    for (auto& [dbid, complete] : qdb->cache.tableComplete) EXPECT_FALSE(complete) << dbid;
    EXPECT_EQ(qdb->cache.lastRecordId, 42);  // @@identity still names the last record sent
    EXPECT_EQ(QDBCommitTxn(qdb), 0);
    EXPECT_TRUE(qbemu::log().empty());
    EXPECT_EQ(QDBRollbackTxn(qdb), 0);
}

TEST_F(CommitITest, IsolationLevelsWithoutReadCommittedAreRefused) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    for (auto [level, code] : {std::pair{2, 0}, {3, 0}, {10, 0}, {1, 3}, {4, 3}, {8, 3}}) {
        EXPECT_EQ(QDBSetTxnIsolation(qdb, level), code) << level;
        EXPECT_EQ(qdb->lastResult, code);
    }
}

// Deleted rows of the users-and-roles and fields tables become role removals
// and field deletions. A member already out of the role ("112", the service's
// "No user in role") or an unknown group ("87") counts as removed; a row whose
// request succeeded is never sent again, so one failure does not stick.
TEST_F(CommitITest, SystemTableDeletionsAreSentOnceEachAndAFailureKeepsOnlyTheRest) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDB* qdb = connect(s);
    const std::string roles = TRACKER + "~usersroles";
    const systemDeletion engineering{"4312.gqbe", "11", "group", ""};  // Engineering, Participant
    qdb->pendingSystemDeletes[roles] = {
        {"57210434.cm5b", "10", "user", ""},  // Grace, Viewer
        {"57210434.cm5b", "11", "user", ""},  // Grace holds no Participant role: 112
        {"9999.nogrp", "11", "group", ""},    // no such group: 87
        engineering,
    };
    ASSERT_EQ(rolesOf("57210434.cm5b"), (std::vector<long long>{10}));
    const std::string fields = SCRATCH + "~fields";
    qdb->pendingSystemDeletes[fields] = {{"", "", "", "7"}, {"", "", "", "8"}};

    // The removal of the group fails once: the two rows before it are done.
    qbemu::fault(R"([{"kind":"delay","seconds":0,"action":"API_RemoveGroupFromRole"},)"
                 R"({"kind":"errcode","code":84,"text":"Database error","action":"API_RemoveGroupFromRole"}])");
    qbemu::clearLog();
    EXPECT_EQ(QDBSendSystemDeletions(qdb), 999);
    EXPECT_NE(message(qdb).find("Database error"), std::string::npos);
    EXPECT_EQ(qdb->pendingSystemDeletes[roles], std::vector<systemDeletion>{engineering});
    EXPECT_EQ(qbemu::log().size(), 4u);

    qbemu::clearLog();
    ASSERT_EQ(QDBSendSystemDeletions(qdb), 0) << message(qdb);
    auto log = qbemu::log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].action, "API_RemoveGroupFromRole");
    EXPECT_EQ(log[0].field("gid"), "4312.gqbe");
    EXPECT_EQ(log[1].action, "API_DeleteField");
    EXPECT_EQ(log[1].field("fid"), "7");
    EXPECT_EQ(log[2].field("fid"), "8");
    EXPECT_TRUE(qdb->pendingSystemDeletes.empty());
    EXPECT_EQ(qdb->cache.tableCaches.count(roles), 0u);
    EXPECT_EQ(qdb->cache.client.schemaCache.count(SCRATCH), 0u);  // fetched again at its next use
    EXPECT_TRUE(rolesOf("57210434.cm5b").empty());
    EXPECT_TRUE(rolesOf("4312.gqbe").empty());
    EXPECT_EQ(qbemu::stateJson("tables/" + SCRATCH + "/fields")["fields"].size(),
              8u);  // 5 built-ins, Name, Code, File
}
