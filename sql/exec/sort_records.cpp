#include "sql/exec/sort_records.h"

#include "base/internal_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "base/helpers.h"
#include "base/text_case.h"
#include "convert/text_to_values.h"
#include "convert/values_to_text.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/fetch_position.h"
#include "sql/node_access.h"
#include "sql/statement_record.h"

namespace {

// The bytes of a key in one record: its start and how many of its bytes the
// record holds (a short record holds fewer).
struct KeyView {
    const unsigned char* bytes;
    size_t size;
};

KeyView viewOf(const std::string& record, size_t start, size_t length) {
    if (start >= record.size()) return {nullptr, 0};
    return {reinterpret_cast<const unsigned char*>(record.data()) + start,
            std::min(length, record.size() - start)};
}

// The length of the first n bytes without their trailing blanks; wide keys
// are mostly padding, so eight bytes are tested at a time.
size_t trimmedLength(const unsigned char* p, size_t n) {
    constexpr uint64_t blanks = 0x2020202020202020ull;
    for (uint64_t word; n >= 8; n -= 8) {
        std::memcpy(&word, p + n - 8, 8);
        if (word != blanks) break;
    }
    while (n > 0 && p[n - 1] == ' ') --n;
    return n;
}

bool continuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The longest start of `text` of at most `n` bytes that ends between UTF-8
// characters.
size_t characterCut(const char* text, size_t n) {
    if (strnlen(text, n + 1) <= n) return strnlen(text, n);
    while (n > 0 && continuationByte(static_cast<unsigned char>(text[n]))) --n;
    return n;
}

long characterCount(const char* text, size_t n) {
    long count = 0;
    for (size_t i = 0; i < n; ++i) count += continuationByte(static_cast<unsigned char>(text[i])) ? 0 : 1;
    return count;
}

int lowerAscii(unsigned char c) { return asciiLower(c); }

bool holdsCarriageReturn(KeyView x) { return x.size && std::memchr(x.bytes, '\r', x.size); }

// A text view whose CR LF and lone CR read as LF: the service gives every
// line break back as LF, so the kinds are one value.
std::string lineFeedForm(KeyView x) {
    return withLineFeeds(std::string_view(reinterpret_cast<const char*>(x.bytes), x.size));
}

KeyView viewOfText(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The bytes of the first `both` that two texts share in whole 8-byte words
// holding no zero byte: what compares equal folded too, skipped a word at a time.
size_t equalWords(const unsigned char* x, const unsigned char* y, size_t both) {
    size_t i = 0;
    for (; i + 8 <= both; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, x + i, 8);
        std::memcpy(&b, y + i, 8);
        if (a != b || ((a - 0x0101010101010101ull) & ~a & 0x8080808080808080ull)) break;
    }
    return i;
}

// Text without regard to ASCII case, ending at a zero byte (as strncasecmp).
int compareText(KeyView x, KeyView y) {
    if (holdsCarriageReturn(x) || holdsCarriageReturn(y)) {
        std::string a = lineFeedForm(x), b = lineFeedForm(y);
        // Keys of one width are padded with blanks: they stay so.
        if (x.size == y.size) {
            a.resize(x.size, ' ');
            b.resize(y.size, ' ');
        }
        return compareText(viewOfText(a), viewOfText(b));
    }
    size_t n = std::max(x.size, y.size);
    // Equal words without a zero byte compare equal folded too: skip them 8
    // bytes at a time and fold from the first that differs.
    const size_t both = std::min(x.size, y.size);
    size_t i = equalWords(x.bytes, y.bytes, both);
    for (; i < n; ++i) {
        int a = i < x.size ? lowerAscii(x.bytes[i]) : 0;
        int b = i < y.size ? lowerAscii(y.bytes[i]) : 0;
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    return 0;
}

int compareBytes(KeyView x, KeyView y) {
    size_t n = std::min(x.size, y.size);
    int c = n ? std::memcmp(x.bytes, y.bytes, n) : 0;
    if (c) return c < 0 ? -1 : 1;
    return x.size == y.size ? 0 : (x.size < y.size ? -1 : 1);
}

double readDouble(KeyView x) {
    double value = 0.0;
    if (x.size >= sizeof value) std::memcpy(&value, x.bytes, sizeof value);
    return value;
}

// A decimal text split into sign, integer digits without leading zeros and
// fraction digits without trailing zeros; it ends at a blank or zero byte.
struct Decimal {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

Decimal parseDecimal(KeyView x) {
    const char* p = reinterpret_cast<const char*>(x.bytes);
    size_t n = 0;
    while (n < x.size && p[n] != ' ' && p[n] != '\0') ++n;
    Decimal d;
    size_t i = 0;
    if (i < n && (p[i] == '-' || p[i] == '+')) d.negative = p[i++] == '-';
    while (i < n && p[i] == '0') ++i;
    size_t wholeStart = i;
    while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
    d.whole = std::string_view(p + wholeStart, i - wholeStart);
    if (i < n && p[i] == '.') {
        size_t fractionStart = ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
        size_t end = i;
        while (end > fractionStart && p[end - 1] == '0') --end;
        d.fraction = std::string_view(p + fractionStart, end - fractionStart);
    }
    if (d.whole.empty() && d.fraction.empty()) d.negative = false;  // -0 is 0
    return d;
}

// Decimal texts by value: 12.5 equals 12.50, so a sort and a duplicate test
// agree on NUMERIC keys however many decimals a text carries.
int compareDecimal(KeyView x, KeyView y) {
    Decimal a = parseDecimal(x);
    Decimal b = parseDecimal(y);
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    int c = 0;
    if (a.whole.size() != b.whole.size()) {
        c = a.whole.size() < b.whole.size() ? -1 : 1;
    } else if (int w = a.whole.compare(b.whole)) {
        c = w < 0 ? -1 : 1;
    } else if (int f = a.fraction.compare(b.fraction)) {
        c = f < 0 ? -1 : 1;
    }
    return a.negative ? -c : c;
}

bool isNullFlag(unsigned char flag) { return flag == NULL_FLAG || flag == '0'; }

// A key's text as a comparison sees it: a long text whole, else the key bytes.
KeyView textOfKey(const std::string& record, const SORT_KEY& key, bool isLong,
                  const std::vector<std::string>& longTexts) {
    KeyView bytes = viewOf(record, key.start, key.length);
    if (!isLong || bytes.size < key.length || key.length <= LONG_KEY_DIGITS) return bytes;
    size_t number = 0;
    for (size_t i = key.length - LONG_KEY_DIGITS; i < key.length; ++i)
        number = number * 10 + static_cast<size_t>(bytes.bytes[i] - '0');
    if (number >= longTexts.size()) return bytes;
    const std::string& text = longTexts[number];
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

int compareUnordered(const SORT_KEY& key, const std::string& a, const std::string& b,
                     const std::vector<std::string>* longTexts = nullptr) {
    size_t flagAt = static_cast<size_t>(key.start) + key.length;
    if (key.flagged && flagAt < a.size() && flagAt < b.size()) {
        bool nullA = isNullFlag(static_cast<unsigned char>(a[flagAt]));
        bool nullB = isNullFlag(static_cast<unsigned char>(b[flagAt]));
        if (nullA != nullB) return nullA ? -1 : 1;
        if (nullA) return 0;
    }
    KeyView x = viewOf(a, key.start, key.length);
    KeyView y = viewOf(b, key.start, key.length);
    if (key.flagged && key.type == 'C' && flagAt < a.size() && flagAt < b.size()) {
        const bool longA = a[flagAt] == LONG_FLAG, longB = b[flagAt] == LONG_FLAG;
        if ((longA || longB) && longTexts) {
            // Long texts compare whole; the same number is the same text.
            if (longA && longB && std::memcmp(x.bytes, y.bytes, x.size) == 0 && x.size == y.size) return 0;
            x = textOfKey(a, key, longA, *longTexts);
            y = textOfKey(b, key, longB, *longTexts);
        }
        // A long text's number never makes it equal to a text that fits.
        if (longA != longB) {
            const int c = compareText(x, y);
            return c ? c : (longA ? 1 : -1);
        }
    }
    switch (key.type) {
    case 'C': return compareText(x, y);
    case 'B': return compareBytes(x, y);
    case 'N': return compareDecimal(x, y);
    case 'E': {
        double u = readDouble(x);
        double v = readDouble(y);
        return v > u ? -1 : (u > v ? 1 : 0);
    }
    default: return 0;
    }
}

// Byte forms of keys: memcmp of two records' forms orders them as
// compareRecordKeys does, and they are equal exactly when it finds them equal.
// Each key's form is prefix-free (so the next key starts at a boundary): a NULL
// is one 0 byte, a value a 1 byte and then its own form; descending keys have
// their bytes inverted.
constexpr char FORM_NULL = '\x00';
constexpr char FORM_VALUE = '\x01';

// Text folded as compareText folds it, then a 0 end byte. Key texts are padded
// with blanks to the key's width, so a text that fits drops its trailing
// blanks: against the padding, any byte above a blank is larger either way. A
// byte below a blank (a zero byte ending the text, a control character) would
// break that: false then, and the comparator sorts.
bool appendTextForm(std::string& out, KeyView x, bool padded) {
    if (holdsCarriageReturn(x)) {
        const std::string text = lineFeedForm(x);
        return appendTextForm(out, viewOfText(text), padded);
    }
    const size_t n = padded ? trimmedLength(x.bytes, x.size) : x.size;
    const size_t from = out.size();
    out.resize(from + n + 1);
    char* to = out.data() + from;
    unsigned char low = 0xFF;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = x.bytes[i];
        low = std::min(low, c);
        to[i] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
    }
    to[n] = '\0';
    return low >= ' ';
}

// Big-endian bits that order as the doubles do; false for NaN, which compares
// equal to every number and so has no place in an order of bytes.
bool appendDoubleForm(std::string& out, double value) {
    if (std::isnan(value)) return false;
    if (value == 0.0) value = 0.0;  // -0 is 0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(bits >> shift));
    return true;
}

// Sign first, then the count of integer digits, the digits and a 0 end byte;
// a negative's bytes after its sign inverted, so larger magnitudes come first.
void appendDecimalForm(std::string& out, KeyView x) {
    const Decimal d = parseDecimal(x);
    out.push_back(d.negative ? '\x01' : '\x02');
    const size_t from = out.size();
    out.push_back(static_cast<char>(d.whole.size() >> 8));
    out.push_back(static_cast<char>(d.whole.size() & 0xFF));
    out.append(d.whole).append(d.fraction).push_back('\0');
    if (d.negative)
        for (size_t i = from; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
}

// Appends the record's form of every key; false when a key has none.
bool appendKeyForms(const SORT_DATA& data, const std::string& record, std::string& out) {
    for (const SORT_KEY& key : data.keys) {
        const size_t end = static_cast<size_t>(key.start) + key.length;
        if (end + (key.flagged ? 1 : 0) > record.size()) return false;
        const size_t from = out.size();
        const unsigned char flag = key.flagged ? static_cast<unsigned char>(record[end]) : NOT_NULL_FLAG;
        if (isNullFlag(flag)) {
            out.push_back(FORM_NULL);
        } else {
            out.push_back(FORM_VALUE);
            const KeyView x = viewOf(record, key.start, key.length);
            switch (key.type) {
            case 'C': {
                // A long text compares whole, and after a text that fits and folds the same.
                const bool isLong = flag == LONG_FLAG;
                const KeyView text = isLong && data.longTexts ? textOfKey(record, key, true, *data.longTexts) : x;
                if (!appendTextForm(out, text, text.bytes == x.bytes)) return false;
                out.push_back(isLong ? '\x01' : '\x00');
                break;
            }
            case 'B': out.append(reinterpret_cast<const char*>(x.bytes), x.size); break;
            case 'N': appendDecimalForm(out, x); break;
            case 'E':
                if (!appendDoubleForm(out, readDouble(x))) return false;
                break;
            default: break;  // compares equal
            }
        }
        if (key.descending)
            for (size_t i = from; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
    }
    return true;
}

// Value classes of a group form's key: NULL, a value, a long text's value.
constexpr char GROUP_NULL = '\x00';
constexpr char GROUP_VALUE = '\x01';
constexpr char GROUP_LONG = '\x02';

// A text key as compareText sees it, for equality: folded, and nothing from
// its first zero byte on (a long text's number stands for its whole text).
// Keys are padded with blanks to one width, so the blanks that end a key
// without a zero byte are left out; a 0 byte ends the form, after a mark of
// whether a zero byte ended the key (prefix-free: the next key starts after it).
void appendFoldedKey(std::string& out, KeyView x) {
    if (holdsCarriageReturn(x)) {
        const std::string text = lineFeedForm(x);
        appendFoldedKey(out, viewOfText(text));
        return;
    }
    size_t n = 0;
    while (n < x.size && x.bytes[n] != 0) ++n;
    const bool zero = n < x.size;
    if (!zero) n = trimmedLength(x.bytes, n);
    out.push_back(zero ? '\x01' : '\x02');
    const size_t from = out.size();
    out.resize(from + n + 1, '\0');
    char* to = out.data() + from;
    for (size_t i = 0; i < n; ++i) to[i] = static_cast<char>(lowerAscii(x.bytes[i]));
}

// The text buffer a node's CHAR or NUMERIC value is read into.
char* textBuffer(SQLNODE* node) {
    if (node->value.text) return node->value.text;
    switch (node->nodeKind) {
    case NODE_COLUMN: return AsColumn(node).valueText;
    case NODE_AGGREGATE: return AsAggregate(node).valueText;
    case NODE_SCALAR: return AsScalar(node).resultText;
    case NODE_ARITHMETIC: return AsArithmetic(node).resultText;
    default: return nullptr;
    }
}

// The bytes [offset, offset + length] of the record that a read from the
// SELECT's rows sees, as laid out: the group record while HAVING is tested,
// else the current record of the first SELECT's list; null when it is short.
const char* currentRecord(SQLNODE* select, size_t offset, size_t length) {
    SelectNode& s = AsSelect(select);
    if (s.groupRow)
        return offset + length < static_cast<size_t>(std::max(s.rowLength, 0))
                   ? reinterpret_cast<const char*>(s.groupRow) + offset
                   : nullptr;
    SQLNODE* first = s.firstUnion ? s.firstUnion : select;
    SelectNode& f = AsSelect(first);
    if (!f.rows || setCurrentRow(first, static_cast<long>(f.currentRow)) != 0) return nullptr;
    if (!f.rows->currentSet || f.rows->current == f.rows->rows.end()) return nullptr;
    std::string& record = *f.rows->current;
    if (f.rows->packing.active()) return PackedBytes(f.rows->packing, record, offset, length, f.rows->unpacked);
    return offset + length < record.size() ? record.data() + offset : nullptr;
}

}  // namespace

int CompareSortKey(const SORT_KEY& key, const std::string& a, const std::string& b) {
    int c = compareUnordered(key, a, b);
    return key.descending ? -c : c;
}

int compareRecordKeys(const SORT_DATA& data, const std::string& a, const std::string& b) {
    for (const SORT_KEY& key : data.keys) {
        const int c = compareUnordered(key, a, b, data.longTexts);
        if (c) return key.descending ? -c : c;
    }
    return 0;
}

bool listSorter::operator()(const std::string& a, const std::string& b) const {
    return compareRecordKeys(data, a, b) < 0;
}

bool listUniquer::operator()(const std::string& a, const std::string& b) const {
    if (!data.keys.empty()) {
        for (const SORT_KEY& key : data.keys)
            if (compareUnordered(key, a, b, data.longTexts)) return false;
        return true;
    }
    return compareBytes(viewOf(a, data.windowOffset, data.windowLength),
                        viewOf(b, data.windowOffset, data.windowLength)) == 0;
}

bool AppendGroupForm(const SORT_DATA& data, const std::string& record, std::string& out) {
    for (const SORT_KEY& key : data.keys) {
        const size_t end = static_cast<size_t>(key.start) + key.length;
        if (end + (key.flagged ? 1 : 0) > record.size()) return false;
        const unsigned char flag = key.flagged ? static_cast<unsigned char>(record[end]) : NOT_NULL_FLAG;
        if (isNullFlag(flag)) {
            out.push_back(GROUP_NULL);
            continue;
        }
        const KeyView x = viewOf(record, key.start, key.length);
        out.push_back(key.type == 'C' && flag == LONG_FLAG ? GROUP_LONG : GROUP_VALUE);
        switch (key.type) {
        case 'C': appendFoldedKey(out, x); break;
        case 'B': out.append(reinterpret_cast<const char*>(x.bytes), x.size); break;
        case 'N': appendDecimalForm(out, x); break;
        case 'E':
            // No number's form is eight 0xFF bytes: every NaN has those.
            if (!appendDoubleForm(out, readDouble(x))) out.append(8, '\xFF');
            break;
        default: break;  // compares equal
        }
    }
    return true;
}

namespace {
constexpr size_t MAX_PACKED_KEYS = 16;
}  // namespace

keyPacking PlanKeyPacking(std::vector<SORT_KEY> keys, size_t from, size_t to) {
    keyPacking p;
    std::sort(keys.begin(), keys.end(), [](const SORT_KEY& a, const SORT_KEY& b) { return a.start < b.start; });
    size_t at = from;
    for (size_t i = 0; i < keys.size(); ++i) {
        const SORT_KEY& k = keys[i];
        // One key named twice (ORDER BY a, a) lies there once.
        if (i > 0 && k.start == keys[i - 1].start && k.length == keys[i - 1].length) continue;
        if (!k.flagged || k.start != at || k.length == 0) return {};
        p.keys.push_back({k.start, k.length, k.type == 'C' && k.length <= 255});
        at += k.length + 1u;
    }
    if (p.keys.empty() || p.keys.size() > MAX_PACKED_KEYS || at != to || to > UINT16_MAX) return {};
    p.from = static_cast<uint16_t>(from);
    p.to = static_cast<uint16_t>(to);
    return p;
}

namespace {

// Where the packed keys end (the record's own bytes after them follow), or
// npos for bytes that are no packed record.
size_t packedKeysEnd(const keyPacking& p, std::string_view packed) {
    size_t at = p.from;
    for (const keyPacking::key& k : p.keys) {
        if (k.trimmed) {
            if (at >= packed.size()) return std::string_view::npos;
            at += static_cast<unsigned char>(packed[at]) + 2u;
        } else {
            at += k.width + 1u;
        }
    }
    return at <= packed.size() ? at : std::string_view::npos;
}

// A key of a packed record: its bytes (a text key's without their padding)
// and flag byte.
struct PackedKey {
    const unsigned char* bytes;
    size_t size;
    size_t width;
    unsigned char flag;
};

// The packed keys of a record, in order; false for bytes that are no record.
bool packedKeys(const keyPacking& p, const std::string& packed, PackedKey* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(packed.data());
    size_t at = p.from;
    for (size_t i = 0; i < p.keys.size(); ++i) {
        const keyPacking::key& k = p.keys[i];
        size_t size = k.width;
        if (k.trimmed) {
            if (at >= packed.size()) return false;
            size = bytes[at++];
        }
        if (at + size >= packed.size() || size > k.width) return false;
        out[i] = {bytes + at, size, k.width, bytes[at + size]};
        at += size + 1;
    }
    return true;
}

// Text as compareText compares two keys padded with blanks to their widths,
// from their bytes without the padding; a long text's whole text has no padding.
int comparePaddedText(const PackedKey& x, const PackedKey& y) {
    if (holdsCarriageReturn({x.bytes, x.size}) || holdsCarriageReturn({y.bytes, y.size})) {
        const std::string a = lineFeedForm({x.bytes, x.size}), b = lineFeedForm({y.bytes, y.size});
        return comparePaddedText({viewOfText(a).bytes, a.size(), std::max(x.width, a.size()), x.flag},
                                 {viewOfText(b).bytes, b.size(), std::max(y.width, b.size()), y.flag});
    }
    const size_t n = std::max(x.size, y.size);
    // Equal words without a zero byte compare equal folded too (as in compareText).
    const size_t both = std::min(x.size, y.size);
    size_t i = equalWords(x.bytes, y.bytes, both);
    for (; i < n; ++i) {
        const int a = i < x.size ? lowerAscii(x.bytes[i]) : (i < x.width ? ' ' : 0);
        const int b = i < y.size ? lowerAscii(y.bytes[i]) : (i < y.width ? ' ' : 0);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    // Padding against padding, then the end of the narrower against a blank.
    if (x.width == y.width) return 0;
    return x.width < y.width ? -1 : 1;
}

// compareUnordered over two packed keys of the same laid-out key.
int comparePackedKey(const SORT_KEY& key, PackedKey x, PackedKey y, const std::vector<std::string>* longTexts) {
    if (key.flagged) {
        const bool nullA = isNullFlag(x.flag), nullB = isNullFlag(y.flag);
        if (nullA != nullB) return nullA ? -1 : 1;
        if (nullA) return 0;
    }
    if (key.type == 'C') {
        const bool longA = key.flagged && x.flag == LONG_FLAG, longB = key.flagged && y.flag == LONG_FLAG;
        if ((longA || longB) && longTexts) {
            if (longA && longB && x.size == y.size && std::memcmp(x.bytes, y.bytes, x.size) == 0) return 0;
            // A long key ends with its text's number, never with padding.
            auto whole = [&](PackedKey& k, bool isLong) {
                if (!isLong || k.size != k.width || k.width <= LONG_KEY_DIGITS) return;
                size_t number = 0;
                for (size_t i = k.width - LONG_KEY_DIGITS; i < k.width; ++i)
                    number = number * 10 + static_cast<size_t>(k.bytes[i] - '0');
                if (number >= longTexts->size()) return;
                const std::string& text = (*longTexts)[number];
                k.bytes = reinterpret_cast<const unsigned char*>(text.data());
                k.size = k.width = text.size();
            };
            whole(x, longA);
            whole(y, longB);
        }
        const int c = comparePaddedText(x, y);
        if (longA != longB) return c ? c : (longA ? 1 : -1);
        return c;
    }
    const KeyView a{x.bytes, x.size}, b{y.bytes, y.size};
    switch (key.type) {
    case 'B': return compareBytes(a, b);
    case 'N': return compareDecimal(a, b);
    case 'E': {
        const double u = readDouble(a), v = readDouble(b);
        return v > u ? -1 : (u > v ? 1 : 0);
    }
    default: return 0;
    }
}

// The laid-out key of a packed record that lies outside the packed keys.
PackedKey ownBytes(const keyPacking& p, const std::string& packed, size_t keysEnd, const SORT_KEY& key) {
    const size_t flagged = key.flagged ? 1 : 0;
    size_t at = key.start;
    if (key.start >= p.to) at = keysEnd + (key.start - p.to);
    else if (key.start + key.length + flagged > p.from)
        return {};
    if (at + key.length + flagged > packed.size()) return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(packed.data()) + at;
    return {bytes, key.length, key.length, key.flagged ? bytes[key.length] : static_cast<unsigned char>(' ')};
}

}  // namespace

size_t PackedKeysEnd(const keyPacking& packing, std::string_view packed) { return packedKeysEnd(packing, packed); }

bool PackRecord(const keyPacking& p, std::string_view record, std::string& out) {
    if (!p.active() || record.size() < p.to || p.keys.size() > MAX_PACKED_KEYS) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    size_t trimmed[MAX_PACKED_KEYS];
    size_t size = p.from + (record.size() - p.to);
    for (size_t i = 0; i < p.keys.size(); ++i) {
        const keyPacking::key& k = p.keys[i];
        trimmed[i] = k.trimmed ? trimmedLength(bytes + k.start, k.width) : k.width;
        size += trimmed[i] + (k.trimmed ? 2 : 1);
    }
    // Made at its size: a string grown or reserved keeps room beyond it.
    std::string packed(size, '\0');
    char* to = packed.data();
    std::memcpy(to, record.data(), p.from);
    to += p.from;
    for (size_t i = 0; i < p.keys.size(); ++i) {
        const keyPacking::key& k = p.keys[i];
        if (k.trimmed) *to++ = static_cast<char>(trimmed[i]);
        std::memcpy(to, record.data() + k.start, trimmed[i]);
        to += trimmed[i];
        *to++ = record[k.start + k.width];
    }
    std::memcpy(to, record.data() + p.to, record.size() - p.to);
    out.swap(packed);
    return true;
}

bool UnpackRecord(const keyPacking& p, std::string_view packed, std::string& out) {
    const size_t keysEnd = packedKeysEnd(p, packed);
    if (keysEnd == std::string_view::npos) return false;
    out.resize(p.to + (packed.size() - keysEnd));
    char* to = out.data();
    std::memcpy(to, packed.data(), p.from);
    size_t at = p.from;
    for (const keyPacking::key& k : p.keys) {
        size_t size = k.width;
        if (k.trimmed) size = static_cast<unsigned char>(packed[at++]);
        if (size > k.width) return false;
        std::memcpy(to + k.start, packed.data() + at, size);
        std::memset(to + k.start + size, ' ', k.width - size);
        to[k.start + k.width] = packed[at + size];
        at += size + 1;
    }
    std::memcpy(to + p.to, packed.data() + keysEnd, packed.size() - keysEnd);
    return true;
}

char* PackedBytes(const keyPacking& p, std::string& packed, size_t offset, size_t length, std::string& room) {
    if (offset + length < p.from) return offset + length < packed.size() ? packed.data() + offset : nullptr;
    const size_t keysEnd = packedKeysEnd(p, packed);
    if (keysEnd == std::string_view::npos) return nullptr;
    if (offset >= p.to) {
        const size_t at = keysEnd + (offset - p.to);
        return at + length < packed.size() ? packed.data() + at : nullptr;
    }
    size_t at = p.from;
    for (const keyPacking::key& k : p.keys) {
        size_t size = k.width;
        if (k.trimmed) size = static_cast<unsigned char>(packed[at++]);
        if (k.start == offset && k.width == length) {
            if (!k.trimmed) return packed.data() + at;
            room.assign(packed.data() + at, size);
            room.append(k.width - size, ' ');
            room.push_back(packed[at + size]);
            return room.data();
        }
        at += size + 1;
    }
    // Not one key: the whole record as laid out.
    if (!UnpackRecord(p, packed, room) || offset + length >= room.size()) return nullptr;
    return room.data() + offset;
}

int comparePackedRecords(const SORT_DATA& data, const keyPacking& p, const std::string& a, const std::string& b) {
    PackedKey x[MAX_PACKED_KEYS], y[MAX_PACKED_KEYS];
    if (p.keys.size() > MAX_PACKED_KEYS || !packedKeys(p, a, x) || !packedKeys(p, b, y)) return 0;
    size_t endA = 0, endB = 0;
    for (const SORT_KEY& key : data.keys) {
        PackedKey u{}, v{};
        size_t i = 0;
        while (i < p.keys.size() && p.keys[i].start != key.start) ++i;
        if (i < p.keys.size() && p.keys[i].width == key.length) {
            u = x[i];
            v = y[i];
            if (!key.flagged) u.flag = v.flag = ' ';
        } else {
            if (!endA) endA = packedKeysEnd(p, a);
            if (!endB) endB = packedKeysEnd(p, b);
            u = ownBytes(p, a, endA, key);
            v = ownBytes(p, b, endB, key);
            if (!u.bytes || !v.bytes) return 0;
        }
        const int c = comparePackedKey(key, u, v, data.longTexts);
        if (c) return key.descending ? -c : c;
    }
    return 0;
}

void SortRecordList(std::list<std::string>& records, const SORT_DATA& data, bool dropDuplicates,
                    const keyPacking* packing) {
    if (packing && packing->active() && !data.keys.empty()) {
        // A list's merge sort, stable as the sort below, and no room beside the records.
        const auto less = [&](const std::string& a, const std::string& b) {
            return comparePackedRecords(data, *packing, a, b) < 0;
        };
        records.sort(less);
        if (dropDuplicates)
            records.unique([&](const std::string& a, const std::string& b) {
                return comparePackedRecords(data, *packing, a, b) == 0;
            });
        return;
    }
    if (data.keys.empty()) {
        if (dropDuplicates) records.unique(listUniquer(data));
        return;
    }
    struct Entry {
        // The form's first 16 bytes, big-endian and zero-padded: most
        // comparisons end here (a date key's day lies past the first 8).
        uint64_t head, next;
        size_t at, size;
        std::list<std::string>::iterator record;
    };
    std::string forms;
    std::vector<Entry> entries;
    entries.reserve(records.size());
    for (auto it = records.begin(); it != records.end(); ++it) {
        const size_t at = forms.size();
        if (!appendKeyForms(data, *it, forms)) {
            // By reference: the list's merges take the comparator by value.
            const listSorter sorter(data);
            records.sort(std::cref(sorter));
            if (dropDuplicates) records.unique(listUniquer(data));
            return;
        }
        entries.push_back({0, 0, at, forms.size() - at, it});
    }
    for (Entry& e : entries)
        for (size_t i = 0; i < 16; ++i) {
            uint64_t& word = i < 8 ? e.head : e.next;
            word = word << 8 | (i < e.size ? static_cast<unsigned char>(forms[e.at + i]) : 0u);
        }
    auto compare = [&forms](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head ? -1 : 1;
        if (a.next != b.next) return a.next < b.next ? -1 : 1;
        const int c = std::memcmp(forms.data() + a.at, forms.data() + b.at, std::min(a.size, b.size));
        if (c) return c;
        return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&compare](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
    std::list<std::string> sorted;
    const Entry* kept = nullptr;
    for (const Entry& e : entries) {
        if (dropDuplicates && kept && compare(*kept, e) == 0) continue;
        sorted.splice(sorted.end(), records, e.record);
        kept = &e;
    }
    records.swap(sorted);
}

int KeyBytes(const SQLNODE* node, unsigned int width, unsigned int& length, const void*& pointer,
             unsigned char* text) {
    bool null = node->isNull != 0;
    char* out = reinterpret_cast<char*>(text);
    switch (node->valueType) {
    case TLVX_BINARY: {
        uint64_t size = 0;
        if (!null && node->value.binary) std::memcpy(&size, node->value.binary, sizeof size);
        pointer = node->value.binary ? node->value.binary + sizeof size : text;
        length = static_cast<unsigned int>(std::min<uint64_t>(size, width));
        return 0;
    }
    case TLVX_CHAR:
    case TLVX_NUMERIC: {
        const char* value = !null && node->value.text ? node->value.text : "";
        pointer = value;
        length = static_cast<unsigned int>(strnlen(value, width));
        if (node->valueType == TLVX_CHAR) length = static_cast<unsigned int>(characterCut(value, length));
        return 0;
    }
    case TLVX_INTEGER:
    case TLVX_DOUBLE: {
        double value = null ? 0.0 : node->value.number;
        std::memcpy(text, &value, sizeof value);
        pointer = text;
        length = std::min<unsigned int>(sizeof value, width);
        return 0;
    }
    case TLVX_DATE: DateToChar(null ? DATE_STRUCT{} : node->value.date, out); break;
    case TLVX_TIME: TimeToChar(null ? TIME_STRUCT{} : node->value.time, out); break;
    case TLVX_TIMESTAMP: TimestampToChar(null ? TIMESTAMP_STRUCT{} : node->value.timestamp, out); break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    pointer = text;
    length = static_cast<unsigned int>(strnlen(out, width));
    return 0;
}

bool AppendLongText(STMT* stmt, const SQLNODE* node, std::string& record, unsigned int width) {
    if (node->valueType != TLVX_CHAR || node->isNull || !node->value.text || width <= LONG_KEY_DIGITS)
        return false;
    const size_t n = strnlen(node->value.text, static_cast<size_t>(width) + 1);
    if (n <= width) return false;
    std::string text(node->value.text);
    std::string folded = withLineFeeds(text);
    for (char& c : folded) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    statementExecState& e = stmt->execution;
    auto [at, added] = e.longKeyNumbers.try_emplace(std::move(folded), static_cast<uint32_t>(e.longKeys.size()));
    if (added) e.longKeys.push_back(std::move(text));
    char digits[LONG_KEY_DIGITS + 1];
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(at->second % 100000000u));
    const size_t start = characterCut(node->value.text, width - LONG_KEY_DIGITS);
    record.append(node->value.text, start);
    record.append(width - LONG_KEY_DIGITS - start, ' ');
    record.append(digits, LONG_KEY_DIGITS);
    return true;
}

const std::string* LongTextOf(STMT* stmt, const unsigned char* slot, unsigned int width) {
    if (!stmt || width <= LONG_KEY_DIGITS || slot[width] != LONG_FLAG) return nullptr;
    size_t number = 0;
    for (unsigned int i = width - LONG_KEY_DIGITS; i < width; ++i)
        number = number * 10 + static_cast<size_t>(slot[i] - '0');
    const auto& keys = stmt->execution.longKeys;
    return number < keys.size() ? &keys[number] : nullptr;
}

int appendKeyForm(STMT* stmt, SQLNODE* node, std::string& record, unsigned int width, const StoredColumn* stored) {
    int rc = stored ? EvaluateStoredColumn(stmt, node, *stored) : EvaluateExpression(stmt, node);
    if (rc) return rc;
    if (AppendLongText(stmt, node, record, width)) {
        record.push_back(LONG_FLAG);
        return 0;
    }
    unsigned char text[32];
    unsigned int n = 0;
    const void* bytes = nullptr;
    rc = KeyBytes(node, width, n, bytes, text);
    if (rc) return rc;
    record.append(static_cast<const char*>(bytes), n);
    if (n < width) record.append(width - n, node->valueType == TLVX_BINARY ? '\0' : ' ');
    record.push_back(node->isNull ? NULL_FLAG : NOT_NULL_FLAG);
    return 0;
}

int RetrieveSortRecordValue(SQLNODE* select, SQLNODE* node, unsigned long offset, unsigned int length,
                            STMT* stmt) {
    if (!select || select->nodeKind != NODE_SELECT) return TLVX_ERR_WRONG_KIND;
    const char* at = currentRecord(select, offset, length);
    if (!at) return CODE_SORT_RECORD;
    bool null;
    if (at[length] == LONG_FLAG && node->valueType == TLVX_CHAR) {
        const std::string* text = LongTextOf(stmt, reinterpret_cast<const unsigned char*>(at), length);
        if (!text) return CODE_SORT_RECORD;
        std::string& whole = stmt->execution.wholeTexts[node];
        whole = *text;
        node->value.text = whole.data();
        node->isNull = 0;
        return 0;
    }
    switch (at[length]) {
    case NOT_NULL_FLAG:
    case COUNT_FLAG: null = false; break;
    case NULL_FLAG:
    case '0': null = true; break;
    default: return CODE_SORT_RECORD;
    }
    switch (node->valueType) {
    case TLVX_CHAR:
    case TLVX_NUMERIC: {
        char* text = textBuffer(node);
        if (!text) return CODE_SORT_RECORD;
        size_t end = length;
        bool trim = node->valueType == TLVX_NUMERIC || node->sqlType == SQL_VARCHAR ||
                    node->sqlType == SQL_LONGVARCHAR;
        if (trim) end = trimmedLength(reinterpret_cast<const unsigned char*>(at), end);
        // A fixed-width text shorter than the least key keeps its precision
        // in characters; the key's further bytes are padding, and may be
        // more than the node's buffer holds, so they are cut before the copy.
        if (!trim && node->valueType == TLVX_CHAR && length == LONG_KEY_DIGITS + 1 &&
            node->precision < static_cast<int32_t>(length))
            for (long count = characterCount(at, end); end > 0 && at[end - 1] == ' ' && count > node->precision;
                 --count)
                --end;
        std::memcpy(text, at, end);
        text[end] = '\0';
        node->value.text = text;
        break;
    }
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        if (length < sizeof(double)) return CODE_SORT_RECORD;
        std::memcpy(&node->value.number, at, sizeof(double));
        break;
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: {
        int rc = 0;
        if (null) {
            std::memset(&node->value, 0, sizeof node->value);
        } else if (node->valueType == TLVX_DATE) {
            rc = CharToDate(at, length, &node->value.date);
        } else if (node->valueType == TLVX_TIME) {
            rc = CharToTime(at, length, &node->value.time);
        } else {
            rc = CharToTimestamp(at, length, &node->value.timestamp);
        }
        if (rc) return rc;
        break;
    }
    case TLVX_BINARY: return TLVX_ERR_WRONG_KIND;
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
    node->isNull = null ? 1 : 0;
    return 0;
}
