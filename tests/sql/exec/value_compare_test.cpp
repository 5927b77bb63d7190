// Comparison and arithmetic of node values: text padding and case, numbers
// across the three numeric types, dates across month and year ends, binaries,
// and the type clashes that must fail rather than guess.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "convert/text_to_values.h"
#include "sql/exec/value_compare.h"

namespace {

// Builds value nodes by hand and runs ValueCompare and NumericAlgebra on them without a statement.
// Small builders fill a zeroed node for each type; compare() turns a comparison into 1, 0 or -1,
// and Arith holds the result node, its text buffer and the return code of one calculation. Nodes
// are passed by value, but text and binary nodes carry only a pointer, so the bytes behind them
// must outlive the call. The error codes are part of what is checked.
SQLNODE node(int type) {
    SQLNODE n;
    std::memset(&n, 0, sizeof n);
    n.nodeKind = NODE_NUMBER;
    n.valueType = type;
    n.scale = -1;
    return n;
}
SQLNODE text(const char* t) {
    SQLNODE n = node(TLVX_CHAR);
    n.value.text = const_cast<char*>(t);
    return n;
}
// The value is held as a double for the integer type too, which is why an integer node can carry
// 1e30 or receive 3.5.
SQLNODE number(double v, int type = TLVX_INTEGER) {
    SQLNODE n = node(type);
    n.value.number = v;
    return n;
}
// Precision 10 and scale 2 are set whatever the text says, so "0.5", or even "x", goes in
// unchecked and it is left to the call under test to read it.
SQLNODE numeric(const char* t) {
    SQLNODE n = node(TLVX_NUMERIC);
    n.value.text = const_cast<char*>(t);
    n.precision = 10;
    n.scale = 2;
    return n;
}
SQLNODE date(int y, int m, int d) {
    SQLNODE n = node(TLVX_DATE);
    n.value.date = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)};
    return n;
}

// -1: an error code is expected instead (code).
int compare(SQLNODE a, opTLVX op, SQLNODE b, int* code = nullptr) {
    // A fresh result node for each call keeps one comparison's outcome from showing up in the
    // next.
    SQLNODE result = node(TLVX_INTEGER);
    result.nodeKind = NODE_COMPARISON;
    const int rc = ValueCompare(nullptr, &result, &a, op, &b);
    if (code) *code = rc;
    // A failed comparison must not look like a false one, so it gets its own value, and the result
    // node is not read.
    if (rc) return -1;
    return result.value.number == 1.0 ? 1 : 0;
}

TEST(ValueCompareTest, TextIgnoresCaseAndTrailingBlanks) {
    EXPECT_EQ(compare(text("ab"), OP_EQ, text("AB ")), 1);
    // The shorter text compares as if padded with blanks: a blank (0x20) is below ! (0x21) but
    // above a tab (0x09), so ab sorts before "ab!" and after "ab\t".
    EXPECT_EQ(compare(text("ab"), OP_LT, text("ab!")), 1);
    EXPECT_EQ(compare(text("ab"), OP_GT, text("ab\t")), 1);
    EXPECT_EQ(compare(text("Apple"), OP_EQ, text("apple")), 1);
    EXPECT_EQ(compare(text(""), OP_EQ, text("   ")), 1);
    EXPECT_EQ(compare(text("b"), OP_GT, text("A")), 1);
    // Non-ASCII bytes order above ASCII, as the sort keys order them.
    EXPECT_EQ(compare(text("\xC3\x9Cmlaut"), OP_GT, text("Zebra")), 1);
    // The literal is split because a hex escape takes every hex digit that follows, and the c of
    // clair would be read as part of \x89.
    EXPECT_EQ(compare(text("\xC3\x89"
                           "clair"),
                      OP_LT, text("apple")),
              0);
    EXPECT_EQ(compare(text("caf\xC3\xA9"), OP_GT, text("cafe  ")), 1);
    EXPECT_EQ(compare(text("x\nline"), OP_LIKE, text("%LINE")), 1);
    EXPECT_EQ(compare(text("50%"), OP_NOT_LIKE, text("50\\%")), 0);
    // A ISIN B looks for A in B.
    EXPECT_EQ(compare(text("smith"), OP_ISIN, text("John Smith")), 1);
    EXPECT_EQ(compare(text("John Smith"), OP_ISIN, text("smith")), 0);
    EXPECT_EQ(compare(text("smith"), OP_NOT_ISIN, text("Smithers")), 1);
}

TEST(ValueCompareTest, LikeUsesTheStatementsEscape) {
    SQLNODE result = node(TLVX_INTEGER);
    // The pattern matches only if ! is taken as the escape; as an ordinary byte it would have to
    // appear in 10%, which has none.
    SQLNODE a = text("10%"), b = text("10!%");
    ASSERT_EQ(ValueCompare(nullptr, &result, &a, OP_LIKE, &b, '!'), 0);
    EXPECT_EQ(result.value.number, 1.0);
}

TEST(ValueCompareTest, NumbersAcrossTypes) {
    EXPECT_EQ(compare(number(3), OP_EQ, numeric("3.00")), 1);
    EXPECT_EQ(compare(number(0.5, TLVX_DOUBLE), OP_EQ, numeric("0.5")), 1);
    EXPECT_EQ(compare(numeric("2.5"), OP_LT, number(3)), 1);
    // Compared as text, -1.25 would come first, since 2 is below 5; by value -1.5 is the smaller.
    EXPECT_EQ(compare(numeric("-1.5"), OP_LT, numeric("-1.25")), 1);
    EXPECT_EQ(compare(number(2), OP_LT, number(2.5, TLVX_DOUBLE)), 1);
    EXPECT_EQ(compare(number(1e30), OP_GT, numeric("5")), 1);  // beyond 64 bits: compared as doubles
    // NaN is unequal to every number and neither below nor above it, so NE holds and LE does not.
    EXPECT_EQ(compare(number(std::nan(""), TLVX_DOUBLE), OP_NE, number(1)), 1);
    EXPECT_EQ(compare(number(std::nan(""), TLVX_DOUBLE), OP_LE, number(1)), 0);
}

TEST(ValueCompareTest, TypesThatCannotMeet) {
    int code = 0;
    EXPECT_EQ(compare(text("1"), OP_EQ, number(1), &code), -1);
    EXPECT_EQ(code, 1019);
    EXPECT_EQ(compare(number(1), OP_EQ, text("1"), &code), -1);
    EXPECT_EQ(code, 1019);
    // Matching types are not enough: an operator that does not suit them gives the same code as a
    // type clash.
    EXPECT_EQ(compare(date(2024, 1, 1), OP_LIKE, date(2024, 1, 1), &code), -1);
    EXPECT_EQ(code, 1019);
    EXPECT_EQ(compare(text("a"), OP_BETWEEN, text("b"), &code), -1);
    EXPECT_EQ(code, 1019);
    EXPECT_EQ(compare(node(TLVX_UNTYPED), OP_EQ, number(1), &code), -1);
    EXPECT_EQ(code, 1003);
    // Both types are numeric here, so the failure comes from text that is not a number and has a
    // code of its own.
    EXPECT_EQ(compare(numeric("x"), OP_EQ, number(1, TLVX_DOUBLE), &code), -1);
    EXPECT_EQ(code, 1012);
}

TEST(ValueCompareTest, BinariesOnlyEqualOrNot) {
    unsigned char a[12] = {3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    unsigned char b[12] = {4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    SQLNODE x = node(TLVX_BINARY), y = node(TLVX_BINARY);
    x.value.binary = a;
    y.value.binary = b;
    EXPECT_EQ(compare(x, OP_NE, y), 1);
    EXPECT_EQ(compare(x, OP_EQ, y), 0);
    EXPECT_EQ(compare(x, OP_EQ, x), 1);
    int code = 0;
    EXPECT_EQ(compare(x, OP_LT, y, &code), -1);
    EXPECT_EQ(code, 1019);
}

TEST(ValueCompareTest, DatesTimesAndTimestamps) {
    // The year decides before month and day; by month or day alone the December date would be the
    // later one.
    EXPECT_EQ(compare(date(2023, 12, 31), OP_LT, date(2024, 1, 1)), 1);
    SQLNODE t1 = node(TLVX_TIME), t2 = node(TLVX_TIME);
    t1.value.time = {10, 0, 1};
    t2.value.time = {10, 0, 0};
    EXPECT_EQ(compare(t1, OP_GT, t2), 1);
    SQLNODE s1 = node(TLVX_TIMESTAMP), s2 = node(TLVX_TIMESTAMP);
    s1.value.timestamp = {2024, 1, 1, 0, 0, 0, 5};
    // Read as a signed 32-bit number, 4000000000 would be -294967296 and sort below 5.
    s2.value.timestamp = {2024, 1, 1, 0, 0, 0, 4000000000u};
    EXPECT_EQ(compare(s1, OP_LT, s2), 1);  // fractions compared unsigned
    int code = 0;
    EXPECT_EQ(compare(date(2024, 1, 1), OP_EQ, t1, &code), -1);
    EXPECT_EQ(code, 1019);
}

struct Arith {
    SQLNODE result;
    char buffer[64] = {};
    int rc = 0;
    Arith(int type, int precision = 10, int scale = 2) : result(node(type)) {
        result.precision = precision;
        result.scale = static_cast<int16_t>(scale);
        // The node points into this same object, so a copied Arith would still refer to the buffer
        // of the one it came from until run() sets the pointer again.
        result.value.text = buffer;
    }
    Arith& run(SQLNODE a, opTLVX op, SQLNODE* b) {
        // Work areas for one call only; the tests read text results from buffer, which lives as
        // long as the Arith.
        unsigned char w1[64], w2[64], w3[64];
        if (result.valueType == TLVX_CHAR || result.valueType == TLVX_NUMERIC) result.value.text = buffer;
        rc = NumericAlgebra(&result, &a, op, b, w1, w2, w3);
        // Returning the object lets a test read rc, result or buffer in the same expression; a
        // temporary Arith is gone once that expression ends.
        return *this;
    }
};

TEST(NumericAlgebraTest, Numbers) {
    SQLNODE two = number(2), zero = number(0), zeroD = number(0, TLVX_DOUBLE), n = numeric("1.20");
    // Division does not truncate for an integer result: 7 / 2 gives 3.5.
    EXPECT_EQ(Arith(TLVX_INTEGER).run(number(7), OP_DIVIDE, &two).result.value.number, 3.5);
    EXPECT_EQ(Arith(TLVX_INTEGER).run(number(7), OP_DIVIDE, &zero).rc, 1053);
    EXPECT_EQ(Arith(TLVX_DOUBLE).run(number(7, TLVX_DOUBLE), OP_DIVIDE, &zeroD).rc, 1053);
    EXPECT_EQ(Arith(TLVX_INTEGER).run(number(5), OP_NEGATE, nullptr).result.value.number, -5);
    EXPECT_EQ(Arith(TLVX_DOUBLE).run(number(-2.5, TLVX_DOUBLE), OP_NEGATE, nullptr).result.value.number, 2.5);
    EXPECT_STREQ(Arith(TLVX_NUMERIC).run(n, OP_NEGATE, nullptr).buffer, "-1.20");
    EXPECT_STREQ(Arith(TLVX_NUMERIC).run(number(2), OP_ADD, &n).buffer, "3.20");
    SQLNODE half = number(0.5, TLVX_DOUBLE);
    // Halving a double is exact, so 1.20 * 0.5 can be compared with 0.6 without a tolerance.
    EXPECT_EQ(Arith(TLVX_DOUBLE).run(n, OP_MULTIPLY, &half).result.value.number, 0.6);
    EXPECT_EQ(Arith(TLVX_INTEGER).run(number(1), OP_SUBTRACT, nullptr).rc, 1019);
}

TEST(NumericAlgebraTest, TextJoinsWithinThePrecision) {
    SQLNODE b2 = text("de"), b3 = text("def");
    EXPECT_STREQ(Arith(TLVX_CHAR, 5).run(text("abc"), OP_ADD, &b2).buffer, "abcde");
    // Three and three characters make six, over the precision of 5; the join fails instead of
    // being cut short.
    EXPECT_EQ(Arith(TLVX_CHAR, 5).run(text("abc"), OP_ADD, &b3).rc, 1055);
    SQLNODE one = number(1);
    EXPECT_EQ(Arith(TLVX_CHAR, 5).run(text("abc"), OP_ADD, &one).rc, 1019);
    EXPECT_EQ(Arith(TLVX_CHAR, 5).run(text("abc"), OP_SUBTRACT, &b2).rc, 1019);
}

struct DateCase {
    SQLNODE start;
    opTLVX op;
    double count;
    int year, month, day;
};

// The cases cross month, year and leap day boundaries: the day before 1 March is the 29th in 2024
// but the 28th in 2023 and in 1900, a century year not divisible by 400.
TEST(NumericAlgebraTest, DateArithmeticInDays) {
    const DateCase cases[] = {
        {date(2024, 1, 31), OP_ADD, 1, 2024, 2, 1},      {date(2024, 3, 1), OP_SUBTRACT, 1, 2024, 2, 29},
        {date(2023, 3, 1), OP_SUBTRACT, 1, 2023, 2, 28}, {date(2023, 12, 31), OP_ADD, 1, 2024, 1, 1},
        {date(2000, 1, 1), OP_ADD, 70000, 2191, 8, 27},  {date(1850, 6, 1), OP_ADD, 1, 1850, 6, 2},
        {date(1900, 3, 1), OP_SUBTRACT, 1, 1900, 2, 28},
    };
    for (const auto& c : cases) {
        SQLNODE days = number(c.count);
        Arith a(TLVX_DATE);
        a.run(c.start, c.op, &days);
        // The date fields mean nothing after an error, so the test stops here instead of comparing
        // them.
        ASSERT_EQ(a.rc, 0);
        EXPECT_EQ(a.result.value.date.year, c.year);
        EXPECT_EQ(a.result.value.date.month, c.month);
        EXPECT_EQ(a.result.value.date.day, c.day);
    }
    // An integer plus a date; the difference of two dates.
    SQLNODE d = date(2024, 2, 28);
    // 2024 is a leap year, so two days after 28 February pass the 29th and land on 1 March.
    Arith sum(TLVX_DATE);
    sum.run(number(2), OP_ADD, &d);
    EXPECT_EQ(sum.result.value.date.month, 3);
    EXPECT_EQ(sum.result.value.date.day, 1);
    SQLNODE feb = date(2024, 2, 1);
    EXPECT_EQ(Arith(TLVX_INTEGER).run(date(2024, 3, 1), OP_SUBTRACT, &feb).result.value.number, 29);
    // Out of range is an error, not a wrap.
    SQLNODE far = number(5e6), huge = number(1e12);
    // Five million days are more than 13000 years, far past year 9999, and 1e12 does not even fit
    // a 32-bit day count.
    EXPECT_EQ(Arith(TLVX_DATE).run(date(2024, 1, 1), OP_ADD, &far).rc, 1011);
    EXPECT_EQ(Arith(TLVX_DATE).run(date(2024, 1, 1), OP_ADD, &huge).rc, 1011);
    // The same oversized count gives 1019 here, because multiplying a date is refused whatever the
    // number.
    EXPECT_EQ(Arith(TLVX_DATE).run(date(2024, 1, 1), OP_MULTIPLY, &far).rc, 1019);
}

}  // namespace
