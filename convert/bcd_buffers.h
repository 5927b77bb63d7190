// Buffer forms of the decimal-text arithmetic, kept for the interface:
// unsigned +, -, * and / into a caller's buffer, over the string operations of
// bcd:: (convert/bcd.h), and the two shifts of the point by one place. Nothing
// in the driver calls them: it works through bcd:: and BCDAlgebra.
#pragma once

#include <cstdint>

// result = a + b and result = a - b of unsigned texts (the subtraction writes
// "-" in front when b is the larger). Room in result: the longer operand + 3 bytes.
void BCDAdd(char* result, const char* a, const char* b);
void BCDSubtract(char* result, const char* a, const char* b);
// result = a * b of unsigned texts; room: both lengths + 3 bytes. The work
// buffer is accepted for the callers' convenience and not used.
void BCDTimes(char* result, const char* a, const char* b, char* work);
// result = a / b of unsigned texts cut to `scale` fraction digits; 0, or 1053
// (b is zero; result untouched). Room: the integer digits of a + the fraction
// digits of b + scale + 3 bytes. The work buffers are accepted and not used.
[[nodiscard]] int BCDDivide(char* result, int16_t scale, const char* a, const char* b, char* work1, char* work2,
                            char* work3);
// The point moved one place right ('12.34' to '123.4', '5.' to '50', '0.5' to
// '5') or left ('12.5' to '1.25', '.5' to '.05', '5' to '.5'), in place; the
// text needs room for one more character.
void BCDMultiplyByTen(char* text);
void BCDDivideByTen(char* text);
