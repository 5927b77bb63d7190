// The client's toolbox of encoders, which nothing in the driver calls: URL,
// hexadecimal and base64 encoders, name/value pairs with the credentials filled
// in, the lower-casing members and the form-scraping handlers fed by expat;
// and cleanupServerName beside the transport's host normaliser.
#include <gtest/gtest.h>

#include <expat.h>

#include <map>
#include <string>

#include "client/form_helpers.h"
#include "client/quickbase_client.h"
#include "client/transport.h"

namespace {

TEST(TextHelpers, Encoders) {
    const std::pair<std::string, std::string> urls[] = {
        {" ", "+"},
        {"a-b.c", "a%2Db%2Ec"},
        {"~(x)!*'_", "~(x)!*'_"},
        {"", ""},
        {"a b-c.d", "a+b%2Dc%2Ed"},
        {"AZaz09", "AZaz09"},
        {"&=/?%", "%26%3D%2F%3F%25"},
        {std::string("\xE9\0", 2), "%E9%00"},
    };
    for (const auto& [text, encoded] : urls) EXPECT_EQ(encoded, QuickBaseClient::urlencode(text)) << text;

    const std::pair<char, const char*> hex[] = {
        {'-', "2D"}, {static_cast<char>(233), "E9"}, {'\0', "00"}, {static_cast<char>(255), "FF"}, {'z', "7A"}};
    for (const auto& [byte, digits] : hex) EXPECT_EQ(digits, QuickBaseClient::char2hex(byte)) << int(byte);

    const std::pair<const char*, int> values[] = {{"4f", 79},  {"4F", 79},   {"00", 0},
                                                  {"ff", 255}, {"zz", 2074}, {"0z", 122}};
    for (const auto& [text, value] : values) EXPECT_EQ(value, QuickBaseClient::IntFromHex(text)) << text;

    // Appended to what the output holds; one, two and three bytes of a last group.
    const std::pair<std::string, std::string> base64[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\0", 3), "//4A"},
    };
    for (const auto& [input, encoded] : base64) {
        std::string out = ">";
        EXPECT_TRUE(base64Encode(input, out));
        EXPECT_EQ(">" + encoded, out) << input;
    }

    std::map<std::string, std::string> settings{{"UID", "me@x.org"}, {"PWD", "se cret"}};
    QuickBaseClient client("ua", settings);
    struct Pairs {
        std::map<std::string, std::string> pairs;
        bool fill;
        const char* joined;
    } cases[] = {
        {{{"b", "2"}, {"a", "1"}, {"c", ""}}, false, "a=1&b=2&c="},
        {{{"Login", "x"}, {"password", "y"}}, false, "Login=x&password=y"},
        // "user|login" is tested first: user_password gets the user name too.
        {{{"Login", "x"}, {"user_password", "y"}, {"PassWord", "z"}, {"other", "o"}},
         true,
         "Login=me%40x%2Eorg&PassWord=se+cret&other=o&user_password=me%40x%2Eorg"},
        {{{"a b", "c d"}}, true, "a+b=c+d"},
        {{}, true, ""},
    };
    for (const Pairs& c : cases) {
        std::string out;
        client.buildURLEncodedNameValuePairs(out, c.pairs, c.fill);
        EXPECT_EQ(c.joined, out);
    }
    std::string kept = "x=1";
    client.buildURLEncodedNameValuePairs(kept, {{"y", "2"}}, false);
    EXPECT_EQ("x=1y=2", kept);  // appended; no "&" before the first pair of a call

    std::string lowered = "stale";
    QuickBaseClient::crushToLower("AbC\xC9z", lowered);
    EXPECT_EQ("abc\xC9z", lowered);
    EXPECT_EQ("mixed_case 9", QuickBaseClient::crushToLower("MiXeD_CaSe 9"));
    EXPECT_EQ("", QuickBaseClient::crushToLower(""));
}

// A page parsed with the form-scraping handlers, as expat calls them.
xHTMLFormExpatUserInfo scrape(const std::string& page) {
    xHTMLFormExpatUserInfo form;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &form);
    XML_SetElementHandler(parser, startElementxHTMLForm, endElementxHTMLForm);
    XML_SetCharacterDataHandler(parser, characterHandlerxHTMLForm);
    EXPECT_EQ(XML_STATUS_OK, XML_Parse(parser, page.data(), static_cast<int>(page.size()), 1)) << page;
    XML_ParserFree(parser);
    return form;
}

TEST(FormScraping, FieldsByType) {
    const xHTMLFormExpatUserInfo form = scrape(
        "<html><body><form action=\"/db/main?a=signin\" method=\"post\">"
        "<input type=\"hidden\" name=\"token\" value=\"t1\"/>"
        "<input type=\"hidden\" name=\"novalue\"/>"
        "<input name=\"plain\" value=\"p\"/>"
        "<input type=\"\" name=\"emptytype\" value=\"e\"/>"
        "<input type=\"text\" name=\"user\" value=\"u\"></input>"
        "<input type=\"password\" name=\"pw\" value=\"\"/>"
        "<input type=\"image\" name=\"go\" src=\"go.png\"/>"
        "<input type=\"checkbox\" name=\"remember\" value=\"1\"/>"
        "<input type=\"hidden\" value=\"nameless\"/>"
        "<label>Text <b>here</b></label>"
        "</form></body></html>");
    EXPECT_EQ("/db/main?a=signin", form.formAction);
    const std::map<std::string, std::string> hidden{
        {"token", "t1"}, {"novalue", ""}, {"go.x", "1"}, {"go.y", "1"}};
    const std::map<std::string, std::string> text{{"plain", "p"}, {"emptytype", "e"}, {"user", "u"}, {"pw", ""}};
    EXPECT_EQ(hidden, form.hiddenInputs);
    EXPECT_EQ(text, form.textInputs);
    // After the last end tag everything of the tag is emptied.
    EXPECT_TRUE(form.elementName.empty());
    EXPECT_TRUE(form.attributes.empty());
    EXPECT_TRUE(form.text.empty());
}

TEST(FormScraping, HandlersStepByStep) {
    xHTMLFormExpatUserInfo form;
    const char* formAtts[] = {"method", "post", nullptr};
    startElementxHTMLForm(&form, "form", formAtts);
    EXPECT_EQ("form", form.elementName);
    EXPECT_EQ("", form.formAction);  // a form without "action"
    characterHandlerxHTMLForm(&form, "abcdef", 3);
    EXPECT_EQ("abc", form.text);
    const char* inputAtts[] = {"name", "a", "value", "1", nullptr};
    startElementxHTMLForm(&form, "input", inputAtts);
    EXPECT_EQ("", form.text);                      // emptied at a start tag
    EXPECT_EQ("post", form.attributes["method"]);  // kept until an end tag
    endElementxHTMLForm(&form, "input");
    EXPECT_EQ("1", form.textInputs["a"]);
    characterHandlerxHTMLForm(&form, "lost", 4);  // no element: not gathered
    EXPECT_EQ("", form.text);
    endElementxHTMLForm(&form, "form");
    EXPECT_EQ(1u, form.textInputs.size());
}

TEST(CleanupServerName, ReducesAnAddressToItsHost) {
    struct Case {
        const char* address;
        const char* host;
    } cases[] = {
        // A scheme, upper case, a path and two labels before the domain: the first label goes.
        {"https://Team.Realm.QuickBase.com/db/main", "realm.quickbase.com"},
        {"a.b.c.quickbase.com", "b.c.quickbase.com"},
        // One label before the domain: lower-cased, otherwise unchanged.
        {"Realm.QuickBase.com", "realm.quickbase.com"},
        {"//realm.quickbase.com/", "realm.quickbase.com"},
        // Another domain, and a text no longer than the suffix.
        {"HTTPS://Example.org/x", "example.org"},
        {"team.realm.example.org", "team.realm.example.org"},
        {".quickbase.com", ".quickbase.com"},
        {"quickbase.com", "quickbase.com"},
        {"127.0.0.1:8443", "127.0.0.1:8443"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.host, cleanupServerName(c.address)) << c.address;
}

}  // namespace
