// Which conditions and sorts the service evaluates completely.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Whether the service evaluates the condition `node` completely.
bool predicatePushedDown(STMT* stmt, SQLNODE* node, opTLVX context);
// Whether every item of an ORDER BY list sorts by a plain column that was pushed.
bool sortsPushedDown(SQLNODE* firstSortItem);
// Clears the pushed-down flag of every comparison under `node`.
void markAllComparisonNodesNotPushedDown(STMT* stmt, SQLNODE* node);
