// Values written as text and converted among each other: doubles, numeric
// structures and 64-bit integers as decimal text, dates and times as ISO-style
// text. Pure functions; formatting never depends on the host's locale.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>

// "%.15g" text of value into out (size bytes). False when it fit with its NUL;
// true when cut: then the first size characters are there without a NUL.
bool DoubleToChar(double value, bool exponent, char* out, SQLLEN size);
// The "%.15g" text as a string (classic locale).
std::string DoubleText(double value);
// DoubleText of a whole number below 10^15 (its digits, -0 aside) into `out`
// without a string: its length, or 0 for any other number (DoubleText's).
size_t WholeDoubleText(double value, char (&out)[24]);
// True when `text` is already the DoubleText of the number it reads as: plain
// decimal without blanks, "+", padding zeros or exponent, at most 15
// significant digits in the range DoubleText writes without an exponent.
// `wholeOnly`: no fraction either.
bool IsDoubleText(std::string_view text, bool wholeOnly);
[[nodiscard]] int DoubleToNumeric(double value, SQL_NUMERIC_STRUCT* out);
[[nodiscard]] int DoubleToSignedBigInt(double value, int64_t* out);
[[nodiscard]] int DoubleToUnsignedBigInt(double value, uint64_t* out);

int DateToChar(const DATE_STRUCT& date, char* out);           // out: at least 11 bytes
int TimeToChar(const TIME_STRUCT& time, char* out);           // out: at least 9 bytes
void TimestampToChar(const TIMESTAMP_STRUCT& ts, char* out);  // out: at least 24 bytes
// TimestampToChar's text of fields it writes as digits (year 0 to 9999, the
// others below 100, milliseconds below 1000), without that check: 23
// characters and a NUL.
void TimestampFieldsToChar(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                           unsigned second, unsigned millis, char* out);

[[nodiscard]] int SignedBigIntToDouble(int64_t value, double* out);
[[nodiscard]] int UnsignedBigIntToDouble(uint64_t value, double* out);
[[nodiscard]] int NumericToDouble(const SQL_NUMERIC_STRUCT& value, double* out);

// Decimal text of a numeric structure: 0, 1002 (fraction digits cut), 1012.
[[nodiscard]] short NumericToChar(const SQL_NUMERIC_STRUCT& value, char* out, int32_t size);

// The 128-bit magnitude of a numeric structure.
unsigned __int128 NumericMagnitude(const SQL_NUMERIC_STRUCT& value);
std::string Uint128Text(unsigned __int128 value);
