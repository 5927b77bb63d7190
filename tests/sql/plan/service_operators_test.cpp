// The negation of the service operators, which nothing in the
// driver calls: each pair exchanged, the rest unchanged, and twice is once more
// the operator itself.
#include <gtest/gtest.h>

#include "base/helpers.h"
#include "sql/plan/service_operators.h"

namespace {

TEST(ServiceOperators, NegationExchangesEachPair) {
    const std::pair<opQDB, opQDB> cases[] = {
        {opQDB::EQ, opQDB::NE},   {opQDB::NE, opQDB::EQ},     {opQDB::LE, opQDB::GT},  {opQDB::GT, opQDB::LE},
        {opQDB::LT, opQDB::GE},   {opQDB::GE, opQDB::LT},     {opQDB::CT, opQDB::XCT}, {opQDB::XCT, opQDB::CT},
        {opQDB::ERR, opQDB::ERR}, {opQDB::NONE, opQDB::NONE}, {opQDB::SW, opQDB::SW},  {opQDB::XSW, opQDB::XSW},
    };
    for (const auto& [op, negated] : cases) {
        EXPECT_EQ(tos(negated), tos(negateQuickBaseOpCode(op))) << tos(op);
        EXPECT_EQ(tos(op), tos(negateQuickBaseOpCode(negateQuickBaseOpCode(op)))) << tos(op);
    }
}

}  // namespace
