// UTF-16 and UTF-8, one code point at a time, both ways.
#include "base/utf16.h"

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte carries the bits above the low six: U+00E9 gives 0xC3 (0xE9 >> 6 is 3),
        // then 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16ToUtf8(const uint16_t* s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        // A high surrogate pairs only with a low one right after it; as the last unit it counts as
        // unpaired, and `i + 1 < n` keeps the read inside the text.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the extra ++i then steps
            // over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::size_t unpairedSurrogateAt(const uint16_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < 0xD800 || s[i] > 0xDFFF) continue;
        // Reached with surrogates only, so the upper bound 0xDBFF alone tells a high one from a
        // low one.
        if (s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        return i;
    }
    return n;
}

uint32_t decodeUtf8At(const unsigned char* s, std::size_t n, std::size_t i, std::size_t& length) {
    // The bounds test runs before the read, so a sequence cut short by the end of the text fails
    // like one with a wrong byte.
    auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    // Set before any test, so each rejected sequence reports one byte and a caller that advances
    // by `length` resumes at the next byte.
    length = 1;
    const unsigned char c = s[i];
    if (c < 0x80) return c;
    // 0xC0 and 0xC1 could only lead overlong forms of values below 0x80, so this branch needs no
    // range check afterwards.
    if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(1)) {
        length = 2;
        return ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
    }
    if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        const uint32_t v = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
        // Refuses overlong forms (E0 80 80 decodes to 0) and encoded surrogates (ED A0 80 decodes
        // to 0xD800).
        if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
            length = 3;
            return v;
        }
    } else if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        const uint32_t v = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                           (s[i + 3] & 0x3Fu);
        // F4 90 80 80 decodes to 0x110000, past the last code point, and is refused; so are
        // overlong forms below 0x10000.
        if (v >= 0x10000 && v <= 0x10FFFF) {
            length = 4;
            return v;
        }
    }
    return 0xFFFD;
}

std::u16string utf8ToUtf16(const char* text, std::size_t n) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields
    // two.
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        std::size_t len = 1;
        uint32_t cp = decodeUtf8At(s, n, i, len);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}
