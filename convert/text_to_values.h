// Parsers from text to typed values: doubles with bounds, SQL_NUMERIC_STRUCT,
// 64-bit integers, and dates, times and timestamps written plainly or in the ODBC
// brace or vendor escape. Results are driver codes; nothing throws.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

// Driver result codes of the conversions.
enum : int {
    CONV_OK = 0,
    CONV_TRUNCATED = 1002,      // 01004: data cut, fraction dropped
    CONV_NOT_OFFERED = 1003,
    CONV_BAD_DATETIME = 1009,   // 22007
    CONV_SQLTYPE_NOT_CONVERTED = 1010,
    CONV_OUT_OF_RANGE = 1011,   // 22003
    CONV_BAD_CHARACTER = 1012,  // 22018
    CONV_BAD_NUMERIC_PARAM = 1016,
    CONV_BAD_NODE = 1019,
    CONV_DIVIDE_BY_ZERO = 1053,
    CONV_INVALID_TIMESTAMP = 1143,
    CONV_BAD_HEX = 1154,
    CONV_INVALID_DATE = 1155,
    CONV_INVALID_TIME = 1161,
    CONV_NULL_NO_CLEARED_FORM = 1165,
};

// Number texts. length may be SQL_NTS; other negative lengths count as 0.
int CharToDouble(const char* text, SQLLEN length, bool integer, double minimum, double maximum,
                 double* out);
short CharToNumeric(const char* text, SQLLEN length, SQL_NUMERIC_STRUCT* out);
// 0, 1002 (non-zero fraction dropped), 1011 (outside the 64-bit range), 1012.
int CharToSignedBigInt(const char* text, SQLLEN length, int64_t* out);
int CharToUnsignedBigInt(const char* text, SQLLEN length, uint64_t* out);

// Date and time texts: 0, 1009 (another form), or 1155 / 1161 / 1143 (invalid value).
int CharToDate(const char* text, SQLLEN length, DATE_STRUCT* out);
int CharToTime(const char* text, SQLLEN length, TIME_STRUCT* out);
int CharToTimestamp(const char* text, SQLLEN length, TIMESTAMP_STRUCT* out);

// The opening and closing of an escape wrapper; kind 'd', 't' or 's'. The prefix
// resolves the length, consumes leading blanks and leaves cursor on the value.
int parseEscapePrefix(char kind, const char*& text, SQLLEN& length, const char*& cursor, bool& vendor,
                      bool& brace);
int parseEscapeSuffix(SQLLEN& length, const char*& cursor, bool vendor, bool brace);

// True for a valid calendar day (year, month, day).
bool isValidDay(int year, unsigned month, unsigned day);
