// Running a checked scalar-function call: its arguments are evaluated, a NULL
// argument makes the result NULL (IFNULL excepted), and the function's row
// computes the value into the call node. Nothing here traps signals: every
// computation checks its operands (divisors, ranges) before it runs.
#pragma once

#include "sql/node.h"
#include "sql/scalar_context.h"

// 0 or a driver code; on failure context.detail is the function's name.
// 1002 is a warning: the value is there, cut to the call's buffer.
[[nodiscard]] int EvaluateScalar(ScalarContext& context, SQLNODE* call);
