// Decimal-text arithmetic. Each operation splits its operands into integer and
// fraction digits, works on plain digit strings (schoolbook add, subtract,
// multiply, long division) and writes the text form the callers expect.
#include "convert/bcd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/digit_words.h"
#include "convert/text_to_values.h"

namespace {

// An unsigned decimal taken apart. `point` keeps "5." and "5" distinct, since both have an empty
// fraction.
struct Parts {
    std::string integer;   // digits before the point, as written
    std::string fraction;  // digits after the point
    bool point = false;
};

// Cuts at the first point: "12.50" gives "12" and "50". A sign would stay in the integer part and
// be read as a digit later, so callers that do arithmetic pass magnitudes.
Parts split(const std::string& t) {
    Parts p;
    const size_t d = t.find('.');
    if (d == std::string::npos) {
        p.integer = t;
    } else {
        p.point = true;
        p.integer = t.substr(0, d);
        p.fraction = t.substr(d + 1);
    }
    return p;
}

// Zero becomes the empty string: "007" gives "7" and "000" gives "". On a text with a point it
// stops there, so "0.50" becomes ".50", the form in which subtract, times and divide return such
// values.
std::string stripLeadingZeros(const std::string& s) {
    const size_t i = s.find_first_not_of('0');
    return i == std::string::npos ? std::string() : s.substr(i);
}

// The text with a leading "-". Inserting a character rather than prepending a
// literal keeps GCC 12's -Wrestrict from misreading the copy in release builds.
std::string negated(std::string s) {
    s.insert(0, 1, '-');
    return s;
}

// The empty string counts as zero too, which fits the results of stripLeadingZeros.
bool onlyZerosAndPoints(const std::string& s) { return s.find_first_not_of("0.") == std::string::npos; }

// Digit strings of equal length.
std::string addDigits(const std::string& a, const std::string& b) {
    std::string r(a.size(), '0');
    int carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        const int s = (a[i] - '0') + (b[i] - '0') + carry;
        r[i] = static_cast<char>('0' + s % 10);
        carry = s / 10;
    }
    // The carry is at most 1, since 9 + 9 + 1 is 19, so one extra digit is enough: 95 + 07 gives
    // "102".
    if (carry) r.insert(r.begin(), '1');
    return r;
}

// a >= b, equal length.
std::string subtractDigits(const std::string& a, const std::string& b) {
    // Keeps the operands' width, leading zeros included: 52 - 17 gives 2 - 7 = -5, written as 5
    // with a borrow, then 5 - 1 - 1 = 3, so "35". With a >= b no borrow is left over at the end.
    std::string r(a.size(), '0');
    int borrow = 0;
    for (size_t i = a.size(); i-- > 0;) {
        int s = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = s < 0;
        if (s < 0) s += 10;
        r[i] = static_cast<char>('0' + s);
    }
    return r;
}

// Without leading zeros the longer string is the larger number, and at equal length text order is
// numeric order. "0099" against "100" is decided by length, 2 against 3.
int compareDigits(const std::string& a0, const std::string& b0) {
    const std::string a = stripLeadingZeros(a0), b = stripLeadingZeros(b0);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string multiplyDigits(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return std::string();
    // A product has at most as many digits as both factors together. The cells first collect raw
    // sums and the carries are settled afterwards: 12 * 34 collects 0, 3, 10, 8, which becomes 0,
    // 4, 0, 8 and then "408".
    std::vector<int> acc(a.size() + b.size(), 0);
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    }
    for (size_t k = acc.size(); k-- > 1;) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    std::string r;
    r.reserve(acc.size());
    for (int d : acc) r += static_cast<char>('0' + d);
    return stripLeadingZeros(r);
}

// floor(n / d) of digit strings; d is not zero.
std::string divideDigits(const std::string& n, const std::string& d0) {
    // The divisor loses its leading zeros so that it is no longer than a remainder that is at
    // least as large; the padding below relies on that. A zero divisor would become empty and the
    // subtraction loop would not end, hence the precondition.
    const std::string d = stripLeadingZeros(d0);
    std::string q, rem;
    for (char c : n) {
        rem += c;
        rem = stripLeadingZeros(rem);
        int count = 0;
        // The remainder was below d before the new digit came in, so this runs at most nine times
        // and `count` stays one digit. For 100 / 8 the counts are 0, 1 and 2, giving "12".
        while (compareDigits(rem, d) >= 0) {
            std::string dd = std::string(rem.size() - d.size(), '0') + d;
            rem = stripLeadingZeros(subtractDigits(rem, dd));
            ++count;
        }
        q += static_cast<char>('0' + count);
    }
    return stripLeadingZeros(q);
}

// Aligns two operands: integer parts to a common width, fractions to a common length.
void align(const Parts& a, const Parts& b, std::string& da, std::string& db, size_t& fractionDigits) {
    // The outputs are digit strings without a point: 12.5 and 3.25 become "1250" and "0325" with
    // fractionDigits 2, ready for addDigits and subtractDigits, which need equal lengths.
    const size_t w = std::max(a.integer.size(), b.integer.size());
    fractionDigits = std::max(a.fraction.size(), b.fraction.size());
    da = std::string(w - a.integer.size(), '0') + a.integer + a.fraction +
         std::string(fractionDigits - a.fraction.size(), '0');
    db = std::string(w - b.integer.size(), '0') + b.integer + b.fraction +
         std::string(fractionDigits - b.fraction.size(), '0');
}

// Puts the point back, fractionDigits from the right. Digits lost to zero stripping are restored
// first: "5" with two decimals becomes "05" and then ".05". Without `point` the digits are
// returned as they are.
std::string placePoint(const std::string& digits, size_t fractionDigits, bool point) {
    if (!point) return digits;
    std::string d = digits;
    if (d.size() < fractionDigits) d.insert(0, fractionDigits - d.size(), '0');
    return d.substr(0, d.size() - fractionDigits) + "." + d.substr(d.size() - fractionDigits);
}

bool isNegative(const std::string& t) { return !t.empty() && t[0] == '-'; }
std::string magnitude(const std::string& t) { return isNegative(t) ? t.substr(1) : t; }

void fixNegZero(std::string& t) {
    if (isNegative(t) && onlyZerosAndPoints(t.substr(1))) t.erase(0, 1);
}

// Fraction digits up to the last one that is not zero.
size_t significantDecimals(std::string_view fraction) {
    // Counts decimals that carry value: "2500" gives 2 and "000" gives 0.
    const size_t last = fraction.find_last_not_of('0');
    return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

namespace bcd {

// Operands carry no sign. 9.5 + 0.75 is aligned to "950" and "075", summed to "1025" and written
// as "10.25".
std::string add(const std::string& a, const std::string& b) {
    const Parts pa = split(a), pb = split(b);
    std::string da, db;
    size_t f = 0;
    align(pa, pb, da, db, f);
    return placePoint(addDigits(da, db), f, pa.point || pb.point);
}

std::string subtract(const std::string& a, const std::string& b) {
    // subtractDigits needs the larger operand first, so the pair is swapped and the result
    // negated. The swapped call cannot swap again. 1.5 - 2 becomes 2 - 1.5 and returns "-.5".
    if (BCDCompareValues(a.c_str(), b.c_str()) < 0) return negated(subtract(b, a));
    const Parts pa = split(a), pb = split(b);
    std::string da, db;
    size_t f = 0;
    align(pa, pb, da, db, f);
    return stripLeadingZeros(placePoint(subtractDigits(da, db), f, pa.point || pb.point));
}

std::string times(const std::string& a, const std::string& b) {
    const Parts pa = split(a), pb = split(b);
    // The product has as many decimals as both factors together: 1.5 * 0.2 multiplies 15 by 02 to
    // get 30, and two decimals make it ".30".
    const size_t d = pa.fraction.size() + pb.fraction.size();
    std::string product = multiplyDigits(pa.integer + pa.fraction, pb.integer + pb.fraction);
    if (d > 0) product = placePoint(product, d, true);
    return stripLeadingZeros(product);
}

int divide(const std::string& a, const std::string& b, int scale, std::string& out) {
    if (onlyZerosAndPoints(b)) return CONV_DIVIDE_BY_ZERO;
    if (scale < 0) scale = 0;
    const Parts pa = split(a), pb = split(b);
    // a/b * 10^scale = A * 10^(scale + fb) / (B * 10^fa)
    const std::string n = pa.integer + pa.fraction +
                          std::string(static_cast<size_t>(scale) + pb.fraction.size(), '0');
    const std::string d = pb.integer + pb.fraction + std::string(pa.fraction.size(), '0');
    // The quotient is cut, not rounded: 1 / 8 at scale 2 divides 100 by 8, gets 12 and returns
    // ".12". With fractions, 7.5 / 0.25 at scale 1 divides 75000 by 250, gets 300 and returns
    // "30.0".
    const std::string q = divideDigits(n, d);
    out = scale > 0 ? stripLeadingZeros(placePoint(q, static_cast<size_t>(scale), true)) : q;
    return 0;
}

int algebra(const std::string& l, int op, const std::string& r, int scale, std::string& out) {
    const bool ln = isNegative(l), rn = isNegative(r);
    // The functions above work on unsigned digits, so the signs are taken off here and each case
    // picks the operation and the sign of the result from them.
    const std::string lm = magnitude(l), rm = magnitude(r);
    switch (op) {
    case BCD_NEGATE: out = ln ? lm : negated(l); break;
    case BCD_ADD:
        if (!ln && !rn) out = add(lm, rm);
        else if (!ln && rn)
            out = subtract(lm, rm);
        else if (ln && !rn)
            out = subtract(rm, lm);
        else
            out = negated(add(lm, rm));
        break;
    case BCD_SUBTRACT:
        // Subtracting a negative adds its magnitude, and two negatives swap places: (-5) - (-3) is
        // computed as 3 - 5 and gives "-2".
        if (!ln && !rn) out = subtract(lm, rm);
        else if (!ln && rn)
            out = add(lm, rm);
        else if (ln && !rn)
            out = negated(add(lm, rm));
        else
            out = subtract(rm, lm);
        break;
    case BCD_MULTIPLY:
        out = times(lm, rm);
        if (ln != rn) out = negated(std::move(out));
        break;
    case BCD_DIVIDE: {
        const int rc = divide(lm, rm, scale, out);
        // Division by zero is reported before a sign is put on `out`, which divide has not written
        // in that case.
        if (rc) return rc;
        if (ln != rn) out = negated(std::move(out));
        break;
    }
    default: return TLVX_ERR_WRONG_KIND;
    }
    // The branches above may put a sign on a zero, such as "-.00" from a product; it is removed
    // here for every operation that succeeded.
    fixNegZero(out);
    return 0;
}

int compare(const std::string& l, const std::string& r) {
    // A "-" before a zero does not make it negative.
    const bool ln = isNegative(l) && !onlyZerosAndPoints(l.substr(1));
    const bool rn = isNegative(r) && !onlyZerosAndPoints(r.substr(1));
    if (!ln && rn) return 1;
    if (ln && !rn) return -1;
    if (!ln) return BCDCompareValues(magnitude(l).c_str(), magnitude(r).c_str());
    // Of two negatives the one with the larger magnitude is the smaller, so the operands trade
    // places: -5 against -3 compares 3 with 5 and returns -1.
    return BCDCompareValues(magnitude(r).c_str(), magnitude(l).c_str());
}

}  // namespace bcd

// Writes the text with exactly `scale` decimals, cutting further ones instead of rounding:
// "-007.50" at precision 5, scale 3 becomes "-7.500". Lost decimals give TLVX_ERR_TRUNCATED with a
// usable result; an integer part that does not fit gives CONV_OUT_OF_RANGE. A negative length
// means that the text ends at its terminator.
int BCDNormalize(const char* text, long length, char* out, long size, int32_t precision, int16_t scale) {
    if (!text) text = "";
    const size_t n = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
    // Bounds into the text, no copy: every character lands at or before the
    // place it is read from, so `out` may be `text` itself.
    const char* begin = text;
    const char* end = text + n;
    const int s = scale < 0 ? 0 : scale;
    while (begin < end && *begin == ' ') ++begin;
    const bool negative = begin < end && *begin == '-';
    if (negative) ++begin;
    if (end - begin > 1 && *begin == '0')
        while (begin < end && *begin == '0') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    const char* point = static_cast<const char*>(std::memchr(begin, '.', static_cast<size_t>(end - begin)));
    // Trailing zeros go just when there is a point, since those of "100" are part of the value.
    // Removing them first means 2.50 at scale 1 is not reported as cut.
    if (point)
        while (end > begin && end[-1] == '0') --end;
    bool cut = false;
    const char* integer = begin;
    size_t integerLength = static_cast<size_t>((point ? point : end) - begin);
    const char* fraction = point ? point + 1 : end;
    size_t fractionLength = static_cast<size_t>(end - fraction);
    if (point && s == 0) {
        cut = fractionLength != 0;
        fractionLength = 0;
    }
    if (fractionLength > static_cast<size_t>(s)) {
        fractionLength = static_cast<size_t>(s);
        cut = true;
    }
    // A lone "0" before the point is no digit of the value: 0 fits NUMERIC(p,p).
    if (integerLength == 1 && *integer == '0' && precision - s < 1) integerLength = 0;
    // The scale reserves its decimals even when the text has none, so precision 5 with scale 2
    // leaves three integer digits.
    if (static_cast<long>(integerLength) > static_cast<long>(precision) - s) return CONV_OUT_OF_RANGE;

    long pos = 0;
    // Tells whether the last character written is the sign or an integer digit. Such a character
    // must not be given up for the terminator, because the value itself would change.
    bool lastIsInteger = false;
    if (negative) {
        if (pos >= size) return CONV_OUT_OF_RANGE;
        out[pos++] = '-';
        lastIsInteger = true;
    }
    for (size_t i = 0; i < integerLength; ++i) {
        if (pos >= size) return CONV_OUT_OF_RANGE;
        out[pos++] = integer[i];
        lastIsInteger = true;
    }
    if (s > 0) {
        if (pos < size) {
            out[pos++] = '.';
            lastIsInteger = false;
        } else {
            cut = true;
        }
        for (size_t i = 0; i < static_cast<size_t>(s); ++i) {
            if (pos < size) {
                out[pos++] = i < fractionLength ? fraction[i] : '0';
                lastIsInteger = false;
            } else {
                cut = true;
            }
        }
    }
    if (pos < size) {
        out[pos] = '\0';
    } else {
        // No room for the terminator: the last character gives way, which is a
        // cut fraction digit or point, or else the value no longer fits.
        if (pos == 0 || lastIsInteger) return CONV_OUT_OF_RANGE;
        // With size 5, "12.34" fills the buffer, so the "4" is replaced by the terminator and the
        // caller gets "12.3" with the truncation code.
        out[pos - 1] = '\0';
        cut = true;
    }
    // Must follow the cutting, which can turn a small negative into zero: "-0.001" at scale 2 is
    // written as "-.00" and becomes ".00".
    BCDFixNegZero(out, size);
    return cut ? TLVX_ERR_TRUNCATED : 0;
}

// Keeps stored decimals beyond the column's scale by widening the scale for this one call.
// "1.2345" at scale 2 has four significant decimals, so `extra` is 2 and nothing is cut; "1.2300"
// needs no widening.
int BCDNormalizeStored(const char* text, long length, char* out, long size, int32_t precision, int16_t scale) {
    if (!text) text = "";
    const size_t n = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
    const std::string_view view(text, n);
    const size_t point = view.find('.');
    int extra = 0;
    if (point != std::string_view::npos) {
        const size_t last = view.find_last_not_of(" 0");
        const size_t digits = last == std::string_view::npos || last < point ? 0 : last - point;
        const int places = scale < 0 ? 0 : scale;
        // The widening is capped at 64 places; decimals past that are cut by BCDNormalize and
        // reported as truncated.
        if (digits > static_cast<size_t>(places)) extra = static_cast<int>(std::min<size_t>(digits - places, 64));
    }
    // Precision grows by the same amount as the scale, so the room for integer digits stays as the
    // column defines it.
    return BCDNormalize(text, length, out, size, precision + extra,
                        static_cast<int16_t>((scale < 0 ? 0 : scale) + extra));
}

namespace {

// n bytes from `from` to `to` (apart) in loads of eight or four that may
// overlap: the short copies a cell's number takes, without a call.
inline void copyShort(char* to, const char* from, size_t n) {
    // For 11 bytes the loads cover bytes 0 to 7 and 3 to 10; the shared bytes are written twice
    // with the same values. No load or store goes outside the n bytes.
    if (n >= 8 && n <= 16) {
        uint64_t first = 0, last = 0;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + n - 8, 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + n - 8, &last, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t first = 0, last = 0;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + n - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + n - 4, &last, 4);
    } else if (n > 16) {
        std::memcpy(to, from, n);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

}  // namespace

// Quick route for text that is already plain: an optional "-", digits without a leading zero, and
// possibly a point with at least one decimal. False means that the caller must take the general
// way; `out` and `length` are untouched then, as the checks come before the first write.
bool BCDFitPlain(std::string_view text, int32_t precision, int16_t scale, int32_t cutScale, char* out, long size,
                 long& length) {
    (void)cutScale;
    const size_t n = text.size();
    // The stored text must fit as well: the general way rounds it otherwise.
    if (static_cast<long>(n) >= size) return false;
    const char* const begin = text.data();
    const char* const end = begin + n;
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    p += negative;
    const char* const integer = p;
    p = digitwords::skipDigits(p, end);
    const size_t integerLength = static_cast<size_t>(p - integer);
    // A leading 0 (a lone 0, 0.5, -0) has rules of its own there.
    if (integerLength == 0 || *integer == '0') return false;
    const char* fraction = end;
    if (p != end) {
        if (*p != '.') return false;
        fraction = ++p;
        p = digitwords::skipDigits(p, end);
        if (p != end || p == fraction) return false;
    }
    const size_t fractionLength = static_cast<size_t>(end - fraction);
    const size_t places = scale > 0 ? static_cast<size_t>(scale) : 0;
    // Stored digits beyond the scale are kept: the general way writes them.
    if (fractionLength > places)
        for (const char* q = fraction + places; q != end; ++q)
            if (*q != '0') return false;
    if (static_cast<long>(integerLength) > static_cast<long>(precision) - static_cast<long>(places)) return false;
    const size_t whole = (negative ? 1 : 0) + integerLength;
    const long total = static_cast<long>(whole + (places ? places + 1 : 0));
    // Equality is refused as well, because the terminator needs one byte beyond `total`.
    if (total >= size) return false;
    const size_t kept = std::min(fractionLength, places);
    // The sign, the digits and the point with the decimals kept are the
    // text's own; zeros make up the scale.
    const size_t copied = places ? (fractionLength ? whole + 1 + kept : whole) : whole;
    // The source and `out` must not overlap here. "-12.5" at scale 3 copies five characters and is
    // filled up to "-12.500"; "12" at scale 2 copies two, then gets its point and zeros to make
    // "12.00".
    copyShort(out, begin, copied);
    char* q = out + copied;
    if (places && !fractionLength) *q++ = '.';
    for (char* const stop = out + total; q != stop; ++q) *q = '0';
    *q = '\0';
    length = total;
    return true;
}

// Reads the same plain form straight into an integer that counts units of 10^-scale, without
// writing text. "12.5" with column scale 2 and scale 4 collects 125 from one decimal, then
// multiplies by ten three times to give 125000. On false `units` is left unchanged.
bool BCDPlainUnits(std::string_view text, int32_t precision, int16_t columnScale, int32_t cutScale, long size,
                   uint32_t width, int scale, int64_t& units) {
    const size_t places = columnScale > 0 ? static_cast<size_t>(columnScale) : 0;
    (void)cutScale;
    const size_t kept = places;
    // Refusals that do not depend on the text first.
    if (scale < 0 || static_cast<int>(places) > scale || scale > 18) return false;
    const size_t n = text.size();
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = begin + n;
    const bool negative = n > 0 && *p == '-';
    if (negative) ++p;
    const char* const integer = p;
    uint64_t value = 0;
    p = AddDigitRun(p, end, value);
    const size_t integerLength = static_cast<size_t>(p - integer);
    if (integerLength == 0 || integerLength > 18 || *integer == '0') return false;
    size_t fractionLength = 0, taken = 0;
    if (p < end) {
        if (*p != '.') return false;
        const char* const fraction = ++p;
        // Past 18 digits the count is refused below: none is taken.
        const size_t take = std::min(kept, 18 - integerLength);
        for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p)
            if (static_cast<size_t>(p - fraction) < take) value = value * 10 + static_cast<uint64_t>(*p - '0');
        fractionLength = static_cast<size_t>(p - fraction);
        if (p != end || fractionLength == 0) return false;
        // Zeros past the column's scale are harmless, but another digit there would be lost from
        // the count, so such text is refused.
        if (significantDecimals(std::string_view(fraction, fractionLength)) > places) return false;
        taken = std::min(fractionLength, take);
    }
    if (static_cast<long>(integerLength) > static_cast<long>(precision) - static_cast<long>(places)) return false;
    const size_t whole = (negative ? 1 : 0) + integerLength;
    const long total = static_cast<long>(whole + (places ? places + 1 : 0));
    // Holds the number to the limits of its text form, although no text is produced: the stored
    // text and the padded one must leave room for a terminator in `size`, and the padded one must
    // fit `width`.
    if (total >= size || static_cast<long>(n) >= size || total > static_cast<long>(width)) return false;
    // At most 18 digits in total keeps the scaled value below 10^18, which fits int64_t with
    // either sign.
    if (static_cast<long>(integerLength) + scale > 18) return false;
    for (size_t d = taken; d < static_cast<size_t>(scale); ++d) value *= 10;
    units = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

void BCDFixNegZero(char* text, long size) {
    if (!text || size <= 0 || text[0] != '-') return;
    long i = 1;
    for (; i < size && text[i]; ++i)
        if (text[i] != '0' && text[i] != '.') return;
    // When a terminator was found, the i bytes moved include it: "-0.0" moves four bytes and
    // leaves "0.0". Without one inside `size`, the last byte is set to the terminator below.
    std::memmove(text, text + 1, static_cast<size_t>(i < size ? i : size - 1));
    if (i >= size) text[size - 1] = '\0';
}

// Compares magnitudes; signs are left to the caller, as bcd::compare does. Null is read as empty
// and so counts as zero.
int16_t BCDCompareValues(const char* a0, const char* b0) {
    const std::string a = a0 ? a0 : "", b = b0 ? b0 : "";
    if (onlyZerosAndPoints(a) && onlyZerosAndPoints(b)) return 0;
    const Parts pa = split(a), pb = split(b);
    const int c = compareDigits(pa.integer, pb.integer);
    if (c) return static_cast<int16_t>(c);
    std::string fa = pa.fraction, fb = pb.fraction;
    while (!fa.empty() && fa.back() == '0') fa.pop_back();
    while (!fb.empty() && fb.back() == '0') fb.pop_back();
    // Without trailing zeros, text order is the order of the fractions: "5" comes after "45", as
    // .5 is more than .45, and "5" comes before "51" because it is its prefix.
    const int f = fa.compare(fb);
    return static_cast<int16_t>(f < 0 ? -1 : f > 0 ? 1 : 0);
}
