// Unit tests of the log file opener: secrets masked, owner-only mode, and no
// writing through a planted symbolic link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log_file.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogFile, MasksCredentials)
{
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"UID=ann;PWD=secret;APPID=x", "UID=ann;PWD=***;APPID=x"},
        {"pwd={a;}}b};X=1", "pwd=***;X=1"},
        {"a=1&usertoken=abc&b=2", "a=1&usertoken=***&b=2"},
        {"<ticket>9_abc</ticket><udata>x</udata>", "<ticket>***</ticket><udata>x</udata>"},
        {"Cookie: TICKET=abc123", "Cookie: TICKET=***"},
        {"name=\"apptoken\"\r\n\r\ncw7zq3\r\n--b", "name=\"apptoken\"\r\n\r\n***\r\n--b"},
        {"select * from t where x='password'", "select * from t where x='password'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.masked, maskSecrets(c.text)) << c.text;
}

TEST(LogFile, AppendsOwnerOnlyAndRefusesSymlinks)
{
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

    std::remove(link.c_str());
    std::remove(target.c_str());
    std::remove(log.c_str());
    rmdir(dir);
}

}  // namespace
