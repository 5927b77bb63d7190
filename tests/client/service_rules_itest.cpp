// The client against the emulator's documented service rules: user tokens
// refused on /db/main, Unicode replies, errors under both HTTP-status settings,
// the result and request limits, id lists in every CSV form the service may
// send, and dates and timestamps in an application at UTC-5 with DD-MM-YYYY
// while this process runs in yet another zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "client/quickbase_client.h"
#include "convert/c_to_qb_text.h"
#include "convert/clock.h"
#include "convert/qb_datetime.h"
#include "tests/support/emulator.h"

namespace {

// Runs QuickBaseClient against the emulator and checks the error code in the request state
// together with the data that comes back. The fixture resets the emulator around each test and
// starts with a password client; a test that needs other credentials swaps the client through
// connect or reconnect. Limits and faults are set in the emulator, not in the client, so the same
// client calls are repeated under different service behaviour. Rows are read back through record,
// which uses a request state of its own and leaves the shared st alone.
const char* kTasks = "bq8pttskx";
const char* kScratch = "bq8ptscrx";
const char* kTracker = "bq8ptappx";
const char* kEvents = "bq6fwkevt";    // Field Log: UTC-5, DD-MM-YYYY
const char* kReadings = "bq6fwkrdg";  // Field Log: 2500 generated records

// Returns a new map at each call, so a test can change one value without touching the next
// client's settings. PWDISPASSWORD "1" goes with a password in PWD.
std::map<std::string, std::string> passwordSettings() {
    return {{"QUICKBASESERVER", qbemu::server()},
            {"UID", "ada@tolvex.example"},
            {"PWD", "Analytical-Engine1"},
            {"APPTOKEN", "cw7zq3rbk5uxnm9dhh4e2tpj6ya"},
            {"PWDISPASSWORD", "1"}};
}

// Here PWD holds a user token, marked by PWDISPASSWORD "0", and there is no APPTOKEN.
std::map<std::string, std::string> tokenSettings() {
    return {{"QUICKBASESERVER", qbemu::server()},
            {"UID", "ada@tolvex.example"},
            {"PWD", "b4zt2k_qbemu_s7n9dmr3x6wphf2cj8vq5ka"},
            {"PWDISPASSWORD", "0"}};
}

class ServiceRulesTest : public ::testing::Test {
public:
    // The reset comes before the client is made, so its first request meets the starting data.
    void SetUp() override {
        qbemu::reset();
        connect(passwordSettings());
    }
    void TearDown() override { qbemu::reset(); }
    // Replaces the client and with it any sign-in state the old one held. The constructor is given
    // the member, since s has been moved from.
    void connect(std::map<std::string, std::string> s) {
        settings = std::move(s);
        client = std::make_unique<QuickBaseClient>("tolvex-test", settings);
    }
    // A new client whose settings differ from the password or token ones in one value.
    void reconnect(bool token, const std::string& key, const std::string& value) {
        // Assigning through [] also adds a key that neither map has, as the bad ticket case does
        // with TICKET.
        auto s = token ? tokenSettings() : passwordSettings();
        s[key] = value;
        connect(s);
    }
    // Loads one record by its id and returns its cells by field id; clist joins field ids with
    // dots, as in "7.8". The rid must be a number, or std::stoi throws. The code is checked with
    // EXPECT because ASSERT can't be used in a function that returns a value.
    std::map<int, std::string> record(const std::string& dbid, const std::string& rid, const std::string& clist) {
        qdbTableCache cache;
        requestState one;
        client->loadRecordMap(one, dbid, "{'3'.EX.'" + rid + "'}", clist, "", "", &cache, false, false);
        EXPECT_EQ(one.errcode, "0") << one.errdetail;
        return cache.fields(std::stoi(rid));
    }
    std::map<std::string, std::string> settings;
    std::unique_ptr<QuickBaseClient> client;
    // Reused by the calls of one test, so its code must be checked before the next call that takes
    // it.
    requestState st;
};

}  // namespace

TEST_F(ServiceRulesTest, UserTokensFailOnMainButGrantedDBs) {
    connect(tokenSettings());
    EXPECT_EQ(client->authenticate(st), "");
    EXPECT_EQ(st.errcode, "4");
    EXPECT_EQ(client->getTicket(), "");

    EXPECT_EQ(client->loadUID(st), "");
    EXPECT_EQ(st.errcode, "4");
    EXPECT_EQ(client->uid, "");

    // A user given by address is looked up on /db/main first: the refusal stops the role change.
    client->addUserOrGroupToRole(st, kTracker, "grace@tolvex.example", "11", "user");
    EXPECT_EQ(st.errcode, "4");
    // Counts what reached the emulator: the role request was never sent, so the "4" comes from the
    // lookup.
    EXPECT_EQ(qbemu::count("API_AddUserToRole"), 0u);

    std::vector<tableListItem> tables, apps;
    // A state of its own, so the "4" left in st by the calls above can't be mistaken for the
    // listing's result.
    requestState listing;
    client->getTableList(listing, tlTables, &tables, &apps, "", "", false);
    EXPECT_EQ(listing.errcode, "0") << listing.errdetail;
    EXPECT_FALSE(tables.empty());
}

TEST_F(ServiceRulesTest, UnicodeTextComesBackUnchanged) {
    // The samples cover UTF-8 sequences of two bytes (ö, ß), three (☕) and four (𝄞, which needs a
    // surrogate pair in UTF-16).
    for (const std::string text : {"Größe", "Maß", "Café ☕", "Émile Noël 𝄞"}) {
        requestState one;
        std::string rid = client->AddRecord(one, kScratch, {{6, text}}, {6}, false);
        // Stops here on failure, before the rid is turned into a number in record.
        ASSERT_EQ(one.errcode, "0") << one.errdetail;
        EXPECT_EQ(record(kScratch, rid, "6")[6], text);
    }
    // This text was not written by the client, so the reading side is checked without help from
    // the writing side.
    EXPECT_EQ(record(kEvents, "1", "10")[10], "Café ☕");
    client->getSchema(st, kTasks);
    ASSERT_EQ(st.errcode, "0");
    // at throws when field 28 is missing, where [] would quietly add an empty one.
    EXPECT_EQ(client->schemaCache[kTasks].fields.at(28).at("label"), "Größe / Maß");
}

// Each case runs under both settings of the emulator's HTTP statuses: 200 for
// every reply, and the 4xx statuses the live service is reported to send.
TEST_F(ServiceRulesTest, ErrorsKeepTheirCodesUnderEitherHttpStatus) {
    // A case has either a fault, which is injected before a plain count, or a run function; the
    // other one is nullptr. An empty code means that any error code will do.
    struct Case {
        const char* name;
        const char* code;
        const char* fault;  // an injected fault before a count, or nullptr
        // Gets the fixture itself, because a case may have to replace the client before its call.
        std::function<void(ServiceRulesTest&, requestState&)> run;
    };
    const std::vector<Case> cases = {
        {"bad ticket", "4", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             t.reconnect(false, "TICKET", "9_no_such_ticket");
             t.client->countRecords(r, kTasks, "");
         }},
        {"bad password", "20", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             t.reconnect(false, "PWD", "wrong");
             t.client->countRecords(r, kTasks, "");
         }},
        {"no application token", "24", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             t.reconnect(false, "APPTOKEN", "");
             t.client->getSchema(r, kTasks);
         }},
        {"no such field", "31", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             qdbTableCache cache;
             t.client->loadRecordMap(r, kTasks, "", "99", "", "", &cache, false, false);
         }},
        {"not unique", "51", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             // The first add has its own state and its result is not checked: the emulator is not
             // reset between the two passes, so K-1 may already exist on the second. Either way
             // the add into r has to fail.
             requestState first;
             t.client->AddRecord(first, kScratch, {{9, "K-1"}}, {9}, false);
             t.client->AddRecord(r, kScratch, {{9, "K-1"}}, {9}, false);
         }},
        {"view too large", "75", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             qdbTableCache cache;
             // The column list "a" asks for all columns of the 2500 records, which is over the
             // size limit.
             t.client->loadRecordMap(r, kReadings, "", "a", "", "", &cache, false, false);
         }},
        {"bad user token", "83", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             t.reconnect(true, "PWD", "b4zt2k_qbemu_not_a_token_at_all_xx");
             t.client->getSchema(r, kTasks);
         }},
        {"no such group", "87", nullptr,
         [](ServiceRulesTest& t, requestState& r) {
             t.client->addUserOrGroupToRole(r, kTracker, "9999.nogr", "11", "group");
         }},
        {"error in the headers only", "4", R"({"action":"API_DoQueryCount","kind":"header","code":4})", nullptr},
        {"error page", "17", R"({"action":"API_DoQueryCount","kind":"status","status":500})", nullptr},
        {"redirect", "17", R"({"action":"API_DoQueryCount","kind":"status","status":301})", nullptr},
        {"malformed reply", "17", R"({"action":"API_DoQueryCount","kind":"malformed"})", nullptr},
        {"dropped connection", "17", R"({"action":"API_DoQueryCount","kind":"drop","count":2})", nullptr},
        {"cut reply", "", R"({"action":"API_DoQueryCount","kind":"truncate","bytes":60})", nullptr},
    };
    for (bool statuses : {false, true}) {
        qbemu::limits(statuses ? R"({"error_http_status":true})" : R"({"error_http_status":false})");
        for (const auto& c : cases) {
            // A fault can outlast its case, such as the drop with a count of 2, and would then hit
            // the next one.
            qbemu::clearFaults();
            // Each case starts from a working password client, whatever the case before it
            // connected with.
            connect(passwordSettings());
            requestState r;
            if (c.fault) {
                qbemu::fault(c.fault);
                client->countRecords(r, kTasks, "");
            } else {
                c.run(*this, r);
            }
            const std::string where = std::string(c.name) + (statuses ? " (4xx statuses)" : " (status 200)");
            // Two checks, as "0" would mean an error taken for success and "" a code that was
            // never set.
            EXPECT_NE(r.errcode, "0") << where;
            EXPECT_NE(r.errcode, "") << where;
            if (*c.code) {
                EXPECT_EQ(r.errcode, c.code) << where << ": " << r.errtext << " " << r.errdetail;
            }
            // With status 200 the service's own error text has to come through, not one made from
            // the HTTP status. rfind from position 0 tests for a prefix. Code 17 is left out, as
            // those cases are transport or format failures.
            if (std::string(c.code) != "17" && *c.code && !statuses) {
                EXPECT_EQ(r.errtext.rfind("RESPONSE CODE", 0), std::string::npos) << where;
            }
        }
    }
}

TEST_F(ServiceRulesTest, LargeTableMeetsTheDefaultLimits) {
    // The whole table at once is too large for the service's default limit...
    qdbTableCache whole;
    client->loadRecordMap(st, kReadings, "", "3.6.7", "", "", &whole, false, false);
    EXPECT_EQ(st.errcode, "75");
    // ...its ordered id list is not, and pages of 1000 read every record.
    std::vector<int> rids;
    // Asks for field 3 alone, which keeps the reply small enough for all 2500 ids.
    client->getRidVector(st, kReadings, "", "3", "", rids);
    ASSERT_EQ(st.errcode, "0") << st.errdetail;
    ASSERT_EQ(rids.size(), 2500u);
    qdbTableCache pages;
    // Skips 0, 1000 and 2000, so the last page has 500 records. Sorting by field 3 keeps the pages
    // from overlapping or leaving gaps, and all three go into one cache.
    for (int skip = 0; skip < 2500; skip += 1000) {
        requestState page;
        client->loadRecordMap(page, kReadings, "", "3.6.7", "3", "num-1000.skp-" + std::to_string(skip), &pages,
                              false, false);
        ASSERT_EQ(page.errcode, "0") << page.errdetail;
    }
    ASSERT_EQ(pages.size(), 2500u);
    // The size alone would not show that these are the same records as in the id list.
    for (int rid : rids) EXPECT_TRUE(pages.contains(rid)) << rid;
    EXPECT_FALSE(pages.fields(2500).at(6).empty());

    // Requests over the throttle's allowance fail with 77.
    qbemu::limits(R"({"max_requests_per_window":1,"throttle_window_seconds":60})");
    // Uses up the one request allowed in the 60 seconds, so that the next count is refused.
    client->countRecords(st, kTasks, "");
    EXPECT_EQ(st.errcode, "0");
    client->countRecords(st, kTasks, "");
    EXPECT_EQ(st.errcode, "77");
    // The request limit is lifted in the same step; otherwise the import would fail with 77 before
    // its two rows could break the one-row limit.
    qbemu::limits(R"({"max_requests_per_window":null,"import_max_rows":1})");
    EXPECT_EQ(client->importFromCSV(st, kScratch, "a\r\nb\r\n", "6", ""), 0);
    EXPECT_EQ(st.errcode, "82");
}

TEST_F(ServiceRulesTest, IdListsInEveryFormTheServiceSends) {
    const char* forms[] = {R"({})", R"({"csv_lf_line_ends":true})", R"({"csv_thousands_separators":true})",
                           R"({"csv_lf_line_ends":true,"csv_thousands_separators":true})"};
    for (const char* form : forms) {
        qbemu::reset();
        qbemu::limits(form);
        std::vector<int> rids;
        // The range crosses 1000 on purpose: with separators switched on, ids from 1000 up are
        // written differently from 998 and 999. Ids 998 to 2500 are 1503 records.
        client->getRidVector(st, kReadings, "{'3'.GTE.'998'}", "3", "sortorder-D", rids, true);
        ASSERT_EQ(st.errcode, "0") << form;
        ASSERT_EQ(rids.size(), 1503u) << form;
        EXPECT_EQ(rids.front(), 2500) << form;
        // The order is descending from 2500, so an id stands at 2500 minus itself: 1000 at 1500.
        EXPECT_EQ(rids[1500], 1000) << form;
        EXPECT_EQ(rids.back(), 998) << form;
        // The client's index from id to position counts from zero as well: 2500 - 1234 = 1266.
        EXPECT_EQ(client->ridPositions[1234], 1266u) << form;
    }
}

TEST_F(ServiceRulesTest, PurgeCountsAreExact) {
    requestState one;
    client->importFromCSV(one, kScratch, "a\r\nb\r\na\r\n", "6", "");
    ASSERT_EQ(one.errcode, "0");
    // A query that matches nothing is a success with a count of 0, not an error.
    EXPECT_EQ(client->purgeRecords(st, kScratch, "{'6'.EX.'none'}"), 0);
    EXPECT_EQ(st.errcode, "0");
    // Two of the three imported rows hold "a", which leaves the single "b" row in the emulator.
    EXPECT_EQ(client->purgeRecords(st, kScratch, "{'6'.EX.'a'}"), 2);
    EXPECT_EQ(qbemu::records(kScratch).size(), 1u);
}

// Dates and timestamps round trip through the driver's conversions in an
// application at UTC with MM-DD-YYYY and one at UTC-5 with DD-MM-YYYY, with
// this process in a third zone (and a second one across a DST change).
TEST_F(ServiceRulesTest, DatesAndTimestampsInEveryApplicationZone) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    const std::string before = saved ? saved : "";
    for (const char* zone : {"Asia/Kolkata", "America/Los_Angeles"}) {
        setenv("TZ", zone, 1);
        // Must follow each change of TZ, so that the conversions use the new zone.
        tlvxclock::refreshTimeZone();
        struct Target {
            const char* dbid;
            int dateFid, stampFid;
        } targets[] = {{kTasks, 13, 14}, {kEvents, 7, 8}};
        for (const auto& t : targets) {
            // A leap day, a day before 1970, whose milliseconds are negative, and the day daylight
            // saving time ends in Los Angeles.
            for (DATE_STRUCT d : {DATE_STRUCT{2024, 2, 29}, DATE_STRUCT{1969, 12, 31}, DATE_STRUCT{2024, 11, 3}}) {
                // On 2024-11-03 in Los Angeles 01:30:15 occurs twice, so this also covers an
                // ambiguous local time.
                TIMESTAMP_STRUCT ts{d.year, d.month, d.day, 1, 30, 15, 0};
                // The conversion takes the addresses of type, data pointer and length, so each
                // needs a variable of its own.
                SQLSMALLINT dateType = SQL_C_TYPE_DATE, stampType = SQL_C_TYPE_TIMESTAMP;
                void* dp = &d;
                void* tp = &ts;
                SQLLEN dl = sizeof d, tl = sizeof ts;
                std::string dateText = convertSQLCTypeToString(&dateType, &dp, &dl, false, 0, nullptr);
                std::string stampText = convertSQLCTypeToString(&stampType, &tp, &tl, false, 0, nullptr);
                requestState one;
                std::string rid = client->AddRecord(one, t.dbid,
                                                    {{6, "dated"}, {t.dateFid, dateText}, {t.stampFid, stampText}},
                                                    {6, t.dateFid, t.stampFid}, false);
                ASSERT_EQ(one.errcode, "0") << one.errdetail;
                auto row = record(t.dbid, rid, std::to_string(t.dateFid) + "." + std::to_string(t.stampFid));
                DATE_STRUCT dateBack{};
                TIMESTAMP_STRUCT stampBack{};
                strMilliSecondsToDate(row[t.dateFid], &dateBack);
                strMilliSecondsToTimestamp(row[t.stampFid], &stampBack);
                const std::string where = std::string(zone) + " " + t.dbid + " " + std::to_string(d.year);
                // The text is compared before the parsed parts: it has to return exactly as sent,
                // whatever the application's zone and date format.
                EXPECT_EQ(row[t.dateFid], dateText) << where;
                EXPECT_EQ(row[t.stampFid], stampText) << where;
                // The ODBC structs have no ==, so their parts are compared as vectors.
                EXPECT_EQ((std::vector<int>{dateBack.year, dateBack.month, dateBack.day}),
                          (std::vector<int>{d.year, d.month, d.day}))
                    << where;
                EXPECT_EQ((std::vector<int>{stampBack.year, stampBack.month, stampBack.day, stampBack.hour,
                                            stampBack.minute, stampBack.second}),
                          (std::vector<int>{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second}))
                    << where;
            }
        }
    }
    // The account's own values: a date is a calendar day in every zone; a
    // timestamp is an instant, shown in this process's zone.
    setenv("TZ", "Asia/Kolkata", 1);
    tlvxclock::refreshTimeZone();
    auto row = record(kEvents, "1", "7.8");
    DATE_STRUCT day{};
    TIMESTAMP_STRUCT at{};
    strMilliSecondsToDate(row[7], &day);
    strMilliSecondsToTimestamp(row[8], &at);
    // Still 9 March, although the timestamp of the same record falls on 10 March in this zone.
    EXPECT_EQ((std::vector<int>{day.year, day.month, day.day}), (std::vector<int>{2024, 3, 9}));
    // 09:00 in Kolkata (UTC+5:30) is 03:30 UTC, which is 22:30 on 9 March in the application at
    // UTC-5.
    EXPECT_EQ((std::vector<int>{at.year, at.month, at.day, at.hour, at.minute}),
              (std::vector<int>{2024, 3, 10, 9, 0}));
    // A TZ that was not set is removed again, since an empty one would not mean the system's
    // default zone.
    if (saved) setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    // Without this, later tests in the process would go on with the Kolkata zone.
    tlvxclock::refreshTimeZone();
}
