// Reading records against the emulator, counted with its request log: one id
// list and one page per chunk with only the needed fields, nothing for a second
// pass, halving on "75", holes by id in groups of 100, the join index, bookmarks,
// criteria tied to their pass, and replies that fail leaving nothing cached.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "qdb/open_table.h"
#include "qdb/record_cache.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "qdb/table_flush.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

// With pages of 1000 records this table takes three pages, the last one half full.
const char* const READINGS = "bq6fwkrdg";  // 2500 generated records
const char* const CUSTOMERS = "bq9crmcst";
// Eight orders, of which one has no customer; the join test counts on both numbers.
const char* const ORDERS = "bq9crmrdr";

class RecordCursorITest : public ::testing::Test {
protected:
    void SetUp() override { qbemu::reset(); }

    // Opens a table that needs just the given fields, so that a test can foresee the column list
    // of each request. Gives null after a failure.
    QDBTABLEDEF* open(qdbtest::Session& s, std::string name, std::set<int> fields) {
        if (!s.dbc->qdb) s.open();
        QDB* qdb = s.dbc->qdb;
        qdb->currentStatement = s.stmt;
        QDBTABLEDEF* table = nullptr;
        // A fatal assertion cannot stand in a function that returns a value, so the failure is
        // noted here and the callers assert on the pointer.
        EXPECT_EQ(QDBOpenTable(qdb, name, false, &table), 0) << s.stmt->error.message();
        if (!table) return nullptr;
        // Opening has put fields of its own here. Left in place, they would appear in the requests
        // and spoil the comparisons.
        table->reading.neededFields.clear();
        for (int fid : fields) qdb->cache.addFIDToCList(table, fid);
        return table;
    }

    // One pass: the record ids in the order met; the step's result in `last`.
    static std::vector<int> pass(QDBTABLEDEF* table, int* last = nullptr) {
        std::vector<int> ids;
        EXPECT_EQ(QDBRewind(table), 0);
        // A step gives 0 for a record, 1 at the end and 999 for a failure. The loop stops at both
        // of the latter, so a test that cares which it was passes `last`.
        int code;
        while ((code = stepCode(QDBNextRecord(table, false))) == 0) ids.push_back(table->reading.currentRecordId);
        if (last) *last = code;
        return ids;
    }

    // Reads a column of the current record. A failed read and a null come back as marked texts, so
    // they show up in a comparison instead of passing for an empty value.
    static std::string text(QDBTABLEDEF* table, unsigned short column, CellForm form = CellForm::Text) {
        char buffer[512];
        int64_t length = 0;
        short code = readCode(QDBGetData(table, column, 0, form, buffer, sizeof(buffer), &length));
        if (code != 0) return "(code " + std::to_string(code) + ")";
        return length == SQL_NULL_DATA ? "(null)" : std::string(buffer, static_cast<size_t>(length));
    }
};

}  // namespace

TEST_F(RecordCursorITest, PassCostsOneListAndOnePagePerChunkSecondPassNothing) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, READINGS, {3, 6, 7});
    ASSERT_NE(t, nullptr);
    qbemu::clearLog();
    int last = 0;
    std::vector<int> ids = pass(t, &last);
    EXPECT_EQ(last, 1);
    ASSERT_EQ(ids.size(), 2500u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 2500u);
    EXPECT_EQ(qbemu::count("API_GenResultsTable"), 1u);
    auto pages = qbemu::log("API_DoQuery");
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Field 3, the record id, is needed but not asked for in the column list.
        EXPECT_EQ(pages[i].field("clist"), "6.7");
        // The pages skip 0, 1000 and 2000 records of the same sorted list.
        EXPECT_EQ(pages[i].field("options"), "num-1000.skp-" + std::to_string(i * 1000) + ".sortorder-A");
    }
    qbemu::clearLog();
    // The same ids in the same order without a request: both the id list and the records were
    // kept.
    EXPECT_EQ(pass(t), ids);
    EXPECT_TRUE(qbemu::log().empty());

    // Another definition of the table needing a field the cache lacks asks again.
    QDBTABLEDEF* wider = open(s, READINGS, {3, 6, 8});
    qbemu::clearLog();
    EXPECT_EQ(pass(wider).size(), 2500u);
    // The id list is taken anew as well; the missing field is not just filled into the records
    // already there.
    EXPECT_EQ(qbemu::count("API_GenResultsTable"), 1u);
    // All that this definition needs is asked for, including field 6, which the cache had. Field
    // 7, needed by the other definition alone, is left out.
    EXPECT_EQ(qbemu::log("API_DoQuery").front().field("clist"), "6.8");
    EXPECT_EQ(QDBCloseTable(wider), 0);
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(RecordCursorITest, ServiceRefusalHalvesThePageAndEveryRecordComesOnce) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, READINGS, {3, 6});
    ASSERT_NE(t, nullptr);
    qbemu::clearLog();
    // One refusal, so the first page of 1000 fails and the next request is answered.
    qbemu::fault(R"({"action":"API_DoQuery","kind":"errcode","code":75,"text":"Report too large","count":1})");
    std::vector<int> ids = pass(t);
    EXPECT_EQ(ids.size(), 2500u);
    // As many distinct ids as records: asking again from the refused position repeated nothing.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 2500u);
    auto pages = qbemu::log("API_DoQuery");
    ASSERT_EQ(pages.size(), 6u);  // the refused page, then 5 of 500
    EXPECT_EQ(pages[0].field("options"), "num-1000.skp-0.sortorder-A");
    // The refused page is asked for again from the same position with half the size. That size
    // then stays, so the pages skip 0, 500, 1000, 1500 and 2000.
    EXPECT_EQ(pages[1].field("options"), "num-500.skp-0.sortorder-A");
    EXPECT_EQ(pages[5].field("options"), "num-500.skp-2000.sortorder-A");
    // The smaller size stays with the table's reading state after the pass.
    EXPECT_EQ(t->reading.chunkSize, 500);
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(RecordCursorITest, RefusedDownToTheFloorFailsWithNothingCached) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, READINGS, {3, 6});
    ASSERT_NE(t, nullptr);
    // More refusals than the halving can use up, so that it ends by its own limit and not because
    // a page got through.
    qbemu::fault(R"({"action":"API_DoQuery","kind":"errcode","code":75,"text":"Report too large","count":10})");
    // Rewinding succeeds; the refusal comes out with the first step.
    EXPECT_EQ(QDBRewind(t), 0);
    EXPECT_EQ(stepCode(QDBNextRecord(t, false)), 999);
    EXPECT_EQ(s.stmt->error.code(), 999);
    // 62 halved is 31. This size is stored but was not asked for, as the five logged requests
    // show: the halving gives up before it.
    EXPECT_EQ(t->reading.chunkSize, 31);
    EXPECT_EQ(qbemu::log("API_DoQuery").size(), 5u);  // 1000, 500, 250, 125, 62
    EXPECT_TRUE(s.dbc->qdb->cache.tableCaches[READINGS].empty());
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(RecordCursorITest, BadRepliesFailCleanlyAndLeaveNothingCached) {
    for (const char* fault : {R"({"action":"API_DoQuery","kind":"truncate","count":1})",
                              R"({"action":"API_DoQuery","kind":"malformed","count":1})"}) {
        // Both replies are tried in one test, so the emulator is reset for each and not just by
        // SetUp.
        qbemu::reset();
        qdbtest::Session s(qdbtest::dataSource("QBEmu"));
        QDBTABLEDEF* t = open(s, CUSTOMERS, {3, 7});
        ASSERT_NE(t, nullptr);
        qbemu::fault(fault);
        EXPECT_EQ(QDBRewind(t), 0);
        EXPECT_EQ(stepCode(QDBNextRecord(t, false)), 999) << fault;
        EXPECT_EQ(s.stmt->error.code(), 999) << fault;
        // Nothing of the spoiled reply may stay, or the next pass could take a part of the table
        // for the whole.
        EXPECT_TRUE(s.dbc->qdb->cache.tableCaches[CUSTOMERS].empty()) << fault;
        // The next pass asks again and reads every record.
        EXPECT_EQ(pass(t).size(), 6u) << fault;
        EXPECT_EQ(QDBCloseTable(t), 0);
    }
}

TEST_F(RecordCursorITest, HolesAreLoadedByIdInGroupsOfAHundred) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, READINGS, {3, 6});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(QDBRewind(t), 0);
    // The id list is taken, then 250 of its records leave the service.
    ASSERT_EQ(stepCode(QDBNextRecord(t, true)), 0);
    requestState purge;
    // The purge goes through the client and not through the table, so the cursor still holds an id
    // list of 2500 records where the service now has 2250.
    s.dbc->qdb->cache.client.purgeRecords(purge, READINGS, "{'3'.LTE.'250'}");
    ASSERT_EQ(purge.errcode, "0") << purge.errdetail;
    qbemu::clearLog();
    // The record that was current before the purge comes first. It is gone from the service, so
    // the checks below leave it out by starting at the second element.
    std::vector<int> ids{t->reading.currentRecordId};
    int code;
    while ((code = stepCode(QDBNextRecord(t, false))) == 0) ids.push_back(t->reading.currentRecordId);
    EXPECT_EQ(code, 1);
    std::set<int> distinct(ids.begin() + 1, ids.end());
    EXPECT_EQ(distinct.size(), ids.size() - 1);
    // 2500 ids less the 250 purged: an id whose record is gone is passed over and does not end the
    // pass.
    EXPECT_EQ(distinct.size(), 2250u);
    EXPECT_EQ(*distinct.begin(), 251);
    size_t byId = 0;
    for (auto& r : qbemu::log("API_DoQuery")) {
        // Pages carry options and requests by id carry none, which is how the log tells them
        // apart.
        if (r.field("options").empty()) {
            ++byId;
            const std::string q = r.field("query");
            EXPECT_EQ(q.rfind("{'3'.EX.'", 0), 0u) << q;
            // Starts at one because " OR " stands between the ids: 99 separators mean 100 ids.
            size_t alternatives = 1;
            for (size_t at = q.find(" OR "); at != std::string::npos; at = q.find(" OR ", at + 1)) ++alternatives;
            EXPECT_LE(alternatives, 100u);
        }
    }
    EXPECT_EQ(byId, 6u);  // 250 gone in the first window, 250 shifted out of the second: 100, 100, 50 each
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(RecordCursorITest, JoinIndexServesTheInnerTableWithoutRequests) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* customers = open(s, CUSTOMERS, {3, 6});
    QDBTABLEDEF* orders = open(s, ORDERS, {3, 7});
    ASSERT_NE(customers, nullptr);
    ASSERT_NE(orders, nullptr);
    // A full pass puts all orders into the cache, from which the inner passes below are then
    // served.
    const std::vector<int> allOrders = pass(orders);
    ASSERT_EQ(allOrders.size(), 8u);
    orders->pushDown.joinPartner = customers;
    // The two lists belong together by position: field 7 of an order is compared with field 6 of a
    // customer.
    orders->reading.joinFields = {7};
    orders->reading.joinPartnerFields = {6};
    s.dbc->qdb->cache.getJoinKeys(orders);
    EXPECT_TRUE(orders->reading.joinKeys.empty());  // no customer cached yet
    ASSERT_EQ(QDBRewind(customers), 0);
    std::vector<int> joined;
    size_t outer = 0;
    qbemu::clearLog();
    bool first = true;
    while (stepCode(QDBNextRecord(customers, false)) == 0) {
        ++outer;
        // The first step loads the customers. Clearing the log after it leaves only what the inner
        // passes ask for, which must be nothing.
        if (first) {
            qbemu::clearLog();  // the customers' own chunk
            first = false;
        }
        const std::string code = text(customers, static_cast<unsigned short>(customers->columnOfField(6)));
        // For each customer the orders start again, and the pass then meets just those whose key
        // equals the customer's.
        EXPECT_EQ(QDBRewind(orders), 0);
        while (stepCode(QDBNextRecord(orders, false)) == 0) {
            joined.push_back(orders->reading.currentRecordId);
            EXPECT_EQ(text(orders, static_cast<unsigned short>(orders->columnOfField(7))), code);
        }
    }
    EXPECT_EQ(outer, 6u);
    EXPECT_TRUE(qbemu::log().empty());
    // The one order without a customer matches no key, so 8 orders give 7 pairs.
    EXPECT_EQ(joined.size(), 7u);  // every order but the one without a customer
    // The orders go first, since their joinPartner still points to the customers.
    EXPECT_EQ(QDBCloseTable(orders), 0);
    EXPECT_EQ(QDBCloseTable(customers), 0);
}

TEST_F(RecordCursorITest, AForwardPassThatDropsBehindHoldsTwoPagesAndAsksNoMore) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, READINGS, {3, 6, 7});
    ASSERT_NE(t, nullptr);
    const unsigned short sensor = static_cast<unsigned short>(t->columnOfField(6));
    // Reads the whole table as pairs of id and value, and notes in `most` the largest number of
    // records that the cache held on the way.
    auto read = [&](size_t* most) {
        std::vector<std::pair<int, std::string>> seen;
        EXPECT_EQ(QDBRewind(t), 0);
        while (stepCode(QDBNextRecord(t, false)) == 0) {
            seen.emplace_back(t->reading.currentRecordId, text(t, sensor));
            *most = std::max(*most, s.dbc->qdb->cache.tableCaches[READINGS].size());
        }
        return seen;
    };
    size_t kept = 0, dropping = 0;
    const auto whole = read(&kept);
    ASSERT_EQ(whole.size(), 2500u);
    EXPECT_EQ(kept, 2500u);
    // The first pass left everything cached; without this the second would send no requests and
    // prove nothing.
    QDBDropTableRecords(t);
    t->reading.dropBehind = true;
    qbemu::clearLog();
    EXPECT_EQ(read(&dropping), whole);
    // With the second page the cache holds 1000 + 1000 records. When the third page of 500 comes,
    // the first is dropped, so 2000 stays the highest count.
    EXPECT_EQ(dropping, 2000u);  // the page read last and the one before it
    EXPECT_EQ(qbemu::count("API_GenResultsTable"), 1u);
    EXPECT_EQ(qbemu::count("API_DoQuery"), 3u);
    // A bookmark behind the kept pages reads its page again.
    qbemu::clearLog();
    // A bookmark is a record id. This one lies in the first page, which was dropped, so a single
    // page request brings it back.
    EXPECT_EQ(stepCode(QDBPosition(t, static_cast<unsigned int>(whole.front().first))), 0);
    EXPECT_EQ(text(t, sensor), whole.front().second);
    EXPECT_EQ(qbemu::count("API_DoQuery"), 1u);
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(RecordCursorITest, BookmarksReposition) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, CUSTOMERS, {3, 7});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(QDBRewind(t), 0);
    ASSERT_EQ(stepCode(QDBNextRecord(t, false)), 0);
    // Two steps, so that the bookmark is not simply the place where a rewind would lead.
    ASSERT_EQ(stepCode(QDBNextRecord(t, false)), 0);
    unsigned int bookmark = 0;
    EXPECT_EQ(QDBGetBookmark(t, &bookmark), 0);
    const unsigned short name = static_cast<unsigned short>(t->columnOfField(7));
    const std::string there = text(t, name);
    while (stepCode(QDBNextRecord(t, false)) == 0) {
    }
    qbemu::clearLog();
    EXPECT_EQ(stepCode(QDBPosition(t, bookmark)), 0);
    EXPECT_EQ(text(t, name), there);
    // Going back from the end of the pass costs nothing while the record is still cached.
    EXPECT_TRUE(qbemu::log().empty());
    // Flushed by another statement: the record is loaded again by id.
    s.dbc->qdb->cache.tableCaches[CUSTOMERS].clear();
    // The read succeeds with an empty text; it gives neither a null nor an error code.
    EXPECT_EQ(text(t, name), "");  // the current record is gone, nothing dangles
    EXPECT_EQ(stepCode(QDBPosition(t, bookmark)), 0);
    EXPECT_EQ(text(t, name), there);
    // An id that the table does not have gives 1, as at the end of a pass, and not the failure
    // code 999.
    EXPECT_EQ(stepCode(QDBPosition(t, 999999)), 1);
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(RecordCursorITest, NewRestrictionValuesGetTheirOwnList) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, ORDERS, {3, 7});
    ASSERT_NE(t, nullptr);
    const unsigned short customer = static_cast<unsigned short>(t->columnOfField(7));
    std::vector<std::string> seen;
    qbemu::clearLog();
    // The value without matches comes first: if its empty id list served the later values too,
    // `seen` would stay empty.
    for (const char* value : {"no such customer", "C-002", "C-001"}) {
        restriction r;
        r.op = opQDB::EQ;
        r.cType = SQL_C_CHAR;
        r.value = value;
        r.length = static_cast<int64_t>(strlen(value));
        r.column = customer;
        // The table stays open and takes new restriction values for each pass; they replace those
        // of the pass before.
        ASSERT_EQ(QDBRestrict(t, {r}), 0);
        for (int rid : pass(t)) {
            (void)rid;
            EXPECT_EQ(text(t, customer), value);
            seen.push_back(value);
        }
    }
    EXPECT_EQ(qbemu::count("API_GenResultsTable"), 3u);
    EXPECT_FALSE(seen.empty());
    auto lists = qbemu::log("API_GenResultsTable");
    // An equality becomes EX on the field id, with the value in quotes; the second list belongs to
    // the second value.
    EXPECT_EQ(lists[1].field("query"), "{'7'.EX.'C-002'}");
    EXPECT_EQ(QDBCloseTable(t), 0);
}
