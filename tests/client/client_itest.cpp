// The client against the emulator over HTTPS: what each action sends (parts in
// order, credentials first), what the replies fill, how errors of every origin
// reach the request state, and the request counts the driver promises.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "base/log_file.h"
#include "client/quickbase_client.h"
#include "client/transport.h"
#include "client/user_reply.h"
#include "tests/support/emulator.h"

namespace {

// Ids in the emulator's data set: kTasks is a table of the application kTracker. The tests add,
// edit and purge records in kScratch alone, so the ten records expected in kTasks stay put. Keep
// new record writes to kScratch too.
const char* kTasks = "bq8pttskx";
const char* kScratch = "bq8ptscrx";
const char* kTracker = "bq8ptappx";

// Built anew on each call because the emulator's server name is known only at run time. A client
// made from these settings opens its requests with the parts username, password and apptoken.
std::map<std::string, std::string> adaSettings() {
    return {{"QUICKBASESERVER", qbemu::server()},
            {"UID", "ada@tolvex.example"},
            {"PWD", "Analytical-Engine1"},
            {"APPTOKEN", "cw7zq3rbk5uxnm9dhh4e2tpj6ya"},
            {"PWDISPASSWORD", "1"}};
}

// Keeps the order sent and any repeats, so comparing the whole vector catches a missing, an extra
// and a moved part alike.
std::vector<std::string> fieldNames(const qbemu::LoggedRequest& r) {
    std::vector<std::string> names;
    for (const auto& f : r.fields) names.push_back(f.first);
    return names;
}

// Gives each test a client of its own with nothing cached yet. The same st is passed to call after
// call, and tests expect "0" right after a failed call, so a call must clear the error an earlier
// one left behind.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Request counts are checked as exact numbers, so the log has to start empty; faults set
        // by an earlier test must not carry over either.
        qbemu::reset();
        settings = adaSettings();
        client = std::make_unique<QuickBaseClient>("tolvex-test", settings);
    }
    // The last logged request with this action.
    qbemu::LoggedRequest last(const std::string& action) {
        // Walks the log from oldest to newest and overwrites the result on each match, so the
        // newest one wins. With no match the result is a default-constructed request, whose field
        // names match no expected list that starts with the credentials.
        qbemu::LoggedRequest found;
        for (const auto& r : qbemu::log())
            if (r.action == action) found = r;
        return found;
    }
    // Kept beside the client so that a test can add a key, such as LOGAPI or DETECTPROXY, and
    // build a second client from the changed copy.
    std::map<std::string, std::string> settings;
    std::unique_ptr<QuickBaseClient> client;
    requestState st;
};

}  // namespace

TEST_F(ClientTest, SchemaIsFetchedOncePerDbidOverOneConnection) {
    client->getSchema(st, kTasks);
    ASSERT_EQ(st.errcode, "0") << st.errtext << " " << st.errdetail;
    const qdbSchema& tasks = client->schemaCache[kTasks];
    EXPECT_EQ(tasks.app_id, kTracker);
    EXPECT_EQ(tasks.fields.at(23).at("@field_type"), "file");
    EXPECT_EQ(tasks.fields.at(6).at("label"), "Task");
    EXPECT_EQ(tasks.fields.at(28).at("label"), "Größe / Maß");  // UTF-8 passes through unchanged
    // The repeated kTasks is answered from schemaCache, so three calls make two requests.
    client->getSchema(st, kTasks);
    client->getSchema(st, kTracker);
    EXPECT_EQ(st.errcode, "0");
    // Only an application's own schema is expected to list child tables here; kTasks was checked
    // for its fields instead.
    EXPECT_FALSE(client->schemaCache[kTracker].chdbids.empty());
    EXPECT_EQ(qbemu::count("API_GetSchema"), 2u);

    // An entry another layer's look-up left empty, or one an unreadable reply
    // filled, is fetched again, not taken as cached.
    client->schemaCache[kScratch];
    // A non-zero errcode marks the entry as the result of a failed read.
    client->schemaCache["bq8ptprjx"].errcode = "1003";
    for (const char* dbid : {kScratch, "bq8ptprjx"}) {
        client->getSchema(st, dbid);
        EXPECT_EQ(st.errcode, "0") << dbid;
        EXPECT_FALSE(client->schemaCache[dbid].fields.empty()) << dbid;
    }
    // Two requests from before plus one for each of the two unusable entries.
    EXPECT_EQ(qbemu::count("API_GetSchema"), 4u);

    // An id in upper case ends in code 16 without a request: the count stays at 4.
    requestState bad;
    client->getSchema(bad, "BQ8PTTSKX");
    EXPECT_EQ(bad.errcode, "16");
    EXPECT_EQ(qbemu::count("API_GetSchema"), 4u);

    auto log = qbemu::log();
    // Guards the indexing below, and shows that no request of another action was sent along the
    // way.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].path, std::string("/db/") + kTasks + "?a=API_GetSchema");
    EXPECT_EQ(fieldNames(log[0]), (std::vector<std::string>{"username", "password", "apptoken"}));
    EXPECT_EQ(log[0].userAgent, "tolvex-test");
    EXPECT_EQ(log[0].connection, log[1].connection);  // one easy handle, one kept-alive connection
}

// Only schemas read whole are kept: after any failure the next call asks
// again, and a schema read once is never asked for again.
TEST_F(ClientTest, OnlyReadSchemasAreCachedFailuresAskAgain) {
    // One fault for each place a failure can show: the reply's error code, a header, the HTTP
    // status and a body that can't be read. Each has a count of 1, so the second call in the round
    // meets a working service.
    for (const char* fault : {R"({"action":"API_GetSchema","kind":"errcode","code":77,"count":1})",
                              R"({"action":"API_GetSchema","kind":"header","code":84,"count":1})",
                              R"({"action":"API_GetSchema","kind":"status","status":503,"count":1})",
                              R"({"action":"API_GetSchema","kind":"malformed","count":1})"}) {
        qbemu::clearLog();
        // The previous round ended with this schema cached. Left there, it would answer the call
        // below, no request would go out and the fault would wait unused.
        client->schemaCache.erase(kTasks);
        qbemu::fault(fault);
        client->getSchema(st, kTasks);
        EXPECT_NE(st.errcode, "0") << fault;
        // Uses count and not the index operator, which would itself create the entry whose absence
        // is checked.
        EXPECT_EQ(client->schemaCache.count(kTasks), 0u) << fault;
        client->getSchema(st, kTasks);
        EXPECT_EQ(st.errcode, "0") << fault << " " << st.errdetail;
        client->getSchema(st, kTasks);
        EXPECT_EQ(st.errcode, "0") << fault;
        // Three calls in the round: one failed request, one good request, one answer from the
        // cache.
        EXPECT_EQ(qbemu::count("API_GetSchema"), 2u) << fault;
    }

    // libcurl retries once on a fresh connection when a kept-alive one died.
    qbemu::clearLog();
    // The count of 2 uses up the first attempt and libcurl's own retry, so the failure reaches st.
    // A single drop would be hidden by the retry. Both attempts are logged, and the good call
    // after them makes 3.
    qbemu::fault(R"({"action":"API_GetSchema","kind":"drop","count":2})");
    client->getSchema(st, kScratch);
    EXPECT_EQ(st.errcode, "17");
    EXPECT_EQ(st.errtext, "HTTP error");
    client->getSchema(st, kScratch);
    EXPECT_EQ(st.errcode, "0");
    EXPECT_EQ(qbemu::count("API_GetSchema"), 3u);
}

TEST_F(ClientTest, ReportSchemaAndAppId) {
    // An id of the form table~number names a report. The client reads the table's schema first,
    // then runs a query with the column list stored for report 5, and caches the result under the
    // full id as well as the table under its own.
    client->getSchema(st, std::string(kTasks) + "~5");
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    auto report = last("API_DoQuery");
    EXPECT_EQ(fieldNames(report),
              (std::vector<std::string>{"username", "password", "apptoken", "fmt", "query", "clist"}));
    // Field 3 holds the record id, so this asks for the record with id 0: the request is made for
    // the report's columns.
    EXPECT_EQ(report.field("query"), "{'3'.EX.'0'}");
    EXPECT_EQ(report.field("clist"), client->schemaCache[kTasks].queries[5]["qyclst"]);
    EXPECT_TRUE(client->schemaCache.count(std::string(kTasks) + "~5"));
    // The application id is taken from the schema already cached for kTasks, so the schema count
    // below stays at 1.
    EXPECT_EQ(client->getAppDBID(st, kTasks), kTracker);
    EXPECT_EQ(qbemu::count("API_GetSchema"), 1u);
}

TEST_F(ClientTest, AccountTableListIsOneGrantedDBs) {
    std::vector<tableListItem> tables, apps;
    // With an empty id the list covers the whole account and comes from one API_GrantedDBs
    // request. The next test passes a table id instead and expects no such request.
    client->getTableList(st, tlTables, &tables, &apps, "", "", false);
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    // The checks inside the loop would all pass on an empty list; this flag makes sure the
    // expected row was met.
    bool sawTasks = false;
    for (const auto& t : tables) {
        EXPECT_EQ(t.tableType, "TABLE");
        if (t.dbid == kTasks) {
            sawTasks = true;
            EXPECT_EQ(t.appName, "Project Tracker");
            // A label is built as application name, colon, table name, then the id after a space.
            EXPECT_EQ(t.label, std::string("Project Tracker: Tasks ") + kTasks);
        }
    }
    EXPECT_TRUE(sawTasks);
    EXPECT_FALSE(apps.empty());
    // The same question again is answered from what the first call kept, so the count below is
    // still 1.
    client->getTableList(st, tlTables, &tables, &apps, "", "", false);
    EXPECT_EQ(qbemu::count("API_GrantedDBs"), 1u);
    auto req = last("API_GrantedDBs");
    EXPECT_EQ(req.path, "/db/main?a=API_GrantedDBs");
    EXPECT_EQ(fieldNames(req), (std::vector<std::string>{"username", "password", "apptoken", "realmAppsOnly",
                                                         "withembeddedtables", "Excludeparents"}));
}

TEST_F(ClientTest, OneApplicationsTablesReportsAndSystemTables) {
    std::vector<tableListItem> tables, apps;
    // A table's id is enough to select its application: kTasks leads to the rows of kTracker. The
    // name "PT" passed in is what the rows carry as appName, in place of the application's own
    // name.
    client->getTableList(st, tlTables, &tables, &apps, kTasks, "PT", true);
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    // The two system tables come first in the list, and this check guards the two index accesses
    // that follow.
    ASSERT_GE(tables.size(), 2u);
    EXPECT_EQ(tables[0].dbid, std::string(kTracker) + "~vars");
    EXPECT_EQ(tables[1].dbid, std::string(kTracker) + "~usersroles");
    bool report = false;
    for (const auto& t : tables) {
        EXPECT_EQ(t.appName, "PT");
        if (t.dbid == std::string("bq8ptprjx~5")) {
            report = true;
            EXPECT_EQ(t.label, "Projects: Active Projects bq8ptprjx~5");
            EXPECT_EQ(t.tableType, "TABLE");  // reports as tables
        }
    }
    EXPECT_TRUE(report);
    EXPECT_EQ(qbemu::count("API_GrantedDBs"), 0u);
}

TEST_F(ClientTest, RecordsRidsAndCounts) {
    qdbTableCache cache;
    // The query matches each record of the table and "num-3" limits the reply, so the cache ends
    // up with exactly three rows.
    client->loadRecordMap(st, kTasks, "{'0'.CT.''}", "6.10", "3", "num-3", &cache, false, false);
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    ASSERT_EQ(cache.size(), 3u);
    std::string text;
    for (int rid : cache.ids()) {
        // Field 3 is not in the column list "6.10" given above, yet the cache answers it with the
        // record's own id.
        EXPECT_TRUE(cache.get(rid, 3, text));
        EXPECT_EQ(text, std::to_string(rid));
        EXPECT_TRUE(cache.get(rid, 6, text));
    }
    auto req = last("API_DoQuery");
    EXPECT_EQ(fieldNames(req), (std::vector<std::string>{"username", "password", "apptoken", "usefids", "query",
                                                         "clist", "slist", "options", "includeRids"}));

    qdbTableCache structured;
    // The structured form adds the part version_number, and reading its reply also fills
    // userNameById.
    client->loadRecordMap(st, kTasks, "{'0'.CT.''}", "a", "", "", &structured, true, false);
    ASSERT_EQ(st.errcode, "0");
    EXPECT_EQ(last("API_DoQuery").field("version_number"), "true");
    EXPECT_FALSE(client->userNameById.empty());

    std::vector<int> rids;
    client->getRidVector(st, kTasks, "{'0'.CT.''}", "3", "sortorder-D", rids, true);
    ASSERT_EQ(st.errcode, "0");
    ASSERT_EQ(rids.size(), 10u);
    // The sort is on the record id in descending order, so the first id must be the largest.
    EXPECT_GT(rids.front(), rids.back());
    // Positions count from zero: the last of ten ids has position 9.
    EXPECT_EQ(client->ridPositions[rids.back()], 9u);
    // The client appends its own record limit and the csv format to the caller's options, joined
    // by dots.
    EXPECT_EQ(last("API_GenResultsTable").field("options"), "sortorder-D.num-10000000.csv");

    // EX and XEX are opposites, so the two counts must add up to the ten ids listed above, however
    // the records are split between them.
    EXPECT_EQ(
        client->countRecords(st, kTasks, "{'17'.EX.'1'}") + client->countRecords(st, kTasks, "{'17'.XEX.'1'}"),
        10);
    EXPECT_EQ(last("API_DoQueryCount").field("query"), "{'17'.XEX.'1'}");
}

TEST_F(ClientTest, RefusedCountFallsBackToTheSameQuery) {
    int all = client->countRecords(st, kTasks, "{'0'.CT.''}");
    // Only the count action is refused, and only once. The client then lists the matching record
    // ids with API_GenResultsTable, counts them and leaves "0" in st, so the caller never sees the
    // refusal.
    qbemu::fault(R"({"action":"API_DoQueryCount","kind":"errcode","code":3,"count":1})");
    int some = client->countRecords(st, kTasks, "{'3'.LT.'3'}");
    EXPECT_EQ(st.errcode, "0");
    // Record ids below 3 are 1 and 2.
    EXPECT_EQ(some, 2);
    // Catches a fallback that loses the condition and counts the whole table.
    EXPECT_LT(some, all);
    EXPECT_EQ(last("API_GenResultsTable").field("query"), "{'3'.LT.'3'}");
}

TEST_F(ClientTest, ErrorsFromEveryOrigin) {
    // The rows show which source wins. A service code is kept even when the HTTP status is bad:
    // code 31 with status 400 gives "31", with the text taken from the status. Without a service
    // code, a bad status gives "17" with its number in the text, and a dropped or unreadable reply
    // gives "17" with "HTTP error".
    struct Case {
        const char* fault;
        const char* code;
        const char* text;  // nullptr: not checked
        // clang-format off
    } cases[] = {
        {R"({"action":"API_DoQueryCount","kind":"header","code":4})", "4", nullptr},
        {R"({"action":"API_DoQueryCount","kind":"errcode","code":31,"status":400})", "31", "RESPONSE CODE 400"},
        {R"({"action":"API_DoQueryCount","kind":"status","status":404})", "17", "RESPONSE CODE 404"},
        {R"({"action":"API_DoQueryCount","kind":"status","status":500})", "17", "RESPONSE CODE 500"},
        {R"({"action":"API_DoQueryCount","kind":"status","status":301})", "17", "RESPONSE CODE 301"},
        {R"({"action":"API_DoQueryCount","kind":"malformed"})", "17", "HTTP error"},
        {R"({"action":"API_DoQueryCount","kind":"truncate","bytes":60})", nullptr, nullptr},
        {R"({"action":"API_DoQueryCount","kind":"drop","count":2})", "17", "HTTP error"},
    };
    // clang-format on
    for (const auto& c : cases) {
        qbemu::fault(c.fault);
        // A new state for each row, so a code left by the previous row can't make this one pass.
        requestState one;
        int n = client->countRecords(one, kTasks, "{'0'.CT.''}");
        // A failed count returns 0, the same as an empty result; callers have to read errcode to
        // tell the two apart.
        EXPECT_EQ(n, 0) << c.fault;
        EXPECT_NE(one.errcode, "0") << c.fault;
        // A null code asks only for some error, checked above; the row with the truncated reply
        // uses this.
        if (c.code) {
            EXPECT_EQ(one.errcode, c.code) << c.fault << " " << one.errdetail;
        }
        if (c.text) {
            EXPECT_EQ(one.errtext, c.text) << c.fault;
        }
    }
    qbemu::clearFaults();  // a drop left over when the dropped connection was a fresh one
    qbemu::fault(R"({"action":"API_DoQueryCount","kind":"status","status":301})");
    client->countRecords(st, kTasks, "{'0'.CT.''}");
    // A redirect is reported and not followed, and the detail names the configured server.
    EXPECT_EQ(st.errdetail, "Redirect encountered, because table is not on the server: " + qbemu::server());
}

TEST_F(ClientTest, ErrorPagesAreNeverRecordIds) {
    qbemu::fault(R"({"action":"API_GenResultsTable","kind":"status","status":503})");
    // Starts with one id in it, so that an empty vector afterwards proves the failed call cleared
    // it.
    std::vector<int> rids{1};
    client->getRidVector(st, kTasks, "{'0'.CT.''}", "", "", rids);
    EXPECT_EQ(st.errcode, "17");
    EXPECT_TRUE(rids.empty());
    // An error code in a header must stop the body from being read as ids as well.
    qbemu::fault(R"({"action":"API_GenResultsTable","kind":"header","code":4})");
    client->getRidVector(st, kTasks, "{'0'.CT.''}", "", "", rids);
    EXPECT_EQ(st.errcode, "4");
    EXPECT_TRUE(rids.empty());
}

TEST_F(ClientTest, WritesAndEscapedPurge) {
    // Field 3 is given both a value and a place in the field list, yet only _fid_6 and _fid_7 are
    // sent: the client drops the record id when adding.
    std::string rid = client->AddRecord(st, kScratch, {{6, "widget"}, {7, "3"}, {3, "99"}}, {3, 6, 7}, false);
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    ASSERT_FALSE(rid.empty());
    auto add = last("API_AddRecord");
    EXPECT_EQ(fieldNames(add),
              (std::vector<std::string>{"username", "password", "apptoken", "_fid_6", "_fid_7", "msInUTC"}));
    EXPECT_EQ(client->EditRecord(st, kScratch, rid, {{6, "gadget"}}, {6}, false), "1");
    EXPECT_EQ(last("API_EditRecord").field("rid"), rid);

    // Returns the id of the last record added; it exceeds rid because new records get rising ids.
    int lastRid = client->importFromCSV(st, kScratch, "a,1\r\nb,2\r\n", "6.7", "");
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    EXPECT_GT(lastRid, std::stoi(rid));
    // An empty merge field is left out of the request, not sent as an empty part.
    EXPECT_FALSE(last("API_ImportFromCSV").has("mergeFieldId"));
    EXPECT_EQ(last("API_ImportFromCSV").field("records_csv"), "a,1\r\nb,2\r\n");

    const size_t before = qbemu::records(kScratch).size();
    // Placed in the query as it stands, this value would close its own condition and give
    // {'6'.EX.'x'}OR{'3'.GT.'0'}, which takes each record with an id above 0. Escaped, it is plain
    // text that no record holds, so nothing is purged.
    std::string query = QuickBaseClient::makeQueryFromVector({"6", "EX", "x'}OR{'3'.GT.'0"}, "", "");
    EXPECT_EQ(client->purgeRecords(st, kScratch, query), 0);
    EXPECT_EQ(qbemu::records(kScratch).size(), before);
    // The counterpart to the purge above: an ordinary value does match, here the row "a" from the
    // CSV import, so the 0 there did not come from a purge that does nothing.
    EXPECT_EQ(client->purgeRecords(st, kScratch, QuickBaseClient::makeQueryFromVector({"6", "EX", "a"}, "", "")),
              1);
}

TEST_F(ClientTest, AttachmentsUpAndDown) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/tolvex-client-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    // The %20 is literally part of the local name; the download below is expected to turn it into
    // a space.
    const std::string local = std::string(dir) + "/plan%20final.txt";
    // The length is given because the text has a zero byte in the middle: 5 + 1 + 5 = 11. The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // upload reads it.
    std::ofstream(local, std::ios::binary) << std::string("hello\0world", 11);
    std::string rid = client->AddRecord(st, kScratch, {{6, "with file"}}, {6}, false);
    ASSERT_EQ(st.errcode, "0");

    client->getSchema(st, kScratch);  // file fields are known from the cached schema
    // This file is never created.
    const std::string missing = std::string(dir) + "/missing.txt";
    // One value can list several files, separated by line breaks. The middle one fails to open, so
    // two uploads go out for three names and st keeps the error of the missing one.
    client->uploadFileAttachments(st, kScratch, rid, {{10, local + "\r\n" + missing + "\r\n" + local}}, {10},
                                  false, false);
    // The missing second file is reported although the third went out after it.
    EXPECT_EQ(st.errcode, "15");
    EXPECT_EQ(st.errdetail, "Could not open file: '" + missing + "'.");
    EXPECT_EQ(qbemu::count("API_UploadFile"), 2u);

    // Used in both directions: it goes in as the target directory and comes back as the file's
    // URL, so it has to be set again before each download.
    std::string path = std::string(dir) + "/";
    ASSERT_TRUE(client->downloadFileAttachment(st, "File", path, kScratch, rid, "10", "0"));
    ASSERT_EQ(st.errcode, "0") << path;
    // The record id, field id and version go between the name and its extension: for record 7 this
    // would be "plan final.7_10_0.txt".
    const std::string expected = std::string(dir) + "/plan final." + rid + "_10_0.txt";
    EXPECT_EQ(path, "file://" + expected);
    std::ifstream in(expected, std::ios::binary);
    // Stream buffer iterators read raw bytes, so the zero byte survives and no white space is
    // skipped.
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, std::string("hello\0world", 11));
    struct stat info {};
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    // The mask drops the file type bits. The attachment must be readable and writable by its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted where the file goes is not followed.
    unlink(expected.c_str());
    const std::string victim = std::string(dir) + "/victim";
    // The link points to a file that does not exist. Opening through the link would create that
    // file, which the access check below would notice.
    ASSERT_EQ(symlink(victim.c_str(), expected.c_str()), 0);
    path = std::string(dir) + "/";
    EXPECT_FALSE(client->downloadFileAttachment(st, "File", path, kScratch, rid, "10", "0"));
    EXPECT_NE(access(victim.c_str(), F_OK), 0);

    // A missing version gives the service's error as the cell text, and no file.
    path = std::string(dir) + "/";
    EXPECT_TRUE(client->downloadFileAttachment(st, "File", path, kScratch, rid, "10", "7"));
    EXPECT_NE(st.errcode, "0");
    EXPECT_EQ(path.rfind("file://", 0), std::string::npos);

    // Only attachment paths of the service are fetched with the user's credentials.
    const size_t requests = qbemu::log().size();
    for (const char* forged : {"https://elsewhere.example/db/bq8ptscrx?a=API_DeleteDatabase",
                               "https://x/up/bq8ptscrx/%2e%2E/%2e%2e/db/bq8ptscrx"}) {
        // The last text argument may be a local file or the URL of an existing attachment. Neither
        // of these has the attachment form (the second uses encoded dots to climb out of /up/), so
        // both are treated as local names that can't be opened.
        client->uploadFileAttachment(st, kScratch, rid, "10", "", forged, false);
        EXPECT_EQ(st.errcode, "15") << forged;
        EXPECT_EQ(st.errdetail, std::string("Could not open file: '") + forged + "'.");
    }
    EXPECT_EQ(qbemu::log().size(), requests);
    // The accepted form: /up/, table id, /a/, then record, field and version marked r, e and v.
    client->uploadFileAttachment(st, kScratch, rid, "10", "",
                                 "https://x/up/" + std::string(kScratch) + "/a/r" + rid + "/e10/v1", false);
    EXPECT_EQ(st.errcode, "0") << st.errdetail;
    std::system(("rm -rf " + std::string(dir)).c_str());
}

TEST_F(ClientTest, DefinitionsUsersPagesVariables) {
    // The new table's id is used by the steps below, which add a field, change it, delete it and
    // then drop the table.
    std::string dbid = client->createTable(st, kTracker, "Temp");
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    EXPECT_TRUE(client->isDBIDValid(dbid, st));
    int fid = client->addField(st, dbid, "Count", "int32", false);
    EXPECT_GT(fid, 0);
    // The column type "int32" is translated to the service's own type name before it is sent.
    EXPECT_EQ(last("API_AddField").field("type"), "float");
    EXPECT_EQ(client->setFieldProperties(st, dbid, std::to_string(fid),
                                         {{"required", "1"}, {"appears_by_default", "0"}}),
              fid);
    auto props = fieldNames(last("API_SetFieldProperties"));
    // Looks at the last three parts because the credentials come first. The properties were passed
    // with "required" first but go out in alphabetical order after the field id.
    EXPECT_EQ(std::vector<std::string>(props.end() - 3, props.end()),
              (std::vector<std::string>{"fid", "appears_by_default", "required"}));
    client->deleteField(st, dbid, std::to_string(fid));
    EXPECT_EQ(st.errcode, "0");
    client->deleteTable(st, dbid);
    EXPECT_EQ(st.errcode, "0");

    std::map<std::string, std::map<std::string, std::string>> users, roles;
    client->getUserRoles(st, kTracker, &users, &roles);
    ASSERT_EQ(st.errcode, "0");
    // Each entry is keyed by user id and role id joined with "~", so a user with two roles has two
    // entries.
    EXPECT_EQ(roles["57210434.cm5b~10"]["name"], "Viewer");
    EXPECT_EQ(roles["57210434.cm5b~10"]["user@type"], "user");

    // Without an address this loads the id of the signed-in user into client->uid.
    client->loadUID(st);
    EXPECT_EQ(client->uid, "57210433.bq2a");
    // Given an address, the client first looks up the user's id and sends that id as the part
    // userid.
    client->addUserOrGroupToRole(st, kTracker, "grace@tolvex.example", "11", "user");
    EXPECT_EQ(st.errcode, "0") << st.errdetail;
    EXPECT_EQ(last("API_AddUserToRole").field("userid"), "57210434.cm5b");
    EXPECT_EQ(client->uid, "57210433.bq2a");  // the lookup by address keeps the signed-in id

    std::string page = "unchanged";
    client->getDBPage(st, kTracker, "welcome.html", page);
    EXPECT_EQ(page, "<html><body><h1>Welcome to Project Tracker</h1></body></html>");
    // A page that can't be read must leave the caller's text alone, so the previous page is still
    // expected below.
    client->getDBPage(st, kTracker, "nope.html", page);
    EXPECT_NE(st.errcode, "0");
    EXPECT_EQ(page, "<html><body><h1>Welcome to Project Tracker</h1></body></html>");
    client->setDBVar(st, kTracker, "Blue", "15");
    EXPECT_EQ(st.errcode, "0");
    EXPECT_EQ(fieldNames(last("API_SetDBVar")).back(), "value");

    std::string ticket = client->authenticate(st);
    ASSERT_FALSE(ticket.empty());
    // kScratch has not been read in this test, so a request really goes out. After the sign-in it
    // carries the ticket in place of the password; the emulator's log shows it masked.
    client->getSchema(st, kScratch);
    EXPECT_EQ(last("API_GetSchema").field("ticket"), "***");
    EXPECT_FALSE(last("API_GetSchema").has("password"));
}

TEST_F(ClientTest, ApiLogLineWithoutSecrets) {
    // The process id in the name keeps test runs going on at the same time apart.
    const std::string path = ::testing::TempDir() + "client_api_log_" + std::to_string(getpid()) + ".log";
    // Removes any leftover file, since the test expects exactly two lines.
    std::remove(path.c_str());
    // The path has to be in place before the first logged request.
    setLogPathForTesting(path.c_str());
    settings["LOGAPI"] = "1";
    // The fixture's client was built without LOGAPI, so a second one is made from the changed
    // settings.
    QuickBaseClient logging("tolvex-test", settings);
    const std::string marker = "bq8ptprjx";
    logging.getSchema(st, marker);
    ASSERT_EQ(st.errcode, "0");
    // A service text that echoes credentials and tries to start a line of its own.
    qbemu::fault(R"({"action":"API_GetSchema","kind":"errcode","code":4,)"
                 R"("text":"Bad ticket=T1CK3T; password=Analytical-Engine1\nforged line","count":1})");
    logging.getSchema(st, kScratch);  // a table not in the schema cache yet
    EXPECT_EQ(st.errcode, "4");
    setLogPathForTesting(nullptr);

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());
    // One line for each request, although the second error text contains a line break.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("/db/" + marker + "?a=API_GetSchema,", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(std::string("/db/") + kScratch + "?a=API_GetSchema,", 0), 0u) << lines[1];
    // path, milliseconds, error code, error text
    std::vector<std::string> cells = split(lines[0], ',');
    ASSERT_GE(cells.size(), 3u);
    // Thirteen digits: a time in whole seconds has ten and would fail here.
    EXPECT_GT(std::stoll(cells[1]), 1700000000000LL);
    EXPECT_EQ(cells[2], "0");
    cells = split(lines[1], ',');
    // Exactly four, so the error text has not added a column of its own.
    ASSERT_EQ(cells.size(), 4u) << lines[1];
    EXPECT_EQ(cells[2], "4");
    // The escaped line break stays inside the masked value; no line was forged.
    EXPECT_EQ(cells[3], "Bad ticket=***; password=*** line");
    // Neither the password, the ticket nor the application token may appear anywhere in either
    // line.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Analytical-Engine1"), std::string::npos) << line;
        EXPECT_EQ(line.find("T1CK3T"), std::string::npos) << line;
        EXPECT_EQ(line.find("cw7zq3rbk5uxnm9dhh4e2tpj6ya"), std::string::npos) << line;
    }
}

// The actions not exercised above, one row each: the parts after the
// credentials, in the order the service is sent them.
TEST_F(ClientTest, EveryOtherActionSendsItsPartsInOrder) {
    const std::vector<std::string> creds{"username", "password", "apptoken"};
    using Op = std::function<void(QuickBaseClient&, requestState&)>;
    // One row: the action expected in the log, the call that should cause it, and the parts that
    // follow the credentials. An empty list means the credentials alone are sent.
    struct Case {
        const char* action;
        Op op;
        std::vector<std::string> parts;
        // clang-format off
    } cases[] = {
        {"API_Authenticate", [](auto& c, auto& s) { c.authenticate(s); }, {}},
        {"API_GetUserInfo", [](auto& c, auto& s) { c.loadUID(s, "grace@tolvex.example"); }, {"email"}},
        {"API_EditRecord", [](auto& c, auto& s) { c.EditRecordByKey(s, kScratch, "1", {{6, "k"}}, {6}, false); },
         {"_fid_6", "msInUTC", "key"}},
        {"API_PurgeRecords", [](auto& c, auto& s) { c.purgeRecords(s, kScratch, "{'3'.EX.'0'}"); }, {"query"}},
        {"API_SetKeyField", [](auto& c, auto& s) { c.setKeyField(s, kScratch, "6"); }, {"fid"}},
        {"API_AddField", [](auto& c, auto& s) { c.addField(s, kScratch, "V", "text", true); },
         {"label", "mode", "type"}},
        {"API_DeleteField", [](auto& c, auto& s) { c.deleteField(s, kScratch, "99"); }, {"fid"}},
        {"API_UserRoles", [](auto& c, auto& s) {
             userPropertyMap u, r;
             c.getUserRoles(s, kTracker, &u, &r);
         }, {}},
        {"API_AddGroupToRole", [](auto& c, auto& s) { c.addUserOrGroupToRole(s, kTracker, "4312.gqbe", "10", "group"); },
         {"roleid", "gid"}},
        {"API_RemoveUserFromRole",
         [](auto& c, auto& s) { c.removeUserOrGroupFromRole(s, kTracker, "57210434.cm5b", "10", "user"); },
         {"roleid", "userid"}},
        {"API_RemoveGroupFromRole",
         [](auto& c, auto& s) { c.removeUserOrGroupFromRole(s, kTracker, "4312.gqbe", "11", "group"); },
         {"roleid", "gid"}},
        {"API_ChangeUserRole", [](auto& c, auto& s) { c.changeUserRole(s, kTracker, "57210434.cm5b", "10", "11"); },
         {"userid", "roleid", "newroleid"}},
        {"API_GetDBPage", [](auto& c, auto& s) {
             std::string body;
             c.getDBPage(s, kTracker, "notes.txt", body);
         }, {"pagename"}},
        {"API_AddReplaceDBPage", [](auto& c, auto& s) { c.addReplaceDBPage(s, kTracker, "new.html", "<p/>"); },
         {"pagename", "pagebody", "pagetype"}},
        {"API_CreateTable", [](auto& c, auto& s) { c.createTable(s, kTracker, "Temp"); }, {"tname"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each request starts from the settings' credentials, even after a sign-in.
        client->setTicket("");
        requestState one;
        // The outcome in one is not checked. Only the form of the request matters here, so a row
        // may ask for something that changes nothing, such as purging record id 0.
        c.op(*client, one);
        auto req = last(c.action);
        auto expected = creds;
        // For API_SetKeyField, for instance, this gives username, password, apptoken, fid.
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(fieldNames(req), expected) << c.action;
    }
    // These three check values that the names compared in the loop don't cover; last still finds
    // each row's request because no later row repeats its action.
    EXPECT_EQ(last("API_AddReplaceDBPage").field("pagetype"), "1");
    EXPECT_EQ(last("API_AddField").field("mode"), "virtual");
    EXPECT_EQ(last("API_EditRecord").field("key"), "1");

    // The upload: its file part, then "rid"; and the download path of one version.
    char dir[] = "/tmp/tolvex-client-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string local = std::string(dir) + "/a.txt";
    std::ofstream(local) << "abc";
    client->getSchema(st, kScratch);
    std::string rid = client->AddRecord(st, kScratch, {{6, "f"}}, {6}, false);
    client->uploadFileAttachment(st, kScratch, rid, "10", "", local, false);
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    EXPECT_EQ(fieldNames(last("API_UploadFile")),
              (std::vector<std::string>{"username", "password", "apptoken", "_fid_10", "rid"}));
    std::string path = std::string(dir) + "/";
    ASSERT_TRUE(client->downloadFileAttachment(st, "File", path, kScratch, rid, "10", "0"));
    // The download is the newest request, so it is taken from the end of the log. Its path has the
    // same form that uploadFileAttachment accepts as a source.
    EXPECT_EQ(qbemu::log().back().path, "/up/" + std::string(kScratch) + "/a/r" + rid + "/e10/v0");
    std::system(("rm -rf " + std::string(dir)).c_str());
}

// A table id is one path segment: text in it cannot name another action or
// add arguments that the service would read with the user's credentials.
TEST_F(ClientTest, IdsCannotChangeTheActionPosted) {
    // Put into the URL unchanged, the "?" would start the arguments with another action, and the
    // "#" would turn the client's own action after it into a fragment that is never sent.
    const std::string forged = std::string(kScratch) + "?a=API_DeleteDatabase&x=#";
    client->purgeRecords(st, forged, "{'3'.EX.'0'}");
    EXPECT_NE(st.errcode, "0");
    // A starting value that shows whether the call below wrote anything.
    std::string page = "kept";
    client->getDBPage(st, std::string(kTracker) + "?a=API_SetDBVar&varname=Blue&value=0&x=#", "notes.txt", page);
    std::vector<int> rids;
    // Here "/../" would lead from kScratch to kTasks; an empty result shows that the ids of the
    // other table were not read.
    client->getRidVector(st, std::string(kScratch) + "/../" + kTasks, "", "", "", rids);
    EXPECT_TRUE(rids.empty());
    EXPECT_EQ(qbemu::count("API_DeleteDatabase"), 0u);
    EXPECT_EQ(qbemu::count("API_SetDBVar"), 0u);
    EXPECT_EQ(page, "kept");
    // Not cached yet, so this asks the emulator itself.
    client->getSchema(st, kScratch);
    EXPECT_EQ(st.errcode, "0");  // the table is still there
}

// Time limits on the connection's handle: a reply later than the connection
// timeout, a login timeout shared by a connect's requests, and a peer that
// accepts and never answers, each end in their own code; the handle then
// serves the next request normally.
TEST_F(ClientTest, TimeLimitsEndRequestsWithTheirOwnCode) {
    // The reply comes after 3 seconds and the limit is 1, which leaves a clear margin on both
    // sides.
    qbemu::fault(R"({"action":"API_GetSchema","kind":"delay","seconds":3,"count":1})");
    client->transport.requestSeconds = 1;
    client->getSchema(st, kTasks);
    EXPECT_EQ(st.errcode, QDB_ERROR_CONNECTION_TIMEOUT);
    EXPECT_NE(st.errdetail.find("SQL_ATTR_CONNECTION_TIMEOUT"), std::string::npos) << st.errdetail;
    // The next request works; a roomy limit keeps a loaded machine from failing it.
    client->transport.requestSeconds = 30;
    client->getSchema(st, kScratch);
    EXPECT_EQ(st.errcode, "0") << st.errdetail;

    qbemu::fault(R"({"action":"API_GetSchema","kind":"delay","seconds":3,"count":1})");
    // Switched off so that the login limit is the only one that can end the next request.
    client->transport.requestSeconds = 0;
    // The limit of 1 second spans the requests made between beginLogin and endLogin; the pair must
    // be closed or later requests would still count against it.
    client->transport.beginLogin(1);
    client->getSchema(st, kTracker);
    client->transport.endLogin();
    EXPECT_EQ(st.errcode, QDB_ERROR_LOGIN_TIMEOUT);
    EXPECT_NE(st.errdetail.find("SQL_ATTR_LOGIN_TIMEOUT"), std::string::npos) << st.errdetail;

    // A listening socket that is never accepted: TCP connects, TLS never starts.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    // All zero, including the port, so bind picks a free one; getsockname below reads back which
    // one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Once the socket listens, the system completes TCP connections by itself, without a call to
    // accept.
    ASSERT_EQ(listen(silent, 4), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
    settings["QUICKBASESERVER"] = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    QuickBaseClient stalled("tolvex-test", settings);
    // The limit also covers setting up the connection: the same code is expected although no
    // request could be sent.
    stalled.transport.requestSeconds = 1;
    requestState s;
    stalled.getSchema(s, kTasks);
    EXPECT_EQ(s.errcode, QDB_ERROR_CONNECTION_TIMEOUT) << s.errdetail;
    close(silent);
}

namespace {

// Write callback for libcurl. Returning the full byte count says the data was taken; any smaller
// number would make libcurl abort the transfer.
size_t discardReply(char*, size_t size, size_t count, void*) { return size * count; }

// Sets or clears environment variables for one test and puts them back after.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        // Stores a copy before the change, because setenv may invalidate the pointer getenv
        // returned. An empty optional means the variable was not set, which differs from being set
        // to an empty text.
        saved_.emplace_back(name,
                            std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
        if (value) setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        // Goes backwards so that for a name set twice the oldest value is put back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    // In the order of the calls to set, which the destructor relies on.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// Proxy variables of the environment apply only when DETECTPROXY asks for
// them: libcurl would otherwise take them by itself.
TEST_F(ClientTest, EnvironmentProxyOnlyWithDetectProxy) {
    // Declared before both clients, so it is destroyed after them and the variables hold for as
    // long as they live.
    ScopedEnvironment environment;
    // Either spelling could exempt the emulator's host from the proxy, and the second client would
    // then connect directly.
    environment.set("NO_PROXY", nullptr);
    environment.set("no_proxy", nullptr);
    environment.set("https_proxy", "http://127.0.0.1:1");  // refuses every connection

    QuickBaseClient direct("tolvex-test", settings);
    direct.getSchema(st, kTasks);
    EXPECT_EQ(st.errcode, "0") << st.errdetail;

    settings["DETECTPROXY"] = "1";
    QuickBaseClient proxied("tolvex-test", settings);
    requestState viaProxy;
    proxied.getSchema(viaProxy, kScratch);
    EXPECT_EQ(viaProxy.errtext, "HTTP error");
    EXPECT_NE(viaProxy.errdetail.find("curl error"), std::string::npos) << viaProxy.errdetail;
    // The one request is from the client without DETECTPROXY; the other failed at the proxy and
    // never reached the emulator.
    EXPECT_EQ(qbemu::count("API_GetSchema"), 1u);
}

// A URL that libcurl refuses stops the request: the handle must not post the
// new body to the previous request's URL.
TEST_F(ClientTest, RefusedUrlSendsNothing) {
    requestState setup;
    // Uses the transport without a client around it: APIPost prepares a request and perform sends
    // it. A failed setup shows as text in errdetail.
    qdbXMLHTTP transport(settings, setup);
    ASSERT_TRUE(setup.errdetail.empty()) << setup.errdetail;
    (void)transport.APIPost("x", "/db/main?a=API_Authenticate", "tolvex-test", "", "b");
    requestState first;
    ASSERT_TRUE(transport.perform(first, discardReply, nullptr)) << first.errdetail;
    ASSERT_EQ(qbemu::log().size(), 1u);

    // Longer than libcurl takes for any text option.
    (void)transport.APIPost("y", "/db/" + std::string(9000000, 'a'), "tolvex-test", "", "b");
    requestState refused;
    EXPECT_FALSE(transport.perform(refused, discardReply, nullptr));
    EXPECT_EQ(refused.errtext, "HTTP error");
    EXPECT_NE(refused.errdetail.find("cURL not able to set the URL."), std::string::npos) << refused.errdetail;
    // Still the one request from before. Had the handle kept the earlier URL and gone on, there
    // would be two.
    EXPECT_EQ(qbemu::log().size(), 1u);
}
