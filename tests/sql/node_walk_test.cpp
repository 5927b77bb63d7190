// The tree walker: visiting order with enter and leave, pruning, stopping, child
// fields read only when reached, and depth that costs no call stack.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>

#include "sql/node.h"
#include "sql/node_walk.h"
#include "tests/support/small_stack.h"

namespace {

struct Tree {
    SQLNODELIST* list = new SQLNODELIST;
    Tree() { AllocateNode(&list, NODE_ROOT); }
    ~Tree() { FreeTree(list); }
    SQLNODE* leaf(sqlNode kind) { return AllocateNode(&list, kind); }
    SQLNODE* boolean(int op, SQLNODE* left, SQLNODE* right) {
        SQLNODE* n = AllocateNode(&list, NODE_BOOLEAN);
        n->boolean.op = op;
        n->boolean.left = left;
        n->boolean.right = right;
        return n;
    }
    SQLNODE* comparison(SQLNODE* left, SQLNODE* right) {
        SQLNODE* n = AllocateNode(&list, NODE_COMPARISON);
        n->comparison.op = OP_EQ;
        n->comparison.left = left;
        n->comparison.right = right;
        return n;
    }
};

std::string letter(const SQLNODE* n) {
    switch (n->nodeKind) {
    case NODE_BOOLEAN: return n->boolean.op == OP_AND ? "A" : "O";
    case NODE_COMPARISON: return "C";
    case NODE_COLUMN: return "c";
    case NODE_STRING: return "s";
    case NODE_NUMBER: return "n";
    default: return "?";
    }
}

// What a walk given the visit visits, the visit answering Abort at stop.
template <typename WalkWith>
std::pair<std::string, Walk> visitsUntil(SQLNODE* stop, WalkWith walk) {
    std::string visits;
    const Walk result = walk([&](SQLNODE* n) {
        visits += letter(n);
        return n == stop ? Walk::Abort : Walk::Continue;
    });
    return {visits, result};
}

// AND(a = 1, OR('x', b = 'y')), walked with each kind of answer from enter.
TEST(NodeWalkTest, EnterLeavePruneAndAbort) {
    Tree t;
    SQLNODE* first = t.comparison(t.leaf(NODE_COLUMN), t.leaf(NODE_NUMBER));
    SQLNODE* second = t.comparison(t.leaf(NODE_COLUMN), t.leaf(NODE_STRING));
    SQLNODE* tree = t.boolean(OP_AND, first, t.boolean(OP_OR, t.leaf(NODE_STRING), second));
    const struct {
        const char* name;
        SQLNODE* prune;  // enter answers Prune here
        SQLNODE* stop;   // and Abort here
        Walk result;
        const char* visits;  // each node entered, then "/" and it when left
        // clang-format off
    } cases[] = {
        {"whole", nullptr, nullptr, Walk::Continue, "A C c /c n /n /C O s /s C c /c s /s /C /O /A"},
        {"pruned comparison", first, nullptr, Walk::Continue, "A C O s /s C c /c s /s /C /O /A"},
        {"pruned root", tree, nullptr, Walk::Continue, "A"},
        {"stopped", second, second, Walk::Abort, "A C c /c n /n /C O s /s C"},
        {"stopped at once", tree, tree, Walk::Abort, "A"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string visits;
        auto note = [&](std::string s) { visits += (visits.empty() ? "" : " ") + s; };
        const Walk result = WalkTree(
            tree,
            [&](SQLNODE* n) {
                note(letter(n));
                if (n == c.stop) return Walk::Abort;
                return n == c.prune ? Walk::Prune : Walk::Continue;
            },
            [&](SQLNODE* n) {
                note("/" + letter(n));
                return Walk::Continue;
            });
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.visits, visits) << c.name;
    }
    // Stopping in leave ends the walk too.
    std::string left;
    EXPECT_EQ(Walk::Abort, WalkTree(
                               tree, [](SQLNODE*) { return Walk::Continue; },
                               [&](SQLNODE* n) {
                                   left += letter(n);
                                   return n == first ? Walk::Abort : Walk::Continue;
                               }));
    EXPECT_EQ("cnC", left);
    EXPECT_EQ(Walk::Continue, WalkTree(nullptr, [](SQLNODE*) { return Walk::Abort; }));
}

// A pass that rewrites a node's later operand while visiting an earlier one
// walks what it wrote, as a recursive pass would.
TEST(NodeWalkTest, ChildFieldsAreReadWhenReached) {
    Tree t;
    SQLNODE* replacement = t.leaf(NODE_NUMBER);
    SQLNODE* tree = t.boolean(OP_AND, t.leaf(NODE_COLUMN), t.leaf(NODE_STRING));
    std::string visits;
    WalkTree(tree, [&](SQLNODE* n) {
        visits += letter(n);
        if (n->nodeKind == NODE_COLUMN) tree->boolean.right = replacement;
        return Walk::Continue;
    });
    EXPECT_EQ("Acn", visits);
}

// One level over a kind's fields named in the code: the fields of the table,
// null ones skipped, stopping at Abort.
TEST(NodeWalkTest, SlotsOfAKindWalkOneLevel) {
    Tree t;
    SQLNODE* tree = t.comparison(t.leaf(NODE_COLUMN), t.boolean(OP_AND, t.leaf(NODE_STRING), nullptr));
    EXPECT_EQ(ChildrenOf(NODE_COMPARISON).slots, child_fields::comparison);
    EXPECT_EQ(ChildrenOf(NODE_COMPARISON).count, std::size(child_fields::comparison));
    for (SQLNODE* stop : {static_cast<SQLNODE*>(nullptr), tree->comparison.left}) {
        const auto [visits, result] = visitsUntil(
            stop, [&](auto visit) { return WalkSlots<child_fields::comparison>(tree, visit); });
        EXPECT_EQ(stop ? "c" : "cA", visits);
        EXPECT_EQ(stop ? Walk::Abort : Walk::Continue, result);
    }
}

// The first fields only: the left operand of a comparison alone, or both.
TEST(NodeWalkTest, SlotsOfAKindUpToACount) {
    Tree t;
    SQLNODE* tree = t.comparison(t.leaf(NODE_COLUMN), t.leaf(NODE_STRING));
    EXPECT_EQ("c", visitsUntil(nullptr, [&](auto visit) {
                       return WalkSlots<child_fields::comparison, 1>(tree, visit);
                   }).first);
    EXPECT_EQ("cs", visitsUntil(nullptr, [&](auto visit) {
                        return WalkSlots<child_fields::comparison, 2>(tree, visit);
                    }).first);
}

// AND(c, AND(s, OR(n, n))) as an AND chain: the inner AND is the next link,
// never visited; the OR ends the chain and is visited as its last operand.
TEST(NodeWalkTest, ChainThroughTheLastField) {
    Tree t;
    SQLNODE* inner = t.boolean(OP_AND, t.leaf(NODE_STRING),
                               t.boolean(OP_OR, t.leaf(NODE_NUMBER), t.leaf(NODE_NUMBER)));
    SQLNODE* tree = t.boolean(OP_AND, t.leaf(NODE_COLUMN), inner);
    const auto isAnd = [](SQLNODE* n) { return n->nodeKind == NODE_BOOLEAN && n->boolean.op == OP_AND; };
    for (SQLNODE* stop : {static_cast<SQLNODE*>(nullptr), inner->boolean.left}) {
        const auto [visits, result] = visitsUntil(
            stop, [&](auto visit) { return WalkChain<child_fields::boolean>(tree, isAnd, visit); });
        EXPECT_EQ(stop ? "cs" : "csO", visits);
        EXPECT_EQ(stop ? Walk::Abort : Walk::Continue, result);
    }
}

// A chain far deeper than the parser allows, walked on a small stack.
TEST(NodeWalkTest, DepthCostsNoCallStack) {
    Tree t;
    SQLNODE* chain = t.leaf(NODE_COLUMN);
    constexpr int links = 200000;
    for (int i = 0; i < links; ++i) chain = t.boolean(OP_OR, t.leaf(NODE_NUMBER), chain);
    int entered = 0, left = 0;
    testsupport::onSmallStack([&] {
        WalkTree(
            chain,
            [&](SQLNODE*) {
                ++entered;
                return Walk::Continue;
            },
            [&](SQLNODE*) {
                ++left;
                return Walk::Continue;
            });
    });
    EXPECT_EQ(2 * links + 1, entered);
    EXPECT_EQ(entered, left);
}

}  // namespace
