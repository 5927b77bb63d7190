// Characters a QuickBase value can hold: the service speaks XML 1.0, which
// has no form for NUL, most other control characters, U+FFFE, U+FFFF or a
// surrogate code point, so text holding one cannot be stored or compared
// as written.
#pragma once

#include <cstddef>
#include <string_view>

// The offset of the first byte of a UTF-8 sequence that XML 1.0 excludes, or
// npos when there is none. Bytes that are no UTF-8 at all are left to the
// layers that read the text as characters.
std::size_t FirstNonXmlCharacter(std::string_view text);
