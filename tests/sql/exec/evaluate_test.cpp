// Evaluation of hand-built expression trees: three-valued logic, IN lists,
// BETWEEN, the NULL tests, arithmetic with NULL operands, the nesting limit,
// scalar calls with their per-connection state, and the service text of values.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>
#include <string>

#include "odbc/handles.h"
#include "sql/exec/evaluate.h"
#include "sql/node.h"
#include "tests/sql/engine_fixture.h"

namespace {

struct Connection {
    ENV env;
    DBC dbc{&env};
    STMT stmt{&dbc};
};

class EvaluateTest : public ::testing::Test {
protected:
    // "T", "F" or "N" for an evaluated truth value; the code otherwise.
    std::string truth(SQLNODE* n) {
        const int rc = EvaluateExpression(&c.stmt, n);
        if (rc) return "error " + std::to_string(rc);
        if (n->isNull) return "N";
        return n->value.number == 1.0 ? "T" : n->value.number == 0.0 ? "F" : "?";
    }
    Connection c;
    sqltest::Nodes t{sqltest::Literals::Parsed};
};

TEST_F(EvaluateTest, ThreeValuedLogic) {
    auto T = [&] { return t.cmp(OP_EQ, t.integer(1), t.integer(1)); };
    auto F = [&] { return t.cmp(OP_EQ, t.integer(1), t.integer(2)); };
    auto N = [&] { return t.cmp(OP_EQ, t.integer(1), t.null()); };  // NULL literal only tests for NULL with = / <>
    auto U = [&] { return t.cmp(OP_LT, t.integer(1), t.null()); };
    struct Case {
        SQLNODE* expression;
        const char* expected;
        // clang-format off
    } cases[] = {
        {N(), "F"},  // 1 = NULL is the IS NULL test
        {U(), "N"},
        {t.logic(OP_AND, T(), U()), "N"},
        {t.logic(OP_AND, F(), U()), "F"},
        {t.logic(OP_AND, U(), F()), "F"},
        {t.logic(OP_NOT, t.logic(OP_AND, T(), U())), "N"},
        {t.logic(OP_OR, U(), T()), "T"},
        {t.logic(OP_OR, U(), F()), "N"},
        {t.logic(OP_OR, F(), F()), "F"},
        {t.logic(OP_NOT, F()), "T"},
        {t.logic(OP_AND, T(), t.logic(OP_AND, T(), t.logic(OP_AND, U(), T()))), "N"},
        {t.logic(OP_OR, F(), t.logic(OP_OR, U(), t.logic(OP_OR, F(), T()))), "T"},
    };
    // clang-format on
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(truth(cases[i].expression), cases[i].expected) << i;
    // AND stops at a FALSE and OR at a TRUE: what follows is not evaluated.
    EXPECT_EQ(truth(t.logic(OP_AND, F(), t.broken())), "F");
    EXPECT_EQ(truth(t.logic(OP_OR, T(), t.broken())), "T");
    EXPECT_EQ(truth(t.logic(OP_AND, T(), t.broken())), "error 1019");
    // So does each link of a chain; a link that lacks an operand fails.
    EXPECT_EQ(truth(t.logic(OP_AND, T(), t.logic(OP_AND, F(), t.logic(OP_AND, t.broken(), T())))), "F");
    EXPECT_EQ(truth(t.logic(OP_OR, F(), t.logic(OP_OR, T(), t.broken()))), "T");
    EXPECT_EQ(truth(t.logic(OP_AND, T(), t.logic(OP_AND, nullptr, t.logic(OP_AND, T(), T())))), "error 1019");
}

TEST_F(EvaluateTest, InListsAndBetweenFollowSql) {
    struct Case {
        SQLNODE* expression;
        const char* expected;
        // clang-format off
    } cases[] = {
        {t.cmp(OP_IN, t.integer(2), t.list({t.integer(1), t.null(), t.integer(2)})), "T"},
        {t.cmp(OP_NOT_IN, t.integer(2), t.list({t.integer(1), t.null(), t.integer(2)})), "F"},
        // No item equal and one unknown: unknown, for IN and NOT IN alike.
        {t.cmp(OP_IN, t.integer(3), t.list({t.integer(1), t.integer(2), t.null()})), "N"},
        {t.cmp(OP_NOT_IN, t.integer(3), t.list({t.integer(1), t.integer(2), t.null()})), "N"},
        {t.cmp(OP_NOT_IN, t.integer(3), t.list({t.integer(1), t.integer(2)})), "T"},
        {t.cmp(OP_IN, t.null(), t.list({t.integer(1)})), "N"},
        {t.cmp(OP_NOT_IN, t.null(), t.list({t.integer(1)})), "N"},
        {t.cmp(OP_IN, t.text("abc"), t.list({t.text("x"), t.text("ABC  ")})), "T"},
        {t.cmp(OP_IN, t.decimal("2.50"), t.list({t.integer(2), t.decimal("2.5")})), "T"},
        // BETWEEN is x >= low AND x <= high: bounds in the wrong order select nothing.
        {t.cmp(OP_BETWEEN, t.integer(5), t.integer(1), t.integer(10)), "T"},
        {t.cmp(OP_BETWEEN, t.integer(1), t.integer(1), t.integer(10)), "T"},
        {t.cmp(OP_NOT_BETWEEN, t.integer(1), t.integer(1), t.integer(10)), "F"},
        {t.cmp(OP_BETWEEN, t.integer(10), t.integer(1), t.integer(10)), "T"},
        {t.cmp(OP_BETWEEN, t.integer(11), t.integer(1), t.integer(10)), "F"},
        {t.cmp(OP_BETWEEN, t.integer(5), t.integer(10), t.integer(1)), "F"},
        {t.cmp(OP_NOT_BETWEEN, t.integer(5), t.integer(10), t.integer(1)), "T"},
        {t.cmp(OP_NOT_BETWEEN, t.integer(5), t.integer(1), t.integer(10)), "F"},
        {t.cmp(OP_BETWEEN, t.integer(11), t.null(), t.integer(10)), "F"},
        {t.cmp(OP_BETWEEN, t.integer(5), t.null(), t.integer(10)), "N"},
        {t.cmp(OP_NOT_BETWEEN, t.integer(11), t.null(), t.integer(10)), "T"},
        {t.cmp(OP_BETWEEN, t.null(), t.integer(1), t.integer(10)), "N"},
        {t.cmp(OP_BETWEEN, t.date(2024, 2, 29), t.date(2024, 1, 1), t.date(2024, 12, 31)), "T"},
    };
    // clang-format on
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(truth(cases[i].expression), cases[i].expected) << i;
    // IN compares each item as it is evaluated and stops at a match.
    EXPECT_EQ(truth(t.cmp(OP_IN, t.integer(2), t.list({t.null(), t.integer(2), t.broken()}))), "T");
    EXPECT_EQ(truth(t.cmp(OP_NOT_IN, t.integer(2), t.list({t.integer(1), t.broken(), t.integer(2)}))),
              "error 1019");
}

TEST_F(EvaluateTest, NullTestsAgainstTheNullLiteralAndNullParameters) {
    const double five = 5;
    struct Case {
        SQLNODE* expression;
        const char* expected;
        // clang-format off
    } cases[] = {
        {t.cmp(OP_EQ, t.null(), t.null()), "T"},         // IS NULL
        {t.cmp(OP_NE, t.integer(1), t.null()), "T"},         // IS NOT NULL
        {t.cmp(OP_EQ, t.integer(1), t.param(nullptr)), "F"}, // col = ? bound NULL tests for NULL
        {t.cmp(OP_EQ, t.null(), t.param(nullptr)), "T"},
        {t.cmp(OP_NE, t.integer(1), t.param(nullptr)), "T"},
        {t.cmp(OP_LT, t.integer(1), t.param(nullptr)), "N"},
        {t.cmp(OP_EQ, t.param(&five), t.integer(5)), "T"},
        // A NULL computed value is no NULL literal: = gives unknown.
        {t.cmp(OP_EQ, t.integer(1), t.arith(OP_ADD, t.null(), t.integer(1))), "N"},
        {t.cmp(OP_EQ, t.null(), t.integer(1)), "N"},
    };
    // clang-format on
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(truth(cases[i].expression), cases[i].expected) << i;
}

TEST_F(EvaluateTest, LikeTakesItsEscapeCharacter) {
    SQLNODE* like = t.cmp(OP_LIKE, t.text("100%"), t.text("100!%"));
    EXPECT_EQ(truth(like), "F");  // the backslash escapes; "!" stands for itself
    like->comparison.escape = t.text("!");
    EXPECT_EQ(truth(like), "T");
    EXPECT_EQ(truth(t.cmp(OP_NOT_LIKE, t.text("a\nb"), t.text("a%"))), "F");
    EXPECT_EQ(truth(t.cmp(OP_LIKE, t.null(TLVX_CHAR), t.text("%"))), "N");
}

TEST_F(EvaluateTest, ArithmeticWithNullOperands) {
    SQLNODE* sum = t.arith(OP_ADD, t.null(), t.broken());
    ASSERT_EQ(EvaluateExpression(&c.stmt, sum), 0);  // the right side is not reached
    EXPECT_TRUE(sum->isNull);
    SQLNODE* product = t.arith(OP_MULTIPLY, t.integer(3), t.arith(OP_NEGATE, t.integer(2), nullptr));
    ASSERT_EQ(EvaluateExpression(&c.stmt, product), 0);
    EXPECT_FALSE(product->isNull);
    EXPECT_EQ(product->value.number, -6);
    SQLNODE* decimal = t.arith(OP_ADD, t.decimal("1.25"), t.integer(2), TLVX_NUMERIC);
    ASSERT_EQ(EvaluateExpression(&c.stmt, decimal), 0);
    EXPECT_STREQ(decimal->value.text, "3.25");
    SQLNODE* joined = t.arith(OP_ADD, t.text("ab"), t.text("cd"), TLVX_CHAR);
    ASSERT_EQ(EvaluateExpression(&c.stmt, joined), 0);
    EXPECT_STREQ(joined->value.text, "abcd");
    EXPECT_EQ(EvaluateExpression(&c.stmt, t.arith(OP_DIVIDE, t.integer(7), t.integer(0))), 1053);
    SQLNODE* null = t.arith(OP_ADD, t.integer(1), t.null(TLVX_CHAR), TLVX_CHAR);
    ASSERT_EQ(EvaluateExpression(&c.stmt, null), 0);
    EXPECT_TRUE(null->isNull);
    EXPECT_STREQ(null->value.text, "");
}

TEST_F(EvaluateTest, NestingLimitAndItsRecovery) {
    // NOTs over a comparison of two literals: `levels` nested evaluations.
    auto nested = [&](int levels) {
        SQLNODE* n = t.cmp(OP_EQ, t.integer(1), t.integer(1));
        for (int i = 2; i < levels; ++i) n = t.logic(OP_NOT, n);
        return n;
    };
    c.stmt.execution.evalDepth = 0;
    EXPECT_EQ(truth(nested(1600)), "T");
    EXPECT_EQ(truth(nested(1601)), "error 1094");
    EXPECT_EQ(c.stmt.execution.evalDepth, 0);
    EXPECT_EQ(truth(nested(3)), "F");
    // A long AND chain counts as one level.
    SQLNODE* chain = t.cmp(OP_EQ, t.integer(1), t.integer(1));
    for (int i = 0; i < 5000; ++i) chain = t.logic(OP_AND, t.cmp(OP_LT, t.integer(i), t.integer(i + 1)), chain);
    EXPECT_EQ(truth(chain), "T");
}

TEST_F(EvaluateTest, ScalarCallsEvaluateTheirArguments) {
    SQLNODE* upper = t.checkedCall("UCASE", {t.text("abc")});
    ASSERT_EQ(EvaluateExpression(&c.stmt, upper), 0);
    EXPECT_STREQ(upper->value.text, "ABC");
    SQLNODE* nested = t.checkedCall("CONCAT", {t.checkedCall("LCASE", {t.text("X")}), t.text("y")});
    ASSERT_EQ(EvaluateExpression(&c.stmt, nested), 0);
    EXPECT_STREQ(nested->value.text, "xy");
    SQLNODE* nullArgument = t.checkedCall("UCASE", {t.arith(OP_ADD, t.text("a"), t.null(TLVX_CHAR), TLVX_CHAR)});
    ASSERT_EQ(EvaluateExpression(&c.stmt, nullArgument), 0);
    EXPECT_TRUE(nullArgument->isNull);
    // A failing argument: its code, with the outer function's name.
    SQLNODE* failing = t.checkedCall("ABS", {t.arith(OP_DIVIDE, t.integer(1), t.integer(0))});
    EXPECT_EQ(EvaluateExpression(&c.stmt, failing), 1053);
    EXPECT_EQ(c.stmt.error.detail(), "division by zero in 1 / 0, an argument of {fn ABS()}");
    // A call inside a comparison.
    EXPECT_EQ(truth(t.cmp(OP_EQ, t.checkedCall("LENGTH", {t.text("four")}), t.integer(4))), "T");
}

TEST_F(EvaluateTest, RandKeepsOneSequencePerConnection) {
    Connection other;
    auto draw = [&](STMT* stmt, SQLNODE* call) {
        EXPECT_EQ(EvaluateExpression(stmt, call), 0);
        return call->value.number;
    };
    SQLNODE* seeded = t.checkedCall("RAND", {t.integer(7)});
    SQLNODE* next = t.checkedCall("RAND", {});
    const double a0 = draw(&c.stmt, seeded), a1 = draw(&c.stmt, next);
    const double b0 = draw(&other.stmt, seeded);
    draw(&other.stmt, next);  // the other connection moves on; this one is not disturbed
    const double a2 = draw(&c.stmt, next);
    EXPECT_EQ(a0, b0);
    Connection replay;
    draw(&replay.stmt, seeded);
    EXPECT_EQ(draw(&replay.stmt, next), a1);
    EXPECT_EQ(draw(&replay.stmt, next), a2);
}

TEST_F(EvaluateTest, ServiceTextOfValues) {
    struct Case {
        SQLNODE* node;
        const char* text;
        // clang-format off
    } cases[] = {
        {t.text("O'Brien"), "O'Brien"},
        {t.integer(42), "42"},
        {t.decimal("-1.50"), "-1.50"},
        {t.date(1970, 1, 2), "86400000"},
        {t.null(TLVX_CHAR), ""},
    };
    // clang-format on
    for (const Case& k : cases) {
        ASSERT_EQ(EvaluateExpression(&c.stmt, k.node), 0);
        EXPECT_EQ(sqlValueNodeToString(k.node), k.text);
    }
}

}  // namespace
