// Multipart bodies and credential parts: exact part bytes, boundaries that no
// value can contain, file names that cannot add header lines, and the
// credential parts that start every request.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "client/multipart.h"
#include "client/quickbase_client.h"

namespace {

// The part names of a body in order, read from its Content-Disposition lines.
std::vector<std::string> partNames(const requestState& st) {
    std::vector<std::string> names;
    // The marker is built from the boundary the state holds now, so a delimiter written with an
    // earlier boundary is not counted as a part.
    const std::string marker = "--" + st.boundary + "\r\nContent-Disposition: form-data; name=\"";
    for (size_t pos = st.body.find(marker); pos != std::string::npos; pos = st.body.find(marker, pos + 1)) {
        size_t start = pos + marker.size();
        // The name runs to the next quote, which leaves out a "; filename=" that may follow it.
        names.push_back(st.body.substr(start, st.body.find('"', start) - start));
    }
    return names;
}

// Gives the value of the first part with that name, or "<missing>". The header must end right
// after the name, so a part with a file name is not found by this.
std::string partValue(const requestState& st, const std::string& name) {
    const std::string head = "name=\"" + name + "\"\r\n\r\n";
    size_t start = st.body.find(head);
    if (start == std::string::npos) return "<missing>";
    start += head.size();
    size_t end = st.body.find("\r\n--" + st.boundary, start);
    // The last part has no delimiter after it, as the body is not closed yet; the 2 takes off the
    // CR LF that ends the part. A body ending in "b\r\n" gives "b".
    if (end == std::string::npos) end = st.body.size() - 2;
    return st.body.substr(start, end - start);
}

}  // namespace

TEST(Multipart, PartBytesAreExact) {
    requestState st;
    multipart::start(st);
    multipart::appendPart(st, "a", "b");
    EXPECT_EQ(st.body, "--" + st.boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb\r\n");
    const std::string file = "x.pdf";
    // The length is given because the value starts with a NUL, at which a plain literal would end.
    multipart::appendPart(st, "_fid_6", std::string("\0\r\n", 3), &file);
    // The value's own CR LF stays in front of the one that ends the part, so the bytes after the
    // blank line are 00 0D 0A 0D 0A.
    EXPECT_NE(st.body.find("name=\"_fid_6\"; filename=\"x.pdf\"\r\n\r\n" + std::string("\0\r\n", 3) + "\r\n"),
              std::string::npos);
}

TEST(Multipart, BoundaryIsRandomPerRequest) {
    requestState a, b;
    multipart::start(a);
    multipart::start(b);
    EXPECT_NE(a.boundary, b.boundary);
    EXPECT_GE(a.boundary.size(), 40u);
}

TEST(Multipart, ValueHoldingTheBoundaryCannotAddParts) {
    requestState st;
    multipart::start(st);
    multipart::appendPart(st, "first", "1");
    // A copy, since appending a value that holds the boundary replaces the one in the state.
    const std::string old = st.boundary;
    // A complete delimiter and header made with the boundary in force. If that boundary stayed,
    // the body would read as four parts, one of them named "mergeFieldId".
    const std::string forged = "x\r\n--" + old +
                               "\r\nContent-Disposition: form-data; name=\"mergeFieldId\"\r\n\r\n6";
    multipart::appendPart(st, "records_csv", forged);
    multipart::appendPart(st, "last", "2");
    EXPECT_NE(st.boundary, old);
    // The names are searched with the new boundary, so "first" is found only if the delimiter
    // written before the change was rewritten as well.
    EXPECT_EQ(partNames(st), (std::vector<std::string>{"first", "records_csv", "last"}));
    // The value still holds the old boundary: changing the delimiters must not touch the bytes of
    // a value.
    EXPECT_EQ(partValue(st, "records_csv"), forged);
    EXPECT_EQ(partValue(st, "first"), "1");
}

TEST(Multipart, FileNameCannotBreakTheHeader) {
    requestState st;
    multipart::start(st);
    // The quote, CR, LF and backslash are dropped and the rest is joined, so the text meant as a
    // header line stays inside the file name.
    const std::string evil = "a\"\r\nX-Evil: 1\\.txt";
    multipart::appendPart(st, "_fid_7", "data", &evil);
    EXPECT_NE(st.body.find("filename=\"aX-Evil: 1.txt\"\r\n\r\ndata"), std::string::npos);
}

// One set of settings and the names of the credential parts it must produce, in order.
struct CredentialCase {
    const char* name;
    std::map<std::string, std::string> settings;
    std::vector<std::string> parts;
};

class Credentials : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(Credentials, ComeFirstInTheirOrder) {
    // A copy, because the parameter is const and the server setting has to be added.
    auto settings = GetParam().settings;
    settings["QUICKBASESERVER"] = "localhost";
    QuickBaseClient client("test-agent", settings);
    requestState st;
    // Leftovers of an earlier reply, to show which of them InitRequest resets: the code goes back
    // to "0", the text stays.
    st.errcode = "17";
    st.errtext = "HTTP error";
    client.InitRequest(st);
    // Added after InitRequest, so the credential parts must all stand in front of it.
    client.addParameter(st, "query", "q");
    auto expected = GetParam().parts;
    expected.push_back("query");
    EXPECT_EQ(partNames(st), expected);
    EXPECT_EQ(st.errcode, "0");
    EXPECT_EQ(st.errtext, "HTTP error");  // kept until a reply overwrites it
}

// A ticket wins over the user name. Without one, PWDISPASSWORD "1" gives user name, password and
// application token, and "0" gives a user token if there is a user. The value " 1" equals neither,
// so the password is sent but no application token.
INSTANTIATE_TEST_SUITE_P(
    Settings, Credentials,
    ::testing::Values(
        CredentialCase{
            "TicketAndAppToken", {{"TICKET", "t1"}, {"UID", "u"}, {"PWDISPASSWORD", "1"}}, {"ticket", "apptoken"}},
        CredentialCase{"UserToken", {{"UID", "u"}, {"PWD", "tok"}, {"PWDISPASSWORD", "0"}}, {"usertoken"}},
        CredentialCase{"Password",
                       {{"UID", "u"}, {"PWD", "p"}, {"PWDISPASSWORD", "1"}},
                       {"username", "password", "apptoken"}},
        CredentialCase{"NoUserAppTokenOnly", {{"PWDISPASSWORD", "1"}}, {"apptoken"}},
        CredentialCase{"NoUserNoToken", {{"PWDISPASSWORD", "0"}}, {}},
        CredentialCase{"OtherKindNoAppToken",
                       {{"UID", "u"}, {"PWD", "p"}, {"PWDISPASSWORD", " 1"}},
                       {"username", "password"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialsValues, TokensAndTicketReset) {
    std::map<std::string, std::string> settings{
        {"UID", "u"}, {"PWD", "pw"}, {"PWDISPASSWORD", "1"}, {"APPTOKEN", "app1"}, {"TICKET", "tk"}};
    QuickBaseClient client("ua", settings);
    requestState st;
    client.InitRequest(st);
    EXPECT_EQ(partValue(st, "ticket"), "tk");
    EXPECT_EQ(partValue(st, "apptoken"), "app1");
    // With the ticket emptied, the next request on the same state falls back to user name and
    // password, and the exact list shows no ticket part left over.
    client.setTicket("");
    client.InitRequest(st);
    EXPECT_EQ(partNames(st), (std::vector<std::string>{"username", "password", "apptoken"}));
    EXPECT_EQ(partValue(st, "password"), "pw");
}
