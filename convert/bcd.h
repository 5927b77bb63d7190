// Exact arithmetic on decimal text (NUMERIC and DECIMAL values): fitting a text to
// a precision and scale, comparison, negation, + - * /. Digits are worked as text,
// never through binary floating point; fraction digits are cut, never rounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Canonical form of text[0..length) in out (size bytes; may be text itself).
// 0, 1002 (fraction digits dropped) or 1011 (integer digits do not fit).
[[nodiscard]] int BCDNormalize(const char* text, long length, char* out, long size, int32_t precision,
                               int16_t scale);
// BCDNormalize for a value the service stores: fraction digits beyond the
// scale that are not zero are kept (the scale widened by as many, and the
// precision with it), so reading a value never changes it. Same codes.
[[nodiscard]] int BCDNormalizeStored(const char* text, long length, char* out, long size, int32_t precision,
                                     int16_t scale);
// The common case of a stored number text read as NUMERIC(precision, scale),
// in one pass: the canonical form BCDNormalizeStored gives (cutScale, the
// field's own places, no longer cuts anything; a text with more fraction
// digits than the scale is declined). Only for plain texts (an
// optional "-", integer digits not starting with 0, an optional point with
// fraction digits) whose form fits both the precision and `size` bytes with
// a terminator; false (out untouched) sends every other text the general way.
bool BCDFitPlain(std::string_view text, int32_t precision, int16_t scale, int32_t cutScale, char* out, long size,
                 long& length);
// The text BCDFitPlain would fit (into `size` bytes, and in `width` bytes
// without its terminator) as a count of 10^-scale units, read in the same
// pass: false where BCDFitPlain refuses the text, where the fitted text is
// wider than `width`, or where the count would take more than 18 digits or
// the fitted text has more decimals than `scale`.
bool BCDPlainUnits(std::string_view text, int32_t precision, int16_t columnScale, int32_t cutScale, long size,
                   uint32_t width, int scale, int64_t& units);
// Removes a leading "-" when only zeros and points follow (within size bytes).
void BCDFixNegZero(char* text, long size);
// Magnitudes (no sign) compared: -1, 0, 1.
int16_t BCDCompareValues(const char* a, const char* b);

// The operations of bcd::algebra, numbered as the SQL arithmetic operators.
inline constexpr int BCD_NEGATE = 13;
inline constexpr int BCD_ADD = 14;
inline constexpr int BCD_SUBTRACT = 15;
inline constexpr int BCD_MULTIPLY = 16;
inline constexpr int BCD_DIVIDE = 17;

// The same operations on strings, for callers that hold std::string.
namespace bcd {
std::string add(const std::string& a, const std::string& b);
std::string subtract(const std::string& a, const std::string& b);
std::string times(const std::string& a, const std::string& b);
// 0 or 1053.
[[nodiscard]] int divide(const std::string& a, const std::string& b, int scale, std::string& out);
// Signed operation (op 13 to 17) as BCDAlgebra computes it: 0, 1019, 1053.
[[nodiscard]] int algebra(const std::string& left, int op, const std::string& right, int scale, std::string& out);
// Signed comparison: -1, 0, 1.
int compare(const std::string& left, const std::string& right);
}  // namespace bcd
