// C values to QuickBase text, one row per C type. Formatting is locale-free
// (to_chars via the helpers); timestamps go through qb_datetime with the offset.
#include "convert/c_to_qb_text.h"

#include <cstdlib>
#include <cstring>

#include "base/helpers.h"
#include "base/utf16.h"
#include "convert/qb_datetime.h"
#include "convert/values_to_text.h"

namespace {

// Copies the value out byte by byte, since an application's buffer need not be aligned for T. It
// reads sizeof(T) bytes whatever length the caller gave.
template <typename T>
T readAs(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A number text with its exponent, if any, written out as digits.
std::string withoutExponent(std::string t) {
    const size_t e = t.find_first_of("eE");
    if (e == std::string::npos) return t;
    const int exp10 = std::atoi(t.c_str() + e + 1);
    std::string mantissa = t.substr(0, e);
    // The sign comes off first so that positions in the mantissa count digits only; it goes back
    // on at the end.
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    size_t point = mantissa.find('.');
    if (point == std::string::npos) point = mantissa.size();
    else
        mantissa.erase(point, 1);
    // Where the point falls among the bare digits: "1.5e-05" gives digits "15", point 1 and
    // exponent -5, so -4, which means four zeros after "0.": 0.000015.
    const long newPoint = static_cast<long>(point) + exp10;
    if (newPoint <= 0) {
        mantissa.insert(0, static_cast<size_t>(-newPoint), '0');
        mantissa.insert(0, "0.");
    } else if (newPoint >= static_cast<long>(mantissa.size())) {
        // "1e+20" has one digit and its point at 21, so twenty zeros are appended.
        mantissa += std::string(static_cast<size_t>(newPoint) - mantissa.size(), '0');
    } else {
        mantissa.insert(static_cast<size_t>(newPoint), 1, '.');
    }
    if (negative) mantissa.insert(0, 1, '-');
    return mantissa;
}

}  // namespace

std::string PlainDoubleText(double value) { return withoutExponent(DoubleText(value)); }

std::string convertSQLCTypeToString(SQLSMALLINT* cType, void** value, SQLLEN* length, bool utc,
                                    int32_t minuteOffset, bool* unsupported) {
    // Cleared before the early returns, so a NULL gives an empty text with the flag false. cType
    // and length must point to something; value is read only once the length is not SQL_NULL_DATA.
    if (unsupported) *unsupported = false;
    const SQLLEN n = *length;
    if (n == SQL_NULL_DATA) return std::string();
    const void* v = *value;
    if (!v) return std::string();
    // SQL_NTS measures up to the first zero byte; an explicit length keeps embedded zeros, and
    // zero or another negative length gives the empty text.
    auto bytes = [&]() {
        SQLLEN count = n == SQL_NTS ? static_cast<SQLLEN>(std::strlen(static_cast<const char*>(v))) : n;
        return count > 0 ? std::string(static_cast<const char*>(v), static_cast<size_t>(count)) : std::string();
    };
    switch (*cType) {
    case SQL_C_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_C_BINARY: return bytes();
    case SQL_C_WCHAR: {
        const uint16_t* w = static_cast<const uint16_t*>(v);
        size_t units = 0;
        if (n == SQL_NTS) {
            while (w[units]) ++units;
        } else if (n > 0) {
            // The length counts bytes, so an odd last byte is dropped: 7 bytes are 3 units.
            units = static_cast<size_t>(n) / 2;
        }
        return utf16ToUtf8(w, units);
    }
    case SQL_C_NUMERIC: {
        // A failed conversion leaves the switch and is reported as unsupported, not passed off as
        // an empty value.
        char buf[200];
        // Room for 39 digits, 128 zeros of a negative scale, sign and point.
        if (NumericToChar(readAs<SQL_NUMERIC_STRUCT>(v), buf, sizeof buf) != 0) break;
        return buf;
    }
    case SQL_C_SHORT:
    case SQL_C_SSHORT: return std::to_string(readAs<int16_t>(v));
    case SQL_C_USHORT: return std::to_string(readAs<uint16_t>(v));
    case SQL_C_LONG:
    case SQL_C_SLONG: return std::to_string(readAs<int32_t>(v));
    case SQL_C_ULONG: return std::to_string(readAs<uint32_t>(v));
    // to_string promotes the byte types to int, so a byte of 65 gives "65", not "A".
    case SQL_C_BIT:
    case SQL_C_UTINYINT: return std::to_string(readAs<uint8_t>(v));
    case SQL_C_TINYINT:
    case SQL_C_STINYINT: return std::to_string(readAs<int8_t>(v));
    case SQL_C_SBIGINT: return std::to_string(readAs<int64_t>(v));
    case SQL_C_UBIGINT: return std::to_string(readAs<uint64_t>(v));
    // The service drops every character of a number but digits, sign and
    // point: 1e+20 would be stored as 120.
    case SQL_C_FLOAT: return withoutExponent(tos(static_cast<double>(readAs<float>(v))));
    case SQL_C_DOUBLE: return PlainDoubleText(readAs<double>(v));
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return DateToMilliseconds(readAs<DATE_STRUCT>(v));
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
        char buf[16];
        TimeToChar(readAs<TIME_STRUCT>(v), buf);
        return buf;
    }
    case SQL_C_TIMESTAMP:
    // Only timestamps take the utc flag and the minute offset; dates and times are converted
    // without them.
    case SQL_C_TYPE_TIMESTAMP: return sqlTimeStampToMilliseconds(readAs<TIMESTAMP_STRUCT>(v), utc, minuteOffset);
    default: break;
    }
    // The empty text returned here is the same as for NULL; this flag alone tells them apart.
    if (unsupported) *unsupported = true;
    return std::string();
}
