// Services of the query executor that the result side calls (positioning,
// running the next SELECT of a UNION, evaluating an expression). Until the
// executor lands, each fails with code 1003 naming itself.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;
struct SQLNODE;

// Positions the SELECT's cursor; 0 on a row, 1 deleted row, 1038 past the end.
int FetchRow(STMT* stmt, SQLNODE*& select, unsigned short fetchType, long offset);
// Runs a statement node (the next SELECT of a UNION: nested true); 0 or a code.
int ExecuteQuery(STMT* stmt, SQLNODE* node, bool nested);
// Evaluates an expression for the current row into the node; 0 or a code.
int EvaluateExpression(STMT* stmt, SQLNODE* node);
// Clears the record cache's per-table prefetch flags (next SELECT of a UNION).
void clearPrefetchFlags(STMT* stmt);
