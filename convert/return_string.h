// Copying driver texts into application buffers, with the ODBC truncation rule,
// and measuring the application's input strings. Used by every entry point that
// returns or takes a string.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

// Stores the full length of text through length (when given); copies what fits
// of text with a NUL into buffer of size bytes. Returns 0, or 1002 when cut.
[[nodiscard]] int ReturnString(void* buffer, SQLSMALLINT size, SQLSMALLINT* length, const char* text);
// The same with 32-bit size and length (descriptor fields, SQLGetData texts).
[[nodiscard]] int ReturnStringD(void* buffer, SQLINTEGER size, SQLINTEGER* length, const char* text);

// Usable length of an ODBC input string: 0 for null, strlen for SQL_NTS, else the
// given length, clipped to 0 .. maximum.
SQLLEN TrueSize(const void* text, SQLLEN length, SQLLEN maximum);
