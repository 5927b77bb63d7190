/*
 * Exercises decimal arithmetic and comparison on hand-built nodes, without a parser or a
 * statement. The fixture puts a root node into a fresh list, and operands, results and their text
 * are allocated from that list, so one FreeTree releases them. The tests pass operands and a
 * result node to BCDAlgebra or BCDCompare, then check the returned code and, in several cases,
 * what the result node holds.
 */
#include <gtest/gtest.h>

#include "convert/text_to_values.h"
#include "sql/exec/bcd_nodes.h"
#include "sql/node.h"

namespace {

// Node-level operations: results stay inside the result node's precision + 3 bytes.
struct NodeFixture : ::testing::Test {
    SQLNODELIST* tree = new SQLNODELIST;
    void SetUp() override { AllocateNode(&tree, NODE_ROOT); }
    void TearDown() override { FreeTree(tree); }
    SQLNODE* numeric(const char* text, int precision, int scale) {
        SQLNODE* n = AllocateNode(&tree, NODE_NUMBER);
        n->valueType = TLVX_NUMERIC;
        n->precision = precision;
        n->scale = static_cast<int16_t>(scale);
        n->value.text = AllocateString(&tree, text);
        return n;
    }
    SQLNODE* result(int precision, int scale) {
        SQLNODE* n = AllocateNode(&tree, NODE_ARITHMETIC);
        n->valueType = TLVX_NUMERIC;
        n->precision = precision;
        n->scale = static_cast<int16_t>(scale);
        // The buffer follows the precision: 10 digits get 13 bytes and 19 get 22, the limit the
        // product test relies on.
        n->value.text = AllocateSpace(&tree, static_cast<size_t>(precision) + 3);
        return n;
    }
};

// -1.50 + 2.25 gives 0.75, written without the leading zero. A divisor of 0.00 is recognised as
// zero and returns a code of its own.
TEST_F(NodeFixture, AlgebraWritesIntoTheResultBuffer) {
    SQLNODE* r = result(10, 2);
    ASSERT_EQ(BCDAlgebra(r, numeric("-1.50", 5, 2), OP_ADD, numeric("2.25", 5, 2), nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(r->value.text, ".75");
    SQLNODE* q = result(10, 3);
    EXPECT_EQ(BCDAlgebra(q, numeric("1", 5, 0), OP_DIVIDE, numeric("0.00", 5, 2), nullptr, nullptr, nullptr),
              CONV_DIVIDE_BY_ZERO);
}

TEST_F(NodeFixture, ProductTooLongForTheResultIsRefusedNotOverrun) {
    // NUMERIC(19) x NUMERIC(19) typed as precision 19: 38 digits cannot fit 22 bytes.
    SQLNODE* a = numeric("9999999999999999999", 19, 0);
    SQLNODE* small = result(19, 0);
    // Work buffers of 19 + 3 bytes, passed for multiplication only; the additions and the division
    // in these tests pass null.
    char w1[22], w2[22], w3[22];
    EXPECT_EQ(BCDAlgebra(small, a, OP_MULTIPLY, a, w1, w2, w3), CONV_OUT_OF_RANGE);
    // (10^19 - 1) squared is 10^38 - 2 * 10^19 + 1, exactly 38 digits, so the same operands
    // succeed once the result has 41 bytes.
    SQLNODE* wide = result(38, 0);
    ASSERT_EQ(BCDAlgebra(wide, a, OP_MULTIPLY, a, w1, w2, w3), 0);
    EXPECT_STREQ(wide->value.text, "99999999999999999980000000000000000001");
}

TEST_F(NodeFixture, WrongNodes) {
    SQLNODE* a = numeric("-3.5", 5, 1);
    SQLNODE* b = numeric("2", 5, 0);
    EXPECT_EQ(BCDAlgebra(result(5, 0), a, OP_AND, b, nullptr, nullptr, nullptr), TLVX_ERR_WRONG_KIND);
    EXPECT_EQ(BCDAlgebra(result(5, 0), a, OP_ADD, nullptr, nullptr, nullptr, nullptr), TLVX_ERR_WRONG_KIND);
}

TEST_F(NodeFixture, CompareIntoAnIntegerNode) {
    struct Case {
        const char *left, *right;
        int op;
        double truth;
    } cases[] = {
        {"-3.5", "2", OP_LT, 1.0}, {"-3.5", "2", OP_GE, 0.0},  {"0", ".5", OP_LT, 1.0}, {".50", ".5", OP_EQ, 1.0},
        {"", ".000", OP_EQ, 1.0},  {"12", "9.99", OP_GT, 1.0}, {"-0", "0", OP_EQ, 1.0}, {"-2", "-10", OP_GT, 1.0},
        {"5", "5", OP_NE, 0.0},    {"5", "5", OP_LE, 1.0},
    };
    for (const Case& c : cases) {
        SQLNODE* r = AllocateNode(&tree, NODE_COMPARISON);
        r->valueType = TLVX_INTEGER;
        // 42 is neither truth value, so a comparison that returned 0 without writing its result
        // would show.
        r->value.number = 42;
        ASSERT_EQ(BCDCompare(r, numeric(c.left, 5, 2), c.op, numeric(c.right, 5, 2)), 0)
            << c.left << " " << c.right;
        EXPECT_EQ(r->value.number, c.truth) << c.left << " op " << c.op << " " << c.right;
    }
    // Another operator or node type: 1019, the result left as it was.
    SQLNODE* r = AllocateNode(&tree, NODE_COMPARISON);
    r->valueType = TLVX_INTEGER;
    r->value.number = 42;
    SQLNODE* a = numeric("-3.5", 5, 1);
    SQLNODE* b = numeric("2", 5, 0);
    for (int op : {static_cast<int>(OP_ASSIGN), static_cast<int>(OP_BETWEEN), static_cast<int>(OP_LIKE), 13, 99})
        EXPECT_EQ(BCDCompare(r, a, op, b), TLVX_ERR_WRONG_KIND) << op;
    // This node still holds decimal text but is typed as integer, so the refusal has to come from
    // the value type.
    SQLNODE* integer = numeric("1", 5, 0);
    integer->valueType = TLVX_INTEGER;
    EXPECT_EQ(BCDCompare(r, integer, OP_EQ, b), TLVX_ERR_WRONG_KIND);
    EXPECT_EQ(BCDCompare(r, a, OP_EQ, integer), TLVX_ERR_WRONG_KIND);
    EXPECT_EQ(BCDCompare(r, a, OP_EQ, nullptr), TLVX_ERR_WRONG_KIND);
    EXPECT_EQ(BCDCompare(result(5, 0), a, OP_EQ, b), TLVX_ERR_WRONG_KIND);  // a NUMERIC result node
    // The refused calls that were given r must not have touched it.
    EXPECT_EQ(r->value.number, 42);
}

}  // namespace
