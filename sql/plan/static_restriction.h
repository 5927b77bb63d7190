// The static criteria of a table: the part of the WHERE clause that the
// service evaluates for it, written once per run with every value evaluated.
#pragma once

#include <list>
#include <string>

#include "qdb/criteria_operators.h"
#include "sql/node.h"

struct STMT;

// Writes into `criteria` the terms of the comparisons in `expression` (the
// WHERE, null allowed) on `table`'s columns, joined as the WHERE joins them
// wherever leaving out what is not sent keeps the meaning (never half of an
// OR, nothing under a NOT). Comparisons written are marked pushed down; the
// table's term count and whole-WHERE flag are updated. More than `budget`
// terms (or a comparison whose value cannot be evaluated) send nothing.
// 0, or 1019 when the WHERE holds a condition that is no comparison.
[[nodiscard]] int FindStaticRestriction(STMT* stmt, std::list<SQLNODE*>* nodes, bool caseSensitive, SQLNODE* table,
                                        SQLNODE* expression, SQLNODE* statement, std::string& criteria,
                                        int budget = MAX_CRITERIA_TERMS);
