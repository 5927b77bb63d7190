// The character functions: lengths and positions in bytes, positions from 1.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/helpers.h"
#include "sql/scalar_functions.h"

using scalar::putText;
using scalar::textOf;

namespace {

// Computes the character functions of the scalar table. ComputeStringScalar takes a row number,
// the call node and its argument nodes, views the first argument as text, range-checks the
// whole-number arguments that the row uses, and then runs the row's case. Numeric results are
// written into the call node by setNumber and text results go through putText; the return is 0 or
// a SCALAR_ code. The helpers before it work on plain text and keep no state between calls.
constexpr size_t REPLACE_LIMIT = 1048576;

void setNumber(SQLNODE* call, double v) { call->value.number = v; }

// 1-based position of needle in haystack from start, or 0.
int64_t StringLocate(std::string_view needle, std::string_view haystack, int64_t start) {
    // Signed sizes let start be compared as it is, even when zero or negative.
    const int64_t n = static_cast<int64_t>(haystack.size()), m = static_cast<int64_t>(needle.size());
    if (m > n || start > n) return 0;
    if (start < 1) start = 1;
    const size_t at = haystack.find(needle, static_cast<size_t>(start - 1));
    if (at == std::string_view::npos || static_cast<int64_t>(at) > n - m) return 0;
    return static_cast<int64_t>(at) + 1;
}

// Bytes outside A to Z share class 'A'; the unsigned parameter keeps the table index within the 26
// letters.
char soundexClass(unsigned char c) {
    static const char classes[] = "ABCDABCAACCLMMABCRCDABACAC";
    return (c >= 'A' && c <= 'Z') ? classes[c - 'A'] : 'A';
}

// Builds a code of at most 30 characters: a leading letter stands for itself, and a later byte
// adds its class only when that differs from the class before it, so runs collapse.
std::string soundex(const char* text) {
    std::string upper(text);
    AnsiUpper(upper.data());
    std::string out;
    char previous = '0';
    for (size_t i = 0; i < upper.size() && out.size() < 30; ++i) {
        const unsigned char c = static_cast<unsigned char>(upper[i]);
        if (i == 0 && c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c);
            // Remembers the class, not the letter, so a second letter of the same class adds
            // nothing.
            previous = soundexClass(c);
            continue;
        }
        const char cls = soundexClass(c);
        if (cls != previous) {
            out += cls;
            previous = cls;
        }
    }
    return out;
}

int32_t soundexDifference(const char* a, const char* b) {
    const std::string x = soundex(a), y = soundex(b);
    auto at = [](const std::string& s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
    const int64_t weights[4] = {10000000, 100000, 1000, 10};
    int64_t d = 0;
    // A code that has ended counts as 0. Codes "A" and "B" differ by -1 in the first place, giving
    // -10000000.
    for (size_t i = 0; i < 4; ++i) d += (static_cast<int64_t>(at(x, i)) - at(y, i)) * weights[i];
    // Past the fourth place only the first difference counts, unweighted.
    for (size_t i = 4; i < std::max(x.size(), y.size()); ++i)
        if (at(x, i) != at(y, i)) {
            d += static_cast<int64_t>(at(x, i)) - at(y, i);
            break;
        }
    return static_cast<int32_t>(d);
}

size_t trailingBlanksStart(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

int replaceAll(ScalarContext& cx, SQLNODE* call, std::string_view s, std::string_view from, std::string_view to) {
    // An empty search text would match without moving start forward, and the loop would never end.
    if (from.empty()) return SCALAR_BAD_ARGUMENT;
    if (s.size() > REPLACE_LIMIT) {
        cx.errorMessage = "REPLACE cannot replace characters in fields with more than 65535 characters.";
        return SCALAR_BAD_ARGUMENT;
    }
    if (from == to) return putText(call, s);
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(from, start);
        if (at == std::string_view::npos) break;
        // Sizes the result as if this were the last replacement, before anything is appended, so
        // out never grows past the limit.
        if (out.size() + (at - start) + to.size() + (s.size() - at - from.size()) > REPLACE_LIMIT)
            return SCALAR_BAD_ARGUMENT;
        out.append(s.substr(start, at - start));
        out.append(to);
        // The search resumes after the match, never inside inserted text: "aaa" with "aa" replaced
        // by "b" gives "ba".
        start = at + from.size();
    }
    out.append(s.substr(start));
    return putText(call, out);
}

}  // namespace

int ComputeStringScalar(ScalarContext& cx, SQLNODE* call, int row, SQLNODE** args) {
    const std::string_view s = args[0] && args[0]->valueType == TLVX_CHAR ? textOf(args[0]) : "";
    // The whole-number arguments of the row, checked for range first.
    int64_t n1 = 0, n2 = 0;
    // Which argument n1 holds depends on the row: the first for 2 and 21, the third for 12, else
    // the second.
    switch (row) {
    case 2:
    case 21:
        if (!scalar::wholeNumber(args[0], n1)) return SCALAR_OUT_OF_RANGE;
        break;
    case 7:
    case 22:
        if (!scalar::wholeNumber(args[1], n1) || !scalar::wholeNumber(args[2], n2)) return SCALAR_OUT_OF_RANGE;
        break;
    case 9:
    case 16:
    case 18:
        if (!scalar::wholeNumber(args[1], n1)) return SCALAR_OUT_OF_RANGE;
        break;
    case 12:
        if (!scalar::wholeNumber(args[2], n1)) return SCALAR_OUT_OF_RANGE;
        break;
    default: break;
    }
    const int64_t length = static_cast<int64_t>(s.size());

    switch (row) {
    // The unsigned cast keeps bytes above 127 from turning negative.
    case 0: setNumber(call, s.empty() ? 0 : static_cast<unsigned char>(s[0])); return 0;
    case 1: setNumber(call, 8.0 * static_cast<double>(length)); return 0;
    case 2: {
        // Only the low byte counts: 321 gives 65, "A". A zero byte gives an empty text.
        const char byte = static_cast<char>(n1 & 0xFF);
        return putText(call, std::string_view(&byte, byte ? 1 : 0));
    }
    case 3:
    case 4:
    case 14: setNumber(call, static_cast<double>(length)); return 0;
    case 5: {
        const std::string_view t = textOf(args[1]);
        // The joined text must fit the precision the call was typed with; a negative precision
        // counts as 0.
        if (s.size() + t.size() > static_cast<size_t>(std::max<int32_t>(call->precision, 0))) return SCALAR_TOO_LONG;
        return putText(call, std::string(s) + std::string(t));
    }
    case 6: setNumber(call, soundexDifference(textOf(args[0]), textOf(args[1]))); return 0;
    case 7: {
        // INSERT(s, start, len, t); start 0 has no meaning and is refused.
        const std::string_view t = textOf(args[3]);
        if (n1 < 1 || n2 < 0 || n1 > length) return SCALAR_BAD_ARGUMENT;
        // Cuts no further than the end: for six bytes, start 3 and length 10, cut is 4.
        const int64_t cut = std::min(n2, length - n1 + 1);
        if (length - cut + static_cast<int64_t>(t.size()) >= 256) return SCALAR_BAD_ARGUMENT;
        std::string out(s.substr(0, static_cast<size_t>(n1 - 1)));
        out.append(t);
        out.append(s.substr(static_cast<size_t>(n1 - 1 + cut)));
        return putText(call, out);
    }
    case 8:
    case 23: {
        // The case change works in place, so it runs on a copy and leaves the argument alone.
        std::string out(s);
        if (row == 8) AnsiLower(out.data());
        else AnsiUpper(out.data());
        return putText(call, out);
    }
    case 9:
        if (n1 < 0) return SCALAR_BAD_ARGUMENT;
        return putText(call, s.substr(0, static_cast<size_t>(std::min(n1, length))));
    case 10: setNumber(call, static_cast<double>(trailingBlanksStart(s))); return 0;
    case 11:
    case 15: setNumber(call, static_cast<double>(StringLocate(s, textOf(args[1]), 1))); return 0;
    case 12:
        if (n1 < 1) return SCALAR_BAD_ARGUMENT;
        setNumber(call, static_cast<double>(StringLocate(s, textOf(args[1]), n1)));
        return 0;
    case 13: {
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        return putText(call, s.substr(i));
    }
    case 16: {
        if (n1 < 0 || n1 * length >= 256) return SCALAR_BAD_ARGUMENT;
        std::string out;
        for (int64_t i = 0; i < n1; ++i) out.append(s);
        return putText(call, out);
    }
    case 17: return replaceAll(cx, call, s, textOf(args[1]), textOf(args[2]));
    case 18:
        if (n1 < 0) return SCALAR_BAD_ARGUMENT;
        // Counts from the end: five bytes with n1 = 2 start at offset 3; a larger n1 than the
        // length gives the whole text.
        return putText(call, s.substr(static_cast<size_t>(length - std::min(n1, length))));
    case 19: return putText(call, s.substr(0, trailingBlanksStart(s)));
    case 20: return putText(call, soundex(textOf(args[0])));
    case 21:
        if (n1 < 0 || n1 > 255) return SCALAR_BAD_ARGUMENT;
        return putText(call, std::string(static_cast<size_t>(n1), ' '));
    case 22: {
        // SUBSTRING(s, start, len): a negative len leaves out the last |len| bytes.
        int64_t start = n1, count = n2 < 0 ? length + n2 - n1 + 1 : n2;
        // With "abcdef", start 2 and length -2, count is 6 - 2 - 2 + 1 = 3, giving "bcd".
        if (start < 1 || count < 0) return putText(call, "");
        // Capping at length + 1 keeps the substr offset within the text's size; a larger offset
        // would throw.
        start = std::min(start, length + 1);
        count = std::min(count, length - start + 1);
        return putText(call, s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
    }
    default: return 0;
    }
}
