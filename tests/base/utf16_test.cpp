// base/utf16: UTF-8 to UTF-16 with U+FFFD for what is no character, the place
// of an unpaired surrogate, and the round trip of valid text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf16.h"

namespace {

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

TEST(Utf8ToUtf16, Table) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"", u""},
        {"a'b", u"a'b"},
        {"\xC4\xA7", units({0x0127})},                                  // U+0127, whose low byte is a quote
        {"\xE6\x97\xA5\xE6\x9C\xAC", units({0x65E5, 0x672C})},          // 日本
        {"\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},                  // U+1F600: a pair
        {"\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},                  // U+10FFFF, the last
        {std::string("a\0b", 3), units({'a', 0, 'b'})},                 // NUL is a character
        {"\x80", units({0xFFFD})},                                      // a lone continuation byte
        {"\xC0\xAF", units({0xFFFD, 0xFFFD})},                          // an overlong "/"
        {"\xE0\x80\xAF", units({0xFFFD, 0xFFFD, 0xFFFD})},              // overlong in three bytes
        {"\xED\xA0\x80", units({0xFFFD, 0xFFFD, 0xFFFD})},              // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},  // above U+10FFFF
        {"\xE6\x97", units({0xFFFD, 0xFFFD})},                          // cut short at the end
        {"x\xE6\x97y", units({'x', 0xFFFD, 0xFFFD, 'y'})},              // cut short inside
        {"\xFF", units({0xFFFD})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, utf8ToUtf16(c.utf8.data(), c.utf8.size())) << c.utf8;
}

TEST(UnpairedSurrogateAt, Table) {
    struct Case {
        std::vector<uint16_t> text;
        std::size_t expected;
    } cases[] = {
        {{}, 0},
        {{'a', 'b'}, 2},
        {{0xD83D, 0xDE00}, 2},
        {{'a', 0xD83D, 0xDE00, 'b'}, 4},
        {{0xD800}, 0},                  // a high surrogate at the end
        {{'a', 0xDC00}, 1},             // a low surrogate without its high one
        {{0xD83D, 'a'}, 0},             // a high surrogate before no low one
        {{0xD83D, 0xDE00, 0xDE00}, 2},  // a pair, then a lone low one
        {{0xD800, 0xD800, 0xDC00}, 0},  // two highs: the first is alone
        {{0xDBFF, 0xDFFF}, 2},
        {{0xFFFD, 0xFFFF}, 2},  // not surrogates
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, unpairedSurrogateAt(c.text.data(), c.text.size()));
}

TEST(Utf16, ValidTextMakesTheRoundTrip) {
    for (const std::string text : {"", "plain",
                                   "a\xC4\xA7"
                                   "b",
                                   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xF0\x9F\x98\x80 and \xF4\x8F\xBF\xBF",
                                   "Caf\xC3\xA9 \xE2\x98\x95"}) {
        const std::u16string wide = utf8ToUtf16(text.data(), text.size());
        EXPECT_EQ(wide.size(), unpairedSurrogateAt(reinterpret_cast<const uint16_t*>(wide.data()), wide.size()));
        EXPECT_EQ(text, utf16ToUtf8(reinterpret_cast<const uint16_t*>(wide.data()), wide.size()));
    }
}

}  // namespace
