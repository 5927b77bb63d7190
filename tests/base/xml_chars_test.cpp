// Characters XML 1.0 has no form for are found wherever they stand; every
// other character, line breaks and tabs included, passes.
#include <gtest/gtest.h>

#include <string>

#include "base/xml_chars.h"

TEST(XmlChars, FindsTheFirstCharacterXmlExcludes) {
    constexpr std::size_t none = std::string::npos;
    struct Case {
        std::string text;
        std::size_t at;
        // clang-format off
    } cases[] = {
        {"", none},
        {"Open\t\r\nline", none},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD \xED\x9F\xBF", none},  // up to U+FFFD and U+D7FF
        {std::string("Open\0Closed", 11), 4},
        {std::string("\0", 1), 0},
        {"a\x01", 1},
        {"a\x0B\x0C", 1},
        {"ab\x1F", 2},
        {"x\xEF\xBF\xBE", 1},                 // U+FFFE
        {"\xEF\xBF\xBF", 0},                  // U+FFFF
        {"x\xED\xA0\x80", 1},                 // a high surrogate
        {"x\xED\xBF\xBF", 1},                 // a low surrogate
        {"\x7F\xC2\x80\xC2\x9F", none},       // DEL and C1 controls are XML characters
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(FirstNonXmlCharacter(c.text), c.at) << c.text;
}
