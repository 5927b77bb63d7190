// A parsed statement made ready to run: the semantic check with the planner's
// steps taken around each SELECT. Prepare and the engine's tests go this one
// way, so both see the statement the same.
#pragma once

#include "sql/node.h"

struct STMT;

// SemanticCheck of `root` (the tree's root node) with derived tables merged
// before each SELECT's FROM list is checked and each SELECT's records laid out
// once its clauses are: 0 or the first fault's code, the check's and the
// steps' in the order they meet them.
[[nodiscard]] int CheckAndPlan(STMT* stmt, SQLNODELIST** nodes, SQLNODE* root, bool caseSensitive);
