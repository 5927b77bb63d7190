// The semantic check of a parsed statement: opens its tables, resolves and
// types its names and expressions, and checks the statement's shape.
#pragma once

#include "sql/node.h"

struct STMT;

// 0 or a driver error code (the statement's error detail names what failed). A
// null node gives 0. `aggregatesAllowed`: the node stands where a grouped
// SELECT admits aggregates. `joinScope`: the first table-list item a join
// condition may name (only while one is checked). `parent`: the statement node
// in whose context the node is checked. The steps the statement hands in
// (STMT::selectSteps) run around each SELECT; a statement is prepared through
// CheckAndPlan (sql/plan/check_and_plan.h), which hands in the planner's.
[[nodiscard]] int SemanticCheck(STMT* stmt, SQLNODELIST** nodes, SQLNODE* node, bool aggregatesAllowed,
                                bool caseSensitive, SQLNODE* joinScope, SQLNODE* parent);

// The SELECT case: the step before it, FROM, GROUP BY, star expansion, ORDER
// BY, select list, WHERE, HAVING, a UNION branch's mirrored ORDER BY, the step
// after it, then the next SELECT of a UNION.
[[nodiscard]] int SelectCheck(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive,
                              SQLNODE* parent);

// True when the expression contains an aggregate (subqueries and comparisons
// are not searched).
bool FindAggregate(SQLNODELIST* nodes, SQLNODE* node);

// Makes `to` a copy of the scalar call `from` (header and call fields; texts
// and buffers shared, the value not copied).
void copyScalarNode(SQLNODE* from, SQLNODE* to);

// Gives a checked scalar call its own value buffer (text, decimal or binary
// results); 0 or 1001.
[[nodiscard]] int AllocateScalarBuffer(SQLNODELIST** nodes, SQLNODE* call);
