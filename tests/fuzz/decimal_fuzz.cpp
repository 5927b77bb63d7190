// Decimal arithmetic on texts against __int128: two scaled integers small
// enough that the exact result fits 128 bits, one operation, and the result
// text read back must equal the exact value (division cut toward zero).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/bcd.h"
#include "convert/text_to_values.h"
#include "sql/node.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using i128 = __int128;

std::string text128(i128 v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string s;
    while (u) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + s : s;
}

std::string scaledText(i128 v, int scale) {
    std::string t = text128(v < 0 ? -v : v);
    if (scale > 0) {
        if (static_cast<int>(t.size()) <= scale) t.insert(0, static_cast<size_t>(scale - static_cast<int>(t.size()) + 1), '0');
        t.insert(t.size() - static_cast<size_t>(scale), 1, '.');
    }
    if (v < 0) t.insert(0, 1, '-');
    return t;
}

// The result text as an integer of the given scale; false when it is no number
// or has more fraction digits than the scale.
bool parseScaled(const std::string& t, int scale, i128& out) {
    const bool negative = !t.empty() && t[0] == '-';
    const std::string s = negative ? t.substr(1) : t;
    const size_t point = s.find('.');
    const std::string whole = point == std::string::npos ? s : s.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : s.substr(point + 1);
    if (static_cast<int>(fraction.size()) > scale) return false;
    fraction.resize(static_cast<size_t>(scale), '0');
    i128 v = 0;
    for (char c : whole + fraction) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = negative ? -v : v;
    return true;
}

i128 digits(FuzzedDataProvider& in, int count) {
    i128 v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + in.ConsumeIntegralInRange<int>(0, 9);
    return in.ConsumeBool() ? -v : v;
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
    return 0;
}
