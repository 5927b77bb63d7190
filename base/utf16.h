// UTF-16 text (SQL_C_WCHAR) as the UTF-8 the driver keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);

// n UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const uint16_t* units, std::size_t n);
