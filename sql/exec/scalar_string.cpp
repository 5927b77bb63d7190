// The character functions. Texts are UTF-8: lengths, positions and counts are
// in characters, positions from 1, and no result splits a character.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/helpers.h"
#include "base/internal_codes.h"
#include "sql/exec/scalar_functions.h"
#include "sql/check/scalar_table.h"

using scalar::putText;
using scalar::textOf;

namespace {

// In bytes, and applied to both the source text and the result of REPLACE.
constexpr size_t REPLACE_LIMIT = 1048576;

void setNumber(SQLNODE* call, double v) { call->value.number = v; }

// UTF-8 continuation bytes have 10 as their top two bits, 0x80 to 0xBF.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset of each character of s, and s's length after the last.
std::vector<size_t> characterStarts(std::string_view s) {
    // The extra last entry lets character k run from starts[k] to starts[k + 1], and makes the
    // character count size() - 1. "aé" gives 0, 1, 3; an empty text gives just 0.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); i = scalar::characterEnd(s, i)) starts.push_back(i);
    starts.push_back(s.size());
    return starts;
}

// The characters of s from character `from` (0-based), `count` of them.
std::string_view characters(std::string_view s, const std::vector<size_t>& starts, int64_t from, int64_t count) {
    // Nothing is checked here: from and count must not be negative, and from + count must not
    // exceed the character count.
    const size_t a = starts[static_cast<size_t>(from)], b = starts[static_cast<size_t>(from + count)];
    return s.substr(a, b - a);
}

// 1-based character position of needle in haystack from character start, or 0.
int64_t StringLocate(std::string_view needle, std::string_view haystack, int64_t start) {
    const int64_t n = scalar::characterCount(haystack), m = scalar::characterCount(needle);
    // An empty haystack returns 0 here for any start of 1 or more, even when the needle is empty
    // too.
    if (m > n || start > n) return 0;
    if (start < 1) start = 1;
    const std::vector<size_t> starts = characterStarts(haystack);
    // The search runs on bytes and the offset is turned back into a character position. For "é" in
    // "aéb" the match is at byte 1, which is entry 1 of starts, so the answer is 2.
    for (size_t at = haystack.find(needle, starts[static_cast<size_t>(start - 1)]); at != std::string_view::npos;
         at = haystack.find(needle, at + 1)) {
        if (at < haystack.size() && continuation(haystack[at])) continue;  // inside a character
        const auto position = std::lower_bound(starts.begin(), starts.end(), at) - starts.begin();
        // A match too near the end to leave room for the needle's character count is not accepted.
        return position > n - m ? 0 : position + 1;
    }
    return 0;
}

// Bytes that are not capital letters share the class of A, so the caller must upper-case first.
char soundexClass(unsigned char c) {
    static const char classes[] = "ABCDABCAACCLMMABCRCDABACAC";
    return (c >= 'A' && c <= 'Z') ? classes[c - 'A'] : 'A';
}

// Keeps the first letter, then adds a class letter whenever the class changes, up to 30 characters
// and without padding. "ladder" gives L, A, D, (D skipped), A, R, so "LADAR". A text that starts
// with a non-letter starts with its class, since '0' matches none.
std::string soundex(const char* text) {
    std::string upper(text);
    AnsiUpper(upper.data());
    std::string out;
    char previous = '0';
    for (size_t i = 0; i < upper.size() && out.size() < 30; ++i) {
        const unsigned char c = static_cast<unsigned char>(upper[i]);
        if (i == 0 && c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c);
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

// Returns 0 for equal codes, otherwise a signed difference in which earlier positions weigh more.
// A missing position counts as 0: "cat" (CAD) against "cats" (CADC) differs by -67 in the fourth
// place, giving -670. Codes hold capital letters only, so the total fits 32 bits.
int32_t soundexDifference(const char* a, const char* b) {
    const std::string x = soundex(a), y = soundex(b);
    auto at = [](const std::string& s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
    const int64_t weights[4] = {10000000, 100000, 1000, 10};
    int64_t d = 0;
    for (size_t i = 0; i < 4; ++i) d += (static_cast<int64_t>(at(x, i)) - at(y, i)) * weights[i];
    // Past the fourth position only the first difference counts, unweighted.
    for (size_t i = 4; i < std::max(x.size(), y.size()); ++i)
        if (at(x, i) != at(y, i)) {
            d += static_cast<int64_t>(at(x, i)) - at(y, i);
            break;
        }
    return static_cast<int32_t>(d);
}

// Only the blank character is trimmed, not tabs; a text of blanks gives 0.
size_t trailingBlanksStart(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

[[nodiscard]] int replaceAll(ScalarContext& cx, SQLNODE* call, std::string_view s, std::string_view from,
                             std::string_view to) {
    // An empty search text would match at the same spot again and again, with start never moving
    // on.
    if (from.empty()) return CODE_FUNCTION_ARGUMENTS;
    if (s.size() > REPLACE_LIMIT) {
        cx.message = "REPLACE cannot replace characters in fields with more than 65535 characters.";
        return CODE_FUNCTION_ARGUMENTS;
    }
    if (from == to) return putText(call, s);
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(from, start);
        if (at == std::string_view::npos) break;
        // This is the result's size if no further match follows. Testing it before appending keeps
        // out from growing past the limit.
        if (out.size() + (at - start) + to.size() + (s.size() - at - from.size()) > REPLACE_LIMIT)
            return CODE_FUNCTION_ARGUMENTS;
        out.append(s.substr(start, at - start));
        out.append(to);
        // The search resumes after the match in the source, so replaced text is not searched
        // again: "aaa" with "aa" replaced by "a" gives "aa".
        start = at + from.size();
    }
    out.append(s.substr(start));
    return putText(call, out);
}

}  // namespace

namespace scalar {

// The index must be inside the text. At least one byte is consumed even in malformed text, which
// is what ends the loops built on this.
size_t characterEnd(std::string_view s, size_t i) {
    size_t end = i + 1;
    while (end < s.size() && end - i < 4 && continuation(s[end])) ++end;
    return end;
}

int64_t characterCount(std::string_view s) {
    int64_t n = 0;
    for (size_t i = 0; i < s.size(); i = characterEnd(s, i)) ++n;
    return n;
}

// Stops at the first character that does not fit whole: "aé" in 2 bytes gives 1.
size_t characterPrefix(std::string_view s, size_t bytes) {
    size_t end = 0;
    for (size_t i = 0; i < s.size(); i = characterEnd(s, i)) {
        if (characterEnd(s, i) > bytes) break;
        end = characterEnd(s, i);
    }
    return end;
}

}  // namespace scalar

// Works in three steps: read the row's whole-number arguments, find the character starts if the
// row needs them, then compute. Range errors thus come before any text work.
int ComputeStringScalar(ScalarContext& cx, SQLNODE* call, int row, SQLNODE** args) {
    // A first argument that is not CHAR leaves s empty; CHAR and SPACE use only the number.
    const std::string_view s = args[0] && args[0]->valueType == TLVX_CHAR ? textOf(args[0]) : "";
    // The whole-number arguments of the row, checked for range first.
    int64_t n1 = 0, n2 = 0;
    switch (row) {
    case ROW_CHAR:
    case ROW_SPACE:
        if (!scalar::wholeNumber(args[0], n1)) return CONV_OUT_OF_RANGE;
        break;
    case ROW_INSERT:
    case ROW_SUBSTRING:
        if (!scalar::wholeNumber(args[1], n1) || !scalar::wholeNumber(args[2], n2)) return CONV_OUT_OF_RANGE;
        break;
    case ROW_LEFT:
    case ROW_REPEAT:
    case ROW_RIGHT:
        if (!scalar::wholeNumber(args[1], n1)) return CONV_OUT_OF_RANGE;
        break;
    case ROW_LOCATE_FROM:
        if (!scalar::wholeNumber(args[2], n1)) return CONV_OUT_OF_RANGE;
        break;
    default: break;
    }
    const int64_t bytes = static_cast<int64_t>(s.size());
    // The rows that count or cut characters find where each one starts.
    const bool counted = row == ROW_CHAR_LENGTH || row == ROW_CHARACTER_LENGTH || row == ROW_CONCAT ||
                         row == ROW_INSERT || row == ROW_LEFT || row == ROW_REPEAT || row == ROW_RIGHT ||
                         row == ROW_SUBSTRING;
    // For the other rows this stays empty and length is 0, so a row that starts using either must
    // be added to the list above.
    const std::vector<size_t> starts = counted ? characterStarts(s) : std::vector<size_t>{};
    const int64_t length = counted ? static_cast<int64_t>(starts.size()) - 1 : 0;  // in characters

    switch (row) {
    // The first byte, not the code point: "é" gives 195.
    case ROW_ASCII: setNumber(call, s.empty() ? 0 : static_cast<unsigned char>(s[0])); return 0;
    case ROW_BIT_LENGTH: setNumber(call, 8.0 * static_cast<double>(bytes)); return 0;
    case ROW_CHAR: {
        // The code point n, 0 to 255, as UTF-8; CHAR(0) is the empty text.
        if (n1 < 0 || n1 > 255) return CONV_OUT_OF_RANGE;
        std::string out;
        if (n1 >= 0x80) {
            // Two bytes cover this range: 233 gives 0xC3 from its upper bits and 0xA9 from its
            // lower six.
            out += static_cast<char>(0xC0 | (n1 >> 6));
            out += static_cast<char>(0x80 | (n1 & 0x3F));
        } else if (n1 > 0) {
            out += static_cast<char>(n1);
        }
        return putText(call, out);
    }
    case ROW_CHAR_LENGTH:
    case ROW_CHARACTER_LENGTH: setNumber(call, static_cast<double>(length)); return 0;
    case ROW_OCTET_LENGTH: setNumber(call, static_cast<double>(bytes)); return 0;
    case ROW_CONCAT: {
        const std::string_view t = textOf(args[1]);
        // Checked before joining, so a result longer than the precision is an error and not a cut
        // text.
        if (length + scalar::characterCount(t) > std::max<int32_t>(call->precision, 0)) return CODE_TEXT_TOO_LONG;
        return putText(call, std::string(s) + std::string(t));
    }
    case ROW_DIFFERENCE: setNumber(call, soundexDifference(textOf(args[0]), textOf(args[1]))); return 0;
    case ROW_INSERT: {
        // INSERT(s, start, len, t); start 0 has no meaning and is refused.
        const std::string_view t = textOf(args[3]);
        // The start must fall on an existing character, so INSERT cannot append and an empty s is
        // refused.
        if (n1 < 1 || n2 < 0 || n1 > length) return CODE_FUNCTION_ARGUMENTS;
        // The deleted part ends with the text at the latest. For 'abcdef', 3, 2, 'XY' the cut is
        // 2, and "ab", "XY" and "ef" join to "abXYef".
        const int64_t cut = std::min(n2, length - n1 + 1);
        // The result may have at most 255 characters.
        if (length - cut + scalar::characterCount(t) >= 256) return CODE_FUNCTION_ARGUMENTS;
        std::string out(characters(s, starts, 0, n1 - 1));
        out.append(t);
        out.append(characters(s, starts, n1 - 1 + cut, length - (n1 - 1 + cut)));
        return putText(call, out);
    }
    case ROW_LCASE:
    case ROW_UCASE: {
        std::string out(s);
        if (row == ROW_LCASE) AnsiLower(out.data());
        else
            AnsiUpper(out.data());
        return putText(call, out);
    }
    case ROW_LEFT:
        if (n1 < 0) return CODE_FUNCTION_ARGUMENTS;
        return putText(call, characters(s, starts, 0, std::min(n1, length)));
    case ROW_LENGTH:
        // Trailing blanks are left out, unlike in CHAR_LENGTH: "ab" followed by two blanks has
        // length 2 here and 4 there.
        setNumber(call, static_cast<double>(scalar::characterCount(s.substr(0, trailingBlanksStart(s)))));
        return 0;
    case ROW_LOCATE:
    // The first argument is the text looked for, the second the text searched.
    case ROW_POSITION: setNumber(call, static_cast<double>(StringLocate(s, textOf(args[1]), 1))); return 0;
    case ROW_LOCATE_FROM:
        // StringLocate would raise a low start to 1, so it has to be refused here.
        if (n1 < 1) return CODE_FUNCTION_ARGUMENTS;
        setNumber(call, static_cast<double>(StringLocate(s, textOf(args[1]), n1)));
        return 0;
    case ROW_LTRIM: {
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        return putText(call, s.substr(i));
    }
    case ROW_REPEAT: {
        // The limit is on characters, so a result may take more than 255 bytes.
        if (n1 < 0 || n1 * length >= 256) return CODE_FUNCTION_ARGUMENTS;
        std::string out;
        for (int64_t i = 0; i < n1; ++i) out.append(s);
        return putText(call, out);
    }
    case ROW_REPLACE: return replaceAll(cx, call, s, textOf(args[1]), textOf(args[2]));
    case ROW_RIGHT: {
        if (n1 < 0) return CODE_FUNCTION_ARGUMENTS;
        // Asking for more than there is returns the whole text: 5 of "abc" takes 3 from character
        // 0.
        const int64_t count = std::min(n1, length);
        return putText(call, characters(s, starts, length - count, count));
    }
    case ROW_RTRIM: return putText(call, s.substr(0, trailingBlanksStart(s)));
    case ROW_SOUNDEX: return putText(call, soundex(textOf(args[0])));
    case ROW_SPACE:
        if (n1 < 0 || n1 > 255) return CODE_FUNCTION_ARGUMENTS;
        return putText(call, std::string(static_cast<size_t>(n1), ' '));
    case ROW_SUBSTRING: {
        // SUBSTRING(s, start, len): a negative len leaves out the last |len| characters.
        int64_t start = n1, count = n2 < 0 ? length + n2 - n1 + 1 : n2;
        // A start below 1, or a negative length that leaves nothing, gives an empty text and not
        // an error as in LEFT or INSERT.
        if (start < 1 || count < 0) return putText(call, "");
        // The start is limited first because the count depends on it. Start 10 in a text of 3
        // becomes 4, the count becomes 0, and the slice stays within starts.
        start = std::min(start, length + 1);
        count = std::min(count, length - start + 1);
        return putText(call, characters(s, starts, start - 1, count));
    }
    default: return 0;
    }
}
