// The numeric functions. INTEGER and DOUBLE values are doubles, NUMERIC values
// decimal text; operands are checked before dividing, never trapped.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/internal_codes.h"
#include "convert/bcd.h"
#include "convert/clock.h"
#include "sql/exec/scalar_functions.h"
#include "sql/check/scalar_table.h"

using scalar::textOf;

namespace {

constexpr double TO_DEGREES = 57.29577951308232, TO_RADIANS = 0.017453292519943295, PI = 3.141592653589793;

// Lets the shared formulas take any number kind; NUMERIC text that does not parse counts as 0.
double numberOf(const SQLNODE* n) {
    return n->valueType == TLVX_NUMERIC ? scalar::textAsDouble(n) : n->value.number;
}

// A double written as decimal text and fitted to the call.
[[nodiscard]] int putDoubleAsDecimal(SQLNODE* call, double value) {
    // Infinity and NaN have no decimal text, so they are stopped before the conversion.
    if (!std::isfinite(value)) return CONV_OUT_OF_RANGE;
    return scalar::putDecimal(call, scalar::decimalOfDouble(value));
}

// Digits decide, not the point: "3.00" has no fraction, "3.05" has one.
bool hasFraction(const std::string& t) {
    const size_t point = t.find('.');
    return point != std::string::npos && t.find_first_of("123456789", point + 1) != std::string::npos;
}

// CEILING (up) or FLOOR of a decimal text: the next whole number, decimals kept as zeros.
[[nodiscard]] int wholeDecimal(SQLNODE* call, const std::string& t, bool up) {
    std::string out = t;
    const bool negative = !t.empty() && t[0] == '-';
    if (hasFraction(t)) {
        // Only CEILING of a positive and FLOOR of a negative move away from zero, by adding or
        // subtracting 1 before the decimals are zeroed. CEILING of 2.30 goes 3.30, then 3.00;
        // FLOOR of -2.30 goes -3.30, then -3.00. CEILING of -2.30 needs only the zeroing and gives
        // -2.00.
        if (up != negative) {
            const int rc = bcd::algebra(t, up ? OP_ADD : OP_SUBTRACT, "1", std::max<int16_t>(call->scale, 0), out);
            if (rc) return rc;
        }
        const size_t point = out.find('.');
        if (point != std::string::npos)
            for (size_t i = point + 1; i < out.size(); ++i)
                if (out[i] >= '0' && out[i] <= '9') out[i] = '0';
    }
    return scalar::putDecimal(call, out);
}

// Places beyond a double's digits leave the value as it is, and places
// before its first digit leave 0 (the scaled value would be no number).
double roundTo(double x, double d) {
    // A negative d rounds before the point: 1234 with d = -2 scales to 12.34, becomes 12 and
    // returns 1200. Halves go upward, so with d = 0, 2.5 gives 3 and -2.5 gives -2.
    const double p = std::pow(10.0, d);
    if (p == 0) return 0;
    // A huge d makes p infinite, and then x * p is infinite, or NaN when x is 0; both return x.
    if (!std::isfinite(x * p)) return x;
    return std::floor(x * p + 0.5) / p;
}

double truncateTo(double x, double d) {
    const double p = std::pow(10.0, d);
    if (p == 0) return 0;
    const double scaled = x * p;
    if (!std::isfinite(scaled)) return x;
    double f = std::floor(scaled);
    // Floor goes the wrong way for negatives, so one is added back unless the scaled value was
    // whole: -2.75 with d = 1 scales to -27.5, floors to -28, becomes -27 and returns -2.7.
    if (f < 0 && f != scaled) f += 1;
    return f / p;
}

// One draw of the three-component generator; the seed is the state's.
double draw(RandomState& state) {
    // A seed of 0 means none has been set, so the clock supplies one.
    if (state.newSeed == 0) state.newSeed = tlvxclock::nowSeconds();
    static const int64_t k[3][4] = {{4, 177, 171, 30269}, {10014, 176, 172, 30307}, {3017, 178, 170, 30323}};
    int64_t c[3];
    for (int i = 0; i < 3; ++i) {
        // In 128 bits neither the addition nor the negation can overflow, even for the extreme
        // 64-bit seeds. The remainder then puts s in 1 to 30000.
        const __int128 shifted = static_cast<__int128>(state.newSeed) + k[i][0];
        const int64_t s = static_cast<int64_t>((shifted < 0 ? -shifted : shifted) % 30000) + 1;
        c[i] = (s % k[i][1]) * k[i][2] - 2 * (s / k[i][1]);
        // Brings a negative component back into 0 up to its modulus. Seed 1 gives s = 6, 10016 and
        // 3019, and components 1026, 27408 and 29038.
        if (c[i] < 0) c[i] += k[i][3];
    }
    // Each fraction is below 1, so the sum is below 3 and its fractional part is the draw: for
    // seed 1 about 1.8959, returning 0.8959. The next seed is the components' total, 57472.
    const double sum = c[0] / 30269.0 + c[1] / 30307.0 + c[2] / 30323.0;
    state.newSeed = c[0] + c[1] + c[2];
    if (state.newSeed == state.oldSeed) {
        // The sequence would repeat: step a private generator instead of rand().
        state.fallback ^= state.fallback << 13;
        state.fallback ^= state.fallback >> 7;
        state.fallback ^= state.fallback << 17;
        // The mask keeps the new seed non-negative. The draw is already in sum, so this step
        // affects only later draws.
        state.newSeed = static_cast<int64_t>(state.fallback & 0x7FFFFFFF);
    }
    state.oldSeed = state.newSeed;
    return sum - std::floor(sum);
}

}  // namespace

// Non-finite results are returned here with code 0; the dispatcher in scalar_eval.cpp turns them
// into errors, so ACOS(2) needs no check of its own. NUMERIC results go out as text through
// putDecimal, apart from SIGN, which is a plain number.
int ComputeNumericScalar(ScalarContext& cx, SQLNODE* call, int row, SQLNODE** args) {
    SQLNODE* a = args[0];
    // PI and RAND take no argument, so the first slot may be null.
    const double x = a ? numberOf(a) : 0.0;
    double& out = call->value.number;
    switch (row) {
    case ROW_ABS_DOUBLE:
    case ROW_ABS_INTEGER: out = x >= 0 ? x : -x; return 0;
    case ROW_ABS_NUMERIC: {
        const char* t = textOf(a);
        // Dropping the sign character keeps every digit, which a trip through double might not.
        return scalar::putDecimal(call, t[0] == '-' ? t + 1 : t);
    }
    case ROW_ACOS: out = std::acos(x); return 0;
    case ROW_ASIN: out = std::asin(x); return 0;
    case ROW_ATAN: out = std::atan(x); return 0;
    case ROW_ATAN2: out = std::atan2(x, numberOf(args[1])); return 0;
    case ROW_CEILING_DOUBLE: out = std::ceil(x); return 0;
    case ROW_CEILING_NUMERIC: return wholeDecimal(call, textOf(a), true);
    case ROW_CEILING_INTEGER:
    case ROW_FLOOR_INTEGER: out = a->value.number; return 0;
    case ROW_COS: out = std::cos(x); return 0;
    case ROW_COT: {
        const double t = std::tan(x);
        if (t == 0.0) return CONV_DIVIDE_BY_ZERO;
        out = 1.0 / t;
        return 0;
    }
    case ROW_DEGREES_DOUBLE:
    case ROW_DEGREES_NUMERIC:
    case ROW_DEGREES_INTEGER: out = TO_DEGREES * x; return 0;
    case ROW_EXP: out = std::exp(x); return 0;
    case ROW_FLOOR_DOUBLE: out = std::floor(x); return 0;
    case ROW_FLOOR_NUMERIC: return wholeDecimal(call, textOf(a), false);
    case ROW_LOG: out = std::log(x); return 0;
    case ROW_LOG10: out = std::log10(x); return 0;
    case ROW_MOD: {
        // Both operands as 32-bit integers; the remainder has the dividend's sign.
        int64_t dividend = 0, divisor = 0;
        // Fractions are cut before dividing, so 7.9 and 3.2 give 7 % 3 = 1, and a divisor of 0.5
        // becomes 0 and is refused below. -7 and 3 give -1.
        if (!scalar::wholeNumber(a, dividend) || !scalar::wholeNumber(args[1], divisor)) return CONV_OUT_OF_RANGE;
        if (divisor == 0) return CONV_DIVIDE_BY_ZERO;
        out = static_cast<double>(dividend % divisor);  // 64-bit: INT_MIN % -1 is 0, no fault
        return 0;
    }
    case ROW_PI: out = PI; return 0;
    case ROW_POWER_DOUBLE:
    case ROW_POWER_NUMERIC:
    case ROW_POWER_INTEGER: out = std::pow(x, numberOf(args[1])); return 0;
    case ROW_RADIANS_DOUBLE:
    case ROW_RADIANS_NUMERIC:
    case ROW_RADIANS_INTEGER: out = TO_RADIANS * x; return 0;
    case ROW_RAND: out = draw(scalar::randomState(cx)); return 0;
    case ROW_RAND_DOUBLE:
    case ROW_RAND_NUMERIC:
    case ROW_RAND_INTEGER: {
        RandomState& state = scalar::randomState(cx);
        const double seed = std::trunc(x);
        // The bound lies just under the 64-bit limit, so the cast below is defined; the negated
        // test refuses NaN as well.
        if (!(std::fabs(seed) < 9.2e18)) return CONV_OUT_OF_RANGE;
        // A seed that truncates to 0, such as 0.7, leaves the state alone and the sequence
        // continues.
        if (seed != 0) state.newSeed = static_cast<int64_t>(seed);
        out = draw(state);
        return 0;
    }
    case ROW_ROUND_DOUBLE:
    case ROW_ROUND_INTEGER: out = roundTo(x, numberOf(args[1])); return 0;
    // The rounding is done in double, then the result is fitted back to the call's precision and
    // scale.
    case ROW_ROUND_NUMERIC: return putDoubleAsDecimal(call, roundTo(x, numberOf(args[1])));
    case ROW_SIGN_DOUBLE:
    case ROW_SIGN_INTEGER: out = x > 0 ? 1 : (x == 0 ? 0 : -1); return 0;
    // Compared as text, so a value too small for a double still has its sign.
    case ROW_SIGN_NUMERIC: out = bcd::compare(textOf(a), "0"); return 0;
    case ROW_SIN: out = std::sin(x); return 0;
    case ROW_SQRT: out = std::sqrt(x); return 0;
    case ROW_TAN: out = std::tan(x); return 0;
    case ROW_TRUNCATE_DOUBLE:
    case ROW_TRUNCATE_INTEGER: out = truncateTo(x, numberOf(args[1])); return 0;
    case ROW_TRUNCATE_NUMERIC: return putDoubleAsDecimal(call, truncateTo(x, numberOf(args[1])));
    default: return 0;
    }
}
