// Scaled __int128 values as decimal text and back: the independent reference
// that the decimal arithmetic is checked against (unit tests, fuzz target).
#pragma once

#include <string>

namespace int128text {

using i128 = __int128;

inline std::string text128(i128 v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string s;
    while (u) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + s : s;
}

// v / 10^scale as decimal text with exactly `scale` fraction digits.
inline std::string scaledText(i128 v, int scale) {
    std::string t = text128(v < 0 ? -v : v);
    if (scale > 0) {
        if (static_cast<int>(t.size()) <= scale)
            t.insert(0, static_cast<size_t>(scale - static_cast<int>(t.size()) + 1), '0');
        t.insert(t.size() - static_cast<size_t>(scale), 1, '.');
    }
    if (v < 0) t.insert(0, 1, '-');
    return t;
}

// A result text as a scaled integer of the given scale; false when it is no
// number or has more fraction digits than the scale.
inline bool parseScaled(const std::string& t, int scale, i128& out) {
    const bool negative = !t.empty() && t[0] == '-';
    const std::string s = negative ? t.substr(1) : t;
    const size_t point = s.find('.');
    const std::string whole = point == std::string::npos ? s : s.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : s.substr(point + 1);
    if (static_cast<int>(fraction.size()) > scale) return false;
    fraction.resize(static_cast<size_t>(scale), '0');
    i128 v = 0;
    for (char c : whole + fraction) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = negative ? -v : v;
    return true;
}

}  // namespace int128text
