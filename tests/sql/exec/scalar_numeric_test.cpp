// The numeric functions: rounding and truncation in all three types, decimal
// CEILING and FLOOR, MOD and COT refusals without any signal, RAND sequences
// kept per connection.
#include <cmath>

#include "tests/sql/engine_fixture.h"

namespace {

using sqltest::Nodes;

struct NumberCase {
    SQLNODE* call;
    double expected;
};

TEST(ScalarNumericTest, NumberResults) {
    Nodes t;
    // clang-format off
    const NumberCase cases[] = {
        {t.call("ROUND", {t.real(2.5), t.integer(0)}), 3.0},
        {t.call("ROUND", {t.real(-2.5), t.integer(0)}), -2.0},
        {t.call("ROUND", {t.real(1.2345), t.integer(2)}), 1.23},
        {t.call("ROUND", {t.integer(15), t.integer(-1)}), 20},
        {t.call("TRUNCATE", {t.real(-2.55), t.integer(1)}), -2.5},
        {t.call("TRUNCATE", {t.real(-2.5), t.integer(1)}), -2.5},
        {t.call("TRUNCATE", {t.integer(-2.5), t.integer(1)}), -2.5},
        {t.call("TRUNCATE", {t.real(2.99), t.integer(0)}), 2},
        // Places beyond a double's reach leave the value; places before its first digit leave 0.
        {t.call("ROUND", {t.real(1.5), t.integer(400)}), 1.5},
        {t.call("ROUND", {t.real(1e300), t.integer(20)}), 1e300},
        {t.call("ROUND", {t.real(2.5), t.integer(-400)}), 0},
        {t.call("TRUNCATE", {t.real(-1.5), t.integer(400)}), -1.5},
        {t.call("TRUNCATE", {t.real(2.5), t.integer(-400)}), 0},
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
    // clang-format on
    for (const auto& c : cases) {
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName;
        EXPECT_NEAR(c.call->value.number, c.expected, 1e-12) << c.call->scalar.functionName;
    }
    // No result that is no finite number: outside the domain 1059, beyond
    // the range of a double 1011.
    EXPECT_EQ(t.run(t.call("SQRT", {t.real(-1)})), 1059);
    EXPECT_EQ(t.run(t.call("LOG", {t.real(-1)})), 1059);
    EXPECT_EQ(t.run(t.call("POWER", {t.integer(10), t.integer(1000)})), 1011);
    EXPECT_EQ(t.run(t.call("EXP", {t.real(1000)})), 1011);
}

struct DecimalCase {
    SQLNODE* call;
    const char* expected;
};

TEST(ScalarNumericTest, DecimalResults) {
    Nodes t;
    // clang-format off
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
    // clang-format on
    for (const auto& c : cases) {
        ASSERT_EQ(t.run(c.call), 0) << c.call->scalar.functionName;
        EXPECT_STREQ(c.call->value.text, c.expected) << c.call->scalar.functionName;
    }
}

TEST(ScalarNumericTest, RefusalsAreCodesNotSignals) {
    Nodes t;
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
        EXPECT_EQ(t.context.detail, c.call->scalar.functionName);
    }
    // And the next call works normally.
    SQLNODE* after = t.call("MOD", {t.integer(9), t.integer(4)});
    ASSERT_EQ(t.run(after), 0);
    EXPECT_EQ(after->value.number, 1);
}

TEST(ScalarNumericTest, RandSequencesBelongToTheirConnection) {
    Nodes t;
    RandomState mine;
    t.context.random = &mine;
    SQLNODE* seeded1 = t.call("RAND", {t.integer(5)});
    SQLNODE* seeded2 = t.call("RAND", {t.integer(5)});
    SQLNODE* next = t.call("RAND", {});
    ASSERT_EQ(t.run(seeded1), 0);
    ASSERT_EQ(t.run(seeded2), 0);
    const int64_t seedLeft = mine.newSeed;
    EXPECT_EQ(seeded1->value.number, seeded2->value.number);
    ASSERT_EQ(t.run(next), 0);
    EXPECT_NE(next->value.number, seeded2->value.number);
    EXPECT_GE(next->value.number, 0.0);
    EXPECT_LT(next->value.number, 1.0);
    // The same draw from the same seed on another connection's state.
    RandomState other;
    other.newSeed = seedLeft;
    Nodes u;
    u.context.random = &other;
    SQLNODE* again = u.call("RAND", {});
    ASSERT_EQ(u.run(again), 0);
    EXPECT_EQ(again->value.number, next->value.number);
}

}  // namespace

namespace {

double resultOf(Nodes& t, SQLNODE* call) {
    return call->valueType == TLVX_NUMERIC ? std::strtod(t.resultText(call).c_str(), nullptr) : call->value.number;
}

// Every function that takes a number takes an INTEGER literal, a NUMERIC field
// and a DOUBLE value alike (promoted where no overload has the argument's own
// kind); an integer place takes a NUMERIC without decimals, never a DOUBLE.
TEST(ScalarNumericTest, EveryNumberKindFitsEveryNumberFunction) {
    const struct Case {
        const char* name;
        double x;      // the argument that comes in each kind
        int place;     // its place among the arguments
        double other;  // the other argument, when there is one (an INTEGER)
        double expected;
        bool integerPlace;
        // clang-format off
    } cases[] = {
        {"ABS", 4, 0, NAN, 4, false},          {"ACOS", 1, 0, NAN, 0, false},
        {"ASIN", 1, 0, NAN, std::asin(1.0), false}, {"ATAN", 4, 0, NAN, std::atan(4.0), false},
        {"ATAN2", 4, 0, 2, std::atan2(4.0, 2.0), false}, {"ATAN2", 4, 1, 2, std::atan2(2.0, 4.0), false},
        {"CEILING", 4, 0, NAN, 4, false},      {"COS", 4, 0, NAN, std::cos(4.0), false},
        {"COT", 4, 0, NAN, 1 / std::tan(4.0), false}, {"DEGREES", 4, 0, NAN, 4 * 57.29577951308232, false},
        {"EXP", 4, 0, NAN, std::exp(4.0), false}, {"FLOOR", 4, 0, NAN, 4, false},
        {"LOG", 4, 0, NAN, std::log(4.0), false}, {"LOG10", 4, 0, NAN, std::log10(4.0), false},
        {"MOD", 4, 0, 3, 1, true},             {"MOD", 4, 1, 7, 3, true},
        {"POWER", 4, 0, 2, 16, false},         {"POWER", 4, 1, 2, 16, false},
        {"RADIANS", 4, 0, NAN, 4 * 0.017453292519943295, false},
        {"ROUND", 4, 0, 0, 4, false},          {"ROUND", 1, 1, 7, 7, true},
        {"SIGN", 4, 0, NAN, 1, false},         {"SIN", 4, 0, NAN, std::sin(4.0), false},
        {"SQRT", 4, 0, NAN, 2, false},         {"TAN", 4, 0, NAN, std::tan(4.0), false},
        {"TRUNCATE", 4, 0, 0, 4, false},       {"TRUNCATE", 0, 1, 7, 7, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (int kind = 0; kind < 4; ++kind) {
            Nodes t;
            SQLNODE* x = kind == 0   ? t.integer(c.x)
                         : kind == 1 ? t.decimal(std::to_string(static_cast<int>(c.x)) + ".00", 19, 2)
                         : kind == 2 ? t.decimal(std::to_string(static_cast<int>(c.x)), 19, 0)
                                     : t.real(c.x);
            std::initializer_list<SQLNODE*> one = {x};
            SQLNODE* call = std::isnan(c.other) ? t.call(c.name, one)
                            : c.place == 0      ? t.call(c.name, {x, t.integer(c.other)})
                                                : t.call(c.name, {t.integer(c.other), x});
            const bool refused = c.integerPlace && (kind == 1 || kind == 3);
            const std::string what = std::string(c.name) + " kind " + std::to_string(kind);
            if (refused) {
                EXPECT_EQ(t.run(call), 1059) << what;
                continue;
            }
            ASSERT_EQ(t.run(call), 0) << what << " " << t.context.detail;
            EXPECT_NEAR(resultOf(t, call), c.expected, 1e-9) << what;
        }
    }
}

TEST(ScalarNumericTest, PromotionKeepsExactOverloadsAndCutsNothing) {
    Nodes t;
    // An exact overload still wins: ABS and ROUND of a NUMERIC stay decimal.
    SQLNODE* abs = t.call("ABS", {t.decimal("-2.50")});
    ASSERT_EQ(t.run(abs), 0);
    EXPECT_EQ(abs->scalar.scalarIndex, 25);
    EXPECT_EQ(t.resultText(abs), "2.50");
    SQLNODE* round = t.call("ROUND", {t.decimal("2.45", 19, 2), t.decimal("1", 19, 0)});
    ASSERT_EQ(t.run(round), 0);
    EXPECT_EQ(round->scalar.scalarIndex, 58);
    EXPECT_EQ(round->valueType, TLVX_NUMERIC);
    // POWER's exponent may have a fraction.
    SQLNODE* root = t.call("POWER", {t.integer(2), t.decimal("0.5", 19, 1)});
    ASSERT_EQ(t.run(root), 0);
    EXPECT_NEAR(root->value.number, std::sqrt(2.0), 1e-15);
    // A NUMERIC without decimals beyond 32 bits is out of range where an integer is needed.
    EXPECT_EQ(t.run(t.call("MOD", {t.decimal("3000000000", 19, 0), t.integer(7)})), 1011);
    // MOD takes its type from its first argument as promoted: an INTEGER.
    SQLNODE* mod = t.call("MOD", {t.decimal("-4", 19, 0), t.integer(7)});
    ASSERT_EQ(t.run(mod), 0);
    EXPECT_EQ(mod->sqlType, SQL_INTEGER);
    EXPECT_EQ(mod->precision, 10);
    EXPECT_EQ(mod->value.number, -4);
    // A string function's count and CHAR's code from a NUMERIC field.
    SQLNODE* left = t.call("LEFT", {t.text("abcdef"), t.decimal("2", 19, 0)});
    ASSERT_EQ(t.run(left), 0);
    EXPECT_EQ(t.resultText(left), "ab");
    SQLNODE* letter = t.call("CHAR", {t.decimal("65", 19, 0)});
    ASSERT_EQ(t.run(letter), 0);
    EXPECT_EQ(t.resultText(letter), "A");
    EXPECT_EQ(t.run(t.call("LEFT", {t.text("abc"), t.real(2)})), 1059);
    EXPECT_EQ(t.run(t.call("POWER", {t.integer(2), t.text("2")})), 1059);
}

}  // namespace
