// The connection-state functions, IFNULL, NULL and CONVERT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "base/internal_codes.h"
#include "convert/bcd.h"
#include "convert/clock.h"
#include "convert/text_to_values.h"
#include "convert/values_to_text.h"
#include "sql/exec/scalar_functions.h"
#include "sql/check/scalar_table.h"

using scalar::binaryBytes;
using scalar::binaryLength;
using scalar::decimalOfDouble;
using scalar::putBinary;
using scalar::putDecimal;
using scalar::putText;
using scalar::textOf;

namespace {


// Computes one scalar call from its argument nodes and writes the result into the call node,
// returning 0 or an error code. ComputeSystemScalar picks the work by row, and a conversion goes
// through convert, which classes the argument's SQL type with the predicates here and hands over
// to one function per target family. The source type decides which member of value is read and the
// call's type which one is written, so the predicates must agree with how nodes hold their values.
// Text, decimal and binary results leave through putText, putDecimal and putBinary.
bool isDateSql(int t) { return t == SQL_DATE || t == SQL_TYPE_DATE; }
bool isTimeSql(int t) { return t == SQL_TIME || t == SQL_TYPE_TIME; }
bool isTimestampSql(int t) { return t == SQL_TIMESTAMP || t == SQL_TYPE_TIMESTAMP; }
// Types whose value is read from value.number as a double, whatever their declared width.
bool isNumberFamily(int t) {
    return t == SQL_BIT || t == SQL_TINYINT || t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_FLOAT ||
           t == SQL_REAL || t == SQL_DOUBLE;
}
// BIGINT belongs here, not with the numbers: its value is read as text, as a double holds whole
// numbers exactly only up to 2 to the power 53.
bool isDecimalText(int t) { return t == SQL_BIGINT || t == SQL_NUMERIC || t == SQL_DECIMAL; }
bool isPlainText(int t) { return t == SQL_CHAR || t == SQL_VARCHAR; }
bool isBinaryFamily(int t) { return t == SQL_BINARY || t == SQL_VARBINARY; }

// Pads a text result with blanks up to the call's precision in characters.
[[nodiscard]] int padText(SQLNODE* call, std::string text) {
    const int64_t characters = scalar::characterCount(text);
    // For a CHAR of precision 5, "ab" gets three blanks. A VARCHAR or a text already long enough
    // goes on unchanged; the comparison also keeps the difference positive, since a negative one
    // would become a huge size_t.
    if (call->sqlType == SQL_CHAR && characters < call->precision)
        text.append(static_cast<size_t>(call->precision - characters), ' ');
    return putText(call, text);
}

// Fixed-width binary results are filled with zero bytes where padText uses blanks; a VARBINARY
// keeps its own length.
[[nodiscard]] int padBinary(SQLNODE* call, std::string bytes) {
    // The precision is raised to at least 0 before the cast, or a negative one would turn into an
    // enormous unsigned width.
    if (call->sqlType == SQL_BINARY && bytes.size() < static_cast<size_t>(std::max<int32_t>(call->precision, 0)))
        bytes.append(static_cast<size_t>(call->precision) - bytes.size(), '\0');
    // The length is passed along because the bytes may hold zeros, which would end a C string
    // early.
    return putBinary(call, bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Chooses by valueType and takes whatever is neither date nor time for a timestamp, so the caller
// must have established that v is one of the three.
std::string dateText(const SQLNODE* v) {
    char buffer[32] = {};
    if (v->valueType == TLVX_DATE) DateToChar(v->value.date, buffer);
    else if (v->valueType == TLVX_TIME)
        TimeToChar(v->value.time, buffer);
    else
        TimestampToChar(v->value.timestamp, buffer);
    return buffer;
}

// The result has the call's type, not the chosen argument's: the value of a, or of b when a is
// null, is brought into the form that call->valueType asks for. The call is null just when both
// arguments are.
[[nodiscard]] int ifNull(SQLNODE* call, SQLNODE* a, SQLNODE* b) {
    SQLNODE* source = a->isNull ? b : a;
    if (source->isNull) {
        call->isNull = 1;
        switch (call->valueType) {
        case TLVX_CHAR:
        case TLVX_NUMERIC:
            // A null result has its value cleared as well as its flag set, so no value from an
            // earlier row stays in the node.
            if (call->value.text) call->value.text[0] = '\0';
            break;
        case TLVX_BINARY: return putBinary(call, "", 0);
        case TLVX_DATE: call->value.date = {}; break;
        case TLVX_TIME: call->value.time = {}; break;
        case TLVX_TIMESTAMP: call->value.timestamp = {}; break;
        default: call->value.number = 0; break;
        }
        return 0;
    }
    switch (call->valueType) {
    case TLVX_BINARY:
        return padBinary(call, std::string(reinterpret_cast<const char*>(binaryBytes(source)),
                                           static_cast<size_t>(binaryLength(source))));
    case TLVX_CHAR: return padText(call, textOf(source));
    case TLVX_NUMERIC:
        // A NUMERIC source hands over its digits as text; a detour through a double would round
        // long ones.
        return putDecimal(call, source->valueType == TLVX_NUMERIC ? std::string(textOf(source))
                                                                  : decimalOfDouble(source->value.number));
    case TLVX_INTEGER: call->value.number = source->value.number; return 0;
    case TLVX_DOUBLE:
        // NUMERIC values are text and have to be parsed, while the other branch takes the double
        // as it is.
        if (source->valueType == TLVX_NUMERIC) {
            double v = 0;
            const int rc = CharToDouble(textOf(source), SQL_NTS, false, -1.7e308, 1.7e308, &v);
            if (rc) return rc;
            call->value.number = v;
        } else {
            call->value.number = source->value.number;
        }
        return 0;
    case TLVX_DATE: call->value.date = source->value.date; return 0;
    case TLVX_TIME: call->value.time = source->value.time; return 0;
    case TLVX_TIMESTAMP: call->value.timestamp = source->value.timestamp; return 0;
    default: return TLVX_ERR_WRONG_KIND;
    }
}

// Targets held as numbers: range, the parse code for text and the length and
// code for binary sources, and the code for date and time sources.
struct NumberTarget {
    int16_t sqlType;
    // Both ends are allowed values: 127 fits a TINYINT, 128 does not.
    double low, high;
    // Makes toNumber refuse text with digits after the point.
    bool integer;
    int textCode;
    // The exact byte count a binary source must have; shorter and longer ones are both refused.
    int64_t binaryLength;
    int binaryCode;
    int dateCode;
};
// clang-format off
const NumberTarget numberTargets[] = {
    {SQL_BIT, 0, 1, true, CODE_CONVERT_BIT, 1, CODE_CONVERT_BINARY_TO_BIT, CODE_CONVERT_BIT_TIME},
    {SQL_TINYINT, -128, 127, true, CODE_CONVERT_TINYINT, 1, CODE_CONVERT_BINARY_TO_TINYINT, CODE_CONVERT_DATE_TO_TINYINT},
    {SQL_SMALLINT, -32768, 32767, true, CODE_CONVERT_TEXT_TO_SMALLINT, 2, CODE_CONVERT_BINARY_TO_SMALLINT, CODE_CONVERT_DATE_TO_SMALLINT},
    {SQL_INTEGER, -2147483648.0, 2147483647.0, true, CODE_CONVERT_TEXT_TO_INTEGER, 4, CODE_CONVERT_BINARY_TO_INTEGER, CODE_CONVERT_DATE_TO_INTEGER},
    {SQL_FLOAT, -1.7e308, 1.7e308, false, CODE_CONVERT_TEXT_TO_FLOAT, 8, CODE_CONVERT_BINARY_TO_FLOAT, CODE_CONVERT_DATE_TO_FLOAT},
    {SQL_DOUBLE, -1.7e308, 1.7e308, false, CODE_CONVERT_TEXT_TO_FLOAT, 8, CODE_CONVERT_BINARY_TO_FLOAT, CODE_CONVERT_DATE_TO_FLOAT},
    {SQL_REAL, -3.4e38, 3.4e38, false, CODE_CONVERT_REAL, 4, CODE_CONVERT_BINARY_TO_REAL, CODE_CONVERT_DATE_TO_REAL},
};
// clang-format on

[[nodiscard]] int toNumber(SQLNODE* call, const NumberTarget& t, SQLNODE* v, int source) {
    double value = 0;
    if (isNumberFamily(source)) {
        value = v->value.number;
    } else if (isDecimalText(source) || isPlainText(source)) {
        // Whole-number targets take no digits after a point, zeros included.
        const char* text = textOf(v);
        const char* point = std::strchr(text, '.');
        // For an INTEGER, "12.0" is refused here, while "12." has no digit after the point and
        // goes on to the parser.
        if (t.integer && point && std::strpbrk(point + 1, "0123456789")) return t.textCode;
        const int rc = CharToDouble(text, SQL_NTS, t.integer, t.low, t.high, &value);
        // Out of range keeps its own code; other parse failures become the target's text code.
        if (rc == CONV_OUT_OF_RANGE) return rc;
        if (rc) return t.textCode;
        call->value.number = value;
        return 0;
    } else if (isBinaryFamily(source)) {
        if (binaryLength(v) != t.binaryLength) return t.binaryCode;
        const unsigned char* b = binaryBytes(v);
        switch (t.binaryLength) {
        // The same byte reads differently: 0xFF is 255 for a BIT, which the range check then
        // refuses, and -1 for a TINYINT.
        case 1: value = t.sqlType == SQL_BIT ? b[0] : static_cast<signed char>(b[0]); break;
        case 2: {
            // memcpy, since the bytes need not be aligned for the number type; they are read in
            // the machine's own byte order, the one toBinary writes.
            int16_t x;
            std::memcpy(&x, b, 2);
            value = x;
            break;
        }
        case 4:
            if (t.sqlType == SQL_REAL) {
                float f;
                std::memcpy(&f, b, 4);
                value = f;
            } else {
                int32_t x;
                std::memcpy(&x, b, 4);
                value = x;
            }
            break;
        default: std::memcpy(&value, b, 8); break;
        }
    } else if (isDateSql(source) || isTimeSql(source) || isTimestampSql(source)) {
        return t.dateCode;
    } else {
        return TLVX_ERR_NOT_SUPPORTED;
    }
    // Written as a negated test so that a NaN, which can arrive in the bytes of a binary source,
    // is refused too: each comparison with it is false.
    if (!(value >= t.low && value <= t.high)) return CONV_OUT_OF_RANGE;
    call->value.number = value;
    return 0;
}

std::string hexOf(const unsigned char* bytes, int64_t length) {
    std::string out;
    out.reserve(static_cast<size_t>(length) * 2);
    for (int64_t i = 0; i < length; ++i) appendHexByte(out, bytes[i]);
    return out;
}

// Each source family is first turned into plain text, then padText fits it to the call.
[[nodiscard]] int toText(SQLNODE* call, SQLNODE* v, int source) {
    std::string text;
    const size_t precision = static_cast<size_t>(std::max<int32_t>(call->precision, 0));
    if (isNumberFamily(source)) {
        // The text width counts no terminating zero: the widest value (-128 for
        // a TINYINT) fills it.
        std::vector<char> buffer(precision + 1);
        if (DoubleToChar(v->value.number, true, buffer.data(), static_cast<SQLLEN>(precision + 1))) {
            text.assign(buffer.data(), precision);
        } else {
            text = buffer.data();
        }
    } else if (isDecimalText(source)) {
        // A decimal below 1 is held as ".25": its text has the zero before the point.
        text = textOf(v);
        // The zero goes in after a minus sign: "-.25" has its point at index 1 and becomes
        // "-0.25".
        const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
        if (text.size() > sign && text[sign] == '.') text.insert(sign, 1, '0');
    } else if (isPlainText(source)) {
        text = textOf(v);
        // A CHAR's trailing blanks may be mere padding and are dropped for a VARCHAR, so "ab   "
        // becomes "ab". A VARCHAR source keeps its blanks.
        if (call->sqlType == SQL_VARCHAR && source == SQL_CHAR) {
            while (!text.empty() && text.back() == ' ') text.pop_back();
        }
    } else if (isBinaryFamily(source)) {
        // Each byte takes two hex digits, so 3 bytes need a precision of 6. Too little room is an
        // error, not a cut text.
        if (2 * static_cast<size_t>(binaryLength(v)) > precision) return CODE_CONVERT_BINARY_TO_TEXT;
        text = hexOf(binaryBytes(v), binaryLength(v));
    } else if (isDateSql(source) || isTimeSql(source) || isTimestampSql(source)) {
        text = dateText(v);
    } else {
        return TLVX_ERR_NOT_SUPPORTED;
    }
    return padText(call, text);
}

[[nodiscard]] int toDecimal(SQLNODE* call, SQLNODE* v, int source) {
    std::string text;
    double parsed = 0;
    if (isNumberFamily(source)) {
        text = decimalOfDouble(v->value.number);
    } else if (isDecimalText(source)) {
        text = textOf(v);
    } else if (isPlainText(source)) {
        // Parsed only to test that the text is a number; the result is made from the text itself,
        // so digits beyond a double's precision are not lost here.
        if (CharToDouble(textOf(v), SQL_NTS, false, -1.7e308, 1.7e308, &parsed))
            return CODE_CONVERT_TEXT_TO_DECIMAL;
        text = textOf(v);
    } else if (isBinaryFamily(source)) {
        // The bytes are read as characters, not as a binary number: 0x31 0x32 stands for 12.
        text.assign(reinterpret_cast<const char*>(binaryBytes(v)), static_cast<size_t>(binaryLength(v)));
        if (CharToDouble(text.c_str(), SQL_NTS, false, -1.7e308, 1.7e308, &parsed))
            return CODE_CONVERT_BINARY_TO_FLOAT;
    } else if (isDateSql(source) || isTimeSql(source) || isTimestampSql(source)) {
        return CODE_CONVERT_DATE_TO_FLOAT;
    } else {
        return TLVX_ERR_NOT_SUPPORTED;
    }
    return putDecimal(call, text);
}

// Sources that cannot become a date or time are refused first, each with a code that depends on
// the target. A target that is neither date nor time is a timestamp, as convert sends just these
// three here.
[[nodiscard]] int toDateTime(SQLNODE* call, SQLNODE* v, int source) {
    const int target = call->sqlType;
    const bool date = isDateSql(target), time = isTimeSql(target);
    if (isNumberFamily(source) || isDecimalText(source))
        return date   ? CODE_CONVERT_NUMBER_TO_DATE
               : time ? CODE_CONVERT_NUMBER_TIME
                      : CODE_CONVERT_NUMBER_TO_TIMESTAMP;
    if (isBinaryFamily(source)) {
        // These are the sizes of the ODBC structures: three 2-byte fields for a date or a time,
        // six of them and a 4-byte fraction for a timestamp. The bytes are copied as they lie in
        // memory.
        const int64_t need = date || time ? 6 : 16;
        if (binaryLength(v) != need)
            return date   ? CODE_CONVERT_BINARY_TO_DATE
                   : time ? CODE_CONVERT_TO_TIME
                          : CODE_CONVERT_BINARY_TO_TIMESTAMP;
        std::memcpy(call->value.bytes, binaryBytes(v), static_cast<size_t>(need));
        return 0;
    }
    if (isPlainText(source)) {
        if (date) return CharToDate(textOf(v), SQL_NTS, &call->value.date);
        if (time) return CharToTime(textOf(v), SQL_NTS, &call->value.time);
        return CharToTimestamp(textOf(v), SQL_NTS, &call->value.timestamp);
    }
    if (source == SQL_LONGVARCHAR || source == SQL_LONGVARBINARY)
        return time ? CODE_CONVERT_TO_TIME : TLVX_ERR_NOT_SUPPORTED;
    // Only binds a reference; its fields are read just in the branches where the source is a
    // timestamp.
    const TIMESTAMP_STRUCT& ts = v->value.timestamp;
    if (date) {
        if (isDateSql(source)) call->value.date = v->value.date;
        else if (isTimeSql(source))
            return CODE_CONVERT_TIME_TO_DATE;
        else if (isTimestampSql(source))
            call->value.date = {ts.year, ts.month, ts.day};
        else
            return TLVX_ERR_NOT_SUPPORTED;
        return 0;
    }
    // A timestamp gives its hour, minute and second and loses its fraction; a date has no time of
    // day to give and is refused.
    if (time) {
        if (isDateSql(source)) return CODE_CONVERT_DATE_TO_TIME;
        if (isTimeSql(source)) call->value.time = v->value.time;
        else if (isTimestampSql(source))
            call->value.time = {ts.hour, ts.minute, ts.second};
        else
            return TLVX_ERR_NOT_SUPPORTED;
        return 0;
    }
    if (isDateSql(source)) {
        // A date alone becomes midnight of that day.
        call->value.timestamp = {v->value.date.year, v->value.date.month, v->value.date.day, 0, 0, 0, 0};
    } else if (isTimeSql(source)) {
        // Today's local date with that time: the date functions know how.
        std::tm now{};
        tlvxclock::toLocal(tlvxclock::nowSeconds(), now);
        // std::tm counts years from 1900 and months from 0, so 2024 is held as 124 and January as
        // 0.
        call->value.timestamp = {static_cast<SQLSMALLINT>(now.tm_year + 1900),
                                 static_cast<SQLUSMALLINT>(now.tm_mon + 1),
                                 static_cast<SQLUSMALLINT>(now.tm_mday),
                                 v->value.time.hour,
                                 v->value.time.minute,
                                 v->value.time.second,
                                 0};
    } else if (isTimestampSql(source)) {
        call->value.timestamp = ts;
    } else {
        return TLVX_ERR_NOT_SUPPORTED;
    }
    return 0;
}

// Numbers become their in-memory bytes at the width of the source type, the form toNumber reads
// back when the lengths match.
[[nodiscard]] int toBinary(SQLNODE* call, SQLNODE* v, int source) {
    std::string bytes;
    auto append = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    const double x = std::trunc(v->value.number);
    switch (source) {
    case SQL_BIT:
    case SQL_TINYINT: {
        // The remainder brings the value within int64_t's range before the cast, and the low byte
        // is kept: 200 gives 0xC8, and 300 gives 44.
        const int8_t b = static_cast<int8_t>(static_cast<int64_t>(std::fmod(x, 256.0)));
        append(&b, 1);
        break;
    }
    case SQL_SMALLINT: {
        const int16_t s = static_cast<int16_t>(static_cast<int64_t>(std::fmod(x, 65536.0)));
        append(&s, 2);
        break;
    }
    case SQL_INTEGER: {
        const int32_t i = static_cast<int32_t>(static_cast<int64_t>(std::fmod(x, 4294967296.0)));
        append(&i, 4);
        break;
    }
    case SQL_FLOAT:
    // Copied from the node itself, not from x, which has lost its fraction.
    case SQL_DOUBLE: append(&v->value.number, 8); break;
    case SQL_REAL: {
        // Narrowed first, so that a REAL takes the 4 bytes toNumber expects of it.
        const float f = static_cast<float>(v->value.number);
        append(&f, 4);
        break;
    }
    default:
        // Characters are copied as they are, with no hex decoding. The way back differs: "AB"
        // becomes the bytes 41 42, and toText turns those into "4142".
        if (isDecimalText(source) || isPlainText(source)) bytes = textOf(v);
        else if (isBinaryFamily(source))
            append(binaryBytes(v), static_cast<size_t>(binaryLength(v)));
        else if (isDateSql(source) || isTimeSql(source))
            append(v->value.bytes, 6);
        else if (isTimestampSql(source))
            append(v->value.bytes, 16);
        else
            return TLVX_ERR_NOT_SUPPORTED;
    }
    // Padding can prevent the way back: a SMALLINT in a BINARY(4) has 4 bytes, and toNumber wants
    // exactly 2 for a SMALLINT.
    return padBinary(call, bytes);
}

// Expects an argument that holds a value: v->isNull is not looked at on this path.
[[nodiscard]] int convert(SQLNODE* call, SQLNODE* v) {
    const int target = call->sqlType, source = v->sqlType;
    const bool knownSource = isNumberFamily(source) || isDecimalText(source) || isPlainText(source) ||
                             isBinaryFamily(source) || isDateSql(source) || isTimeSql(source) ||
                             isTimestampSql(source);
    if (!knownSource) return TLVX_ERR_NOT_SUPPORTED;
    // The table has a row for each type of isNumberFamily, so a number target never gets past this
    // loop.
    for (const auto& t : numberTargets)
        if (t.sqlType == target) return toNumber(call, t, v, source);
    if (isPlainText(target)) return toText(call, v, source);
    if (isDecimalText(target)) return toDecimal(call, v, source);
    if (isDateSql(target) || isTimeSql(target) || isTimestampSql(target)) return toDateTime(call, v, source);
    if (isBinaryFamily(target)) return toBinary(call, v, source);
    return TLVX_ERR_NOT_SUPPORTED;
}

}  // namespace

// Session functions accept a null session and then give an empty or zero value; IFNULL reads two
// arguments, CONVERT one.
int ComputeSystemScalar(ScalarContext& cx, SQLNODE* call, int row, SQLNODE** args) {
    ScalarSession* session = cx.session;
    switch (row) {
    case ROW_DATABASE: return putText(call, session ? session->databaseName() : "");
    case ROW_IFNULL: return ifNull(call, args[0], args[1]);
    case ROW_USER: {
        const std::string id = session ? session->userId() : "";
        // An id without a point gets a leading minus: "abc" becomes "-abc", "a.b" stays.
        return putText(call, id.find('.') != std::string::npos ? id : "-" + id);
    }
    case ROW_CONVERT: return convert(call, args[0]);
    case ROW_IDENTITY: call->value.number = session ? session->lastRecordId() : 0; return 0;
    case ROW_LASTERROR: return putText(call, session ? session->lastError() : "");
    case ROW_NULL: call->isNull = 1; return 0;
    default: return 0;
    }
}
