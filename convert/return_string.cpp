// ReturnString and its 32-bit twin: the one place that copies a driver text into
// an application buffer under ODBC's truncation rule; TrueSize measures inputs.
#include "convert/return_string.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/internal_codes.h"

namespace {

template <typename Size>
[[nodiscard]] int copyOut(void* buffer, Size size, Size* length, const char* text) {
    if (!text) text = "";
    const size_t full = std::strlen(text);
    // The length is stored before the buffer is looked at, so a null buffer works as a length
    // probe. It is capped at the type's maximum: a 40000-byte text reports 32767 through a
    // SQLSMALLINT.
    if (length)
        *length = static_cast<Size>(std::min<size_t>(full, static_cast<size_t>(std::numeric_limits<Size>::max())));
    if (!buffer) return 0;
    char* out = static_cast<char*>(buffer);
    // Strictly greater leaves room for the NUL: "abcde" needs size 6, and size 5 gives "abcd".
    if (size > 0 && static_cast<size_t>(size) > full) {
        std::memcpy(out, text, full + 1);
        return 0;
    }
    // A size of zero or less writes nothing yet still reports the cut.
    if (size > 0) {
        std::memcpy(out, text, static_cast<size_t>(size) - 1);
        out[size - 1] = '\0';
    }
    return TLVX_ERR_TRUNCATED;
}

}  // namespace

int ReturnString(void* buffer, SQLSMALLINT size, SQLSMALLINT* length, const char* text) {
    return copyOut<SQLSMALLINT>(buffer, size, length, text);
}

int ReturnStringD(void* buffer, SQLINTEGER size, SQLINTEGER* length, const char* text) {
    return copyOut<SQLINTEGER>(buffer, size, length, text);
}

SQLLEN TrueSize(const void* text, SQLLEN length, SQLLEN maximum) {
    if (!text) return 0;
    SQLLEN n = length == SQL_NTS ? static_cast<SQLLEN>(std::strlen(static_cast<const char*>(text))) : length;
    // std::clamp needs a low bound not above the high one, so a negative maximum becomes 0.
    if (maximum < 0) maximum = 0;
    return std::clamp<SQLLEN>(n, 0, maximum);
}
