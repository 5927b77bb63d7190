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
[[nodiscard]] int ExecuteQuery(STMT* stmt, SQLNODE* node, bool nested);
