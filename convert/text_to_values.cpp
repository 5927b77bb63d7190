// Text-to-value parsers. Number texts are checked by hand against the driver's
// grammar and then converted with std::from_chars, so the host's locale never
// matters; date and time texts go through the shared escape prefix and suffix.
#include "convert/text_to_values.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "base/text_case.h"

namespace {

// SQL_NTS is itself negative, so it must be tested before other negative lengths are turned into
// 0. A null text counts as empty whatever its length says.
SQLLEN resolveLength(const char* text, SQLLEN length) {
    if (!text) return 0;
    if (length == SQL_NTS) return static_cast<SQLLEN>(std::strlen(text));
    return length < 0 ? 0 : length;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return asciiUpper(c); }

// A bounded reader over [p, end).
struct Reader {
    const char* p;
    const char* end;
    bool atEnd() const { return p >= end; }
    char peek() const { return atEnd() ? '\0' : *p; }
    // Only spaces count as blanks; a tab or line break stays in place and makes the parsers' end
    // checks fail.
    void skipBlanks() {
        while (!atEnd() && *p == ' ') ++p;
    }
    bool take(char c) {
        if (atEnd() || *p != c) return false;
        ++p;
        return true;
    }
    bool takeNoCase(char c) {
        if (atEnd() || upper(*p) != upper(c)) return false;
        ++p;
        return true;
    }
    // All or nothing: p goes back to where it was on a mismatch, so a half-matched word consumes
    // nothing.
    bool takeWordNoCase(const char* w) {
        const char* save = p;
        for (; *w; ++w) {
            if (!takeNoCase(*w)) {
                p = save;
                return false;
            }
        }
        return true;
    }
    // Reads between min and max digits; false when fewer than min.
    bool digits(int minimum, int maximum, unsigned& value, int* count = nullptr) {
        // Stops at maximum even if more digits follow, leaving them for the caller's next step to
        // reject. No caller asks for more than 9 digits, so the value fits in 32 bits. Digits read
        // before a failure stay consumed.
        int n = 0;
        value = 0;
        while (n < maximum && !atEnd() && isDigit(*p)) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++n;
        }
        if (count) *count = n;
        return n >= minimum;
    }
};

}  // namespace

// Splits the text into mantissa and exponent, then converts the whole number in one go so it is
// rounded once. *out is 0.0 after an error; when truncation is reported it still holds the
// fraction, and cutting that off is left to the caller.
int CharToDouble(const char* text, SQLLEN length, bool integer, double minimum, double maximum, double* out) {
    *out = 0.0;
    Reader r{text, text + resolveLength(text, length)};
    r.skipBlanks();
    bool negative = false, hadSign = false;
    if (r.peek() == '+' || r.peek() == '-') {
        negative = r.peek() == '-';
        hadSign = true;
        ++r.p;
    }
    std::string mantissa;  // digits and at most one point, as written
    std::string exponent;  // sign and digits
    bool seenPoint = false, seenSomething = hadSign;
    bool fractionDropped = false;
    while (!r.atEnd() && *r.p != ' ') {
        const char c = *r.p;
        if (isDigit(c)) {
            mantissa += c;
            // Only a nonzero fraction digit counts: with integer set, "12.00" is exact and "12.50"
            // reports truncation.
            if (seenPoint && integer && c != '0') fractionDropped = true;
            seenSomething = true;
            ++r.p;
        } else if (c == '.') {
            if (seenPoint) return CONV_BAD_CHARACTER;
            seenPoint = true;
            seenSomething = true;
            mantissa += c;
            ++r.p;
        } else if (c == 'E' || c == 'e') {
            if (!seenSomething) return CONV_BAD_CHARACTER;
            ++r.p;
            if (r.atEnd()) return CONV_BAD_CHARACTER;
            if (*r.p == '+' || *r.p == '-') {
                // A plus is dropped because the integer from_chars used on the exponent further
                // down rejects one.
                if (*r.p == '-') exponent += '-';
                ++r.p;
            }
            bool any = false;
            while (!r.atEnd() && *r.p != ' ') {
                if (!isDigit(*r.p)) return CONV_BAD_CHARACTER;
                exponent += *r.p++;
                any = true;
            }
            if (!any) return CONV_BAD_CHARACTER;
            break;
        } else {
            return CONV_BAD_CHARACTER;
        }
    }
    r.skipBlanks();
    if (!r.atEnd()) return CONV_BAD_CHARACTER;

    // Value: significant digits only, then from_chars on a clean text.
    bool anyDigit = mantissa.find_first_of("0123456789") != std::string::npos;
    double value = 0.0;
    // Without a digit, as in an empty text or a lone sign, from_chars would fail, so it is skipped
    // and the value stays 0.
    if (anyDigit) {
        std::string clean = mantissa;
        if (clean.front() == '.') clean.insert(clean.begin(), '0');
        if (!exponent.empty()) clean += "e" + exponent;
        auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value, std::chars_format::general);
        // from_chars leaves value unchanged here and gives the same code for too large and too
        // small, so the direction has to be worked out from the text.
        if (res.ec == std::errc::result_out_of_range) {
            // Overflow or underflow: decide by the decimal exponent of the first significant digit.
            size_t firstSig = mantissa.find_first_of("123456789");
            if (firstSig == std::string::npos) {
                value = 0.0;
            } else {
                long long exp10 = 0;
                auto er = std::from_chars(exponent.data(), exponent.data() + exponent.size(), exp10);
                // An exponent that does not fit 64 bits is replaced by a large one of the same
                // sign, as only the direction matters.
                if (er.ec == std::errc::result_out_of_range) exp10 = exponent[0] == '-' ? -1000000 : 1000000;
                size_t point = mantissa.find('.');
                if (point == std::string::npos) point = mantissa.size();
                // "1e400" has point 1 and firstSig 0, giving 401 and so infinity. "0.001e-400" has
                // point 1 and firstSig 4, giving -403, then -402 once the point's own place is
                // taken out, and so 0.
                long long magnitude = static_cast<long long>(point) - static_cast<long long>(firstSig) + exp10;
                if (firstSig > point) magnitude += 1;
                value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            }
        } else if (res.ec != std::errc()) {
            return CONV_BAD_CHARACTER;
        }
    }
    if (negative) value = -value;
    // Infinity fails here against any finite maximum, which turns an overflow into
    // CONV_OUT_OF_RANGE; an underflow goes on as 0.
    if (value < minimum || value > maximum) return CONV_OUT_OF_RANGE;
    *out = value;
    return fractionDropped ? TLVX_ERR_TRUNCATED : TLVX_OK;
}

// Collects the digits as a 64-bit integer and counts the decimal places in scale: "-0012.50" gives
// sign 0, magnitude 1250, precision 4 and scale 2. A leading plus is refused. A null out only
// checks the text.
short CharToNumeric(const char* text, SQLLEN length, SQL_NUMERIC_STRUCT* out) {
    SQL_NUMERIC_STRUCT scratch;
    if (!out) out = &scratch;
    std::memset(out->val, 0, sizeof out->val);
    Reader r{text, text + resolveLength(text, length)};
    r.skipBlanks();
    out->sign = r.take('-') ? 0 : 1;
    while (r.take('0')) {
    }
    uint64_t magnitude = 0;
    int precision = 0;
    int scale = 0;
    bool afterPoint = false;
    short result = TLVX_OK;
    if (r.take('.')) {
        afterPoint = true;
        while (!r.atEnd() && *r.p == '0') {
            // The scale field is a signed byte and ends at 127. One more zero after the point
            // gives up on the value: it becomes a positive zero, and the rest of the text is not
            // read.
            if (scale == 127) {
                out->sign = 1;
                out->precision = 1;
                out->scale = 0;
                return TLVX_ERR_TRUNCATED;
            }
            ++scale;
            ++r.p;
        }
    }
    while (!r.atEnd()) {
        const char c = *r.p;
        if (c == '.') {
            if (afterPoint) break;
            afterPoint = true;
            ++r.p;
            continue;
        }
        if (!isDigit(c)) break;
        ++r.p;
        const unsigned d = static_cast<unsigned>(c - '0');
        // Below this bound one more digit cannot overflow: 1844674407370955159 * 10 + 9 is
        // 18446744073709551599, still under 2^64. From the bound on, digits are dropped.
        if (magnitude < 1844674407370955160ULL) {
            if (afterPoint && scale == 127) {
                result = TLVX_ERR_TRUNCATED;
                continue;
            }
            magnitude = magnitude * 10 + d;
            ++precision;
            if (afterPoint) ++scale;
        } else if (!afterPoint) {
            // Each dropped integer digit lowers the scale to keep the number's size:
            // "12345678901234567890123" keeps its first 20 digits and gets scale -3. The signed
            // byte ends at -128.
            if (scale == -128) return CONV_OUT_OF_RANGE;
            --scale;
            result = TLVX_ERR_TRUNCATED;
        } else if (c != '0') {
            // A dropped fraction digit needs no change of scale, and a zero loses nothing.
            result = TLVX_ERR_TRUNCATED;
        }
    }
    if (precision == 0) precision = 1;
    r.skipBlanks();
    if (!r.atEnd()) return CONV_BAD_CHARACTER;
    out->precision = static_cast<SQLCHAR>(precision);
    out->scale = static_cast<SQLSCHAR>(scale);
    // The lowest byte goes first: 1250 is 0x04E2, so val[0] is 0xE2 and val[1] is 0x04. The upper
    // bytes keep the zeros set at the start.
    for (int i = 0; i < 8; ++i) out->val[i] = static_cast<SQLCHAR>((magnitude >> (8 * i)) & 0xFF);
    return result;
}

namespace {

// Shared body of the 64-bit parsers; limit is the largest magnitude allowed.
[[nodiscard]] int parseBigInt(const char* text, SQLLEN length, bool allowMinus, bool& negative, uint64_t& value) {
    Reader r{text, text + resolveLength(text, length)};
    r.skipBlanks();
    negative = allowMinus && r.take('-');
    value = 0;
    // Overflow is only remembered, so that a bad character later in the text still wins over
    // CONV_OUT_OF_RANGE.
    bool overflow = false;
    while (!r.atEnd() && isDigit(*r.p)) {
        const unsigned d = static_cast<unsigned>(*r.p++ - '0');
        // Tested before multiplying: from 1844674407370955161, a 5 gives the largest 64-bit number
        // and a 6 sets the flag.
        if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
        value = value * 10 + d;
    }
    int result = TLVX_OK;
    if (r.take('.')) {
        while (!r.atEnd() && isDigit(*r.p)) {
            if (*r.p != '0') result = TLVX_ERR_TRUNCATED;
            ++r.p;
        }
    }
    r.skipBlanks();
    if (!r.atEnd()) return CONV_BAD_CHARACTER;
    if (overflow) return CONV_OUT_OF_RANGE;
    return result;
}

}  // namespace

int CharToSignedBigInt(const char* text, SQLLEN length, int64_t* out) {
    bool negative = false;
    uint64_t value = 0;
    int result = parseBigInt(text, length, true, negative, value);
    if (result != TLVX_OK && result != TLVX_ERR_TRUNCATED) return result;
    // The negative side reaches one further: -9223372036854775808 is accepted, 9223372036854775808
    // is not.
    const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
    if (value > limit) return CONV_OUT_OF_RANGE;
    // Negating as unsigned avoids signed overflow at the lowest value, where 0 - 2^63 is 2^63
    // again and casts to INT64_MIN.
    if (out) *out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    return result;
}

// The minus is not consumed here, so "-1" fails with CONV_BAD_CHARACTER instead of wrapping to a
// huge number.
int CharToUnsignedBigInt(const char* text, SQLLEN length, uint64_t* out) {
    bool negative = false;
    uint64_t value = 0;
    int result = parseBigInt(text, length, false, negative, value);
    if (result != TLVX_OK && result != TLVX_ERR_TRUNCATED) return result;
    if (out) *out = value;
    return result;
}

// Takes a plain literal, a brace escape or the long vendor form and leaves cursor at the value.
// cursor + length stays the end of the text: "{d '2024-01-31'}" goes from length 16 to 12. The two
// flags must be handed to parseEscapeSuffix, which picks the matching close by them.
int parseEscapePrefix(char kind, const char*& text, SQLLEN& length, const char*& cursor, bool& vendor,
                      bool& brace) {
    vendor = false;
    brace = false;
    length = resolveLength(text, length);
    cursor = text;
    Reader r{text, text + length};
    r.skipBlanks();
    length -= r.p - text;
    cursor = r.p;
    if (r.atEnd()) return CONV_BAD_DATETIME;
    const char first = *r.p;
    if (first != '{' && first != '-') return TLVX_OK;
    const char* kindLetters = kind == 'd' ? "D" : kind == 't' ? "T" : "TS";
    if (first == '{') {
        brace = true;
        ++r.p;
        r.skipBlanks();
        if (!r.takeWordNoCase(kindLetters)) return CONV_BAD_DATETIME;
        r.skipBlanks();
        // For a time, the "T" also matches the start of "{ts"; the quote required here then
        // rejects that text.
        if (!r.take('\'')) return CONV_BAD_DATETIME;
    } else {
        vendor = true;
        static const char* const words[] = {"--(*", "vendor",  "(", "Microsoft", ")",
                                            ",",    "product", "(", "ODBC",      ")"};
        for (size_t i = 0; i < sizeof words / sizeof *words; ++i) {
            if (!r.takeWordNoCase(words[i])) return CONV_BAD_DATETIME;
            r.skipBlanks();
        }
        if (!r.takeWordNoCase(kindLetters)) return CONV_BAD_DATETIME;
        r.skipBlanks();
        if (!r.take('\'')) return CONV_BAD_DATETIME;
    }
    length -= r.p - cursor;
    cursor = r.p;
    return TLVX_OK;
}

// Demands the close that fits the opening, or none for a plain literal, and allows only blanks
// after it. A stray quote after a plain value therefore fails at the end check.
int parseEscapeSuffix(SQLLEN& length, const char*& cursor, bool vendor, bool brace) {
    Reader r{cursor, cursor + (length < 0 ? 0 : length)};
    if (vendor) {
        if (!r.take('\'')) return CONV_BAD_DATETIME;
        r.skipBlanks();
        if (!r.takeWordNoCase("*)--")) return CONV_BAD_DATETIME;
    } else if (brace) {
        if (!r.take('\'')) return CONV_BAD_DATETIME;
        r.skipBlanks();
        if (!r.take('}')) return CONV_BAD_DATETIME;
    }
    r.skipBlanks();
    length -= r.p - cursor;
    cursor = r.p;
    return r.atEnd() ? TLVX_OK : CONV_BAD_DATETIME;
}

bool isValidDay(int year, unsigned month, unsigned day) {
    static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    unsigned last = lengths[month - 1];
    if (month == 2) {
        // 2000 and 2024 have a 29 February, 1900 has not.
        const bool leap = year % 400 == 0 || (year % 100 != 0 && year % 4 == 0);
        last = leap ? 29 : 28;
    }
    return day <= last;
}

namespace {

// Year-month-day as the date and timestamp parsers read it; false on bad syntax.
bool readDate(Reader& r, DATE_STRUCT& d, bool needMore) {
    // The year needs exactly four digits, month and day take one or two, so "2024-1-5" is
    // accepted. Ranges are not checked here; the callers use isValidDay.
    unsigned v = 0;
    if (!r.digits(4, 4, v)) return false;
    d.year = static_cast<SQLSMALLINT>(v);
    if (needMore && r.atEnd()) return false;
    if (!r.take('-') || !r.digits(1, 2, v)) return false;
    d.month = static_cast<SQLUSMALLINT>(v);
    if (!r.take('-') || !r.digits(1, 2, v)) return false;
    d.day = static_cast<SQLUSMALLINT>(v);
    return true;
}

}  // namespace

// Prefix, date and suffix run in this order, each starting at the cursor the one before left. *out
// is filled while reading, so after an error it may hold parts of the text.
int CharToDate(const char* text, SQLLEN length, DATE_STRUCT* out) {
    const char* cursor = nullptr;
    bool vendor = false, brace = false;
    if (parseEscapePrefix('d', text, length, cursor, vendor, brace) != TLVX_OK) return CONV_INVALID_DATE;
    Reader r{cursor, cursor + length};
    if (!readDate(r, *out, true)) return CONV_BAD_DATETIME;
    length -= r.p - cursor;
    cursor = r.p;
    if (parseEscapeSuffix(length, cursor, vendor, brace) != TLVX_OK) return CONV_INVALID_DATE;
    // 0000-00-00 is let through before isValidDay, which would refuse month 0.
    if (out->year == 0 && out->month == 0 && out->day == 0) return TLVX_OK;
    return isValidDay(out->year, out->month, out->day) ? TLVX_OK : CONV_INVALID_DATE;
}

int CharToTime(const char* text, SQLLEN length, TIME_STRUCT* out) {
    const char* cursor = nullptr;
    bool vendor = false, brace = false;
    if (parseEscapePrefix('t', text, length, cursor, vendor, brace) != TLVX_OK) return CONV_INVALID_TIME;
    Reader r{cursor, cursor + length};
    unsigned v = 0;
    if (!r.digits(2, 2, v)) return CONV_BAD_DATETIME;
    out->hour = static_cast<SQLUSMALLINT>(v);
    if (!r.take(':') || !r.digits(2, 2, v)) return CONV_BAD_DATETIME;
    out->minute = static_cast<SQLUSMALLINT>(v);
    out->second = 0;
    // An escape must give the seconds; a plain "10:30" may leave them out and keeps second 0.
    if (vendor || brace) {
        if (!r.take(':') || !r.digits(2, 2, v)) return CONV_BAD_DATETIME;
        out->second = static_cast<SQLUSMALLINT>(v);
    } else if (r.take(':')) {
        if (!r.digits(2, 2, v)) return CONV_BAD_DATETIME;
        out->second = static_cast<SQLUSMALLINT>(v);
    }
    while (!r.atEnd() && (isDigit(*r.p) || *r.p == '.')) ++r.p;
    // TIME_STRUCT has no fraction, so digits and points after the seconds have been skipped:
    // "10:30:15.250" gives 10:30:15.
    length -= r.p - cursor;
    cursor = r.p;
    if (parseEscapeSuffix(length, cursor, vendor, brace) != TLVX_OK) return CONV_INVALID_TIME;
    return (out->hour < 24 && out->minute < 60 && out->second < 60) ? TLVX_OK : CONV_INVALID_TIME;
}

int CharToTimestamp(const char* text, SQLLEN length, TIMESTAMP_STRUCT* out) {
    const char* cursor = nullptr;
    bool vendor = false, brace = false;
    if (parseEscapePrefix('s', text, length, cursor, vendor, brace) != TLVX_OK) return CONV_INVALID_TIMESTAMP;
    Reader r{cursor, cursor + length};
    DATE_STRUCT d{};
    if (!readDate(r, d, false)) return CONV_BAD_DATETIME;
    out->year = d.year;
    out->month = d.month;
    out->day = d.day;
    out->hour = out->minute = out->second = 0;
    out->fraction = 0;
    // Only a plain text can end after its date, which means midnight. In an escape the closing
    // quote still follows, so the time is required there.
    if (!r.atEnd()) {
        unsigned v = 0;
        if (!r.take(' ') || !r.digits(1, 2, v)) return CONV_BAD_DATETIME;
        out->hour = static_cast<SQLUSMALLINT>(v);
        if (!r.take(':') || !r.digits(1, 2, v)) return CONV_BAD_DATETIME;
        out->minute = static_cast<SQLUSMALLINT>(v);
        if (!r.take(':') || !r.digits(1, 2, v)) return CONV_BAD_DATETIME;
        out->second = static_cast<SQLUSMALLINT>(v);
        if (r.take('.')) {
            int count = 0;
            r.digits(0, 9, v, &count);
            // Scales the fraction to billionths: ".25" reads as 25 with count 2, and seven more
            // tens make 250000000. A tenth digit stays unread and fails at the suffix.
            for (int i = count; i < 9; ++i) v *= 10;
            out->fraction = v;
        }
    }
    length -= r.p - cursor;
    cursor = r.p;
    if (parseEscapeSuffix(length, cursor, vendor, brace) != TLVX_OK) return CONV_INVALID_TIMESTAMP;
    // The zero exception needs every field to be zero: "0000-00-00 10:00:00" goes on to isValidDay
    // and is refused.
    if (out->year == 0 && out->month == 0 && out->day == 0 && out->hour == 0 && out->minute == 0 &&
        out->second == 0 && out->fraction == 0)
        return TLVX_OK;
    if (!isValidDay(out->year, out->month, out->day)) return CONV_INVALID_TIMESTAMP;
    return (out->hour < 24 && out->minute < 60 && out->second < 60) ? TLVX_OK : CONV_INVALID_TIMESTAMP;
}
