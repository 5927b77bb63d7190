// Number texts from and to QuickBase fields. The percent rule shifts digits as
// text so no precision is lost; only exponent texts go through a double.
#include "convert/qb_numeric.h"

#include <charconv>

#include "base/internal_codes.h"
#include "convert/values_to_text.h"

bool formatStringForNumeric(std::string_view& out, std::string_view text, long bufferLength, long scale,
                            int* code) {
    if (code) *code = 0;
    if (text.find('#') != std::string_view::npos) {
        out = {};
        return false;
    }
    out = text;
    if (out.empty()) return true;
    // Every stored digit is kept: a value read and written back must not
    // change. The scale only pads; fitting to a buffer is the caller's.
    (void)scale;
    const size_t point = out.find('.');
    const size_t integerLength = point != std::string_view::npos ? point : out.size();
    // The integer digits (and sign) with the terminator must fit; a cut fraction is
    // the caller's ordinary truncation. A length probe (no room at all) passes.
    if (bufferLength > 0 && static_cast<long>(integerLength) >= bufferLength && code) *code = CONV_OUT_OF_RANGE;
    return true;
}

void moveDecimalTwoPlacesToTheRight(std::string& t) {
    if (t.find_first_of("eE") != std::string::npos) {
        double v = 0;
        const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
        auto res = std::from_chars(begin, t.data() + t.size(), v);
        if (res.ec == std::errc() && res.ptr == t.data() + t.size()) {
            t = DoubleText(v * 100);
            return;
        }
    }
    t += "00";
    const size_t d = t.find('.');
    if (d == std::string::npos) return;
    t = t.substr(0, d) + t.substr(d + 1, 2) + "." + t.substr(d + 3);
}
