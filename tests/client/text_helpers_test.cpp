// Text helpers of the client: splitters, URL decoding, file-name
// scrubbing, dbid validation, and proxy choice.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/quickbase_client.h"

// Gives the client's text helpers literal inputs and compares the whole result, not just parts of
// it. Several tests loop over a table and stream the input into the failure message, so a broken
// row names itself. Helpers that rewrite their argument in place get a copy or a local string,
// never the table entry. The tests share nothing but the process environment, which the proxy test
// sets and clears around its calls.
TEST(TextHelpers, Split) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split("a.b", '.'), (V{"a", "b"}));
    EXPECT_EQ(split("a..b", '.'), (V{"a", "", "b"}));
    EXPECT_EQ(split(".a", '.'), (V{"", "a"}));
    // A trailing separator adds no last field, while leading and doubled ones do give an empty
    // field. That is why "." alone yields one empty field and not two.
    EXPECT_EQ(split("a.", '.'), (V{"a"}));
    EXPECT_EQ(split(".", '.'), (V{""}));
    EXPECT_EQ(split("", '.'), V{});
    // CR and LF each end a line and blank lines are dropped, so a CRLF pair leaves no empty entry
    // between "x" and "y".
    EXPECT_EQ(splitIntoLines("x\r\n\r\ny\rz\n"), (V{"x", "y", "z"}));
    EXPECT_EQ(splitIntoLines("\r\n\n"), V{});
}

TEST(TextHelpers, RidListLines) {
    struct Case {
        std::string reply;
        std::vector<int> rids;
        bool list = true;  // a list of record ids, else a damaged reply
        // clang-format off
    } cases[] = {
        {"\"Record ID#\"\r\n12\r\n5\r\n9\r\n", {12, 5, 9}},
        {"Record ID#\n12\n5", {12, 5}},        // LF only, no final line end
        {"Record ID#\r\n\"7\"\r\n\r\n8", {7, 8}},
        {"Record ID#\r\n\"1,234\"\r\n1,000,001\r\n", {1234, 1000001}},
        {"Record ID#\r\n", {}},
        {"", {}, false},
        {" \r\n", {}, false},
        {"<title>503</title>", {}, false},
        {"<html><body>\r\n12\r\n</body></html>\r\n", {}, false},
        // A list cut and broken in the middle of an id, as a damaged reply is.
        {"Record ID#\r\n1000\r\n1001\r\n10<<&", {}, false},
        {"Record ID#\r\n12\r\nabc\r\n", {}, false},
        {"Record ID#\r\n0\r\n", {}, false},
        {"Record ID#\r\n-7\r\n", {}, false},
        {"Record ID#\r\n1,2\r\n", {}, false},
        {"Record ID#\r\n12,\r\n", {}, false},
        {"Record ID#\r\n\"12\r\n", {}, false},
        {"Record ID#\r\n99999999999\r\n", {}, false},
        // at the edges of a line of bare digits
        {"Record ID#\r\n2147483647\r\n0000000000012\r\n7\r", {2147483647, 12, 7}},
        {"Record ID#\r\n2147483648\r\n", {}, false},
        {"Record ID#\r\n12\r3\r\n", {}, false},
        {"Record ID#\r\n12 \r\n", {}, false},
        {"Record ID#\r\n12\r\r\n", {}, false},
        {"Record ID#\r\n\r\n\r\n5\n\n6", {5, 6}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Declared inside the loop, so ids or positions of one row cannot satisfy the next.
        std::vector<int> rids;
        std::map<int, uint64_t> positions;
        std::string why;
        EXPECT_EQ(parseRidList(c.reply, rids, &positions, &why), c.list) << c.reply;
        // The reason must be filled exactly when the reply is refused.
        EXPECT_EQ(why.empty(), c.list) << c.reply;
        // A refused reply yields no ids at all, even if good ones came first: the cut list holds
        // 1000 and 1001 before its broken line.
        EXPECT_EQ(rids, c.list ? c.rids : std::vector<int>{}) << c.reply;
        EXPECT_EQ(positions.size(), rids.size()) << c.reply;
        // Positions count ids from 0, leaving out the heading and blank lines: in the last row 5
        // is at 0 and 6 at 1. The index operator would insert a missing id as 0, so the size is
        // compared first.
        for (size_t i = 0; i < rids.size(); ++i) EXPECT_EQ(positions[rids[i]], i);
    }
    // Ids out of order and repeated: each keeps the line of its last one.
    std::vector<int> rids;
    std::map<int, uint64_t> positions;
    ASSERT_TRUE(
        parseRidList("Record ID#\r\n9\r\n4\r\n\"12\"\r\n12\r\n9\r\n5\r\n4\r\n", rids, &positions, nullptr));
    EXPECT_EQ(rids, (std::vector<int>{9, 4, 12, 12, 9, 5, 4}));
    // 9 stands at 0 and 4, 4 at 1 and 6, 12 at 2 (quoted) and 3 (bare); the later index wins each
    // time.
    EXPECT_EQ(positions, (std::map<int, uint64_t>{{4, 6}, {5, 5}, {9, 4}, {12, 3}}));
}

TEST(TextHelpers, URLDecodeAndSwap) {
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{{"a+b%20c", "a b c"},
                                                                           {"%41%42", "AB"},
                                                                           {"%4", "%4"},
                                                                           {"%zz1", "%zz1"},
                                                                           {"100%", "100%"},
                                                                           {"%", "%"},
                                                                           {"%2B", "+"}}) {
        std::string text = in;
        // An escape that is cut short or not hex stays as it is. "%2B" must end as a plus, so a
        // decoded plus may not be turned into a space afterwards.
        QuickBaseClient::URLDecode(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(TextHelpers, ScrubFilePath) {
    std::string a = "a/b:c*d?.txt", b = "x (1)-y_z.tar.gz", c = "t\tab";
    // Each refused character becomes one space, so the length stays the same; brackets, hyphen,
    // underscore, dots and even a tab pass.
    scrubFilePath(a);
    scrubFilePath(b);
    scrubFilePath(c);
    EXPECT_EQ(a, "a b c d .txt");
    EXPECT_EQ(b, "x (1)-y_z.tar.gz");
    EXPECT_EQ(c, "t\tab");
}

TEST(TextHelpers, DbidValidation) {
    std::map<std::string, std::string> settings;
    QuickBaseClient client("ua", settings);
    struct Case {
        std::string dbid;
        bool valid;
        // Tells the two refusals apart. Lengths 6 and 13 pass, 5 and 14 fail on length, but the
        // empty id is reported for its characters, not its length.
        const char* detailPart;
        // clang-format off
    } cases[] = {
        {"bqx7pm", true, ""},         {"bqx7pmr2cbqx7", true, ""},
        {"bqx7p", false, "between 6 and 13"}, {"bqx7pmr2cbqx72", false, "between 6 and 13"},
        {"", false, "can only contain"}, {"Bqx7pmr", false, "can only contain"},
        {"bqx7plr", false, "can only contain"}, {"bqx0pmr", false, "can only contain"},
        {"bqx7pmr2c~5", false, "can only contain"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A new state for each row, so an error from the row before cannot be mistaken for this
        // one's.
        requestState st;
        EXPECT_EQ(client.isDBIDValid(c.dbid, st), c.valid) << c.dbid;
        if (!c.valid) {
            EXPECT_EQ(st.errcode, "16");
            EXPECT_EQ(st.errtext, "Invalid DBID");
            EXPECT_NE(st.errdetail.find("'" + c.dbid + "'"), std::string::npos);
            EXPECT_NE(st.errdetail.find(c.detailPart), std::string::npos) << c.dbid;
        } else {
            EXPECT_EQ(st.errcode, "0");
        }
    }
}

TEST(TextHelpers, ServerHost) {
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"HTTPS://Acme.QuickBase.com/db/main", "acme.quickbase.com"},
             {"Acme.QuickBase.com", "acme.quickbase.com"},
             {"host:8443", "host:8443"}}) {
        std::string text = in;
        // Works in place: scheme and path go, the host is lower-cased, and a port stays.
        qdbXMLHTTP::getServerAndPathFromURL(text);
        EXPECT_EQ(text, out);
    }
}

TEST(TextHelpers, ProxySelection) {
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};
    // The environment belongs to the whole process, so proxy variables of the machine running the
    // test have to go first.
    auto clear = [&] {
        for (const char* n : names) unsetenv(n);
    };
    // Starts true so that the false expected below proves the call wrote it.
    bool found = true;
    clear();
    EXPECT_EQ(qdbXMLHTTP::selectProxy("1", found), "");
    EXPECT_FALSE(found);
    setenv("HTTPS_PROXY", "HTTP://proxy.example:3128", 1);
    setenv("http_proxy", "other:1", 1);
    // The HTTPS variable wins over http_proxy, and its scheme is removed whatever its case.
    EXPECT_EQ(qdbXMLHTTP::selectProxy("Y", found), "proxy.example:3128");
    EXPECT_TRUE(found);
    setenv("https_proxy", "", 1);
    // A variable set to nothing still counts as found. https_proxy is looked at before
    // HTTPS_PROXY, so its empty value hides the proxy set above.
    EXPECT_EQ(qdbXMLHTTP::selectProxy("0", found), "");
    EXPECT_TRUE(found);
    // A longer value is itself the proxy, whatever the environment holds. The socks5 scheme is
    // kept, since it changes how the proxy is spoken to; https is dropped.
    EXPECT_EQ(qdbXMLHTTP::selectProxy("socks5://gate:1080", found), "socks5://gate:1080");
    EXPECT_EQ(qdbXMLHTTP::selectProxy("https://gate:1080", found), "gate:1080");
    clear();

    // A one-character DETECTPROXY with no variable: the client records why.
    std::map<std::string, std::string> settings{{"DETECTPROXY", "1"}};
    QuickBaseClient client("ua", settings);
    // The failed search shows in the client's own state right after construction, and detection
    // ends switched off although the setting asked for it.
    EXPECT_EQ(client.state.errcode, "17");
    EXPECT_EQ(client.state.errtext, "HTTP error");
    EXPECT_EQ(client.state.errdetail,
              "No https_proxy, HTTPS_PROXY, http_proxy, HTTP_PROXY environment variables detected.");
    EXPECT_FALSE(client.transport.detectProxy);
}
