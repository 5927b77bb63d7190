// The service operators of SQL comparisons.
#include "sql/plan/service_operators.h"

#include <utility>

#include "base/internal_codes.h"
#include "sql/node_access.h"

opQDB getQuickBaseOpCodeFromSqlOpCode(STMT*, SQLNODE* comparison) {
    if (!comparison || comparison->nodeKind != NODE_COMPARISON) return opQDB::ERR;
    // BETWEEN keeps its bounds as written: x BETWEEN 10 AND 1 holds for no x,
    // here as in the driver's own evaluation.
    switch (AsComparison(comparison).op) {
    case OP_ASSIGN: return opQDB::NONE;
    case OP_EQ:
    case OP_IN: return opQDB::EQ;
    case OP_NE:
    case OP_NOT_IN: return opQDB::NE;
    case OP_LE: return opQDB::LE;
    case OP_LT: return opQDB::LT;
    case OP_GE: return opQDB::GE;
    case OP_GT: return opQDB::GT;
    // Only the lower bound is answered here; static restriction adds the upper one itself, with LE
    // or GT. So x BETWEEN 1 AND 10 becomes GE 1 and LE 10, and its negation LT 1 or GT 10.
    case OP_BETWEEN: return opQDB::GE;
    case OP_NOT_BETWEEN: return opQDB::LT;
    case OP_LIKE: return opQDB::CT;
    case OP_NOT_LIKE: return opQDB::XCT;
    default: return opQDB::ERR;
    }
}

// Rewrites the node in place, so the service operator must be looked up after this call: 5 < x
// yields GT only once it reads x > 5.
int swapComparisonNodes(SQLNODE* comparison) {
    if (!comparison || comparison->nodeKind != NODE_COMPARISON) return TLVX_ERR_WRONG_KIND;
    ComparisonNode& c = AsComparison(comparison);
    int mirrored;
    switch (c.op) {
    case OP_EQ:
    case OP_NE:
    case OP_IN:
    case OP_NOT_IN: mirrored = c.op; break;
    // Mirroring is not negation: 5 <= x becomes x >= 5, and equality stays included.
    case OP_LE: mirrored = OP_GE; break;
    case OP_LT: mirrored = OP_GT; break;
    case OP_GE: mirrored = OP_LE; break;
    case OP_GT: mirrored = OP_LT; break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    // Nothing is written before this point, so a refused operator leaves operands and operator
    // matching.
    std::swap(c.left, c.right);
    c.op = mirrored;
    return 0;
}

opQDB negateQuickBaseOpCode(opQDB op) {
    // Each operator beside its negation.
    static constexpr std::pair<opQDB, opQDB> pairs[] = {
        {opQDB::EQ, opQDB::NE}, {opQDB::LE, opQDB::GT}, {opQDB::LT, opQDB::GE}, {opQDB::CT, opQDB::XCT}};
    // Each pair is tried from both sides: LT finds GE, and GE finds LT.
    for (const auto& [one, other] : pairs) {
        if (op == one) return other;
        if (op == other) return one;
    }
    return op;
}
