// SQL comparisons in the service's terms: the service operator of a
// comparison, its negation, and turning a comparison around so that its
// column stands on the left.
#pragma once

#include "qdb/criteria_operators.h"
#include "sql/node.h"

struct STMT;

// The service operator of a comparison node by its SQL operator: = and IN EQ,
// <> and NOT IN NE, the orderings LE, LT, GE, GT, BETWEEN GE and NOT BETWEEN
// LT (the operators of their lower bound), LIKE CT, NOT LIKE XCT; the
// assignment NONE, anything else ERR.
opQDB getQuickBaseOpCodeFromSqlOpCode(STMT* stmt, SQLNODE* comparison);
// Exchanges the operands and mirrors the operator so the comparison keeps its
// meaning; 0, or 1019 (nothing changed) for an operator without a mirror
// (BETWEEN, LIKE and their negations, and anything but a comparison).
[[nodiscard]] int swapComparisonNodes(SQLNODE* comparison);
// The negated service operator: EQ and NE, LE and GT, LT and GE, CT and XCT
// exchanged; ERR, NONE, SW and XSW unchanged. Kept for the interface; nothing
// in the driver calls it.
opQDB negateQuickBaseOpCode(opQDB op);
