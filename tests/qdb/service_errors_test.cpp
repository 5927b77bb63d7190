// Failed requests composed into diagnostics: the SQLSTATE table (always five
// characters), where QDBSetErrorMessage stores the text, and QDBGetErrorMessage.
#include <gtest/gtest.h>

#include "client/request_state.h"
#include "tests/qdb/session_fixture.h"

namespace {

// Sets just the three texts the composer works from; the other members of the state keep their
// defaults.
requestState failure(const std::string& code, const std::string& text, const std::string& detail) {
    requestState state;
    state.errcode = code;
    state.errtext = text;
    state.errdetail = detail;
    return state;
}

}  // namespace

// A message is the five-character state twice, a bracketed source tag, then text and detail joined
// by a space that stays even when the detail is empty. Codes outside the table are padded to three
// digits behind "IM", so "3" gives IM003, "04" gives IM004 and an empty code gives IM000.
TEST(ServiceErrors, ComposedMessages) {
    struct Case {
        std::string code, text, detail, message;
        // clang-format off
    } cases[] = {
        {"17", "HTTP error", "curl error: refused",
         "08S01 08S01 [Tolvex][HTTP]HTTP error curl error: refused"},
        {"18", "x", "y", "08S01 08S01 [Tolvex][HTTP]x y"},
        {"4", "Invalid ticket", "d", "28000 28000 [Tolvex][QuickBase]Invalid ticket d"},
        {"19", "t", "d", "S0022 S0022 [Tolvex][QuickBase]t d"},
        {"20", "Unknown username/password", "", "28000 28000 [Tolvex][QuickBase]Unknown username/password "},
        {"24", "Invalid application token", "d", "28000 28000 [Tolvex][QuickBase]Invalid application token d"},
        {"83", "t", "d", "28000 28000 [Tolvex][QuickBase]t d"},
        {"16", "Invalid DBID", "", "IM016 IM016 [Tolvex][QuickBase]Invalid DBID "},
        {"3", "t", "d", "IM003 IM003 [Tolvex][QuickBase]t d"},
        {"04", "t", "d", "IM004 IM004 [Tolvex][QuickBase]t d"},
        {"", "", "", "IM000 IM000 [Tolvex][QuickBase] "},
        // Codes of four or more digits cannot follow "IM": the code moves into the text.
        {"1003", "Bad XML", "line 3",
         "HY000 HY000 [Tolvex][QuickBase]QuickBase error 1003: Bad XML line 3"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string message = prependSQLErrorString(failure(c.code, c.text, c.detail));
        EXPECT_EQ(message, c.message) << "code " << c.code;
        // Two states of five characters and the space between them make 11. The assertion stops
        // the test here, because the indexing and substr calls below need that length.
        ASSERT_GE(message.size(), 11u);
        EXPECT_EQ(message[5], ' ');
        EXPECT_EQ(message.substr(0, 5), message.substr(6, 5));
    }
}

// Detail and composed message are each cut to 511 characters on their own. The message starts with
// 46 characters of states, tags and text, so 465 of the 600 detail characters fit in it.
TEST(ServiceErrors, SetErrorMessageStoresCutTextsEverywhere) {
    qdbtest::Session session;
    QDB* qdb = session.open();
    qdb->currentStatement = session.stmt;
    (void)session.dbc->error.set(5);
    requestState failed = failure("4", "Invalid ticket", std::string(600, 'd'));
    QDBSetErrorMessage(qdb, failed, false);

    EXPECT_EQ(qdb->lastResult, 999);
    EXPECT_EQ(qdb->cache.client.state.errcode, "4");
    EXPECT_EQ(session.stmt->error.code(), 999);
    EXPECT_EQ(session.stmt->error.detail(), std::string(511, 'd'));
    EXPECT_EQ(session.stmt->error.message().size(), 511u);
    EXPECT_EQ(session.stmt->error.message().substr(0, 11), "28000 28000");
    EXPECT_EQ(session.dbc->error.message(), session.stmt->error.message());
    EXPECT_EQ(session.env.error.message(), session.stmt->error.message());
    // Still the 5 set before the call: the connection receives the text but keeps its code, while
    // the statement gets 999.
    EXPECT_EQ(session.dbc->error.code(), 5);  // the caller sets its own code

    // Longer than any stored message, so leftovers of the old content would show in the
    // comparison.
    std::string text = std::string(2000, 'z');
    // With lastResult at 999 from the failure above, the stored statement message is returned
    // instead of an "ErrCode" text.
    QDBGetErrorMessage(qdb, text);
    EXPECT_EQ(text, session.stmt->error.message());
}

// The session has a statement, but currentStatement is not set to it, so its error must stay
// untouched.
TEST(ServiceErrors, WithoutCurrentStatementOnlyConnectionAndEnvironment) {
    qdbtest::Session session;
    QDB* qdb = session.open();
    requestState failed = failure("17", "HTTP error", "down");
    QDBSetErrorMessage(qdb, failed, false);
    EXPECT_EQ(session.stmt->error.code(), 0);
    EXPECT_TRUE(session.stmt->error.message().empty());
    EXPECT_EQ(session.dbc->error.message(), "08S01 08S01 [Tolvex][HTTP]HTTP error down");
}

TEST(ServiceErrors, GetErrorMessageForDriverCodes) {
    qdbtest::Session session;
    QDB* qdb = session.open();
    std::string text = "an older, much longer message";
    // No request failed here; a result other than 999 is turned into a text holding the number
    // itself, negative ones included.
    qdb->lastResult = 1001;
    QDBGetErrorMessage(qdb, text);
    EXPECT_EQ(text, "S0000 ErrCode:1001");
    qdb->lastResult = -1;
    QDBGetErrorMessage(qdb, text);
    EXPECT_EQ(text, "S0000 ErrCode:-1");
    // The lookup also writes the text it builds to the environment.
    EXPECT_EQ(session.env.error.message(), "S0000 ErrCode:-1");
}

// The line holds the bare detail, without states or tags. The MSysConf match is case-sensitive, so
// the lower-case spelling is printed.
TEST(ServiceErrors, MsAccessCallersAlsoGetALineOnStandardOutput) {
    struct Case {
        std::string detail;
        bool retrying;
        std::string printed;
    } cases[] = {
        {"Table not found", false, "Table not found, Tolvex ODBC 2021 (32 and 64 bit Macintosh) for QuickBase\n"},
        {"Table not found", true, ""},    // the caller sends the work again
        {"no MSysConf here", false, ""},  // Access probes MSysConf; that failure is expected
        {"no msysconf here", false,
         "no msysconf here, Tolvex ODBC 2021 (32 and 64 bit Macintosh) for QuickBase\n"},
    };
    for (const Case& c : cases) {
        // A fresh session for each case, so the 999 checked at the end cannot be left from the
        // case before.
        qdbtest::Session session;
        QDB* qdb = session.open();
        qdb->msAccessCaller = true;
        requestState failed = failure("32", "No such database", c.detail);
        ::testing::internal::CaptureStdout();
        QDBSetErrorMessage(qdb, failed, c.retrying);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.detail;
        // Holds for the silent cases too: suppressing the line does not suppress the error.
        EXPECT_EQ(qdb->lastResult, 999);
    }
}
