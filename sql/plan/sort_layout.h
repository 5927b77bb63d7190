// The plan of the records a checked SELECT materialises: where its sort,
// grouping and DISTINCT keys, table bookmarks and aggregate accumulators lie,
// and the sort and DISTINCT instruction texts that describe them.
#pragma once

#include "sql/node.h"

struct STMT;

// Lays out one checked SELECT (its clauses resolved and typed, its GROUP BY
// keys placed, a later UNION branch's mirrored ORDER BY checked): the sort
// instruction, record length, bookmark offset, accumulator slots, and the
// DISTINCT instruction. The last branch of a UNION gives every branch the
// same key widths. 0 or a code.
[[nodiscard]] int LayOutSelectRecords(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select);

// The record offset after the SELECT's GROUP BY keys (8 without GROUP BY).
long GroupKeysEnd(SQLNODE* select);

// True when the ORDER BY term of a SELECT with a GROUP BY list stands for a
// grouping key; `start` and `length` then give the key.
bool GroupKeyOf(SQLNODE* select, SQLNODE* term, int32_t& start, int32_t& length);
