// Running a checked statement tree: dispatch by statement kind, SELECT set-up
// and materialisation.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Runs the statement's tree (node null) or a sub-run of `node` (a subquery, the
// next UNION branch); `nested` only prepares a SELECT. 0 or a driver code.
// Optimize (sql/plan/optimize.h) with the executor's evaluator handed to the
// planner for the values it writes into service criteria: the way a run plans.
[[nodiscard]] int OptimizeToRun(STMT* stmt, std::list<SQLNODE*>* nodes, SQLNODE* node, bool caseSensitive);

[[nodiscard]] int ExecuteQuery(STMT* stmt, SQLNODE* node, bool nested);
