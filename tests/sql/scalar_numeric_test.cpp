// The numeric functions: rounding and truncation in all three types, decimal
// CEILING and FLOOR, MOD and COT refusals without any signal, RAND sequences
// kept per connection.
#include <cmath>

#include "tests/sql/scalar_fixture.h"

namespace {

using scalartest::Calls;

// Runs tables of function calls through the scalar fixture and compares return codes and results.
// Numeric results are read from value.number and compared with a tolerance, decimal ones from
// value.text and compared exactly. The refusal test expects an error code and then a normal result
// from the same context. The RAND test points the context at its own RandomState objects to show
// that a draw depends on the state alone.
struct NumberCase {
    SQLNODE* call;
    double expected;
};

TEST(ScalarNumericTest, NumberResults) {
    Calls t;
    // Halves round upwards, not away from zero: 2.5 gives 3 but -2.5 gives -2. A negative digit
    // count rounds left of the point, so 15 at -1 gives 20. TRUNCATE moves towards zero, and MOD
    // takes the sign of the dividend. The smallest 32-bit integer with divisor -1 is listed
    // because that division overflows in 32-bit arithmetic, though the remainder is 0.
    const NumberCase cases[] = {
        {t.call("ROUND", {t.real(2.5), t.integer(0)}), 3.0},
        {t.call("ROUND", {t.real(-2.5), t.integer(0)}), -2.0},
        {t.call("ROUND", {t.real(1.2345), t.integer(2)}), 1.23},
        {t.call("ROUND", {t.integer(15), t.integer(-1)}), 20},
        {t.call("TRUNCATE", {t.real(-2.55), t.integer(1)}), -2.5},
        {t.call("TRUNCATE", {t.real(-2.5), t.integer(1)}), -2.5},
        {t.call("TRUNCATE", {t.integer(-2.5), t.integer(1)}), -2.5},
        {t.call("TRUNCATE", {t.real(2.99), t.integer(0)}), 2},
        {t.call("MOD", {t.integer(7), t.integer(3)}), 1},
        {t.call("MOD", {t.integer(-7), t.integer(3)}), -1},
        {t.call("MOD", {t.integer(-2147483648.0), t.integer(-1)}), 0},
        {t.call("ABS", {t.integer(-4)}), 4},
        {t.call("ABS", {t.real(-0.5)}), 0.5},
        {t.call("CEILING", {t.real(1.2)}), 2},
        {t.call("FLOOR", {t.real(-1.2)}), -2},
        {t.call("CEILING", {t.integer(3)}), 3},
        {t.call("SIGN", {t.real(-3)}), -1},
        {t.call("SIGN", {t.integer(0)}), 0},
        {t.call("SIGN", {t.decimal("-.5")}), -1},
        {t.call("SIGN", {t.decimal(".000")}), 0},
        {t.call("SIGN", {t.decimal("0.00")}), 0},
        {t.call("SIGN", {t.decimal("12.5")}), 1},
        {t.call("PI", {}), 3.141592653589793},
        {t.call("DEGREES", {t.decimal("3.141592653589793", 20, 15)}), 180.0},
        {t.call("RADIANS", {t.integer(180)}), 3.141592653589793},
        {t.call("POWER", {t.integer(2), t.integer(10)}), 1024},
        {t.call("POWER", {t.decimal("1.5"), t.integer(2)}), 2.25},
        {t.call("ATAN2", {t.real(1), t.real(1)}), std::atan2(1.0, 1.0)},
        {t.call("LOG10", {t.real(1000)}), 3},
    };
    for (const auto& c : cases) {
        // Stops the test on a failed run, since value.number would then hold no result to compare.
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName;
        EXPECT_NEAR(c.call->value.number, c.expected, 1e-12) << c.call->scalar.functionName;
    }
    // Kept out of the table because NaN is not near any expected value. The call itself still
    // succeeds with code 0.
    SQLNODE* root = t.call("SQRT", {t.real(-1)});
    ASSERT_EQ(t.run(root), 0);
    EXPECT_TRUE(std::isnan(root->value.number));
}

// The expected value is text, so trailing zeros count: CEILING of "2.10" must be "3.00", not "3".
struct DecimalCase {
    SQLNODE* call;
    const char* expected;
};

TEST(ScalarNumericTest, DecimalResults) {
    Calls t;
    // Negative values show the direction: CEILING of -2.10 goes up to -2.00, FLOOR down to -3.00.
    // Rounding 1.255 to one digit gives 1.3, written with two decimals as "1.30".
    const DecimalCase cases[] = {
        {t.call("CEILING", {t.decimal("2.10")}), "3.00"},
        {t.call("CEILING", {t.decimal("-2.10")}), "-2.00"},
        {t.call("CEILING", {t.decimal("2.00")}), "2.00"},
        {t.call("FLOOR", {t.decimal("-2.10")}), "-3.00"},
        {t.call("FLOOR", {t.decimal("2.10")}), "2.00"},
        {t.call("ABS", {t.decimal("-1.25")}), "1.25"},
        {t.call("ROUND", {t.decimal("1.255"), t.integer(1)}), "1.30"},
        {t.call("TRUNCATE", {t.decimal("-2.55"), t.integer(1)}), "-2.50"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName;
        EXPECT_STREQ(c.call->value.text, c.expected) << c.call->scalar.functionName;
    }
}

// An integer division by zero can raise a signal and end the whole test program, so MOD has to
// refuse before dividing. A divisor of 0.5 must get the same code as 0, since it has no whole
// part. 1e12 does not fit a 32-bit integer and gets a different code. COT of 0 has no finite
// value.
TEST(ScalarNumericTest, RefusalsAreCodesNotSignals) {
    Calls t;
    struct Case {
        SQLNODE* call;
        int code;
    } cases[] = {
        {t.call("MOD", {t.integer(7), t.integer(0)}), 1053},
        {t.call("MOD", {t.integer(7), t.integer(0.5)}), 1053},
        {t.call("MOD", {t.integer(1e12), t.integer(7)}), 1011},
        {t.call("COT", {t.real(0)}), 1053},
    };
    for (auto& c : cases) {
        EXPECT_EQ(t.run(c.call), c.code) << c.call->scalar.functionName;
        // A refusal also leaves the name of the function in the context.
        EXPECT_EQ(t.context.errorDetail, c.call->scalar.functionName);
    }
    // And the next call works normally.
    SQLNODE* after = t.call("MOD", {t.integer(9), t.integer(4)});
    ASSERT_EQ(t.run(after), 0);
    EXPECT_EQ(after->value.number, 1);
}

TEST(ScalarNumericTest, RandSequencesBelongToTheirConnection) {
    Calls t;
    RandomState mine;
    // The context keeps a pointer, so the state has to outlive the runs below.
    t.context.random = &mine;
    SQLNODE* seeded1 = t.call("RAND", {t.integer(5)});
    SQLNODE* seeded2 = t.call("RAND", {t.integer(5)});
    SQLNODE* next = t.call("RAND", {});
    ASSERT_EQ(t.run(seeded1), 0);
    ASSERT_EQ(t.run(seeded2), 0);
    // Read after the seeded draws and before the unseeded one: this is the state from which next
    // is drawn. Read any later, it could not reproduce that draw.
    const int64_t seedLeft = mine.newSeed;
    EXPECT_EQ(seeded1->value.number, seeded2->value.number);
    ASSERT_EQ(t.run(next), 0);
    // A call without a seed continues the sequence instead of repeating the last number.
    EXPECT_NE(next->value.number, seeded2->value.number);
    // The range is half open: 0 may occur, 1 may not.
    EXPECT_GE(next->value.number, 0.0);
    EXPECT_LT(next->value.number, 1.0);
    // The same draw from the same seed on another connection's state.
    RandomState other;
    other.newSeed = seedLeft;
    Calls u;
    u.context.random = &other;
    SQLNODE* again = u.call("RAND", {});
    ASSERT_EQ(u.run(again), 0);
    // Equal values from separate contexts show that the draw takes nothing from outside its
    // RandomState.
    EXPECT_EQ(again->value.number, next->value.number);
}

}  // namespace
