// Parameter values into parameter nodes. The node's value type decides the
// conversion; texts and bytes sent in pieces grow into an expanded buffer owned by
// the node (freed with the tree, or with the descriptor record on the positioned path).
#include "sql/exec/parameter_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/diagnostic_text.h"
#include "base/hex_text.h"
#include "base/internal_codes.h"
#include "base/xml_chars.h"
#include "convert/bcd.h"
#include "convert/c_to_qb_text.h"
#include "convert/clock.h"
#include "convert/text_to_values.h"
#include "convert/to_c_types.h"
#include "convert/values_to_text.h"
#include "qdb/qdb.h"
#include "sql/check/type_check.h"
#include "sql/node.h"
#include "sql/sqltype.h"
#include "sql/statement_record.h"

namespace {

// Signed, because the room calculations subtract from it and compare the result with signed
// lengths that can be zero or negative.
constexpr SQLLEN kAreaBytes = static_cast<SQLLEN>(DESCRIPTOR_VALUE_BUFFER);

// While this holds, pointValue does not switch a node to its own buffer, and the room of a value
// is measured by the descriptor record's area instead.
bool positioned(const STMT* stmt) { return stmt->pendingOperation != PENDING_OPERATION_NONE; }

// The C type a binary buffer is read as for a node of this SQL type (0: none).
SQLSMALLINT binaryReading(STMT* stmt, SQLSMALLINT sqlType, bool numericNode) {
    // A NUMERIC node stores digits as text, so a binary buffer can only be a 64-bit integer or a
    // SQL_NUMERIC_STRUCT. The 0 for other SQL types makes toNumeric answer TLVX_ERR_WRONG_KIND.
    if (numericNode) {
        if (sqlType == SQL_BIGINT) return GetUnsignedAttribute(stmt, SQL_BIGINT) ? SQL_C_UBIGINT : SQL_C_SBIGINT;
        if (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) return SQL_C_NUMERIC;
        return 0;
    }
    switch (sqlType) {
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    // DefaultCType names these types without a sign, and integerValue has no case for such a type.
    // SignedCType settles it first: SQL_INTEGER gives SQL_C_LONG, which becomes SQL_C_ULONG when
    // the unsigned attribute is set and SQL_C_SLONG otherwise.
    case SQL_INTEGER: return SignedCType(stmt, DefaultCType(sqlType));
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    default: return 0;
    }
}

bool isDateTimeC(SQLSMALLINT c) {
    return c == SQL_C_DATE || c == SQL_C_TYPE_DATE || c == SQL_C_TIME || c == SQL_C_TYPE_TIME ||
           c == SQL_C_TIMESTAMP || c == SQL_C_TYPE_TIMESTAMP;
}

template <typename T>
T readAs(const void* p) {
    // Copied byte by byte because an application buffer need not be aligned for T, for instance
    // inside a packed array; reading through a cast pointer would then be undefined.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Integer C values (8 to 64 bits, BIT) as int64 / uint64; false for other types.
bool integerValue(SQLSMALLINT c, const void* p, int64_t& s, uint64_t& u, bool& isUnsigned) {
    // Only one of s and u is written, and isUnsigned tells the caller which. Types without a
    // stated sign, such as SQL_C_LONG, fall to the default, so they must have gone through
    // SignedCType before.
    isUnsigned = false;
    switch (c) {
    case SQL_C_BIT:
    case SQL_C_UTINYINT:
        u = readAs<uint8_t>(p);
        isUnsigned = true;
        return true;
    case SQL_C_STINYINT: s = readAs<int8_t>(p); return true;
    case SQL_C_SSHORT: s = readAs<int16_t>(p); return true;
    case SQL_C_USHORT:
        u = readAs<uint16_t>(p);
        isUnsigned = true;
        return true;
    case SQL_C_SLONG: s = readAs<int32_t>(p); return true;
    case SQL_C_ULONG:
        u = readAs<uint32_t>(p);
        isUnsigned = true;
        return true;
    case SQL_C_SBIGINT: s = readAs<int64_t>(p); return true;
    case SQL_C_UBIGINT:
        u = readAs<uint64_t>(p);
        isUnsigned = true;
        return true;
    default: return false;
    }
}

std::string integerText(int64_t s, uint64_t u, bool isUnsigned) {
    // The two are kept apart because a uint64 above 9223372036854775807 does not fit the signed
    // value: 18446744073709551615 would be printed as -1.
    return isUnsigned ? std::to_string(u) : std::to_string(s);
}

SQLLEN textLength(const void* data, SQLLEN length) {
    // SQL_NTS is itself negative, so it has to be tested before other negative lengths are taken
    // as 0.
    if (length == SQL_NTS) return data ? static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data))) : 0;
    return length < 0 ? 0 : length;
}

// Room without expanding: the expanded buffer, else the own buffer or the
// descriptor record's area on the positioned path.
SQLLEN charRoom(const STMT* stmt, const SQLNODE* node, SQLSMALLINT cType) {
    // dataBufferSize leaves out the terminator or the count, which expandKeeping allocates on top,
    // so nothing is subtracted here. The descriptor area is a total size, and one byte of it is
    // given up for the NUL.
    if (node->parameter.dataBuffer) return node->parameter.dataBufferSize;
    if (positioned(stmt)) return kAreaBytes - 1;
    return cType == SQL_C_BINARY ? PARAM_BINARY_BYTES : PARAM_CHAR_BUFFER - 1;
}

SQLLEN binaryRoom(const STMT* stmt, const SQLNODE* node) {
    if (node->parameter.dataBuffer) return node->parameter.dataBufferSize;
    // The 8 bytes are the count that stands in front of the data in a binary value.
    return positioned(stmt) ? kAreaBytes - 8 : PARAM_BINARY_BYTES;
}

// A binary value is an int64 count followed directly by that many bytes, so data starts at offset
// 8. storeValue in the write path reads the same layout; a change here has to be made there too.
int64_t binaryCount(const SQLNODE* node) { return node->value.binary ? readAs<int64_t>(node->value.binary) : 0; }

void setBinaryCount(SQLNODE* node, int64_t n) { std::memcpy(node->value.binary, &n, 8); }

// Expands keeping the first `keep` bytes (characters, or bytes after the count).
bool expandKeeping(SQLNODE* node, SQLLEN length, bool binary, SQLLEN keep) {
    // The buffer gets the value's length plus 8 bytes for a count or 1 for a terminator, while
    // dataBufferSize records the length alone: 100 characters take 101 bytes and are recorded as
    // 100. Since calloc clears the memory, the text is terminated and the count is 0 before
    // anything is copied.
    const size_t bytes = static_cast<size_t>(length) + (binary ? 8 : 1);
    char* fresh = static_cast<char*>(std::calloc(bytes, 1));
    // Nothing has been changed yet, so on failure the node keeps its old buffer and value.
    if (!fresh) return false;
    keep = std::min(keep, length);
    if (node->value.text && keep > 0)
        std::memcpy(fresh + (binary ? 8 : 0), node->value.text + (binary ? 8 : 0), static_cast<size_t>(keep));
    if (binary && node->value.binary) {
        // The old count is carried over but cut to the new length, so it cannot claim more bytes
        // than the buffer has. The append functions set the real total afterwards.
        int64_t count = std::min<int64_t>(binaryCount(node), length);
        std::memcpy(fresh, &count, 8);
    }
    // Must come after both copies, because value.text and value.binary may still point into this
    // buffer. The node's own buffer and the descriptor area are not freed here; they are just no
    // longer pointed at.
    std::free(node->parameter.dataBuffer);
    node->parameter.dataBuffer = fresh;
    node->parameter.dataBufferSize = length;
    node->value.text = fresh;
    return true;
}

// The room to expand to for a value of `need` bytes: pieces (a running offset)
// grow the buffer geometrically, so a value sent in many pieces is copied O(n).
SQLLEN roomFor(const SQLNODE* node, const SQLLEN* offset, SQLLEN need) {
    // With a 1000-byte buffer and a piece that brings the need to 1200, the room becomes 2000, so
    // the following pieces fit without another copy. Without an offset the value is complete and
    // gets exactly what it needs.
    return offset ? std::max(need, 2 * node->parameter.dataBufferSize) : need;
}

// Appends n bytes of data at the running offset of a CHAR node.
[[nodiscard]] int appendText(STMT* stmt, SQLNODE* node, SQLLEN* offset, SQLSMALLINT cType, const void* data,
                             SQLLEN n) {
    // A null offset means a whole value that replaces the old one from position 0; a negative
    // offset is also taken as the start.
    const SQLLEN o = offset ? std::max<SQLLEN>(*offset, 0) : 0;
    // With 900 characters in a 1000-character buffer, a piece of 200 exceeds the 100 left, so the
    // first 900 are kept and the buffer grows. A node without any buffer yet gets one here.
    if (!node->value.text || charRoom(stmt, node, cType) - o < n) {
        if (!expandKeeping(node, roomFor(node, offset, n + o), false, o)) return TLVX_ERR_NO_MEMORY;
    }
    if (n > 0) std::memcpy(node->value.text + o, data, static_cast<size_t>(n));
    // Written even when n is 0, so an empty text really replaces what was there. The offset does
    // not count this NUL, so the next piece overwrites it.
    node->value.text[o + n] = '\0';
    if (offset) *offset = o + n;
    return 0;
}

[[nodiscard]] int appendBytes(STMT* stmt, SQLNODE* node, SQLLEN* offset, const void* data, SQLLEN n) {
    const SQLLEN o = offset ? std::max<SQLLEN>(*offset, 0) : 0;
    if (!node->value.binary || binaryRoom(stmt, node) - o < n) {
        if (!expandKeeping(node, roomFor(node, offset, n + o), true, o)) return TLVX_ERR_NO_MEMORY;
    }
    if (n > 0) std::memcpy(node->value.binary + 8 + o, data, static_cast<size_t>(n));
    // The count is the total so far, not the size of this piece, so the value is consistent after
    // each piece.
    setBinaryCount(node, o + n);
    if (offset) *offset = o + n;
    return 0;
}

[[nodiscard]] int appendHex(STMT* stmt, SQLNODE* node, SQLLEN* offset, const char* text, SQLLEN n) {
    n -= n % 2;
    const SQLLEN bytes = n / 2;
    const SQLLEN o = offset ? std::max<SQLLEN>(*offset, 0) : 0;
    if (!node->value.binary || binaryRoom(stmt, node) - o < bytes) {
        if (!expandKeeping(node, roomFor(node, offset, bytes + o), true, o)) return TLVX_ERR_NO_MEMORY;
    }
    unsigned char* out = node->value.binary + 8 + o;
    // Two digits make one byte: "4F" is 4 * 16 + 15 = 79. A character that is no hex digit returns
    // before the count and the offset are moved on, though bytes decoded up to there are already
    // in the buffer.
    for (SQLLEN i = 0; i < bytes; ++i) {
        const int hi = hexDigitValue(text[2 * i]), lo = hexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return CONV_BAD_HEX;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    setBinaryCount(node, o + bytes);
    if (offset) *offset = o + bytes;
    return 0;
}

// Writes a formatted text as the whole value of a CHAR node.
int putText(STMT* stmt, SQLNODE* node, const std::string& text) {
    // No offset is passed: a formatted number or date is complete in one call and replaces the
    // value even if the caller runs an offset.
    return appendText(stmt, node, nullptr, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(text.size()));
}

// Text the service cannot hold is refused whole: a NUL would cut it short,
// and a shortened value would select or store something else.
[[nodiscard]] int refuseNonXmlText(STMT* stmt, std::string_view text) {
    if (FirstNonXmlCharacter(text) == std::string_view::npos) return 0;
    // nameParameter compares this detail with the one from before the conversion and, for a
    // parameter node, puts it in parentheses after the parameter's number and value.
    stmt->error.setDetail(
        "a text value holds a character that QuickBase cannot store (NUL or another character "
        "XML 1.0 excludes)");
    return CONV_BAD_CHARACTER;
}

[[nodiscard]] int toChar(STMT* stmt, SQLNODE* node, SQLLEN* offset, SQLSMALLINT c, const void* p, SQLLEN length) {
    int64_t s = 0;
    uint64_t u = 0;
    bool isUnsigned = false;
    // Taking the integer types first leaves the switch below only with numbers that have a
    // fraction or exponent, dates and times, and raw text.
    if (integerValue(c, p, s, u, isUnsigned)) return putText(stmt, node, integerText(s, u, isUnsigned));
    switch (c) {
    case SQL_C_NUMERIC: {
        char buf[256];
        const short rc = NumericToChar(readAs<SQL_NUMERIC_STRUCT>(p), buf, sizeof buf);
        if (rc != 0 && rc != TLVX_ERR_TRUNCATED) return rc;
        // A NUMERIC that was cut is still stored, and its truncation code is returned only if the
        // write succeeded; running out of memory takes precedence.
        const int w = putText(stmt, node, buf);
        return w ? w : rc;
    }
    case SQL_C_FLOAT: return putText(stmt, node, DoubleText(readAs<float>(p)));
    case SQL_C_DOUBLE: return putText(stmt, node, DoubleText(readAs<double>(p)));
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: {
        char buf[16];
        DateToChar(readAs<DATE_STRUCT>(p), buf);
        return putText(stmt, node, buf);
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
        char buf[16];
        TimeToChar(readAs<TIME_STRUCT>(p), buf);
        return putText(stmt, node, buf);
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
        char buf[32];
        TimestampToChar(readAs<TIMESTAMP_STRUCT>(p), buf);
        return putText(stmt, node, buf);
    }
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
        const SQLLEN start = offset ? std::max<SQLLEN>(*offset, 0) : 0;
        const SQLLEN n = textLength(p, length);
        // The text is appended before it is checked, since only in the node's buffer does it stand
        // next to the end of the previous piece. A refused text has therefore already been written
        // to the node.
        if (const int rc = appendText(stmt, node, offset, c, p, n)) return rc;
        // Looked at from two bytes back, so a character split between pieces is seen whole.
        const SQLLEN from = std::max<SQLLEN>(start - 2, 0);
        // With start 10 and a piece of 5 bytes, the view covers bytes 8 to 14. Two bytes are
        // enough: U+FFFE is EF BF BE in UTF-8, so at most two of its bytes can lie in the earlier
        // piece.
        return refuseNonXmlText(stmt,
                                std::string_view(node->value.text + from, static_cast<size_t>(start + n - from)));
    }
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}

// Blanks, optional "-", digits, optional ".", digits, blanks.
bool isDecimalText(const char* t, SQLLEN n) {
    // "  -12.50 " is accepted, while "+5" and "1e3" stop at the sign or the letter and are
    // refused. The index must reach n, so anything after the trailing blanks also fails.
    SQLLEN i = 0;
    while (i < n && t[i] == ' ') ++i;
    if (i < n && t[i] == '-') ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    if (i < n && t[i] == '.') ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    while (i < n && t[i] == ' ') ++i;
    return i == n;
}

[[nodiscard]] int toNumeric(STMT* stmt, SQLNODE* node, SQLSMALLINT c, const void* p, SQLLEN length) {
    std::string source;
    int remembered = 0;
    int64_t s = 0;
    uint64_t u = 0;
    bool isUnsigned = false;
    if (c == SQL_C_BINARY) {
        // From here on the buffer is handled like an ordinary C type. One that is too short is
        // refused before it is read: a BIGINT needs 8 bytes, so a length of 4 is out of range.
        // Extra bytes are ignored, and a negative length skips the check.
        c = binaryReading(stmt, node->sqlType, true);
        if (!c) return TLVX_ERR_WRONG_KIND;
        if (length >= 0 && length < CTypeSize(c)) return CONV_OUT_OF_RANGE;
    }
    if (integerValue(c, p, s, u, isUnsigned)) {
        source = integerText(s, u, isUnsigned);
    } else {
        switch (c) {
        case SQL_C_NUMERIC: {
            // Room for every digit of the 128-bit magnitude; fitting decides the rest.
            char buf[200];
            const short rc = NumericToChar(readAs<SQL_NUMERIC_STRUCT>(p), buf, sizeof buf);
            if (rc != 0 && rc != TLVX_ERR_TRUNCATED) return rc;
            // Kept for the end, because the digits still have to be fitted: the function returns
            // this code only when BCDNormalize itself reports nothing.
            if (rc == TLVX_ERR_TRUNCATED) remembered = rc;
            source = buf;
            break;
        }
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE: {
            const double v = c == SQL_C_FLOAT ? readAs<float>(p) : readAs<double>(p);
            // "inf" and "nan" are no decimal text; the fitting would store their letters.
            if (!std::isfinite(v)) return CONV_OUT_OF_RANGE;
            source = PlainDoubleText(v);
            break;
        }
        case SQL_C_CHAR: {
            const char* t = static_cast<const char*>(p);
            const SQLLEN n = textLength(p, length);
            if (!isDecimalText(t, n)) {
                // The offending text goes into the detail, cut to PARAM_CHAR_BUFFER characters so
                // that a huge input does not make a huge message.
                stmt->error.setDetail(
                    std::string_view(t, static_cast<size_t>(std::min<SQLLEN>(n, PARAM_CHAR_BUFFER))));
                return TLVX_ERR_BAD_NUMBER;
            }
            source.assign(t, static_cast<size_t>(n));
            break;
        }
        default: return isDateTimeC(c) ? CODE_CONVERT_DATE_TO_DECIMAL_PARAMETER : TLVX_ERR_NOT_SUPPORTED;
        }
    }
    const int32_t precision = std::max<int32_t>(node->precision, 1);
    // The three extra characters are for sign, decimal point and terminator: precision 5 with
    // scale 2 allows "-123.45", which is 7 characters and the NUL, 8 in all.
    long room = precision + 3;
    if (positioned(stmt)) room = std::min(room, static_cast<long>(kAreaBytes));
    // NUMERIC text is bounded by its precision, so it is not expanded; the node has to have a
    // buffer already, from pointValue or, on the positioned path, from the caller.
    if (!node->value.text) return TLVX_ERR_NOT_SUPPORTED;
    const int rc = BCDNormalize(source.c_str(), static_cast<long>(source.size()), node->value.text, room,
                                precision, node->scale);
    return rc == 0 ? remembered : rc;
}

[[nodiscard]] int toDouble(STMT* stmt, SQLNODE* node, SQLSMALLINT c, const void* p, SQLLEN length) {
    if (c == SQL_C_BINARY) {
        c = binaryReading(stmt, node->sqlType, false);
        if (!c) return TLVX_ERR_WRONG_KIND;
        if (length >= 0 && length < CTypeSize(c)) return CONV_OUT_OF_RANGE;
    }
    int64_t s = 0;
    uint64_t u = 0;
    bool isUnsigned = false;
    if (integerValue(c, p, s, u, isUnsigned))
        return isUnsigned ? UnsignedBigIntToDouble(u, &node->value.number)
                          : SignedBigIntToDouble(s, &node->value.number);
    switch (c) {
    // Unlike toNumeric, this takes infinity and NaN as they come. When such a value is written to
    // an INTEGER or DOUBLE column, storeValue refuses it through StorableNumber.
    case SQL_C_FLOAT: node->value.number = readAs<float>(p); return 0;
    case SQL_C_DOUBLE: node->value.number = readAs<double>(p); return 0;
    case SQL_C_NUMERIC: return NumericToDouble(readAs<SQL_NUMERIC_STRUCT>(p), &node->value.number);
    case SQL_C_CHAR: {
        double v = 0;
        const int rc = CharToDouble(static_cast<const char*>(p), length, false, -1.7E+308, 1.7E+308, &v);
        // A cut value is still stored and its code passed on; on another error the node keeps its
        // previous number.
        if (rc == 0 || rc == TLVX_ERR_TRUNCATED) node->value.number = v;
        return rc;
    }
    default: return isDateTimeC(c) ? CODE_CONVERT_DATE_TO_FLOAT : TLVX_ERR_NOT_SUPPORTED;
    }
}

// A date/time text that did not parse is the driver's own refusal, never a
// service error: its code, with the text in the statement's detail.
[[nodiscard]] int dateTextFailed(STMT* stmt, int parserCode, const char* what, const char* text, SQLLEN length) {
    // textLength resolves SQL_NTS, so the text is quoted with its real length whether or not it
    // was given one.
    stmt->error.setDetail("Cannot convert '" + std::string(text, static_cast<size_t>(textLength(text, length))) +
                          "' to a " + what + ".");
    return parserCode != 0 ? parserCode : CONV_BAD_DATETIME;
}

[[nodiscard]] int toDateTime(STMT* stmt, SQLNODE* node, SQLSMALLINT c, const void* p, SQLLEN length) {
    const int kind = node->valueType;  // DATE, TIME or TIMESTAMP
    if (c == SQL_C_BINARY) {
        // A date or a time is three 16-bit fields, 6 bytes; a timestamp is six such fields and a
        // 32-bit fraction, 16 bytes. The bytes are then copied as they are into the node's value.
        const SQLLEN need = kind == TLVX_TIMESTAMP ? 16 : 6;
        if (length >= 0 && length < need) return CONV_OUT_OF_RANGE;
        std::memcpy(&node->value, p, static_cast<size_t>(need));
        return 0;
    }
    if (c == SQL_C_CHAR) {
        const char* t = static_cast<const char*>(p);
        int rc = 0;
        if (kind == TLVX_DATE) rc = CharToDate(t, length, &node->value.date);
        else if (kind == TLVX_TIME)
            rc = CharToTime(t, length, &node->value.time);
        else
            rc = CharToTimestamp(t, length, &node->value.timestamp);
        if (rc == 0) return 0;
        const char* what = kind == TLVX_DATE ? "Date" : kind == TLVX_TIME ? "Time" : "Timestamp";
        return dateTextFailed(stmt, rc, what, t, length);
    }
    if (c == SQL_C_DATE || c == SQL_C_TYPE_DATE) {
        const DATE_STRUCT d = readAs<DATE_STRUCT>(p);
        if (kind == TLVX_TIME) return CODE_CONVERT_DATE_TO_TIME;
        if (kind == TLVX_DATE) {
            node->value.date = d;
        } else {
            // A date becomes midnight of that day. The opposite gap, a date for a TIME node, has
            // no sensible value and was refused above.
            node->value.timestamp = TIMESTAMP_STRUCT{d.year, d.month, d.day, 0, 0, 0, 0};
        }
        return 0;
    }
    if (c == SQL_C_TIME || c == SQL_C_TYPE_TIME) {
        const TIME_STRUCT t = readAs<TIME_STRUCT>(p);
        if (kind == TLVX_DATE) return CODE_CONVERT_TIME_TO_DATE;
        if (kind == TLVX_TIME) {
            node->value.time = t;
        } else {
            // A time alone gets today's date in local time, so the same parameter gives another
            // timestamp on another day. tm_year counts from 1900 and tm_mon from 0, hence the
            // additions.
            std::tm today{};
            tlvxclock::toLocal(tlvxclock::nowSeconds(), today);
            node->value.timestamp = TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(today.tm_year + 1900),
                                                     static_cast<SQLUSMALLINT>(today.tm_mon + 1),
                                                     static_cast<SQLUSMALLINT>(today.tm_mday),
                                                     t.hour,
                                                     t.minute,
                                                     t.second,
                                                     0};
        }
        return 0;
    }
    if (c == SQL_C_TIMESTAMP || c == SQL_C_TYPE_TIMESTAMP) {
        const TIMESTAMP_STRUCT ts = readAs<TIMESTAMP_STRUCT>(p);
        // The part the node cannot hold is dropped without a truncation code: a DATE loses the
        // time of day, a TIME loses the date and the fraction.
        if (kind == TLVX_DATE) node->value.date = DATE_STRUCT{ts.year, ts.month, ts.day};
        else if (kind == TLVX_TIME)
            node->value.time = TIME_STRUCT{ts.hour, ts.minute, ts.second};
        else
            node->value.timestamp = ts;
        return 0;
    }
    // Text, binary and date types have been dealt with, so a C type of known size is reported as a
    // number, with a code for the target kind. A size of 0 means the type is not known.
    if (CTypeSize(c) != 0)
        return kind == TLVX_DATE   ? CODE_CONVERT_NUMBER_TO_DATE
               : kind == TLVX_TIME ? CODE_CONVERT_NUMBER_TO_TIME_PARAMETER
                                   : CODE_CONVERT_NUMBER_TO_TIMESTAMP_PARAMETER;
    return TLVX_ERR_NOT_SUPPORTED;
}

[[nodiscard]] int toBinary(STMT* stmt, SQLNODE* node, SQLLEN* offset, SQLSMALLINT c, const void* p,
                           SQLLEN length) {
    if (c == SQL_C_BINARY) return appendBytes(stmt, node, offset, p, textLength(p, length));
    if (c == SQL_C_CHAR) return appendHex(stmt, node, offset, static_cast<const char*>(p), textLength(p, length));
    const SQLLEN size = CTypeSize(c);
    if (size == 0) return TLVX_ERR_NOT_SUPPORTED;
    // A fixed-size C value is stored as its raw bytes in the machine's own order, so an
    // SQL_C_SLONG gives a count of 4. The length and the running offset are not used.
    return appendBytes(stmt, node, nullptr, p, size);
}

// Width of one element of a column-wise array.
SQLLEN elementWidth(const SQLNODE* node, SQLSMALLINT c, SQLLEN bufferLength, STMT* stmt) {
    // Text elements lie bufferLength bytes apart: with a bufferLength of 20, row 3 starts at byte
    // 60. The value's own length plays no part.
    if (c == SQL_C_CHAR) return bufferLength;
    if (c == SQL_C_BINARY) {
        // Binary data for a fixed-size node is laid out by the type it will be read as, not by
        // bufferLength, so these widths must agree with binaryReading and with the sizes in
        // toDateTime.
        switch (node->valueType) {
        case TLVX_NUMERIC: return CTypeSize(binaryReading(stmt, node->sqlType, true));
        case TLVX_INTEGER:
        case TLVX_DOUBLE: return CTypeSize(binaryReading(stmt, node->sqlType, false));
        case TLVX_DATE:
        case TLVX_TIME: return 6;
        case TLVX_TIMESTAMP: return 16;
        default: return bufferLength;
        }
    }
    return CTypeSize(c);
}

// Points a BINARY, CHAR or NUMERIC node's value at the buffer it writes into.
void pointValue(const STMT* stmt, SQLNODE* node) {
    const int t = node->valueType;
    if (t != TLVX_BINARY && t != TLVX_CHAR && t != TLVX_NUMERIC) return;
    // A buffer expanded for an earlier piece or value is used again, which is what lets the next
    // piece continue behind the last one. NUMERIC is left out because toNumeric measures its room
    // by precision alone.
    if (t != TLVX_NUMERIC && node->parameter.dataBuffer) {
        node->value.text = node->parameter.dataBuffer;
    } else if (!positioned(stmt) && node->parameter.valueText) {
        node->value.text = node->parameter.valueText;
    }
}

}  // namespace

// Types that already state their sign, and those that have none, come back unchanged, so applying
// this twice does no harm.
SQLSMALLINT SignedCType(STMT* stmt, SQLSMALLINT c) {
    switch (c) {
    case SQL_C_TINYINT: return GetUnsignedAttribute(stmt, SQL_TINYINT) ? SQL_C_UTINYINT : SQL_C_STINYINT;
    case SQL_C_SHORT: return GetUnsignedAttribute(stmt, SQL_SMALLINT) ? SQL_C_USHORT : SQL_C_SSHORT;
    case SQL_C_LONG: return GetUnsignedAttribute(stmt, SQL_INTEGER) ? SQL_C_ULONG : SQL_C_SLONG;
    default: return c;
    }
}

SQLSMALLINT DefaultCType(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_TINYINT;
    case SQL_BIGINT:
    // BIGINT and the decimal types default to text, which holds their digits without loss. A
    // result of 0 means there is no default, and SetParameterValue then refuses SQL_C_DEFAULT.
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR: return SQL_C_CHAR;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY: return SQL_C_BINARY;
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    // ODBC gives the date and time types the same code as SQL type and as C type.
    case SQL_TYPE_TIMESTAMP: return sqlType;
    default: return 0;
    }
}

// The application's value as text, for a diagnostic.
std::string valueForDetail(SQLSMALLINT c, const void* p, SQLLEN length) {
    int64_t s = 0;
    uint64_t u = 0;
    bool isUnsigned = false;
    if (integerValue(c, p, s, u, isUnsigned)) return integerText(s, u, isUnsigned);
    switch (c) {
    case SQL_C_FLOAT: return DoubleText(readAs<float>(p));
    case SQL_C_DOUBLE: return DoubleText(readAs<double>(p));
    case SQL_C_CHAR: {
        // Enough of the text to show, never more than the buffer holds.
        const SQLLEN n = length == SQL_NTS ? static_cast<SQLLEN>(strnlen(static_cast<const char*>(p), 64))
                                           : std::min<SQLLEN>(textLength(p, length), 64);
        // The mark is added whenever 64 characters are shown, so a text of exactly 64 gets it too.
        return std::string(static_cast<const char*>(p), static_cast<size_t>(n)) + (n == 64 ? "..." : "");
    }
    default: return std::string();
    }
}

// A value out of range or of characters its type does not take says which
// parameter and which value.
[[nodiscard]] int nameParameter(STMT* stmt, const SQLNODE* node, const std::string& before, int rc, SQLSMALLINT c,
                                const void* p, SQLLEN length) {
    // Other codes, and nodes that are not parameters, keep whatever detail the conversion has set.
    if ((rc != CONV_OUT_OF_RANGE && rc != CONV_BAD_CHARACTER) || node->nodeKind != NODE_PARAMETER) return rc;
    std::string detail = "parameter " + std::to_string(node->parameter.ordinal);
    const std::string value = valueForDetail(c, p, length);
    if (!value.empty()) detail += ", value " + QuotedDetailValue(value);
    detail += rc == CONV_OUT_OF_RANGE ? ": outside the range of " : ": not a value of ";
    detail += tlvxTypeToString(node->valueType);
    const std::string& own = stmt->error.detail();
    // The conversion's own detail is added only if it differs from the one before the call, so a
    // message left by an earlier value is not blamed on this parameter. It must be read before
    // setDetail replaces it.
    if (own != before && !own.empty()) detail += " (" + own + ")";
    stmt->error.setDetail(detail);
    return rc;
}

int SetParameterValue(STMT* stmt, SQLNODE* node, SQLLEN* offset, SQLSMALLINT cType, void* data, SQLLEN length,
                      uint32_t rowIndex, SQLLEN bufferLength) {
    // Handled before the data pointer is looked at, so a null value may come with a null pointer.
    // Text, binary and NUMERIC nodes return to their own buffer, away from an expanded one, before
    // ClearValue runs.
    if (length == SQL_NULL_DATA) {
        node->isNull = 1;
        if (!positioned(stmt) && node->parameter.valueText &&
            (node->valueType == TLVX_BINARY || node->valueType == TLVX_CHAR || node->valueType == TLVX_NUMERIC))
            node->value.text = node->parameter.valueText;
        return ClearValue(node) ? 0 : TLVX_ERR_NOT_SUPPORTED;
    }
    if (length == SQL_DEFAULT_PARAM) return TLVX_ERR_NOT_SUPPORTED;
    if (cType == SQL_C_DEFAULT) {
        cType = DefaultCType(node->sqlType);
        if (!cType) return TLVX_ERR_NOT_SUPPORTED;
    }
    // Has to follow the default, which may itself be a type without a sign, and come before
    // elementWidth and the conversions, which expect the final type.
    cType = SignedCType(stmt, cType);
    // In row-wise binding the rows are a structure apart, not an element, so no element step is
    // added and data must already point at the row's value.
    if (stmt->apd && stmt->apd->bindType != 0) rowIndex = 0;
    node->isNull = 0;
    // Must run before the conversions, which write through the pointer it sets.
    pointValue(stmt, node);
    if (!data) return TLVX_ERR_NOT_SUPPORTED;
    const char* element = static_cast<const char*>(data) +
                          static_cast<SQLLEN>(rowIndex) * elementWidth(node, cType, bufferLength, stmt);
    // A copy, not a reference: the conversion may change the detail, and nameParameter needs the
    // old text to notice that.
    const std::string before = stmt->error.detail();
    int rc = TLVX_ERR_NOT_SUPPORTED;
    switch (node->valueType) {
    case TLVX_CHAR: rc = toChar(stmt, node, offset, cType, element, length); break;
    case TLVX_NUMERIC: rc = toNumeric(stmt, node, cType, element, length); break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE: rc = toDouble(stmt, node, cType, element, length); break;
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: rc = toDateTime(stmt, node, cType, element, length); break;
    case TLVX_BINARY: rc = toBinary(stmt, node, offset, cType, element, length); break;
    default: break;
    }
    // The row's own element is passed, not data, so the message shows the value of the row that
    // failed.
    return nameParameter(stmt, node, before, rc, cType, element, length);
}
