// UTF-16 text (SQL_C_WCHAR, the wide entry points) and the UTF-8 the driver
// keeps, both ways. Every conversion between the two goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);

// n UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const uint16_t* units, std::size_t n);

// The place of the first unpaired surrogate among n UTF-16 units, n when every
// surrogate is one of a pair (the text is valid UTF-16).
std::size_t unpairedSurrogateAt(const uint16_t* units, std::size_t n);

// The code point of the UTF-8 sequence at s[i] of n bytes, its byte count in
// `length`; U+FFFD and 1 for a byte that starts no valid sequence.
uint32_t decodeUtf8At(const unsigned char* s, std::size_t n, std::size_t i, std::size_t& length);

// n bytes of UTF-8 as UTF-16 units. A byte that starts no valid sequence
// (a continuation byte, an overlong form, a surrogate, a sequence cut short)
// becomes U+FFFD and consumes one byte.
std::u16string utf8ToUtf16(const char* text, std::size_t n);
