// SQL values to ODBC C types. Dispatch is by source family (integer, floating,
// character, binary, date/time) and then by C type; the range bounds, target
// sizes and "not converted" codes are tables. Uses the parsers and formatters.
#include "convert/to_c_types.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf16.h"
#include "base/hex_text.h"
#include "base/internal_codes.h"
#include "convert/clock.h"
#include "convert/text_to_values.h"
#include "convert/values_to_text.h"

namespace {

// Fixed-size targets: size and the integer range used by the range rule.
struct CTarget {
    // Only C types with a row here have a fixed size. SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY and
    // SQL_C_DEFAULT have none, so each caller must deal with them before or after a lookup.
    SQLSMALLINT cType;
    // Bytes written to the target and reported as its length; clearTarget also zeroes this many
    // bytes for a NULL value.
    SQLLEN size;
    bool integer;  // 1-, 2- and 4-byte integers and BIT: range rule and truncation mark
    // Bounds of accepted source values. The maximum is inclusive where `integer` is true and
    // exclusive for the two 64-bit rows, whose maxima are 2^63 and 2^64: doubles one step beyond
    // the last value that fits. Rows with 0, 0 never reach a range check.
    double minimum;
    double maximum;
};

// clang-format off
const CTarget kTargets[] = {
    {SQL_C_BIT, 1, true, 0, 1},
    {SQL_C_TINYINT, 1, true, -128, 127},
    {SQL_C_STINYINT, 1, true, -128, 127},
    {SQL_C_UTINYINT, 1, true, 0, 255},
    {SQL_C_SHORT, 2, true, -32768, 32767},
    {SQL_C_SSHORT, 2, true, -32768, 32767},
    {SQL_C_USHORT, 2, true, 0, 65535},
    {SQL_C_LONG, 4, true, -2147483648.0, 2147483647.0},
    {SQL_C_SLONG, 4, true, -2147483648.0, 2147483647.0},
    {SQL_C_ULONG, 4, true, 0, 4294967295.0},
    {SQL_C_FLOAT, 4, false, -3.4E38, 3.4E38},
    {SQL_C_DOUBLE, 8, false, -1.7E308, 1.7E308},
    {SQL_C_SBIGINT, 8, false, -9223372036854775808.0, 9223372036854775808.0},
    {SQL_C_UBIGINT, 8, false, 0, 18446744073709551616.0},
    {SQL_C_NUMERIC, 19, false, 0, 0},
    {SQL_C_DATE, 6, false, 0, 0},
    {SQL_C_TYPE_DATE, 6, false, 0, 0},
    {SQL_C_TIME, 6, false, 0, 0},
    {SQL_C_TYPE_TIME, 6, false, 0, 0},
    {SQL_C_TIMESTAMP, 16, false, 0, 0},
    {SQL_C_TYPE_TIMESTAMP, 16, false, 0, 0},
};
// clang-format on

const CTarget* findTarget(SQLSMALLINT cType) {
    // Linear scan with the first match winning, so each C type needs one row at most.
    for (const CTarget& t : kTargets)
        if (t.cType == cType) return &t;
    // Null means "no fixed-size form"; callers turn it into their own refusal code or a size of 0.
    return nullptr;
}

// Used by fromDateTime alone, to pick between the "to number" and the "to C type" refusal code
// once a date or time value cannot be converted.
bool isNumericTarget(SQLSMALLINT c) {
    switch (c) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_NUMERIC:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: return true;
    default: return false;
    }
}

// The common form of the older and the newer ODBC date/time codes, for SQL types and C types
// alike, so that source and target can be compared directly. None marks a type that is no date or
// time.
enum class DateKind { None, Date, Time, Timestamp };

DateKind dateKindOfC(SQLSMALLINT c) {
    if (c == SQL_C_DATE || c == SQL_C_TYPE_DATE) return DateKind::Date;
    if (c == SQL_C_TIME || c == SQL_C_TYPE_TIME) return DateKind::Time;
    if (c == SQL_C_TIMESTAMP || c == SQL_C_TYPE_TIMESTAMP) return DateKind::Timestamp;
    return DateKind::None;
}

// Codes for pairs that are not converted: date, time, timestamp, any other target.
struct Refusal {
    // Key of the row; the four codes after it are chosen by the kind of the C type that was asked
    // for.
    SQLSMALLINT sqlType;
    int date, time, timestamp, other;
};

// Rows exist for the integer and floating sources only. Date/time, character and binary sources
// return their refusal codes directly. SQL_FLOAT and SQL_DOUBLE share one set of codes.
const Refusal kRefusals[] = {
    {SQL_BIT, CODE_CONVERT_BIT_TO_DATE, CODE_CONVERT_BIT_TIME, CODE_CONVERT_BIT_TO_TIMESTAMP, CODE_CONVERT_BIT},
    {SQL_TINYINT, CODE_CONVERT_TINYINT_TO_DATE, CODE_CONVERT_TINYINT_TO_TIME, CODE_CONVERT_TINYINT_TO_TIMESTAMP,
     CODE_CONVERT_TINYINT},
    {SQL_SMALLINT, CODE_CONVERT_SMALLINT_TO_DATE, CODE_CONVERT_SMALLINT_TO_TIME,
     CODE_CONVERT_SMALLINT_TO_TIMESTAMP, CODE_CONVERT_SMALLINT_TO_C},
    {SQL_INTEGER, CODE_CONVERT_INTEGER_TO_DATE, CODE_CONVERT_INTEGER_TO_TIME, CODE_CONVERT_INTEGER_TO_TIMESTAMP,
     CODE_CONVERT_INTEGER_TO_C},
    {SQL_REAL, CODE_CONVERT_REAL_TO_DATE, CODE_CONVERT_REAL_TO_TIME, CODE_CONVERT_REAL_TO_TIMESTAMP,
     CODE_CONVERT_REAL},
    {SQL_FLOAT, CODE_CONVERT_FLOAT_TO_DATE, CODE_CONVERT_FLOAT_TO_TIME, CODE_CONVERT_FLOAT_TO_TIMESTAMP,
     CODE_CONVERT_FLOAT_TO_C},
    {SQL_DOUBLE, CODE_CONVERT_FLOAT_TO_DATE, CODE_CONVERT_FLOAT_TO_TIME, CODE_CONVERT_FLOAT_TO_TIMESTAMP,
     CODE_CONVERT_FLOAT_TO_C},
};

// Called last, after every supported target has been tried, so reaching it already means failure.
// Example: SQL_REAL to SQL_C_TYPE_TIME finds the SQL_REAL row and returns its `time` code.
[[nodiscard]] int refusal(SQLSMALLINT sqlType, SQLSMALLINT cType) {
    for (const Refusal& r : kRefusals) {
        if (r.sqlType != sqlType) continue;
        switch (dateKindOfC(cType)) {
        case DateKind::Date: return r.date;
        case DateKind::Time: return r.time;
        case DateKind::Timestamp: return r.timestamp;
        default: return r.other;
        }
    }
    // Reached only when the source type has no row in kRefusals.
    return TLVX_ERR_INVALID_OPERATION;
}

// The length pointer is optional throughout the conversions; all writes to it in this namespace go
// through here so that null needs no test elsewhere.
void setLength(SQLLEN* lengthOut, SQLLEN value) {
    if (lengthOut) *lengthOut = value;
}

// Stores a double into a 1-, 2-, 4- or 8-byte integer target; range first.
[[nodiscard]] int storeFromDouble(const CTarget& t, double v, void* target, SQLLEN* lengthOut,
                                  bool markTruncation) {
    // Written as a negated "in range" so that NaN, for which both comparisons are false, is
    // refused too. The test uses the value before truncation: 127.5 into SQL_C_TINYINT is out of
    // range although its whole part is 127. It must precede the casts below, since casting a
    // double that does not fit an integer type is undefined. Without a target there is no check,
    // only the length.
    if (target) {
        if (!(v >= t.minimum && (t.integer ? v <= t.maximum : v < t.maximum))) return CONV_OUT_OF_RANGE;
    }
    int result = 0;
    if (target) {
        const double whole = std::trunc(v);
        // The whole part is still stored: 3.7 into SQL_C_LONG stores 3 and returns
        // TLVX_ERR_TRUNCATED. The 64-bit targets have `integer` false and so get no mark from
        // here.
        if (markTruncation && t.integer && whole != v) result = TLVX_ERR_TRUNCATED;
        switch (t.cType) {
        case SQL_C_BIT:
        case SQL_C_UTINYINT: *static_cast<uint8_t*>(target) = static_cast<uint8_t>(whole); break;
        case SQL_C_TINYINT:
        case SQL_C_STINYINT: *static_cast<int8_t*>(target) = static_cast<int8_t>(whole); break;
        case SQL_C_SHORT:
        case SQL_C_SSHORT: *static_cast<int16_t*>(target) = static_cast<int16_t>(whole); break;
        case SQL_C_USHORT: *static_cast<uint16_t*>(target) = static_cast<uint16_t>(whole); break;
        case SQL_C_LONG:
        case SQL_C_SLONG: *static_cast<int32_t*>(target) = static_cast<int32_t>(whole); break;
        case SQL_C_ULONG: *static_cast<uint32_t*>(target) = static_cast<uint32_t>(whole); break;
        // The 64-bit cases hand the untruncated `v` to their own converters and copy the result
        // bytewise, which needs no 8-byte alignment of the target.
        case SQL_C_SBIGINT: {
            int64_t x;
            // In range: checked above.
            (void)DoubleToSignedBigInt(v, &x);
            std::memcpy(target, &x, 8);
            break;
        }
        case SQL_C_UBIGINT: {
            uint64_t x;
            // In range: checked above.
            (void)DoubleToUnsignedBigInt(v, &x);
            std::memcpy(target, &x, 8);
            break;
        }
        // Callers pass only rows with `integer` set or one of the 64-bit targets; a new kind of
        // row needs its own case here before it may be passed.
        default: break;
        }
    }
    // Reached also without a target, so a caller can ask for the size alone. An out-of-range value
    // returns earlier and leaves the length as it was.
    setLength(lengthOut, t.size);
    return result;
}

// An exact integer into an integer target (range rule at the source's own value).
[[nodiscard]] int storeFromInteger(const CTarget& t, int64_t v, void* target, SQLLEN* lengthOut) {
    // The comparison in double is exact because fromInteger, the only caller, supplies values of
    // at most 32 bits, and a double holds those without rounding.
    if (target && (static_cast<double>(v) < t.minimum || static_cast<double>(v) > t.maximum))
        return CONV_OUT_OF_RANGE;
    // No truncation mark is requested, as an integer has no fraction to lose.
    return storeFromDouble(t, static_cast<double>(v), target, lengthOut, false);
}

// --- piecewise copies ------------------------------------------------------

SQLLEN startAt(SQLLEN* offset) { return offset && *offset > 0 ? *offset : 0; }
// A negative offset counts as 0 before the step is added, the same reading startAt gives when a
// piece begins. With a null offset nothing is remembered, and each call starts at the beginning of
// the value.
void advance(SQLLEN* offset, SQLLEN by) {
    if (offset) *offset = startAt(offset) + by;
}

// The piecewise rule of a NUL-terminated target over a value of `total` units
// (characters or hexadecimal digits): write(from, count, target) puts units
// from .. from + count - 1 of the value at the start of the target.
template <typename Write>
[[nodiscard]] int copyTerminated(SQLLEN total, SQLLEN* offset, char* target, SQLLEN targetLength,
                                 SQLLEN* lengthOut, Write write) {
    // Example with total 10 and a target of 5: the first call writes 4 units, reports length 10
    // and moves the offset to 4; the second writes 4 more, reports 6 and moves it to 8; the third
    // writes the last 2, reports 2 and returns 0.
    const SQLLEN from = startAt(offset);
    // An offset at or past the end leaves nothing: the call then writes an empty string and
    // returns 0.
    const SQLLEN remaining = total > from ? total - from : 0;
    // The length is what was left before this piece, without the terminator, and is set before the
    // early return so that the caller learns the needed size even with no room.
    setLength(lengthOut, remaining);
    if (targetLength < 1) return TLVX_ERR_TRUNCATED;
    SQLLEN count = remaining;
    int result = 0;
    // `>=` rather than `>`: a value of exactly targetLength units leaves no place for the NUL, so
    // one unit fewer is copied.
    if (remaining >= targetLength) {
        count = targetLength - 1;
        result = TLVX_ERR_TRUNCATED;
    }
    if (target) {
        write(from, count, target);
        target[count] = '\0';
    }
    // Counts the units of the value only, not the terminator; the next piece overwrites nothing
    // and skips nothing.
    advance(offset, count);
    return result;
}

// The units are bytes of the source text, copied as they are without decoding.
[[nodiscard]] int copyCharacters(const char* data, SQLLEN length, SQLLEN* offset, char* target,
                                 SQLLEN targetLength, SQLLEN* lengthOut) {
    return copyTerminated(
        length, offset, target, targetLength, lengthOut,
        [&](SQLLEN from, SQLLEN count, char* out) { std::memcpy(out, data + from, static_cast<size_t>(count)); });
}

// Decodes UTF-8 into UTF-16 units, remembering the source bytes each unit ends at.
// An invalid byte becomes U+FFFD and consumes one byte.
void decodeUtf8(const unsigned char* s, SQLLEN n, std::vector<uint16_t>& units, std::vector<SQLLEN>& endsAt) {
    // `units` and `endsAt` grow in step, one entry each per UTF-16 unit; copyWide relies on
    // indexing both with the same position.
    SQLLEN i = 0;
    while (i < n) {
        std::size_t len = 1;
        uint32_t cp = decodeUtf8At(s, static_cast<std::size_t>(n), static_cast<std::size_t>(i), len);
        i += static_cast<SQLLEN>(len);
        // Code points beyond the 16-bit range become a surrogate pair. U+1F600 minus 0x10000 is
        // 0xF600; its upper part 0x3D gives 0xD83D and its low ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            // The -1 stands for "no character ends here": copyWide tests for it to find out that a
            // cut would fall between the two halves.
            endsAt.push_back(-1);  // a pair is never split
            units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
        // Byte position after the whole character, relative to `s`, so that a cut behind this unit
        // can be turned back into a source offset.
        endsAt.push_back(i);
    }
}

// copyWide of a text of ASCII bytes only, where each byte is its one unit
// (most texts): the same result without decoding into tables.
[[nodiscard]] int copyWideAscii(const char* data, SQLLEN remaining, SQLLEN* offset, void* target,
                                SQLLEN targetLength, SQLLEN* lengthOut) {
    // The reported length is in bytes of UTF-16, while `remaining` and the offset count source
    // bytes.
    setLength(lengthOut, 2 * remaining);
    const SQLLEN usable = targetLength - targetLength % 2;
    if (usable < 2) return TLVX_ERR_TRUNCATED;
    SQLLEN count = remaining;
    int result = 0;
    // Room for the 2-byte terminator is always kept. With 8 usable bytes and 4 characters left, 8
    // >= 8 holds, so 3 characters and the terminator are written and the result is "truncated".
    if (2 * remaining >= usable) {
        count = (usable - 2) / 2;
        result = TLVX_ERR_TRUNCATED;
    }
    if (target) {
        uint16_t* out = static_cast<uint16_t*>(target);
        const auto* in = reinterpret_cast<const unsigned char*>(data);
        for (SQLLEN k = 0; k < count; ++k) out[k] = in[k];
        out[count] = 0;
    }
    // One unit equals one source byte here, so the offset stays a byte offset and the next piece
    // may go through the decoding path of copyWide.
    advance(offset, count);
    return result;
}

bool allAscii(const char* data, SQLLEN n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // All bytes are OR-ed together, so one byte with its top bit set raises the result to 0x80 or
    // more. An empty range gives 0 and counts as ASCII.
    unsigned char any = 0;
    for (SQLLEN k = 0; k < n; ++k) any |= p[k];
    return any < 0x80;
}

// The offset counts source bytes, the buffer and the reported length count UTF-16 bytes. Each call
// decodes afresh from the offset, which must therefore stand at the start of a character; the
// advance at the end keeps it there.
[[nodiscard]] int copyWide(const char* data, SQLLEN length, SQLLEN* offset, void* target, SQLLEN targetLength,
                           SQLLEN* lengthOut) {
    const SQLLEN from = startAt(offset);
    const SQLLEN remainingBytes = length > from ? length - from : 0;
    // Only the part still to be delivered is tested, so the tail behind the last non-ASCII
    // character takes the short path even if earlier pieces needed decoding.
    if (allAscii(data + from, remainingBytes))
        return copyWideAscii(data + from, remainingBytes, offset, target, targetLength, lengthOut);
    std::vector<uint16_t> units;
    std::vector<SQLLEN> endsAt;
    decodeUtf8(reinterpret_cast<const unsigned char*>(data) + from, remainingBytes, units, endsAt);
    const SQLLEN remaining = static_cast<SQLLEN>(units.size());
    setLength(lengthOut, 2 * remaining);
    // Only whole characters fit: an odd last byte of the buffer stays unused.
    const SQLLEN usable = targetLength - targetLength % 2;
    // No room even for the terminator: the length is already set, the offset stays, and a later
    // call with a larger buffer gets the same piece.
    if (usable < 2) return TLVX_ERR_TRUNCATED;
    SQLLEN count = remaining;
    int result = 0;
    if (2 * remaining >= usable) {
        count = (usable - 2) / 2;
        // Steps back when the last unit would be the first half of a pair. For "a" followed by
        // U+1F600 and 6 usable bytes, 3 units are left and count is 2; endsAt[1] is -1, so only
        // "a" is written and the offset moves to 1. The next call with 6 bytes delivers the pair.
        if (count > 0 && endsAt[static_cast<size_t>(count - 1)] < 0) --count;
        // Room for half a pair only: "truncated" with nothing written would
        // be answered again at every call.
        if (count == 0 && remaining > 0 && usable > 2) return CONV_OUT_OF_RANGE;
        result = TLVX_ERR_TRUNCATED;
    }
    if (target) {
        uint16_t* out = static_cast<uint16_t*>(target);
        if (count > 0) std::memcpy(out, units.data(), static_cast<size_t>(count) * 2);
        out[count] = 0;
    }
    // The units written are translated back into source bytes through `endsAt`, whose positions
    // count from the current offset; the number of units would be wrong for multi-byte characters.
    advance(offset, count > 0 ? endsAt[static_cast<size_t>(count - 1)] : 0);
    return result;
}

// The piecewise rule without a terminator: a value of exactly targetLength bytes fits, hence `>`
// below where copyTerminated uses `>=`.
[[nodiscard]] int copyBinary(const void* data, SQLLEN length, SQLLEN* offset, void* target, SQLLEN targetLength,
                             SQLLEN* lengthOut) {
    const SQLLEN from = startAt(offset);
    const SQLLEN remaining = length > from ? length - from : 0;
    // A negative buffer length counts as no room, which keeps `count` from going negative; an
    // empty value still succeeds with it.
    if (targetLength < 0) targetLength = 0;
    SQLLEN count = remaining;
    int result = 0;
    if (remaining > targetLength) {
        count = targetLength;
        result = TLVX_ERR_TRUNCATED;
    }
    if (target && count > 0)
        std::memcpy(target, static_cast<const char*>(data) + from, static_cast<size_t>(count));
    setLength(lengthOut, remaining);
    advance(offset, count);
    return result;
}

// Two digits per byte, high nibble first; the offset counts digits.
[[nodiscard]] int copyHex(const unsigned char* data, SQLLEN length, SQLLEN* offset, char* target,
                          SQLLEN targetLength, SQLLEN* lengthOut) {
    // Length and offset are in digits, so a piece may end in the middle of a byte.
    const SQLLEN total = 2 * (length < 0 ? 0 : length);
    return copyTerminated(total, offset, target, targetLength, lengthOut,
                          [&](SQLLEN from, SQLLEN count, char* out) {
                              for (SQLLEN k = 0; k < count; ++k) {
                                  // Even digits take the high nibble and odd ones the low. With a
                                  // target of 4, a first call on the bytes 4F A1 writes "4FA"; the
                                  // next starts at digit 3, which is byte 1, low nibble, and
                                  // writes "1".
                                  const SQLLEN digit = from + k;
                                  const unsigned char byte = data[digit / 2];
                                  out[k] = UPPER_HEX_DIGITS[digit % 2 == 0 ? byte >> 4 : byte & 0x0F];
                              }
                          });
}

// --- source families ----------------------------------------------------------

[[nodiscard]] int fromCharacter(const char* text, SQLLEN length, SQLLEN* offset, SQLSMALLINT cType, void* target,
                                SQLLEN targetLength, SQLLEN* lengthOut);

// Route for values first formatted as text: they then follow the character rules, so piecewise
// reading and the number parsers need no second implementation. The text must outlive the call
// only.
[[nodiscard]] int byText(std::string_view text, SQLLEN* offset, SQLSMALLINT cType, void* target,
                         SQLLEN targetLength, SQLLEN* lengthOut) {
    return fromCharacter(text.data(), static_cast<SQLLEN>(text.size()), offset, cType, target, targetLength,
                         lengthOut);
}

// A parser's value (a 64-bit integer or a date/time structure) into the target;
// the length is the value's size. Errors other than 1002 leave the target alone.
template <typename T>
[[nodiscard]] int parseInto(int (*parse)(const char*, SQLLEN, T*), const char* text, SQLLEN length, void* target,
                            SQLLEN* lengthOut) {
    // Parsing goes to a local first, which is why a failed parse cannot leave a half-written
    // target, and why text is checked even when target is null.
    T value{};
    const int r = parse(text, length, &value);
    if (r != 0 && r != TLVX_ERR_TRUNCATED) return r;
    if (target) std::memcpy(target, &value, sizeof value);
    setLength(lengthOut, static_cast<SQLLEN>(sizeof value));
    return r;
}

// The offset matters only for character, wide and binary targets. Fixed-size targets parse the
// entire text on every call and leave the offset alone.
[[nodiscard]] int fromCharacter(const char* text, SQLLEN length, SQLLEN* offset, SQLSMALLINT cType, void* target,
                                SQLLEN targetLength, SQLLEN* lengthOut) {
    // `measured` serves the copying targets. The parsers below get the original `length`, since
    // they resolve SQL_NTS and negative lengths themselves.
    SQLLEN measured = length == SQL_NTS ? static_cast<SQLLEN>(std::strlen(text)) : (length < 0 ? 0 : length);
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_DEFAULT:
        return copyCharacters(text, measured, offset, static_cast<char*>(target), targetLength, lengthOut);
    case SQL_C_WCHAR: return copyWide(text, measured, offset, target, targetLength, lengthOut);
    case SQL_C_BINARY: return copyBinary(text, measured, offset, target, targetLength, lengthOut);
    case SQL_C_NUMERIC: {
        // Stands in for a missing target, so the text is still parsed and its result code
        // returned.
        SQL_NUMERIC_STRUCT scratch;
        const short r = CharToNumeric(text, length, target ? static_cast<SQL_NUMERIC_STRUCT*>(target) : &scratch);
        if (r != 0 && r != TLVX_ERR_TRUNCATED) return r;
        setLength(lengthOut, 19);
        return r;
    }
    case SQL_C_SBIGINT: return parseInto(CharToSignedBigInt, text, length, target, lengthOut);
    case SQL_C_UBIGINT: return parseInto(CharToUnsignedBigInt, text, length, target, lengthOut);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return parseInto(CharToDate, text, length, target, lengthOut);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return parseInto(CharToTime, text, length, target, lengthOut);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return parseInto(CharToTimestamp, text, length, target, lengthOut);
    default: break;
    }
    // What is left here are the 1-, 2- and 4-byte integers, BIT, float and double; other rows of
    // the table were served by the switch.
    const CTarget* t = findTarget(cType);
    if (!t) return CODE_CONVERT_TEXT_TO_C;
    double v = 0;
    if (t->integer) {
        const int r = CharToDouble(text, length, true, t->minimum, t->maximum, &v);
        if (r != 0 && r != TLVX_ERR_TRUNCATED) return r;
        const int s = storeFromDouble(*t, v, target, lengthOut, true);
        // Both steps may report a truncation. A code from storing, which may also be a range
        // error, comes first; otherwise the parser's own code is kept.
        return s ? s : r;
    }
    const int r = CharToDouble(text, length, false, t->minimum, t->maximum, &v);
    if (r != 0 && r != TLVX_ERR_TRUNCATED) return r;
    if (target) {
        if (cType == SQL_C_FLOAT) {
            // The parser was given the bounds of the SQL_C_FLOAT row, so this narrowing starts
            // from a value held to them; it may still round.
            const float f = static_cast<float>(v);
            std::memcpy(target, &f, 4);
        } else {
            std::memcpy(target, &v, 8);
        }
    }
    setLength(lengthOut, t->size);
    return r;
}

[[nodiscard]] int fromInteger(SQLSMALLINT sqlType, bool isUnsigned, const void* source, SQLLEN* offset,
                              SQLSMALLINT cType, void* target, SQLLEN targetLength, SQLLEN* lengthOut) {
    // Every source is first widened to a signed 64-bit value, which holds both the signed and the
    // unsigned 32-bit range; the targets then work from that one value.
    int64_t v = 0;
    SQLLEN width = 1;
    switch (sqlType) {
    // Any non-zero byte counts as 1.
    case SQL_BIT: v = *static_cast<const uint8_t*>(source) ? 1 : 0; break;
    case SQL_TINYINT:
        v = isUnsigned ? *static_cast<const uint8_t*>(source) : *static_cast<const int8_t*>(source);
        break;
    case SQL_SMALLINT:
        width = 2;
        {
            // Copied bytewise because the source may be unaligned, then read by sign: the bytes FF
            // FF give 65535 when unsigned and -1 otherwise.
            uint16_t u;
            std::memcpy(&u, source, 2);
            v = isUnsigned ? static_cast<int64_t>(u) : static_cast<int64_t>(static_cast<int16_t>(u));
        }
        break;
    // Only SQL_INTEGER gets here, as ConvertSqlToC passes no other type than the four integer
    // ones.
    default:
        width = 4;
        {
            uint32_t u;
            std::memcpy(&u, source, 4);
            v = isUnsigned ? static_cast<int64_t>(u) : static_cast<int64_t>(static_cast<int32_t>(u));
        }
        break;
    }
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_NUMERIC:
    case SQL_C_SBIGINT:
    // Decimal text leads to the piecewise rule for SQL_C_CHAR and to the parsers for the other
    // three, which apply their own sign and range rules.
    case SQL_C_UBIGINT: return byText(std::to_string(v), offset, cType, target, targetLength, lengthOut);
    case SQL_C_FLOAT: {
        if (target) {
            // A float keeps 24 significant bits, so large values may round without a code:
            // 16777217 becomes 16777216. The double case below is exact for these sources.
            const float f = static_cast<float>(v);
            std::memcpy(target, &f, 4);
        }
        setLength(lengthOut, 4);
        return 0;
    }
    case SQL_C_DOUBLE: {
        if (target) {
            const double d = static_cast<double>(v);
            std::memcpy(target, &d, 8);
        }
        setLength(lengthOut, 8);
        return 0;
    }
    case SQL_C_DEFAULT:
    case SQL_C_BINARY: {
        // Only SQL_C_BINARY compares the buffer length. With SQL_C_DEFAULT the target must have
        // room for the value's full width, as ODBC asks of fixed-length types.
        if (cType == SQL_C_BINARY && targetLength < width) return CONV_OUT_OF_RANGE;
        if (target) {
            // BIT is written from the normalised 0 or 1, the wider types from their source bytes
            // unchanged.
            if (sqlType == SQL_BIT) {
                const uint8_t b = static_cast<uint8_t>(v);
                std::memcpy(target, &b, 1);
            } else {
                std::memcpy(target, source, static_cast<size_t>(width));
            }
        }
        setLength(lengthOut, width);
        return 0;
    }
    default: break;
    }
    const CTarget* t = findTarget(cType);
    if (t && t->integer) return storeFromInteger(*t, v, target, lengthOut);
    return refusal(sqlType, cType);
}

// Floating values have no piecewise form, so the offset is ignored and each call delivers the
// value from its beginning.
[[nodiscard]] int fromFloating(SQLSMALLINT sqlType, const void* source, SQLLEN* offset, SQLSMALLINT cType,
                               void* target, SQLLEN targetLength, SQLLEN* lengthOut) {
    (void)offset;
    double v = 0;
    // The original 4-byte value is kept beside its double form so that SQL_REAL to SQL_C_FLOAT
    // stores it without a conversion or a range check.
    float real = 0;
    if (sqlType == SQL_REAL) {
        std::memcpy(&real, source, 4);
        v = real;
    } else {
        std::memcpy(&v, source, 8);
    }
    // Resolved before the switch, so the default takes the same path as the explicit C type.
    if (cType == SQL_C_DEFAULT) cType = sqlType == SQL_REAL ? SQL_C_FLOAT : SQL_C_DOUBLE;
    switch (cType) {
    case SQL_C_CHAR: {
        const std::string text = DoubleText(v);
        const SQLLEN n = static_cast<SQLLEN>(text.size());
        // `>` leaves room for the terminator, which is copied with the text. Without a target only
        // the length is reported.
        if (!target || targetLength > n) {
            if (target) std::memcpy(target, text.c_str(), text.size() + 1);
            setLength(lengthOut, n);
            return 0;
        }
        if (targetLength < 1) {
            setLength(lengthOut, n);
            return TLVX_ERR_TRUNCATED;
        }
        // Only fraction digits may be cut (01004); losing integer digits or the
        // exponent would change the value (22003).
        const size_t point = text.find('.');
        const bool hasExponent = text.find_first_of("eE") != std::string::npos;
        // "123.456" has its point at 3. A buffer of 6 keeps 5 characters and yields "123.4"; a
        // buffer of 5 would yield "123." and is cut to "123"; a buffer of 3 keeps only 2, which
        // loses an integer digit, and is out of range.
        const SQLLEN keep = targetLength - 1;
        if (hasExponent || point == std::string::npos || keep < static_cast<SQLLEN>(point))
            return CONV_OUT_OF_RANGE;
        SQLLEN cut = keep;
        if (cut == static_cast<SQLLEN>(point) + 1) cut = static_cast<SQLLEN>(point);  // no bare point
        char* out = static_cast<char*>(target);
        std::memcpy(out, text.data(), static_cast<size_t>(cut));
        out[cut] = '\0';
        // The full length, not the cut one, so the caller can see how large a buffer the whole
        // text needs.
        setLength(lengthOut, n);
        return TLVX_ERR_TRUNCATED;
    }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT scratch;
        int r = DoubleToNumeric(v, target ? static_cast<SQL_NUMERIC_STRUCT*>(target) : &scratch);
        // That code speaks of malformed text, and the source here is a number, so the caller is
        // given the range code instead.
        if (r == CONV_BAD_CHARACTER) return CONV_OUT_OF_RANGE;
        if (r != 0 && r != TLVX_ERR_TRUNCATED) return r;
        setLength(lengthOut, 19);
        return r;
    }
    case SQL_C_FLOAT: {
        if (target) {
            float f = real;
            if (sqlType != SQL_REAL) {
                // Infinities are refused here. NaN passes, because both comparisons are false for
                // it, and is stored as a float NaN.
                if (v < -3.4E38 || v > 3.4E38) return CONV_OUT_OF_RANGE;
                f = static_cast<float>(v);
            }
            std::memcpy(target, &f, 4);
        }
        setLength(lengthOut, 4);
        return 0;
    }
    case SQL_C_DOUBLE:
        if (target) std::memcpy(target, &v, 8);
        setLength(lengthOut, 8);
        return 0;
    case SQL_C_BINARY: {
        const SQLLEN n = sqlType == SQL_REAL ? 4 : 8;
        if (targetLength < n) return CONV_OUT_OF_RANGE;  // a part of a number is no value
        if (target) std::memcpy(target, source, static_cast<size_t>(n));
        setLength(lengthOut, n);
        return 0;
    }
    default: break;
    }
    // The 64-bit targets are named separately because their rows have `integer` false;
    // storeFromDouble handles them but marks a lost fraction only for the smaller ones.
    const CTarget* t = findTarget(cType);
    if (t && (t->integer || cType == SQL_C_SBIGINT || cType == SQL_C_UBIGINT))
        return storeFromDouble(*t, v, target, lengthOut, true);
    return refusal(sqlType, cType);
}

[[nodiscard]] int fromBinary(const void* source, SQLLEN length, SQLLEN* offset, SQLSMALLINT cType, void* target,
                             SQLLEN targetLength, SQLLEN* lengthOut) {
    // Any negative length, SQL_NTS included, counts as empty: binary data has no terminator to
    // search for.
    if (length < 0) length = 0;
    if (cType == SQL_C_CHAR)
        return copyHex(static_cast<const unsigned char*>(source), length, offset, static_cast<char*>(target),
                       targetLength, lengthOut);
    if (cType == SQL_C_BINARY || cType == SQL_C_DEFAULT)
        return copyBinary(source, length, offset, target, targetLength, lengthOut);
    // For fixed-size targets the bytes are taken as a ready image of the C type, with no
    // conversion and no range check.
    const CTarget* t = findTarget(cType);
    if (!t) return CODE_CONVERT_BINARY_TO_C;
    // A value shorter than the target cannot fill it: reading on would run past it.
    if (length < t->size) return CONV_OUT_OF_RANGE;
    // Surplus bytes are ignored without a code: a 10-byte value into SQL_C_LONG copies the first
    // 4, reports 4 and returns 0.
    if (target) std::memcpy(target, source, static_cast<size_t>(t->size));
    setLength(lengthOut, t->size);
    return 0;
}

// `kind` must not be None; it says which structure `source` points to and therefore how many bytes
// are read.
[[nodiscard]] int fromDateTime(DateKind kind, const void* source, SQLLEN* offset, SQLSMALLINT cType, void* target,
                               SQLLEN targetLength, SQLLEN* lengthOut) {
    // Only the structure matching `kind` is filled, by a bytewise copy that needs no alignment of
    // the source; the others stay zero.
    DATE_STRUCT d{};
    TIME_STRUCT t{};
    TIMESTAMP_STRUCT ts{};
    if (kind == DateKind::Date) std::memcpy(&d, source, sizeof d);
    if (kind == DateKind::Time) std::memcpy(&t, source, sizeof t);
    if (kind == DateKind::Timestamp) std::memcpy(&ts, source, sizeof ts);
    if (cType == SQL_C_DEFAULT)
        cType = kind == DateKind::Date   ? SQL_C_TYPE_DATE
                : kind == DateKind::Time ? SQL_C_TYPE_TIME
                                         : SQL_C_TYPE_TIMESTAMP;
    // Must agree with the sizes of these types in kTargets and with the literals given to `put`
    // below.
    const SQLLEN ownSize = kind == DateKind::Timestamp ? 16 : 6;
    if (cType == SQL_C_CHAR) {
        char buf[32];
        if (kind == DateKind::Date) DateToChar(d, buf);
        else if (kind == DateKind::Time)
            TimeToChar(t, buf);
        else
            TimestampToChar(ts, buf);
        // The text goes through the character rules, so a date can also be read in pieces.
        return byText(buf, offset, cType, target, targetLength, lengthOut);
    }
    if (cType == SQL_C_BINARY) {
        // All or nothing: a part of a date/time structure is never delivered.
        if (targetLength < ownSize) return CONV_OUT_OF_RANGE;
        if (target) std::memcpy(target, source, static_cast<size_t>(ownSize));
        setLength(lengthOut, ownSize);
        return 0;
    }
    const DateKind want = dateKindOfC(cType);
    // Always returns 0, so each supported pair can end with a single return statement; copy and
    // length are both optional.
    auto put = [&](const void* value, SQLLEN size) {
        if (target) std::memcpy(target, value, static_cast<size_t>(size));
        setLength(lengthOut, size);
        return 0;
    };
    switch (kind) {
    case DateKind::Date:
        if (want == DateKind::Date) return put(&d, 6);
        if (want == DateKind::Timestamp) {
            // Zero-initialised, so a date becomes midnight of that day with no fraction.
            TIMESTAMP_STRUCT out{};
            out.year = d.year;
            out.month = d.month;
            out.day = d.day;
            return put(&out, 16);
        }
        if (want == DateKind::Time) return CODE_CONVERT_DATE_TO_TIME;
        return isNumericTarget(cType) ? CODE_CONVERT_DATE_TO_NUMBER : CODE_CONVERT_DATE_TO_C;
    case DateKind::Time:
        if (want == DateKind::Time) return put(&t, 6);
        if (want == DateKind::Timestamp) {
            std::tm today{};
            // A time has no date, so the current local day is used; the same value converted on
            // another day gives another timestamp.
            tlvxclock::toLocal(tlvxclock::nowSeconds(), today);
            TIMESTAMP_STRUCT out{};
            // std::tm counts years from 1900 and months from 0: tm_year 100 with tm_mon 0 means
            // January 2000.
            out.year = static_cast<SQLSMALLINT>(today.tm_year + 1900);
            out.month = static_cast<SQLUSMALLINT>(today.tm_mon + 1);
            out.day = static_cast<SQLUSMALLINT>(today.tm_mday);
            out.hour = t.hour;
            out.minute = t.minute;
            out.second = t.second;
            return put(&out, 16);
        }
        if (want == DateKind::Date) return CODE_CONVERT_TIME_TO_DATE;
        return isNumericTarget(cType) ? CODE_CONVERT_TIME_TO_NUMBER : CODE_CONVERT_TIME_TO_C;
    case DateKind::Timestamp:
        if (want == DateKind::Timestamp) return put(&ts, 16);
        if (want == DateKind::Date) {
            // The time of day is dropped without a truncation code.
            DATE_STRUCT out{ts.year, ts.month, ts.day};
            return put(&out, 6);
        }
        if (want == DateKind::Time) {
            // The date and the fraction of a second are dropped, also without a code: 12:30:45.5
            // gives 12:30:45 and 0.
            TIME_STRUCT out{ts.hour, ts.minute, ts.second};
            return put(&out, 6);
        }
        return isNumericTarget(cType) ? CODE_CONVERT_TIMESTAMP_TO_NUMBER : CODE_CONVERT_TIMESTAMP_TO_C;
    default: return TLVX_ERR_INVALID_OPERATION;
    }
}

bool isCharacter(SQLSMALLINT s) { return s == SQL_CHAR || s == SQL_VARCHAR || s == SQL_LONGVARCHAR; }
bool isBinary(SQLSMALLINT s) { return s == SQL_BINARY || s == SQL_VARBINARY || s == SQL_LONGVARBINARY; }

// The SQL-type counterpart of dateKindOfC; None sends ConvertSqlToC to its final error.
DateKind dateKindOfSql(SQLSMALLINT s) {
    if (s == SQL_DATE || s == SQL_TYPE_DATE) return DateKind::Date;
    if (s == SQL_TIME || s == SQL_TYPE_TIME) return DateKind::Time;
    if (s == SQL_TIMESTAMP || s == SQL_TYPE_TIMESTAMP) return DateKind::Timestamp;
    return DateKind::None;
}

// The cleared form of a NULL value in the target; 1165 when the type has none.
[[nodiscard]] int clearTarget(SQLSMALLINT cType, void* target, SQLLEN targetLength) {
    // `target` must not be null; ConvertSqlToC tests it before calling. SQL_C_DEFAULT must already
    // be resolved, since it has no case here and no row in kTargets.
    switch (cType) {
    case SQL_C_CHAR:
        // Character targets have a length to respect and are left untouched when there is no room
        // for the terminator.
        if (targetLength > 0) *static_cast<char*>(target) = '\0';
        return 0;
    case SQL_C_WCHAR:
        if (targetLength >= 2) std::memset(target, 0, 2);
        return 0;
    // Binary data has no empty mark, so only the length, set by the caller, tells of the NULL.
    case SQL_C_BINARY: return 0;
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT* n = static_cast<SQL_NUMERIC_STRUCT*>(target);
        std::memset(n, 0, sizeof *n);
        // A well-formed zero rather than plain zero bytes: one digit of precision, and sign 1,
        // which ODBC defines as positive.
        n->precision = 1;
        n->scale = 0;
        n->sign = 1;
        return 0;
    }
    default: {
        const CTarget* t = findTarget(cType);
        if (!t) return CONV_NULL_NO_CLEARED_FORM;
        // Uses the size of the type and ignores targetLength, so the target must hold the whole C
        // type.
        std::memset(target, 0, static_cast<size_t>(t->size));
        return 0;
    }
    }
}

// Any other value as SQL_C_WCHAR: the UTF-16 form of its SQL_C_CHAR text,
// which is ASCII (digits, dates, hexadecimal), so the character rules, the
// piece offset included, carry over unit for unit.
[[nodiscard]] int widened(SQLSMALLINT sqlType, bool isUnsigned, const void* source, SQLLEN sourceLength,
                          SQLLEN* offset, void* target, SQLLEN targetLength, SQLLEN* lengthOut) {
    // The wide buffer's capacity in characters, terminator included: 10 bytes give 5, so up to 4
    // characters arrive. An odd last byte is not used.
    const SQLLEN units = targetLength > 0 ? targetLength / 2 : 0;
    // Zero-filled and one longer than the capacity, so the strlen below ends inside the buffer
    // even if the inner call wrote nothing.
    std::string narrow(static_cast<size_t>(units) + 1, '\0');
    SQLLEN length = 0;
    // Calls back with SQL_C_CHAR, which cannot lead here again. The inner call also moves the
    // offset, so it must not be advanced a second time.
    const int rc = ConvertSqlToC(sqlType, isUnsigned, source, sourceLength, offset, SQL_C_CHAR,
                                 target ? narrow.data() : nullptr, units, &length);
    if (rc != 0 && rc != TLVX_ERR_TRUNCATED) return rc;
    if (target && units > 0) {
        const size_t n = std::strlen(narrow.c_str());
        uint16_t* out = static_cast<uint16_t*>(target);
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(narrow[i]);
        out[n] = 0;
    }
    // Characters become bytes; a negative length is an indicator and is passed on unchanged.
    setLength(lengthOut, length >= 0 ? 2 * length : length);
    return rc;
}

}  // namespace

// Returns 0 for types of variable length as well as for unknown ones.
SQLLEN CTypeSize(SQLSMALLINT cType) {
    const CTarget* t = findTarget(cType);
    return t ? t->size : 0;
}

// The result 0 means "no default", which ConvertSqlToC tests for when it clears a NULL value.
SQLSMALLINT DefaultCTypeOfSqlType(SQLSMALLINT s) {
    if (isCharacter(s)) return SQL_C_CHAR;
    if (isBinary(s)) return SQL_C_BINARY;
    switch (s) {
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_TINYINT;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return SQL_C_NUMERIC;
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    // ODBC gives the date and time C types the same codes as the SQL types, so the type stands for
    // itself.
    case SQL_TYPE_TIMESTAMP: return s;
    default: return 0;
    }
}

// The order of the tests matters: wide targets of non-character sources come first, then NULL and
// missing sources, and only then the source families, which all read `source` without testing it.
int ConvertSqlToC(SQLSMALLINT sqlType, bool isUnsigned, const void* source, SQLLEN sourceLength, SQLLEN* offset,
                  SQLSMALLINT cType, void* target, SQLLEN targetLength, SQLLEN* lengthOut) {
    // NULL values are kept out so that the branch below clears the wide target; character sources
    // are kept out because fromCharacter decodes their UTF-8 itself.
    if (cType == SQL_C_WCHAR && source && sourceLength != SQL_NULL_DATA && !isCharacter(sqlType))
        return widened(sqlType, isUnsigned, source, sourceLength, offset, target, targetLength, lengthOut);
    if (sourceLength == SQL_NULL_DATA || !source) {
        setLength(lengthOut, sourceLength);
        // A null `source` with another length only passes that length on; the target is cleared
        // for a true NULL alone.
        if (!target || sourceLength != SQL_NULL_DATA) return 0;
        // The default has to become a concrete C type first, as clearTarget decides by that type
        // what the cleared form looks like.
        if (cType == SQL_C_DEFAULT) {
            cType = DefaultCTypeOfSqlType(sqlType);
            if (cType == 0) return TLVX_ERR_INVALID_OPERATION;
        }
        return clearTarget(cType, target, targetLength);
    }
    if (isCharacter(sqlType))
        return fromCharacter(static_cast<const char*>(source), sourceLength, offset, cType, target, targetLength,
                             lengthOut);
    if (isBinary(sqlType)) return fromBinary(source, sourceLength, offset, cType, target, targetLength, lengthOut);
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return fromInteger(sqlType, isUnsigned, source, offset, cType, target, targetLength, lengthOut);
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return fromFloating(sqlType, source, offset, cType, target, targetLength, lengthOut);
    default: break;
    }
    const DateKind kind = dateKindOfSql(sqlType);
    if (kind != DateKind::None) return fromDateTime(kind, source, offset, cType, target, targetLength, lengthOut);
    // Any SQL type outside the families above ends here, with target, length and offset untouched.
    return TLVX_ERR_INVALID_OPERATION;
}
