// Number, date and time formatting for the conversions. std::to_chars gives
// printf's "%.15g"/"%lf" in the classic locale whatever setlocale the host made.
#include "convert/values_to_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "convert/digit_words.h"
#include "convert/text_to_values.h"

// Turns doubles, numeric structures, 64-bit integers, dates and times into text or into one
// another. A double's text comes from the whole-number shortcut first and from the general
// 15-digit form when that declines; a double reaches a numeric structure by way of fixed decimal
// text. Date and time fields are tested for width, then written as digit pairs, with a printf
// fallback cut to the buffer. Numeric structures pass through their 128-bit magnitude, which is
// either scaled into a double or spelled out and given its point. No state is kept between calls,
// so order matters only within a conversion.
size_t WholeDoubleText(double value, char (&out)[24]) {
    // A whole number below 10^15 is its digits in the general form: written
    // as an integer, without the general form's digit search. -0 keeps its
    // sign. Below 10^15 the integer conversion is exact, so it tells a whole
    // number without trunc (a libm call on the baseline x86-64).
    if (!(std::fabs(value) < 1e15)) return 0;
    // NaN, the infinities and large values have left above, as NaN fails the comparison too, so
    // this cast stays within the integer's range.
    const long long whole = static_cast<long long>(value);
    if (static_cast<double>(whole) != value || (whole == 0 && std::signbit(value))) return 0;
    char* p = out;
    if (whole < 0) *p++ = '-';
    // Negated as unsigned, so the magnitude needs no signed negation.
    const uint64_t magnitude = whole < 0 ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
    if (magnitude < 100000000) {
        // Up to eight digits as one word, the "0"s before them shifted out;
        // `out` has room for the whole word after a sign.
        const unsigned n = digitwords::decimalDigits(magnitude);
        // The first character sits in the lowest byte, so a right shift drops leading zeros: 42 is
        // "00000042" with n = 2, and shifting 48 bits leaves "42" in front.
        const uint64_t word = digitwords::eightDigitWord(static_cast<uint32_t>(magnitude)) >> (8 * (8 - n));
        std::memcpy(p, &word, 8);
        return static_cast<size_t>(p - out) + n;
    }
    p = digitwords::putUnsigned(p, magnitude);
    return static_cast<size_t>(p - out);
}

std::string DoubleText(double value) {
    char digits[24];
    if (const size_t n = WholeDoubleText(value, digits)) return std::string(digits, n);
    char buf[360];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

// Works on the characters alone, without parsing a number. "-0" passes, as DoubleText writes
// negative zero that way.
bool IsDoubleText(std::string_view text, bool wholeOnly) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p != end && *p == '-') ++p;
    const char* const whole = p;
    p = digitwords::skipDigits(p, end);
    const size_t wholeDigits = static_cast<size_t>(p - whole);
    // A lone "0" may stand before the point, but "007" is refused, and so is ".5" with no digit
    // there.
    if (wholeDigits == 0 || (wholeDigits > 1 && *whole == '0')) return false;
    size_t significant = *whole == '0' ? 0 : wholeDigits;
    if (p == end) return significant <= 15;
    if (wholeOnly || *p != '.') return false;
    const char* const fraction = ++p;
    p = digitwords::skipDigits(p, end);
    // Refuses trailing characters, a bare point as in "5." and a closing zero as in "1.50", none
    // of which the general form writes.
    if (p != end || p == fraction || end[-1] == '0') return false;
    if (significant == 0) {
        const char* first = fraction;
        while (*first == '0') ++first;  // stops at the last digit, which is no 0
        // 0.00001 and below are written with an exponent.
        if (first - fraction > 3) return false;
        // Zeros after the point are not significant: "0.000123" has three zeros, which is still
        // allowed, and counts 3 digits.
        significant = static_cast<size_t>(end - first);
    } else {
        significant += static_cast<size_t>(end - fraction);
    }
    // Up to 15 significant digits a double gives back exactly.
    return significant <= 15;
}

// A null buffer or a size of zero or less counts as cut, and nothing is written.
bool DoubleToChar(double value, bool exponent, char* out, SQLLEN size) {
    if (size <= 0 || !out) return true;
    const std::string text = DoubleText(value);
    if (static_cast<SQLLEN>(text.size()) < size) {
        std::memcpy(out, text.c_str(), text.size() + 1);
        return false;
    }
    // Tried only once the general form has failed to fit: 0.123456789012345 takes 17 characters,
    // but 1.234568E-01 takes 12 and fits a size of 13.
    if (exponent) {
        char buf[360];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
        std::string e(buf, res.ptr);
        for (char& c : e)
            if (c == 'e') c = 'E';
        if (static_cast<SQLLEN>(e.size()) < size) {
            std::memcpy(out, e.c_str(), e.size() + 1);
            return false;
        }
    }
    // The text is at least size characters long here, so the copy stays inside it.
    std::memcpy(out, text.data(), static_cast<size_t>(size));
    return true;
}

// Goes through text with six decimals, so further digits are rounded away: 0.1234567 is handed on
// as 0.123457.
int DoubleToNumeric(double value, SQL_NUMERIC_STRUCT* out) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, 6);
    if (res.ec != std::errc()) return CONV_OUT_OF_RANGE;
    *res.ptr = '\0';
    return CharToNumeric(buf, SQL_NTS, out);
}

int DoubleToSignedBigInt(double value, int64_t* out) {
    *out = static_cast<int64_t>(std::trunc(value));
    return 0;
}

int DoubleToUnsignedBigInt(double value, uint64_t* out) {
    const double two63 = 9223372036854775808.0;
    // A signed cast cannot hold 2^63 or more, so that much is taken off first and put back as the
    // top bit: 2^63 + 2048 converts 2048, then sets bit 63.
    if (value >= two63) {
        *out = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(value - two63))) | (uint64_t{1} << 63);
    } else {
        *out = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(value)));
    }
    return 0;
}

namespace {

// snprintf into a roomy buffer, then cut to size like snprintf would; returns
// the full character count.
template <typename... Args>
int formatCut(char* out, size_t size, const char* format, Args... args) {
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    const size_t keep = std::min(static_cast<size_t>(n < 0 ? 0 : n), size - 1);
    std::memcpy(out, buf, keep);
    out[keep] = '\0';
    return n;
}

}  // namespace

namespace {

using digitwords::putPair;

// Tests the printed width, not the calendar: month 13 passes and is written as it stands.
bool fitsDate(int year, unsigned month, unsigned day) {
    return year >= 0 && year <= 9999 && month <= 99 && day <= 99;
}

bool fitsTime(unsigned hour, unsigned minute, unsigned second) {
    return hour <= 99 && minute <= 99 && second <= 99;
}

char* putDate(char* p, int year, unsigned month, unsigned day) {
    return digitwords::putDate(p, static_cast<unsigned>(year), month, day);
}

using digitwords::putTime;

}  // namespace

// Every cell of a date or time column read as text comes here: the common
// values are written two digits a step, printf only formats the odd ones.
int DateToChar(const DATE_STRUCT& d, char* out) {
    const int year = d.year;
    const unsigned month = d.month, day = d.day;
    if (fitsDate(year, month, day)) {
        *putDate(out, year, month, day) = '\0';
        return 10;
    }
    // The count returned can exceed what was stored: year 12345 with 03-07 returns 11 while out
    // holds "12345-03-0".
    return formatCut(out, 11, "%04d-%02u-%02u", year, month, day);
}

int TimeToChar(const TIME_STRUCT& t, char* out) {
    const unsigned hour = t.hour, minute = t.minute, second = t.second;
    if (fitsTime(hour, minute, second)) {
        *putTime(out, hour, minute, second) = '\0';
        return 8;
    }
    return formatCut(out, 9, "%02u:%02u:%02u", hour, minute, second);
}

void TimestampFieldsToChar(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                           unsigned second, unsigned millis, char* out) {
    char* p = putDate(out, static_cast<int>(year), month, day);
    *p++ = ' ';
    p = putTime(p, hour, minute, second);
    *p++ = '.';
    *p++ = static_cast<char>('0' + millis / 100);
    *putPair(p, millis % 100) = '\0';
}

void TimestampToChar(const TIMESTAMP_STRUCT& ts, char* out) {
    const int year = ts.year;
    const unsigned month = ts.month, day = ts.day, hour = ts.hour, minute = ts.minute, second = ts.second;
    // The fraction is in billionths of a second; the division drops what is below a millisecond,
    // so 123999999 gives 123.
    const unsigned long millis = static_cast<unsigned long>(ts.fraction / 1000000);
    if (fitsDate(year, month, day) && fitsTime(hour, minute, second) && millis <= 999)
        return TimestampFieldsToChar(static_cast<unsigned>(year), month, day, hour, minute, second,
                                     static_cast<unsigned>(millis), out);
    formatCut(out, 24, "%04d-%02u-%02u %02u:%02u:%02u.%03lu", year, month, day, hour, minute, second, millis);
}

// Beyond 2^53 the result may be rounded, still with 0 returned: 9007199254740993 becomes
// 9007199254740992.
int SignedBigIntToDouble(int64_t value, double* out) {
    *out = static_cast<double>(value);
    return 0;
}

int UnsignedBigIntToDouble(uint64_t value, double* out) {
    *out = static_cast<double>(value);
    return 0;
}

unsigned __int128 NumericMagnitude(const SQL_NUMERIC_STRUCT& value) {
    unsigned __int128 m = 0;
    // val holds its lowest byte first, so the loop starts at the top: val[1] = 0x30 and val[0] =
    // 0x39 give 0x3039, or 12345.
    for (int i = 15; i >= 0; --i) m = (m << 8) | value.val[i];
    return m;
}

std::string Uint128Text(unsigned __int128 value) {
    char buf[48];
    char* p = buf + sizeof buf;
    *--p = '\0';
    // Filled from the end backwards; testing after the first digit makes zero come out as "0".
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value);
    return p;
}

int NumericToDouble(const SQL_NUMERIC_STRUCT& value, double* out) {
    double v = static_cast<double>(NumericMagnitude(value));
    if (value.scale > 0) {
        // Dividing by an exact power of ten keeps 123.45 as close as a literal.
        v /= std::pow(10.0, value.scale);
    } else if (value.scale < 0) {
        v *= std::pow(10.0, -value.scale);
    }
    *out = value.sign == 1 ? v : -v;
    return 0;
}

short NumericToChar(const SQL_NUMERIC_STRUCT& value, char* out, int32_t size) {
    std::string digits = Uint128Text(NumericMagnitude(value));
    int s = value.scale;
    const bool negative = value.sign != 1;
    // Bytes needed with sign, point and NUL. A fraction gets no zero before its point, so 5 at
    // scale 3 is ".005" and needs 5.
    auto neededFor = [&](int scale, size_t n) -> long {
        long body = scale < 0    ? static_cast<long>(n) - scale
                    : scale == 0 ? static_cast<long>(n)
                                 : static_cast<long>(std::max<size_t>(static_cast<size_t>(scale), n)) + 1;
        return body + (negative ? 1 : 0) + 1;
    };
    const long needed = neededFor(s, digits.size());
    short result = 0;
    if (needed > size) {
        if (s <= 0) return CONV_BAD_CHARACTER;
        // Only fraction digits and the point may be given up; if the whole part still does not
        // fit, out is left untouched.
        if (needed - s - 1 > size) return CONV_BAD_CHARACTER;
        long cut = needed - size;
        s -= static_cast<int>(cut);
        // The point itself makes up one of the characters to drop. For 123.45 in 4 bytes, needed
        // is 7 and cut is 3, so s falls to -1; resetting both erases two digits and leaves "123".
        if (s < 0) {
            s = 0;
            --cut;
        }
        // Digits are dropped without rounding: 123.45 in 6 bytes becomes "123.4". The minimum
        // covers values such as .005, where more places may go than there are digits.
        digits.erase(digits.size() - std::min<size_t>(digits.size(), static_cast<size_t>(cut)));
        result = TLVX_ERR_TRUNCATED;
    }
    std::string text = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (s > 0 && s < n) {
        text += digits.substr(0, static_cast<size_t>(n - s)) + "." + digits.substr(static_cast<size_t>(n - s));
    } else if (s > 0) {
        text += '.';
        text.append(static_cast<size_t>(s - n), '0');
        text += digits;
    } else {
        text += digits + std::string(static_cast<size_t>(-s), '0');
    }
    if (static_cast<long>(text.size()) >= size) return CONV_BAD_CHARACTER;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return result;
}
