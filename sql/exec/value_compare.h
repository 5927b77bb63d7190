// Comparison and arithmetic of evaluated node values, as the record loop needs
// them: text compared without regard to case or trailing blanks, numbers across
// INTEGER, DOUBLE and NUMERIC, dates, times, timestamps and binaries, LIKE and
// ISIN, and + - * / with date arithmetic in days.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "sql/node.h"

struct STMT;

// Leaves the truth (1.0 / 0.0) of `left op right` in result's value; 0 or a
// driver code (1003 unknown type, 1019 types or operator that cannot meet,
// a conversion code for a NUMERIC text that does not parse). `escape` is the
// LIKE's escape character (the backslash when the LIKE names none). BINARY
// values are a 64-bit length followed by the bytes.
[[nodiscard]] int ValueCompare(STMT* stmt, SQLNODE* result, SQLNODE* left, opTLVX op, SQLNODE* right,
                               char escape = '\\');
// The numeric part: operators 1 to 6 on INTEGER, DOUBLE and NUMERIC operands.
[[nodiscard]] int NumericCompare(SQLNODE* result, SQLNODE* left, opTLVX op, SQLNODE* right);
// left op right (right null for negation) into result. 0, 1003, 1019, 1053
// (division by zero), 1055 (joined text longer than the result's precision),
// 1011 (a day count or date out of range), or the decimal arithmetic's code.
[[nodiscard]] int NumericAlgebra(SQLNODE* result, SQLNODE* left, opTLVX op, SQLNODE* right, unsigned char* work1,
                                 unsigned char* work2, unsigned char* work3);

// A NUMERIC copy of an INTEGER or DOUBLE source (truncated toward zero) in
// target, its text written to text (at least 21 bytes). The length written, or
// -1 when the value is outside the 64-bit range.
[[nodiscard]] int promoteToNumeric(SQLNODE* source, SQLNODE* target, unsigned char* text);
// A number of days from a node: INTEGER and DOUBLE truncated toward zero,
// NUMERIC parsed first; false when it is not a number or outside +-2^31.
bool ToInteger(SQLNODE* node, int64_t& out);

// Calendar arithmetic on proleptic Gregorian dates: 0, or 1011 when the result
// falls outside the years 1 to 9999.
[[nodiscard]] int DateAdd(DATE_STRUCT date, int64_t days, DATE_STRUCT* out);
int64_t DateDifference(DATE_STRUCT a, DATE_STRUCT b);
int32_t DateCompare(DATE_STRUCT a, DATE_STRUCT b);
int32_t TimeCompare(TIME_STRUCT a, TIME_STRUCT b);
int32_t TimestampCompare(const TIMESTAMP_STRUCT& a, const TIMESTAMP_STRUCT& b);
// Order of two texts, the shorter counting as padded with blanks; ASCII letter
// case ignored, other bytes compared unsigned (as the sort keys compare them).
int32_t lstrcmp_pad(const unsigned char* a, const unsigned char* b);
