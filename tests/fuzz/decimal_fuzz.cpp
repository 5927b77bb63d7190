// Decimal arithmetic on texts against __int128: two scaled integers small
// enough that the exact result fits 128 bits, one operation, and the result
// text read back must equal the exact value (division cut toward zero). The
// rest of the input is a stored number text: where BCDFitPlain fits it, the
// general way (the whole stored text, BCDNormalizeStored) gives the same,
// and BCDPlainUnits counts exactly the fitted text's units where they fit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/bcd.h"
#include "convert/qb_numeric.h"
#include "convert/text_to_values.h"
#include "sql/node.h"
#include "tests/convert/int128_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using int128text::i128;
using int128text::parseScaled;
using int128text::scaledText;

i128 digits(FuzzedDataProvider& in, int count) {
    i128 v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + in.ConsumeIntegralInRange<int>(0, 9);
    return in.ConsumeBool() ? -v : v;
}

void checkPlainFit(FuzzedDataProvider& in) {
    const int precision = in.ConsumeIntegralInRange<int>(1, 38);
    const int scale = in.ConsumeIntegralInRange<int>(0, precision);
    const int cutScale = in.ConsumeIntegralInRange<int>(-1, 8);
    const long room = in.ConsumeIntegralInRange<long>(1, precision + 3);
    const uint32_t width = in.ConsumeIntegralInRange<uint32_t>(1, 48);
    const int unitScale = in.ConsumeIntegralInRange<int>(0, 20);
    const std::string text = in.ConsumeRemainingBytesAsString();
    char fitted[64];
    long n = 0;
    const bool fits = BCDFitPlain(text, precision, static_cast<int16_t>(scale), cutScale, fitted, room, n);
    // The units read in the same pass are those of the fitted text, wherever
    // it fits the width and its count takes at most 18 digits.
    int64_t units = 0;
    const bool counted = BCDPlainUnits(text, precision, static_cast<int16_t>(scale), cutScale, room, width,
                                       unitScale, units);
    const std::string fit = fits ? std::string(fitted, static_cast<size_t>(n)) : std::string();
    const size_t integerDigits = fit.find('.') == std::string::npos ? fit.size() : fit.find('.');
    const bool countable = fits && n <= static_cast<long>(width) && scale <= unitScale &&
                           static_cast<int>(integerDigits - (fit[0] == '-' ? 1 : 0)) + unitScale <= 18;
    FUZZ_CHECK(counted == countable);
    i128 exact = 0;
    if (counted) FUZZ_CHECK(parseScaled(fit, unitScale, exact) && exact == units);
    if (!fits) return;
    FUZZ_CHECK(n >= 0 && n < room && fitted[n] == '\0');
    std::string_view cut;
    int code = 0;
    FUZZ_CHECK(formatStringForNumeric(cut, text, room, cutScale, &code) && code == 0);
    FUZZ_CHECK(static_cast<long>(cut.size()) < room);
    const std::string copy(cut);
    char general[64];
    const int rc = BCDNormalizeStored(copy.c_str(), static_cast<long>(copy.size()), general, room, precision,
                                      static_cast<int16_t>(scale));
    FUZZ_CHECK(rc == 0 || rc == TLVX_ERR_TRUNCATED);
    FUZZ_CHECK(std::string(general) == std::string(fitted, static_cast<size_t>(n)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int op = in.PickValueInArray({OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE});
    const int limit = op == OP_ADD || op == OP_SUBTRACT ? 37 : 19;
    const int sa = in.ConsumeIntegralInRange<int>(0, 6);
    const int sb = op == OP_ADD || op == OP_SUBTRACT ? sa : in.ConsumeIntegralInRange<int>(0, 6);
    const i128 a = digits(in, in.ConsumeIntegralInRange<int>(1, limit));
    const i128 b = digits(in, in.ConsumeIntegralInRange<int>(1, limit));
    const std::string ta = scaledText(a, sa), tb = scaledText(b, sb);

    FUZZ_CHECK(bcd::compare(ta, scaledText(a, sa)) == 0);
    std::string out;
    i128 got = 0;
    switch (op) {
    case OP_ADD:
    case OP_SUBTRACT: {
        FUZZ_CHECK(bcd::algebra(ta, op, tb, sa, out) == 0);
        FUZZ_CHECK(parseScaled(out, sa, got));
        FUZZ_CHECK(got == (op == OP_ADD ? a + b : a - b));
        FUZZ_CHECK(bcd::compare(ta, tb) == (a < b ? -1 : a > b ? 1 : 0));
        break;
    }
    case OP_MULTIPLY:
        FUZZ_CHECK(bcd::algebra(ta, op, tb, 0, out) == 0);
        FUZZ_CHECK(parseScaled(out, sa + sb, got));
        FUZZ_CHECK(got == a * b);
        break;
    default: {
        const int s = in.ConsumeIntegralInRange<int>(0, 8);
        const int rc = bcd::algebra(ta, op, tb, s, out);
        if (b == 0) {
            FUZZ_CHECK(rc == CONV_DIVIDE_BY_ZERO);
            break;
        }
        FUZZ_CHECK(rc == 0);
        i128 num = a < 0 ? -a : a, den = b < 0 ? -b : b;
        for (int k = 0; k < s + sb; ++k) num *= 10;
        for (int k = 0; k < sa; ++k) den *= 10;
        i128 q = num / den;
        if ((a < 0) != (b < 0)) q = -q;
        FUZZ_CHECK(parseScaled(out, s, got));
        FUZZ_CHECK(got == q);
        break;
    }
    }
    checkPlainFit(in);
    return 0;
}
