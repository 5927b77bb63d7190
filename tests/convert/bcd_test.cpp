// Decimal-text arithmetic: the documented text forms, and exact results on
// operands up to 38 digits checked against __int128 and a schoolbook product.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/bcd.h"
#include "convert/bcd_buffers.h"
#include "convert/qb_numeric.h"
#include "convert/text_to_values.h"
#include "tests/convert/int128_text.h"

namespace {

// Holds the decimal-text code to tables of exact texts first, then to random operands whose
// answers are worked out another way: __int128 while the numbers fit it, and base 10^9 limbs for
// products and quotients of 38-digit operands. BCDFitPlain is a shortcut, so it is compared with
// the general route in generalFit: it may decline a text, but what it accepts must come out the
// same. The generators have fixed seeds, so a failing round comes back on the next run.
struct NormalizeCase {
    const char* text;
    // At most precision - scale integer digits fit: 123.45 at 4, 2 has room for two and is out of
    // range. Fraction digits past the scale are cut without rounding, so 12.569 becomes 12.56.
    int precision, scale;
    const char* expected;
    // Losing only zeros is no truncation: 123.4500 at scale 3 returns 0, while at scale 1 it loses
    // the 5 and reports it.
    int code;
};

TEST(BcdTest, NormalizeFitsPrecisionAndScale) {
    // clang-format off
    const NormalizeCase cases[] = {
        {"  -000123.4500 ", 10, 3, "-123.450", 0},
        {"  -000123.4500 ", 10, 1, "-123.4", TLVX_ERR_TRUNCATED},
        {"  -000123.4500 ", 4, 2, nullptr, CONV_OUT_OF_RANGE},
        {"0", 5, 2, "0.00", 0},
        {"0.0", 5, 2, ".00", 0},
        {"-0.00", 5, 0, "", 0},
        {"5.", 5, 0, "5", 0},
        {"12.569", 5, 2, "12.56", TLVX_ERR_TRUNCATED},
        {"12.5", 5, 0, "12", TLVX_ERR_TRUNCATED},
        {"0", 2, 2, ".00", 0},  // zero fits a type without integer digits
        {"99999999999999999999999999999999999999", 38, 0, "99999999999999999999999999999999999999", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        char out[64];
        // Filled with a visible character, so a missing terminator shows in the comparison and is
        // not hidden by a chance zero byte.
        std::memset(out, 'x', sizeof out);
        // Three bytes above the precision leave room for a sign, a point and the terminator.
        const int rc = BCDNormalize(c.text, static_cast<long>(std::strlen(c.text)), out, c.precision + 3,
                                    c.precision, static_cast<int16_t>(c.scale));
        EXPECT_EQ(rc, c.code) << c.text << " p" << c.precision << " s" << c.scale;
        if (c.expected) {
            EXPECT_STREQ(out, c.expected) << c.text;
        }
    }
}

TEST(BcdTest, NormalizeInPlaceAndIntoATightBuffer) {
    char text[] = "  0012.50";
    // Input and output are the same array, and the 9 characters are passed by length. The leading
    // blanks and zeros are dropped, so the result is shorter than what it overwrites.
    EXPECT_EQ(BCDNormalize(text, 9, text, 10, 8, 2), 0);
    EXPECT_STREQ(text, "12.50");
    // In place with a sign and fraction digits padded past the text's own end.
    char signed_[16] = "  -0012.5";
    EXPECT_EQ(BCDNormalize(signed_, 9, signed_, sizeof signed_, 8, 3), 0);
    EXPECT_STREQ(signed_, "-12.500");
    // No room for the last fraction digit's terminator: the digit gives way.
    char out[5];
    // "12.34" needs six bytes with its terminator and gets five. Losing a fraction digit only
    // costs precision, so it is reported as a truncation.
    EXPECT_EQ(BCDNormalize("12.34", 5, out, 5, 6, 2), TLVX_ERR_TRUNCATED);
    EXPECT_STREQ(out, "12.3");
    // No room for an integer digit: refused rather than cut.
    EXPECT_EQ(BCDNormalize("1234", 4, out, 4, 10, 0), CONV_OUT_OF_RANGE);
}

// The general way a stored number text becomes NUMERIC(p, s): the whole text
// (no stored digit dropped), then BCDNormalizeStored into `size` bytes.
std::string generalFit(const std::string& text, int precision, int scale, int cutScale, long size, bool& fits) {
    std::string_view cut;
    int code = 0;
    // Cutting to the field's places comes first. A code other than 0, or a text that leaves no
    // byte for a terminator, already means the general way has no clean answer.
    fits = formatStringForNumeric(cut, text, size, cutScale, &code) && code == 0 &&
           static_cast<long>(cut.size()) < size;  // the cut text and its terminator fit
    std::vector<char> out(static_cast<size_t>(size) + 1, 'x');
    // A string_view need not end in a terminator, so the text is copied before its pointer is
    // handed on.
    const std::string copy(cut);
    const int rc = BCDNormalizeStored(copy.c_str(), static_cast<long>(copy.size()), out.data(), size, precision,
                                      static_cast<int16_t>(scale));
    // A cut made to reach the column's scale still counts as a fit; other codes do not.
    fits = fits && (rc == 0 || rc == TLVX_ERR_TRUNCATED);
    // The empty string can also be a valid zero, so callers have to look at `fits` and not at the
    // text.
    return fits ? std::string(out.data()) : std::string();
}

TEST(BcdTest, PlainFitGivesTheGeneralFormOrDeclines) {
    struct Case {
        const char* text;
        // The column's precision and scale, then the number of places the field itself keeps. The
        // two cuts are separate, and either can be the tighter one.
        int precision, scale, cutScale;
        const char* fitted;  // null: declined, the general way answers
    };
    // clang-format off
    const Case cases[] = {
        {"8466.49",  19, 2, 2, "8466.49"},
        {"2018.87",  19, 3, 3, "2018.870"},   // fraction padded
        {"5838",     19, 0, 0, "5838"},
        {"-12.5",    19, 2, 2, "-12.50"},     // negative
        {"1.500",    19, 2, 2, "1.50"},       // trailing zeros past the scale
        {"12.569",   19, 2, 2, nullptr},      // more stored digits than the scale: the general way keeps them
        {"12.569",   19, 2, 1, nullptr},
        {"12.56",    19, 2, 1, "12.56"},      // the field's places cut nothing
        {"12.7",     19, 0, 0, nullptr},      // a stored fraction stays
        {"100",      19, 2, 2, "100.00"},
        {"99999",    5, 0, 0, "99999"},
        {"123456",   5, 0, 0, nullptr},       // more integer digits than the precision
        {"1234",     5, 2, 2, nullptr},
        {"0",        19, 2, 2, nullptr},      // zero and leading zeros
        {"0.5",      19, 2, 2, nullptr},
        {"007",      19, 0, 0, nullptr},
        {"-0.00",    19, 2, 2, nullptr},
        {"-0",       19, 0, 0, nullptr},
        {" 12",      19, 0, 0, nullptr},
        {"+12",      19, 0, 0, nullptr},
        {"12.",      19, 2, 2, nullptr},
        {".5",       19, 2, 2, nullptr},
        {"1e5",      19, 0, 0, nullptr},
        {"1.2.3",    19, 2, 2, nullptr},
        {"",         19, 2, 2, nullptr},
        {"#",        19, 2, 2, nullptr},
        {"-",        19, 2, 2, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        // No text has this length, so a call that leaves n unset is caught below.
        long n = -1;
        const bool fit = BCDFitPlain(c.text, c.precision, static_cast<int16_t>(c.scale), c.cutScale, out,
                                     c.precision + 3, n);
        EXPECT_EQ(fit, c.fitted != nullptr) << c.text;
        // The second test matters when a text is fitted against expectation: the null `fitted`
        // would otherwise reach strlen.
        if (!fit || !c.fitted) continue;
        EXPECT_STREQ(out, c.fitted) << c.text;
        EXPECT_EQ(n, static_cast<long>(std::strlen(c.fitted))) << c.text;
        bool general = false;
        // The table's answer must also be what the general route gives, or the shortcut would
        // change results depending on which path a text takes.
        EXPECT_EQ(generalFit(c.text, c.precision, c.scale, c.cutScale, c.precision + 3, general), c.fitted)
            << c.text;
        EXPECT_TRUE(general) << c.text;
    }
    // Too small an output for the form and its terminator: declined.
    char small[6];
    long n = 0;
    // "123.45" takes seven bytes with its terminator and is declined at six; "12.45" takes exactly
    // six and fits.
    EXPECT_FALSE(BCDFitPlain("123.45", 19, 2, 2, small, sizeof small, n));
    EXPECT_TRUE(BCDFitPlain("12.45", 19, 2, 2, small, sizeof small, n));
    // The field's places cut less than the column's scale: that text must fit too.
    EXPECT_FALSE(BCDFitPlain("1.23456", 1, 0, 5, small, 4, n));
}

TEST(BcdTest, PlainFitAgreesWithTheGeneralWayOnRandomTexts) {
    std::mt19937 random(20261227);
    // The point is listed twice to make it likelier than the other marks. Three characters in four
    // are drawn as plain digits, so many texts are numbers or nearly so.
    const std::string alphabet = "0123456789-.. e+";
    int fitted = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        // Up to 23 characters: every way a fitted text is copied.
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k)
            text += random() % 4 ? static_cast<char>('0' + random() % 10) : alphabet[random() % alphabet.size()];
        const int precision = 1 + static_cast<int>(random() % 20);
        // From 0 up to the precision itself, so columns without integer digits occur too.
        const int scale = static_cast<int>(random() % static_cast<unsigned>(precision + 1));
        const int cutScale = static_cast<int>(random() % 6);
        // One to three bytes above the precision, so the output is sometimes too tight for a sign
        // and a point.
        const long size = precision + 3 - static_cast<long>(random() % 3);
        char out[64];
        long n = 0;
        // Declining is always allowed and goes unchecked here; only an accepted text is compared.
        if (!BCDFitPlain(text, precision, static_cast<int16_t>(scale), cutScale, out, size, n)) continue;
        ++fitted;
        bool general = false;
        ASSERT_EQ(generalFit(text, precision, scale, cutScale, size, general), std::string(out))
            << text << " p" << precision << " s" << scale << " cut" << cutScale << " size" << size;
        ASSERT_TRUE(general) << text;
    }
    // Without this floor, a shortcut that declined everything would pass. A tenth of the 200000
    // texts must have been fitted and compared.
    EXPECT_GT(fitted, 20000);
}

TEST(BcdTest, CompareValuesAndSignedCompare) {
    // Works on unsigned texts by value: leading and trailing zeros carry no weight, and an empty
    // text equals zero.
    EXPECT_EQ(BCDCompareValues("0", ".5"), -1);
    EXPECT_EQ(BCDCompareValues(".50", ".5"), 0);
    EXPECT_EQ(BCDCompareValues("", ".000"), 0);
    EXPECT_EQ(BCDCompareValues("12", "9.99"), 1);
    EXPECT_EQ(BCDCompareValues("007", "7.0"), 0);
    EXPECT_EQ(bcd::compare("-2", "1"), -1);
    // With two minus signs the order of the magnitudes turns round: 2 is below 10, so -2 is above
    // -10. A minus on zero is ignored.
    EXPECT_EQ(bcd::compare("-2", "-10"), 1);
    EXPECT_EQ(bcd::compare("-0", "0"), 0);
}

struct AlgebraCase {
    const char* left;
    int op;
    const char* right;
    // Sets the fraction digits of a quotient only. The other operations get 0 here and still keep
    // their fractions, as 1.25 + 2.5 gives 3.75.
    int scale;
    // A zero result has no integer digit and no sign: 5 - 5 is empty, 0 / 5 at scale 3 is ".000",
    // and -1 / 3 at scale 0 is empty, not "-".
    const char* expected;
};

TEST(BcdTest, TextFormsOfTheOperations) {
    // clang-format off
    const AlgebraCase cases[] = {
        {"-2", BCD_ADD, "5", 0, "3"},
        {"2", BCD_SUBTRACT, "5", 0, "-3"},
        {"0", BCD_ADD, ".5", 0, "0.5"},
        {"0.5", BCD_SUBTRACT, ".7", 0, "-.2"},
        {"1.25", BCD_ADD, "2.5", 0, "3.75"},
        {".5", BCD_ADD, ".5", 0, "1.0"},
        {"5", BCD_SUBTRACT, "5", 0, ""},
        {".75", BCD_SUBTRACT, ".25", 0, ".50"},
        {"-1", BCD_MULTIPLY, "0", 0, ""},
        {".5", BCD_MULTIPLY, ".20", 0, ".100"},
        {"7", BCD_DIVIDE, "2", 2, "3.50"},
        {"7", BCD_DIVIDE, "2", 0, "3"},
        {"1", BCD_DIVIDE, "3", 2, ".33"},
        {"1", BCD_DIVIDE, "100000", 2, ".00"},
        {"0", BCD_DIVIDE, "5", 3, ".000"},
        {"-7", BCD_DIVIDE, "2", 1, "-3.5"},
        {"-1", BCD_DIVIDE, "3", 0, ""},
        {"12.5", BCD_NEGATE, "", 0, "-12.5"},
        {"-12.5", BCD_NEGATE, "", 0, "12.5"},
        {"-5", BCD_SUBTRACT, "-7", 0, "2"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string out;
        ASSERT_EQ(bcd::algebra(c.left, c.op, c.right, c.scale, out), 0) << c.left << " " << c.op << " " << c.right;
        EXPECT_EQ(out, c.expected) << c.left << " " << c.op << " " << c.right;
    }
    std::string out;
    // The empty text is zero as a divisor too.
    for (const char* zero : {"0", "0.00", ""})
        EXPECT_EQ(bcd::algebra("5", BCD_DIVIDE, zero, 2, out), CONV_DIVIDE_BY_ZERO);
}

// --- exact results against an independent computation ------------------------

using int128text::i128;
using int128text::scaledText;

// Parses a result text back into a scaled integer of the given scale.
i128 parseScaled(const std::string& t, int scale) {
    i128 v = 0;
    // A result that cannot be read marks the test as failed, but the caller carries on with
    // whatever is in v.
    EXPECT_TRUE(int128text::parseScaled(t, scale, v)) << t;
    return v;
}

i128 randomDigits(std::mt19937_64& rng, int digits) {
    i128 v = 0;
    // Leading digits may be 0, so `digits` is an upper bound on the length and zero itself can
    // come up.
    for (int i = 0; i < digits; ++i) v = v * 10 + static_cast<int>(rng() % 10);
    return v;
}

TEST(BcdTest, AddSubtractCompareMatchInt128UpTo37Digits) {
    std::mt19937_64 rng(20240131);
    for (int i = 0; i < 3000; ++i) {
        // Both operands share one scale, so their scaled integers can be added, subtracted and
        // compared directly.
        const int scale = static_cast<int>(rng() % 10);
        // Two 37-digit values sum to less than 2 * 10^37. With 38 digits the sum could reach 2 *
        // 10^38, past the __int128 limit of about 1.7 * 10^38.
        i128 a = randomDigits(rng, 1 + static_cast<int>(rng() % 37));
        i128 b = randomDigits(rng, 1 + static_cast<int>(rng() % 37));
        if (rng() % 2) a = -a;
        if (rng() % 2) b = -b;
        const std::string ta = scaledText(a, scale), tb = scaledText(b, scale);
        std::string sum, diff;
        ASSERT_EQ(bcd::algebra(ta, BCD_ADD, tb, scale, sum), 0);
        ASSERT_EQ(bcd::algebra(ta, BCD_SUBTRACT, tb, scale, diff), 0);
        EXPECT_TRUE(parseScaled(sum, scale) == a + b) << ta << " + " << tb << " = " << sum;
        EXPECT_TRUE(parseScaled(diff, scale) == a - b) << ta << " - " << tb << " = " << diff;
        EXPECT_EQ(bcd::compare(ta, tb), a < b ? -1 : a > b ? 1 : 0) << ta << " ? " << tb;
    }
}

TEST(BcdTest, MultiplyAndDivideMatchInt128) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const int sa = static_cast<int>(rng() % 6), sb = static_cast<int>(rng() % 6);
        // Two 19-digit factors keep the product below 10^38, so it still fits __int128.
        i128 a = randomDigits(rng, 1 + static_cast<int>(rng() % 19));
        i128 b = randomDigits(rng, 1 + static_cast<int>(rng() % 19));
        if (rng() % 2) a = -a;
        if (rng() % 2) b = -b;
        const std::string ta = scaledText(a, sa), tb = scaledText(b, sb);
        std::string product;
        ASSERT_EQ(bcd::algebra(ta, BCD_MULTIPLY, tb, 0, product), 0);
        // The scales add up: with 3 and 2 fraction digits the product is read at 5.
        EXPECT_TRUE(parseScaled(product, sa + sb) == a * b) << ta << " * " << tb << " = " << product;
        // A zero divisor has no quotient to compare, and the native division below would be
        // undefined.
        if (b == 0) continue;
        // a/b cut to s digits: trunc(A * 10^(s + sb) / (B * 10^sa)).
        const int s = static_cast<int>(rng() % 8);
        // Worked on magnitudes, with the sign put back afterwards. For -7 / 2 at s = 1 and no
        // operand fractions, num is 70 and den 2, so q is 35 and then -35, which is "-3.5". At
        // most 19 + 12 digits arise, so nothing overflows.
        i128 num = a < 0 ? -a : a, den = b < 0 ? -b : b;
        for (int k = 0; k < s + sb; ++k) num *= 10;
        for (int k = 0; k < sa; ++k) den *= 10;
        i128 q = num / den;
        if ((a < 0) != (b < 0)) q = -q;
        std::string quotient;
        ASSERT_EQ(bcd::algebra(ta, BCD_DIVIDE, tb, s, quotient), 0);
        EXPECT_TRUE(parseScaled(quotient, s) == q) << ta << " / " << tb << " @" << s << " = " << quotient;
    }
}

TEST(BcdTest, ThirtyEightDigitProductIsExact) {
    // (10^38 - 1)^2 = 10^76 - 2*10^38 + 1: 37 nines, an eight, 37 zeros, a one.
    const std::string nines(38, '9');
    // 76 digits, about twice what __int128 holds, so the expected text is spelled out by formula.
    const std::string expected = std::string(37, '9') + "8" + std::string(37, '0') + "1";
    std::string out;
    ASSERT_EQ(bcd::algebra(nines, BCD_MULTIPLY, nines, 0, out), 0);
    EXPECT_EQ(out, expected);
    // And back: the product divided by one factor gives the other.
    ASSERT_EQ(bcd::algebra(expected, BCD_DIVIDE, nines, 0, out), 0);
    EXPECT_EQ(out, nines);
}

// Naturals in little-endian base 10^9 limbs: an arithmetic of its own, not the
// digit-string code under test, to check 38-digit products and quotients.
using Big = std::vector<uint64_t>;
// Nine decimal digits to a limb, so limbs turn into text without base conversion and a product of
// two stays below 10^18.
constexpr uint64_t kLimb = 1000000000;

// Takes pieces of nine from the right, so limb 0 is the lowest: "12345678901" gives {345678901,
// 12}. Zero limbs at the top are dropped, which makes zero the empty vector; bigCompare and the
// empty() tests depend on that.
Big bigOf(const std::string& digits) {
    Big b;
    for (size_t end = digits.size(); end > 0; end = end >= 9 ? end - 9 : 0) {
        const size_t begin = end >= 9 ? end - 9 : 0;
        b.push_back(std::stoull(digits.substr(begin, end - begin)));
        if (begin == 0) break;
    }
    while (!b.empty() && b.back() == 0) b.pop_back();
    return b;
}

std::string bigText(const Big& b) {
    if (b.empty()) return "0";
    std::string t = std::to_string(b.back());
    for (size_t i = b.size() - 1; i-- > 0;) {
        // Limbs below the top one lose their leading zeros in to_string and must be padded back to
        // nine: {5, 1} is 1000000005, not 15.
        const std::string limb = std::to_string(b[i]);
        t += std::string(9 - limb.size(), '0') + limb;
    }
    return t;
}

// Adds up whole columns of limb products first and carries in one pass afterwards. The 128-bit
// columns have ample room for sums of products below 10^18.
Big bigTimes(const Big& a, const Big& b) {
    std::vector<unsigned __int128> acc(a.size() + b.size() + 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) acc[i + j] += static_cast<unsigned __int128>(a[i]) * b[j];
    Big r(acc.size(), 0);
    unsigned __int128 carry = 0;
    for (size_t k = 0; k < acc.size(); ++k) {
        carry += acc[k];
        r[k] = static_cast<uint64_t>(carry % kLimb);
        carry /= kLimb;
    }
    while (!r.empty() && r.back() == 0) r.pop_back();
    return r;
}

// The longer number is taken as the larger, which holds only because the other functions strip
// zero limbs from the top. Equal lengths are decided at the highest limb that differs.
int bigCompare(const Big& a, const Big& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

Big bigPlus(Big a, const Big& b) {
    // One limb more than the longer operand, for the last carry: 999999999 + 1 becomes {0, 1}. An
    // unused one is stripped again.
    a.resize(std::max(a.size(), b.size()) + 1, 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        carry += a[i] + (i < b.size() ? b[i] : 0);
        a[i] = carry % kLimb;
        carry /= kLimb;
    }
    while (!a.empty() && a.back() == 0) a.pop_back();
    return a;
}

// Writes a 1 and k zeros and parses them, so tenTo(3) is 1000 and tenTo(0) is 1.
Big tenTo(int k) {
    std::string t(static_cast<size_t>(k) + 1, '0');
    t[0] = '1';
    return bigOf(t);
}

// A random operand of up to 38 digits with `scale` of them after the point.
struct Operand {
    std::string digits;  // all digits, no point
    int scale;
    bool negative;
    std::string text() const {
        std::string t = digits;
        // When all digits are fraction digits, the point lands in front: "123" at scale 3 is
        // ".123", without a zero before it. At scale 0 no point is written.
        if (scale > 0) t.insert(t.size() - static_cast<size_t>(scale), 1, '.');
        if (negative) t.insert(0, 1, '-');
        return t;
    }
};

Operand randomOperand(std::mt19937_64& rng, bool fullLength) {
    const int n = fullLength ? 38 : 1 + static_cast<int>(rng() % 38);
    // Braces evaluate their members from left to right, so scale and sign are drawn in a fixed
    // order and the seed gives the same operands on each compiler.
    Operand o{std::string(), static_cast<int>(rng() % static_cast<uint64_t>(n + 1)), rng() % 2 == 0};
    for (int i = 0; i < n; ++i) o.digits += static_cast<char>('0' + rng() % 10);
    return o;
}

// The digits of a result text read at `scale` fraction digits (fewer are padded).
std::string digitsAtScale(std::string t, int scale) {
    if (!t.empty() && t[0] == '-') t.erase(0, 1);
    const size_t point = t.find('.');
    std::string frac = point == std::string::npos ? std::string() : t.substr(point + 1);
    // More fraction digits than asked for is an error of the code under test and must not be cut
    // away silently by the resize below.
    EXPECT_LE(static_cast<int>(frac.size()), scale) << t;
    frac.resize(static_cast<size_t>(scale), '0');
    // The trip through limbs removes leading zeros, so different spellings meet as one number:
    // ".50" at scale 3 is "500" and an empty result is "0". The sign was dropped above, so callers
    // check it themselves.
    return bigText(bigOf((point == std::string::npos ? t : t.substr(0, point)) + frac));
}

TEST(BcdTest, MultiplyAndDivideAreExactAtThirtyEightDigits) {
    std::mt19937_64 rng(38);
    for (int i = 0; i < 1500; ++i) {
        // The two strides force full length at different rates, and both operands have 38 digits
        // in each fifteenth round, 100 times in all.
        const Operand a = randomOperand(rng, i % 3 == 0), b = randomOperand(rng, i % 5 == 0);
        const std::string ta = a.text(), tb = b.text();
        const Big A = bigOf(a.digits), B = bigOf(b.digits);
        const bool negative = a.negative != b.negative;

        std::string product;
        ASSERT_EQ(bcd::algebra(ta, BCD_MULTIPLY, tb, 0, product), 0);
        const Big AB = bigTimes(A, B);
        EXPECT_EQ(digitsAtScale(product, a.scale + b.scale), bigText(AB)) << ta << " * " << tb << " = " << product;
        // The minus belongs only to a nonzero product, so -5 times 0 must come out unsigned.
        EXPECT_EQ(!product.empty() && product[0] == '-', negative && !AB.empty()) << ta << " * " << tb;
        // The buffer form stays within the room its header promises (ASan checks).
        const std::string ma = ta[0] == '-' ? ta.substr(1) : ta, mb = tb[0] == '-' ? tb.substr(1) : tb;
        // Room for both operand texts and three bytes, on the heap and sized exactly, so that a
        // write past it can be noticed.
        std::vector<char> room(ma.size() + mb.size() + 3);
        BCDTimes(room.data(), ma.c_str(), mb.c_str(), nullptr);
        // Reading [0] of an empty string gives the terminator, so a zero product needs no test of
        // its own.
        EXPECT_EQ(std::string(room.data()), product[0] == '-' ? product.substr(1) : product);

        if (B.empty()) continue;
        // a / b cut to s digits is the q with q*D <= N < (q+1)*D, where
        // N = A * 10^(s + scale b) and D = B * 10^(scale a).
        const int s = static_cast<int>(rng() % 39);
        std::string quotient;
        ASSERT_EQ(bcd::algebra(ta, BCD_DIVIDE, tb, s, quotient), 0);
        const Big q = bigOf(digitsAtScale(quotient, s));
        // Take 1.5 / .4 at s = 1: A is 15, B is 4, N is 15 * 10^2 = 1500 and D is 4 * 10 = 40. q =
        // 37 passes, as 1480 <= 1500 < 1520, and the quotient is 3.7.
        const Big N = bigTimes(A, tenTo(s + b.scale)), D = bigTimes(B, tenTo(a.scale));
        EXPECT_LE(bigCompare(bigTimes(q, D), N), 0) << ta << " / " << tb << " @" << s << " = " << quotient;
        // The lower bound alone would accept a quotient that is too small, even 0. This one shows
        // that no further unit fits, which proves the last digit was cut correctly.
        EXPECT_LT(bigCompare(N, bigTimes(bigPlus(q, bigOf("1")), D)), 0)
            << ta << " / " << tb << " @" << s << " = " << quotient;
        // A quotient cut to zero loses its minus even though both operands are nonzero.
        EXPECT_EQ(!quotient.empty() && quotient[0] == '-', negative && !q.empty()) << ta << " / " << tb;
        const size_t integerDigits = ma.find('.') == std::string::npos ? ma.size() : ma.find('.');
        // A divisor with b.scale fraction digits can lengthen the integer part by that many: 5 /
        // .001 is 5000, one digit and three more. The s fraction digits and three further bytes
        // come on top.
        std::vector<char> qroom(integerDigits + static_cast<size_t>(b.scale) + static_cast<size_t>(s) + 3);
        // The work buffers may be null for a real division too, not just for a refused divisor.
        ASSERT_EQ(
            BCDDivide(qroom.data(), static_cast<int16_t>(s), ma.c_str(), mb.c_str(), nullptr, nullptr, nullptr),
            0);
        EXPECT_EQ(std::string(qroom.data()), quotient[0] == '-' ? quotient.substr(1) : quotient);
    }
}

}  // namespace
