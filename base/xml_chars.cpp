#include "base/xml_chars.h"

std::size_t FirstNonXmlCharacter(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return i;
        if (i + 2 >= n) continue;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        const auto last = static_cast<unsigned char>(text[i + 2]);
        // U+D800..U+DFFF are ED A0..BF xx; U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (c == 0xED && next >= 0xA0 && next <= 0xBF) return i;
        if (c == 0xEF && next == 0xBF && (last == 0xBE || last == 0xBF)) return i;
    }
    return std::string_view::npos;
}
