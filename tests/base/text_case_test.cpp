// ASCII case copies and trimmers: bytes of 0x80 and above never change and only
// the ends of a text are trimmed.
#include <gtest/gtest.h>

#include "base/text_case.h"

TEST(TextCase, CaseCopiesChangeOnlyAsciiLetters) {
    EXPECT_EQ(crushToLower("Caf\xC3\x89 BAR"), "caf\xC3\x89 bar");
    EXPECT_EQ(raiseToUpper("_dbid_abc"), "_DBID_ABC");
    EXPECT_EQ(raiseToUpper("\xC3\xA9t\xC3\xA9"), "\xC3\xA9T\xC3\xA9");
    std::string destination = "something longer";
    crushToLower("AB", destination);
    EXPECT_EQ(destination, "ab");
}

TEST(TextCase, Trimmers) {
    struct Case {
        std::string in, trimmed, stripped;
        // clang-format off
    } cases[] = {
        {"\t a \t", "\t a \t", "a"},
        {"   ", "", ""},
        {"", "", ""},
        {"\t a b\n ", "\t a b\n", "a b"},
        {"a\nb", "a\nb", "a\nb"},
        {" \r\n\v\f", "\r\n\v\f", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string t = c.in, s = c.in;
        trim(t);
        stripLeadingTrailingWhiteSpace(s);
        EXPECT_EQ(t, c.trimmed) << "trim of [" << c.in << "]";
        EXPECT_EQ(s, c.stripped) << "strip of [" << c.in << "]";
    }
}
