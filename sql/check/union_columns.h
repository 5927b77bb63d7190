// The type of each UNION column: the widest its branches give it. INTEGER and
// NUMERIC make a NUMERIC wide enough for both, anything beside a DOUBLE a
// DOUBLE, DATE beside TIMESTAMP a TIMESTAMP; a branch whose column is narrower
// converts its values (a CONVERT call wraps the select-list expression and the
// ORDER BY terms that name it), so that every branch sorts, compares and reads
// as one column.
#pragma once

#include "sql/node.h"

struct STMT;

// Over the checked branches of the UNION that starts at `first`: 0, with
// `converted` set when a branch was wrapped (its records are to be laid out
// again), or 1015 (text beside a number in one column of a UNION that removes
// duplicates, with the detail) or 1001.
[[nodiscard]] int UnifyUnionColumns(STMT* stmt, SQLNODELIST** nodes, SQLNODE* first, bool& converted);
