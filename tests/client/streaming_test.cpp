// XML replies fed through the transfer's write callback in small chunks, then
// the judgement of the reply: a 2xx reply cut short or left open is a failure,
// never a partial success; an error page fails by its status, keeping the
// service's code when it named one.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/posting.h"
#include "client/reply_base.h"
#include "client/request_state.h"

namespace {

// What is left of one simulated transfer once its parser and handler data are gone: the judged
// state and a copy of the collected text.
struct Outcome {
    bool accepted = true;  // every chunk was taken (false: the transfer would stop)
    requestState st;
    std::string result;
};

// Status and header code are set before any byte is fed, because the judgement weighs them against
// what the body says. The Expat handlers share info as their user data, while the callback reaches
// the parser through the state.
Outcome stream(const std::string& body, const std::string& status, const std::string& headerCode) {
    Outcome out;
    out.st.httpStatus = status;
    out.st.errcode = headerCode;  // what the header callback left
    std::string ticket;
    singleResultExpatUserInfo info;
    bindReplyRecord(info, out.st, ticket);
    info.targetElement = "numMatches";
    XMLParser parser(nullptr);
    XML_SetUserData(parser.handle, &info);
    XML_SetElementHandler(parser.handle, startElementSingleResult, endElementSingleResult);
    XML_SetCharacterDataHandler(parser.handle, characterHandlerSingleResult);
    out.st.parser = &parser;
    // Three bytes at a time splits tags between calls: "<errcode>" arrives as "<er", "rco", "de>".
    // The last chunk may be shorter, and an empty body never reaches the callback at all.
    for (size_t pos = 0; pos < body.size(); pos += 3) {
        std::string chunk = body.substr(pos, 3);
        // As with libcurl, a count other than the one offered means the write was refused, so
        // nothing more is fed.
        if (curlResponseCallback(chunk.data(), 1, chunk.size(), &out.st) != chunk.size()) {
            out.accepted = false;
            break;
        }
    }
    // A refused chunk leaves no parse to finish, so the judgement gets a null parser in that case.
    judgeXmlReply(out.st, out.accepted ? &parser : nullptr, "host.example");
    // The parser is local and the state is returned, so the pointer must not outlive this call.
    out.st.parser = nullptr;
    out.result = info.result;
    return out;
}

}  // namespace

TEST(Streaming, CutOrMalformedRepliesFail) {
    const std::string whole = "<qdbapi><errcode>0</errcode><numMatches>5</numMatches></qdbapi>";
    // Every chunk of this is well-formed so far and is accepted; the missing root end tag shows
    // only at the final judgement.
    const std::string cut = "<qdbapi><errcode>0</errcode><numMatches>5</numMatches>";
    const std::string cutError = "<qdbapi><errcode>24</errcode><errtext>Bad</errtext>";
    struct Case {
        const char* name;
        std::string body, status, headerCode;
        bool accepted;
        // A header code of 24 survives a 404, whereas 0 becomes 17 even when the page itself is
        // well-formed and reports 0. On a 200, the 24 inside a cut body gives way to 1003.
        std::string errcode, errtext;
        // clang-format off
    } cases[] = {
        {"whole", whole, "200", "0", true, "0", ""},
        {"cut", cut, "200", "0", true, "1003", "XML Parse error."},
        {"empty", "", "200", "0", true, "1003", "XML Parse error."},
        {"cut with service code on 2xx", cutError, "200", "0", true, "1003", "XML Parse error."},
        {"error page named by header", "<html><body>gone", "404", "24", true, "24", "RESPONSE CODE 404"},
        {"empty error page", "", "500", "0", true, "17", "RESPONSE CODE 500"},
        {"well-formed error page", whole, "404", "0", true, "17", "RESPONSE CODE 404"},
        {"redirect", "", "301", "0", true, "17", "RESPONSE CODE 301"},
        {"malformed mid-stream", "<qdbapi><a></b></qdbapi>", "200", "0", false, "1003", "XML Parse error."},
    };
    // clang-format on
    for (const auto& c : cases) {
        Outcome out = stream(c.body, c.status, c.headerCode);
        EXPECT_EQ(out.accepted, c.accepted) << c.name;
        EXPECT_EQ(out.st.errcode, c.errcode) << c.name;
        EXPECT_EQ(out.st.errtext, c.errtext) << c.name;
        // Only the prefix is compared, since the position after it depends on the body.
        if (c.errcode == "1003") {
            EXPECT_EQ(out.st.errdetail.rfind(" XML Parse error at line ", 0), 0u) << c.name;
        }
    }
    EXPECT_EQ(stream("", "301", "0").st.errdetail,
              "Redirect encountered, because table is not on the server: host.example");
    EXPECT_EQ(stream(whole, "200", "0").result, "5");
}

TEST(Streaming, PathSegmentsAreEncoded) {
    EXPECT_EQ(apiPath("bqx7pmr2c", "API_GetSchema"), "/db/bqx7pmr2c?a=API_GetSchema");
    EXPECT_EQ(apiPath("main", "API_GrantedDBs"), "/db/main?a=API_GrantedDBs");
    // Escaping the separators keeps a value from adding a parameter or fragment, and escaping dots
    // as well as slashes keeps ".." from acting as a path step.
    EXPECT_EQ(encodePathSegment("a?b=c&d#/../e f"), "a%3Fb%3Dc%26d%23%2F%2E%2E%2Fe%20f");
    EXPECT_EQ(encodePathSegment("Ab9-_~"), "Ab9-_~");
}
