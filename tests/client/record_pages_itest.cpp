// Record pages from the emulator over HTTPS, read whole after the transfer:
// the service's pages in each of its layouts are taken by the linear reader
// and give the cells expat gives from the same bytes; a page expat refuses
// keeps the diagnostic a refusal during the transfer gives, and leaves
// nothing cached.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "base/constants.h"
#include "client/quickbase_client.h"
#include "tests/client/reply_events.h"
#include "tests/client/xml_feed.h"
#include "tests/support/emulator.h"

namespace {

const char* kTasks = "bq8pttskx";
const char* kReadings = "bq6fwkrdg";

// Copies the cache into nested maps, record id to field id to text, so that two readers' results
// compare with one ==.
std::map<int, std::map<int, std::string>> cellsOf(qdbTableCache& cache) {
    std::map<int, std::map<int, std::string>> out;
    for (int rid : cache.ids()) out[rid] = cache.fields(rid);
    return out;
}

class RecordPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, so that the limits and faults one test sets do not reach the next, and
        // before the server's address is asked for.
        qbemu::reset();
        settings = {{"QUICKBASESERVER", qbemu::server()},
                    {"UID", "ada@tolvex.example"},
                    {"PWD", "Analytical-Engine1"},
                    {"APPTOKEN", "cw7zq3rbk5uxnm9dhh4e2tpj6ya"},
                    {"PWDISPASSWORD", "1"}};
        client = std::make_unique<QuickBaseClient>("tolvex-test", settings);
    }
    std::map<std::string, std::string> settings;
    std::unique_ptr<QuickBaseClient> client;
    requestState st;
};

}  // namespace

TEST_F(RecordPagesTest, EveryLayoutIsReadLinearlyWithExpatsCells) {
    // Three layouts, two tables and both page forms make twelve loads, all through the same
    // request state.
    for (const char* layout : {R"({})", R"({"compact_xml":true})", R"({"xml_char_refs":true})"}) {
        qbemu::limits(layout);
        for (const char* dbid : {kTasks, kReadings}) {
            for (bool structured : {false, true}) {
                SCOPED_TRACE(std::string(layout) + " " + dbid + (structured ? " structured" : " usefids"));
                qdbTableCache cache;
                // The bytes of the reply are kept so that both readers below can be run again on
                // exactly what the client received.
                st.keepRawResponse = true;
                // The state is reused for each load; emptied here, so that the comparison sees the
                // bytes of this page alone.
                st.rawResponse.clear();
                client->loadRecordMap(st, dbid, "", "a", "", "num-1000", &cache, structured, false);
                ASSERT_EQ(st.errcode, "0") << st.errdetail;
                // An empty page would let the cell comparison below pass without comparing
                // anything.
                ASSERT_GT(cache.size(), 0u);

                replyEvents events;
                // Asked on its own, because equal cells would not show that the linear reader took
                // the page: a page it declines is read by expat, with the same cells.
                EXPECT_TRUE(scannerEvents(st.rawResponse, events));

                recordTarget byExpat;
                ASSERT_TRUE(feedXml(st.rawResponse, &byExpat.info, startElementTableCache, endElementTableCache,
                                    characterHandlerTableCache, 4096));
                EXPECT_EQ(cellsOf(cache), byExpat.cells());
                if (structured) {
                    // The tasks table must name at least one user, while the readings table may
                    // name none. The std::string makes this a comparison of text, not of pointers.
                    EXPECT_FALSE(byExpat.nameById.empty() && dbid == std::string(kTasks));
                    // Checked in one direction only: the client's map may hold names from earlier
                    // loads as well.
                    for (const auto& [id, name] : byExpat.nameById) EXPECT_EQ(client->userNameById[id], name);
                }
            }
        }
    }
}

TEST_F(RecordPagesTest, RefusedPagesKeepTheTransfersDiagnosticAndCacheNothing) {
    qdbTableCache cache;
    // A good load first, so that the cache holds records whose survival can be checked after each
    // refused page.
    client->loadRecordMap(st, kTasks, "", "6.7", "", "", &cache, false, false);
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    const size_t before = cache.size();
    ASSERT_GT(before, 0u);
    struct Case {
        const char* fault;
        const char* code;
        const char* text;
    } cases[] = {
        // Broken markup before the end: told as the transfer tells it (08S01).
        {R"({"action":"API_DoQuery","kind":"malformed","count":1})", "17", "HTTP error"},
        {R"({"action":"API_DoQuery","kind":"truncate","count":1})", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The fault is set for a count of one reply, which is why it is set again before the
        // second load.
        qbemu::fault(c.fault);
        qdbTableCache fresh;
        requestState one;
        client->loadRecordMap(one, kTasks, "", "6.7", "", "", &fresh, false, false);
        EXPECT_NE(one.errcode, "0") << c.fault;
        // The truncated reply has no code listed: for it the test asks only that the load fails
        // and the caches stay as they were.
        if (c.code) {
            EXPECT_EQ(one.errcode, c.code) << c.fault << " " << one.errdetail;
            EXPECT_EQ(one.errtext, c.text) << c.fault;
            // The code and text alone would fit other transfer failures; the detail must also say
            // that parsing failed and at which line.
            EXPECT_NE(one.errdetail.find(" XML Parse error at line "), std::string::npos) << one.errdetail;
        }
        EXPECT_TRUE(fresh.empty()) << c.fault;
        // A refused page into a filled cache leaves what it held.
        qbemu::fault(c.fault);
        client->loadRecordMap(one, kTasks, "", "6.7", "", "", &cache, false, false);
        EXPECT_NE(one.errcode, "0") << c.fault;
        EXPECT_EQ(cache.size(), before) << c.fault;
    }
}
