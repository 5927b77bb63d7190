// The steps the planner takes around the check of each SELECT. The check runs
// them where they stand in its walk, so a step's failure ends the check at the
// point it always did and the first fault of a statement stays the one
// reported; the caller hands them in (sql/plan/check_and_plan.h), so the
// check knows nothing of the planner.
#pragma once

#include "sql/node.h"

struct STMT;

struct SelectSteps {
    // Before the SELECT's FROM list is checked: rewrites the check then reads
    // (derived tables merged into the query around them). 0 or a code.
    int (*beforeCheck)(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive) = nullptr;
    // After its clauses are checked and a UNION branch's ORDER BY mirrored,
    // before the next SELECT of a UNION is checked. 0 or a code.
    int (*afterCheck)(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select) = nullptr;
};
