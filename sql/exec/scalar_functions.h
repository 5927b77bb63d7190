// The computations behind the scalar-function rows, by family, and the
// helpers they share. Arguments arrive evaluated and, except for IFNULL, not
// NULL; results go into the call node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/internal_codes.h"
#include "sql/node.h"
#include "sql/scalar_context.h"

[[nodiscard]] int ComputeStringScalar(ScalarContext& context, SQLNODE* call, int row, SQLNODE** args);
[[nodiscard]] int ComputeNumericScalar(ScalarContext& context, SQLNODE* call, int row, SQLNODE** args);
[[nodiscard]] int ComputeDateTimeScalar(ScalarContext& context, SQLNODE* call, int row, SQLNODE** args);
[[nodiscard]] int ComputeSystemScalar(ScalarContext& context, SQLNODE* call, int row, SQLNODE** args);

namespace scalar {

inline const char* textOf(const SQLNODE* n) { return n->value.text ? n->value.text : ""; }
// UTF-8 characters: a byte and the continuation bytes after it (at most three;
// a stray continuation byte counts alone).
size_t characterEnd(std::string_view s, size_t i);
int64_t characterCount(std::string_view s);
// The bytes of the whole characters that fit in `bytes`.
size_t characterPrefix(std::string_view s, size_t bytes);
// Writes text into the call's buffer (ScalarBufferSize bytes): 0, or 1002
// when it had to be cut (between characters).
[[nodiscard]] int putText(SQLNODE* call, std::string_view text);
// An INTEGER or DOUBLE argument truncated toward zero; false when it is not a
// 32-bit number (the caller answers 1011).
bool wholeNumber(const SQLNODE* arg, int64_t& out);
// A decimal text fitted to the call's precision and scale (its buffer holds
// precision + 3 bytes): 0 (dropped fraction digits included) or 1011.
[[nodiscard]] int putDecimal(SQLNODE* call, const std::string& text);
// The decimal text of a double, never in exponent form.
std::string decimalOfDouble(double value);
// A NUMERIC text as a double (0 when it does not parse).
double textAsDouble(const SQLNODE* arg);
// BINARY values: a 64-bit length, then the bytes.
int64_t binaryLength(const SQLNODE* n);
const unsigned char* binaryBytes(const SQLNODE* n);
// Writes bytes into the call's binary buffer: 0, or 1002 when cut.
[[nodiscard]] int putBinary(SQLNODE* call, const void* bytes, int64_t length);
// The RAND state to use: the context's, else this thread's.
RandomState& randomState(ScalarContext& context);

}  // namespace scalar
