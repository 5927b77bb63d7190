// Parsers from text to typed values: doubles with bounds, SQL_NUMERIC_STRUCT,
// 64-bit integers, and dates, times and timestamps written plainly or in the ODBC
// brace or vendor escape. Results are driver codes; nothing throws.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

// The conversions' result codes are the driver's internal codes.
#include "base/internal_codes.h"

// Number texts. length may be SQL_NTS; other negative lengths count as 0.
[[nodiscard]] int CharToDouble(const char* text, SQLLEN length, bool integer, double minimum, double maximum,
                               double* out);
[[nodiscard]] short CharToNumeric(const char* text, SQLLEN length, SQL_NUMERIC_STRUCT* out);
// 0, 1002 (non-zero fraction dropped), 1011 (outside the 64-bit range), 1012.
[[nodiscard]] int CharToSignedBigInt(const char* text, SQLLEN length, int64_t* out);
[[nodiscard]] int CharToUnsignedBigInt(const char* text, SQLLEN length, uint64_t* out);

// The run of ASCII digits from `p` (up to `end`) added to `value` digit by
// digit; its end. Past 19 digits `value` wraps: callers refuse such runs by
// their length.
inline const char* AddDigitRun(const char* p, const char* end, uint64_t& value) {
    for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p)
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    return p;
}

// Date and time texts: 0, 1009 (another form), or 1155 / 1161 / 1143 (invalid value).
[[nodiscard]] int CharToDate(const char* text, SQLLEN length, DATE_STRUCT* out);
[[nodiscard]] int CharToTime(const char* text, SQLLEN length, TIME_STRUCT* out);
[[nodiscard]] int CharToTimestamp(const char* text, SQLLEN length, TIMESTAMP_STRUCT* out);

// The opening and closing of an escape wrapper; kind 'd', 't' or 's'. The prefix
// resolves the length, consumes leading blanks and leaves cursor on the value.
[[nodiscard]] int parseEscapePrefix(char kind, const char*& text, SQLLEN& length, const char*& cursor,
                                    bool& vendor, bool& brace);
[[nodiscard]] int parseEscapeSuffix(SQLLEN& length, const char*& cursor, bool vendor, bool brace);

// True for a valid calendar day (year, month, day).
bool isValidDay(int year, unsigned month, unsigned day);
