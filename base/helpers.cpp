// Definitions of the shared text and value helpers declared in helpers.h.
// No state, no diagnostics: every helper works on its arguments only.
#include "base/helpers.h"

#include <sql.h>
#include <unistd.h>

#include <climits>

#include "base/text_case.h"

int STOI(const std::string& text) {
    const char* p = text.c_str();  // ends at the first NUL
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // A sign must be followed directly by a digit, so "- 5" gives 0.
    if (*p < '0' || *p > '9') return 0;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The limit is one above INT_MAX so that "-2147483648" gets through; leaving at once keeps
        // value from overflowing on a long run of digits.
        if (value > static_cast<long long>(INT_MAX) + 1) return 0;
    }
    if (negative) value = -value;
    // Turns down "2147483648" without a minus sign, which the loop lets pass.
    if (value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

int strcmpi(const char* a, const char* b) {
    while (*a != '\0' && *b != '\0') {
        // The cast fixes the order on platforms where plain char is unsigned: byte 0xE9 counts as
        // -23 everywhere.
        int x = static_cast<signed char>(asciiLower(*a));
        int y = static_cast<signed char>(asciiLower(*b));
        if (x != y) return x - y;
        ++a;
        ++b;
    }
    // At least one text has ended here. The shorter one orders first, unless the other goes on
    // with a byte of 128 or above, which is below the NUL.
    return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

char* AnsiUpper(char* text) {
    // Works in place up to the NUL, so text must be writable and not null.
    for (char* p = text; *p; ++p) *p = asciiUpper(*p);
    return text;
}

char* AnsiLower(char* text) {
    for (char* p = text; *p; ++p) *p = asciiLower(*p);
    return text;
}

void populateString(std::string& out, const unsigned char* text, int length) {
    if (text == nullptr) {
        out.clear();
    } else if (length > 0) {
        out.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    } else if (length == SQL_NTS) {
        out.assign(reinterpret_cast<const char*>(text));
    } else {
        // Length 0 and negative lengths other than SQL_NTS end here.
        out.clear();
    }
}

void truncateText(std::string& s, unsigned int n) {
    // Counts bytes, so a multi-byte character can be split.
    if (s.size() > n) s.erase(n);
}

std::string getComputerName() {
    char buffer[256] = {};
    // A name that is cut may come without a NUL; the last byte of the buffer is kept for one.
    if (::gethostname(buffer, 255) != 0) return std::string();
    buffer[255] = '\0';
    return std::string(buffer);
}

bool isAllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text)
        if (ch < '0' || ch > '9') return false;
    return true;
}

unsigned char lineBreakByte(const unsigned char* text, size_t& i) {
    const unsigned char c = text[i];
    // i stays on the NUL, so further calls keep giving 0.
    if (!c) return 0;
    ++i;
    if (c != '\r') return c;
    // Reading one byte past the CR is within the text, since at worst it is the NUL.
    if (text[i] == '\n') ++i;
    return '\n';
}

bool sameLineBreaks(const std::string& a, const std::string& b) {
    // Strings keep a terminator: their bytes read as NUL-terminated texts
    // wherever they hold no NUL of their own.
    if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos) return a == b;
    const auto* x = reinterpret_cast<const unsigned char*>(a.c_str());
    const auto* y = reinterpret_cast<const unsigned char*>(b.c_str());
    size_t i = 0, j = 0;
    for (;;) {
        // The two positions move apart where the breaks differ: for "a\r\nb" and "a\nb" both reads
        // give LF, with i then at 3 and j at 2.
        const unsigned char p = lineBreakByte(x, i), q = lineBreakByte(y, j);
        if (p != q) return false;
        if (!p) return true;
    }
}

std::string withLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // The LF of a pair is skipped, so "\r\r\n" gives two line feeds. The bound is tested
        // because a string_view need not end in a NUL.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}
