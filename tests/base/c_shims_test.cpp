// The C-library shims of base/c_shims.h, which nothing in the
// driver calls: the copies and the overlapping move, the three-way comparison,
// and the file and directory helpers on a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/c_shims.h"

namespace {

TEST(BufferShims, CopyAndMoveAsSpecified) {
    // _fmemmove over five bytes: the destination after the source copies from
    // the last byte down, so the first is not repeated; before it, from the first up.
    struct Move {
        const char* bytes;
        int destination, source;
        unsigned long count;
        const char* after;
    } moves[] = {
        {"1234x", 1, 0, 4, "11234"}, {"x1234", 0, 1, 4, "12344"},
        {"abcde", 0, 0, 5, "abcde"}, {"abcde", 2, 0, 0, "abcde"},  // a count of 0 copies nothing
        {"abcde", 3, 0, 2, "abcab"},                               // apart: a plain copy
    };
    for (const Move& m : moves) {
        unsigned char buffer[6];
        std::memcpy(buffer, m.bytes, 6);
        _fmemmove(buffer + m.destination, buffer + m.source, m.count);
        EXPECT_EQ(0, std::memcmp(buffer, m.after, 5)) << m.bytes << " " << m.destination;
    }

    struct Copy {
        const char* source;
        short n;
        const char* written;
    } copies[] = {
        {"abcdef", 3, "abc"},     {"abcdef", -1, "abcdef"}, {"abcdef", 6, "abcdef"},
        {"abcdef", 40, "abcdef"}, {"abcdef", 0, ""},        {"", 5, ""},
    };
    for (const Copy& c : copies) {
        char buffer[16];
        std::memset(buffer, 'z', sizeof buffer);
        safeStringCopy(buffer, c.source, c.n);
        EXPECT_STREQ(c.written, buffer) << c.source << " " << c.n;
    }

    char buffer[16];
    lstrcpy_p(buffer, "ab");
    EXPECT_STREQ("ab", buffer);
    lstrcat_p(buffer, "cd");
    EXPECT_STREQ("abcd", buffer);
    lstrcat_p(buffer, "");
    EXPECT_STREQ("abcd", buffer);
    lstrcpy_p(buffer, "");
    EXPECT_STREQ("", buffer);
}

TEST(CaseHelpers, CompareStringAnswersOneTwoOrThree) {
    struct Case {
        unsigned int flags;
        const char *a, *b;
        int answer;
    } cases[] = {
        {1, "abc", "ABC", 2},   {0, "abc", "ABC", 3}, {0, "ABC", "abc", 1},
        {0, "abc", "abc", 2},   {1, "ab", "ABC", 1},  {1, "b", "A", 3},
        {3, "Name", "NAME", 2}, {0, "\xE9", "a", 3},  // without the flag bytes compare unsigned
        {1, "\xE9", "a", 1},                          // strcmpi: 128 and above order before ASCII
    };
    for (const Case& c : cases) {
        // The locale and both lengths play no part.
        EXPECT_EQ(c.answer, CompareString(0, c.flags, c.a, -1, c.b, -1)) << c.flags << " " << c.a << " " << c.b;
        EXPECT_EQ(c.answer, CompareString(1033, c.flags, c.a, 1, c.b, 99)) << c.flags << " " << c.a << " " << c.b;
    }
}

TEST(LocalMachine, DirectoriesAreOwnerOnly) {
    std::string base = ::testing::TempDir() + "tolvex-dir-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base.data()));
    std::string dir = base + "/files";
    EXPECT_FALSE(createDir(dir));  // created
    struct stat info {};
    ASSERT_EQ(0, stat(dir.c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(0u, info.st_mode & 077u);
    EXPECT_TRUE(createDir(dir));                      // already there
    EXPECT_TRUE(createDir(dir + "/missing/parent"));  // no parents are made
    EXPECT_TRUE(doesDirectoryExist(dir));
    std::string cannot = dir + "/missing/parent";
    EXPECT_TRUE(doesDirectoryExist(cannot));
    EXPECT_NE(0, stat(cannot.c_str(), &info));
    std::string made = dir + "/made";
    EXPECT_TRUE(doesDirectoryExist(made));
    EXPECT_EQ(0, stat(made.c_str(), &info));

    // unlink removes a file and an empty directory, and answers true always.
    std::string file = dir + "/note.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_TRUE(unlink(file.data()));
    EXPECT_NE(0, stat(file.c_str(), &info));
    EXPECT_TRUE(unlink(made.data()));
    EXPECT_NE(0, stat(made.c_str(), &info));
    EXPECT_TRUE(unlink(file.data()));  // already gone
    EXPECT_TRUE(unlink(dir.data()));
    EXPECT_NE(0, stat(dir.c_str(), &info));
    rmdir(base.c_str());
}

}  // namespace
