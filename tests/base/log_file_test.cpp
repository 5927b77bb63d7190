// Unit tests of the log file opener: secrets masked, owner-only mode, and no
// writing through a planted symbolic link.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "tests/support/small_stack.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogFile, MasksCredentials) {
    struct Case {
        const char* text;
        const char* masked;
        // clang-format off
    } cases[] = {
        {"UID=ann;PWD=secret;APPID=x", "UID=ann;PWD=***;APPID=x"},
        {"pwd={a;}}b};X=1", "pwd=***;X=1"},
        {"a=1&usertoken=abc&b=2", "a=1&usertoken=***&b=2"},
        {"<ticket>9_abc</ticket><udata>x</udata>", "<ticket>***</ticket><udata>x</udata>"},
        {"Cookie: TICKET=abc123", "Cookie: TICKET=***"},
        {"name=\"apptoken\"\r\n\r\ncw7zq3\r\n--b", "name=\"apptoken\"\r\n\r\n***\r\n--b"},
        {"select * from t where x='password'", "select * from t where x='password'"},
        {"PWD = x;Ticket ={a}}b}&x", "PWD = ***;Ticket =***&x"},
        {"pwd={a}}b", "pwd=***}b"},
        {"xpwd=1;my_ticket=2;TICKET=3", "xpwd=1;my_ticket=***;TICKET=***"},
        {"<PassWord>p</x><ticket>t", "<PassWord>***</x><ticket>t"},
        {"NAME=\"Ticket\"\r\nContent-Type: text/plain\r\n\r\nabc\r\n", "NAME=\"Ticket\"\r\nContent-Type: text/plain\r\n\r\n***\r\n"},
        {"name=\"ticket\"\r\nno blank line", "name=\"ticket\"\r\nno blank line"},
        // An empty value before blanks does not swallow the next key.
        {"PWD=   APPTOKEN=tok;x=1", "PWD=   APPTOKEN=***;x=1"},
        {"PWD= \n usertoken = abc", "PWD= ***\n usertoken = ***"},
        {"pwd=\tticket={a b}", "pwd=\tticket=***"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.masked, maskSecrets(c.text)) << c.text;
}

// The connection's own secrets are masked wherever the service echoes them.
TEST(LogFile, MasksGivenValuesAnywhere) {
    const std::vector<std::string> values{"Analytical-Engine1", "", "tok_9x"};
    EXPECT_EQ(maskSecrets("Invalid Analytical-Engine1, tok_9xtok_9x.", values), "Invalid ***, ******.");
    EXPECT_EQ(maskSecrets("nothing here PWD=a", values), "nothing here PWD=***");
    EXPECT_EQ(maskSecrets("ab", {"abc"}), "ab");
}

// A secret is masked where it stands as a value, not inside another word: a
// one-letter password must neither garble nor give itself away.
TEST(LogFile, MasksGivenValuesOnlyWhereTheyStandAlone) {
    // clang-format off
    const struct { const char* text; const char* secret; const char* masked; } cases[] = {
        {"Could not resolve host: db", "b", "Could not resolve host: db"},
        {"SELECT Name FROM bq9crmcst", "b", "SELECT Name FROM bq9crmcst"},
        {"password b refused; (b) 'b' b", "b", "password *** refused; (***) '***' ***"},
        {"b", "b", "***"},
        {"xx-Engine1 Engine1x Engine1", "Engine1", "xx-*** Engine1x ***"},
        {"!pw! and a!pw!b", "!pw!", "*** and a***b"},
        {"tok_9x_tail", "tok_9x", "tok_9x_tail"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(maskValues(c.text, {c.secret}), c.masked) << c.text;
}

// Logged text is of any length: the masking scans it without recursion.
TEST(LogFile, MasksLongTextOnASmallStack) {
    const std::string tail(200000, 'a');
    std::string masked, unclosed, element, many;
    std::string values;
    for (int i = 0; i < 150000; ++i) values += "pwd={a ";
    testsupport::onSmallStack([&] {
        // Each value is unclosed: the brace scan is shared, not repeated.
        many = maskSecrets(values);
        masked = maskSecrets("PWD={" + tail);
        unclosed = maskSecrets("x=1;" + std::string(100000, '}') + "pwd={" + tail + "}}");
        element = maskSecrets("<ticket>" + tail + "</ticket>" + std::string(50000, '<'));
    });
    EXPECT_EQ(many.size(), values.size() / 7 * 8);
    EXPECT_EQ(many.substr(0, 16), "pwd=*** pwd=*** ");
    EXPECT_EQ(masked, "PWD=***");
    EXPECT_EQ(unclosed, "x=1;" + std::string(100000, '}') + "pwd=***}");
    EXPECT_EQ(element, "<ticket>***</ticket>" + std::string(50000, '<'));
}

TEST(LogFile, AppendsOwnerOnlyAndRefusesSymlinks) {
    char dir[] = "/tmp/tolvex-log-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string log = std::string(dir) + "/log";
    std::string target = std::string(dir) + "/target";
    std::string link = std::string(dir) + "/link";

    ASSERT_TRUE(appendToLogAt(log, "one PWD=x\n"));
    ASSERT_TRUE(appendToLogAt(log, "two\n"));
    EXPECT_EQ("one PWD=***\ntwo\n", slurp(log));
    struct stat info {};
    ASSERT_EQ(0, stat(log.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);

    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    EXPECT_FALSE(appendToLogAt(link, "planted\n"));
    EXPECT_EQ("keep", slurp(target));

    // A FIFO is neither waited on nor written, with or without a reader.
    std::string fifo = std::string(dir) + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_FALSE(appendToLogAt(fifo, "nobody reads\n"));
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(appendToLogAt(fifo, "refused\n"));
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);

    // An existing file of ours with a wider mode is made owner-only.
    std::string wide = std::string(dir) + "/wide";
    { std::ofstream(wide) << "old\n"; }
    ASSERT_EQ(0, chmod(wide.c_str(), 0644));
    ASSERT_TRUE(appendToLogAt(wide, "new\n"));
    ASSERT_EQ(0, stat(wide.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    EXPECT_EQ("old\nnew\n", slurp(wide));

    // The test path override takes appendToLog there and back.
    std::string redirected = std::string(dir) + "/redirected";
    setLogPathForTesting(redirected.c_str());
    EXPECT_TRUE(appendToLog("here\n"));
    setLogPathForTesting(nullptr);
    EXPECT_EQ("here\n", slurp(redirected));

    std::remove(redirected.c_str());
    std::remove(wide.c_str());
    std::remove(fifo.c_str());
    std::remove(link.c_str());
    std::remove(target.c_str());
    std::remove(log.c_str());
    rmdir(dir);
}

}  // namespace
