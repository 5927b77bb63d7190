// Evaluating an expression of the current row: three-valued logic, subqueries,
// column reads and arithmetic.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Evaluates `node`; on 0 its value and NULL flag hold the result.
[[nodiscard]] int EvaluateExpression(STMT* stmt, SQLNODE* node);
// The service-query text of an evaluated node.
std::string sqlValueNodeToString(SQLNODE* node);
