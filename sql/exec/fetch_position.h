// Positioning a SELECT's cursor: streamed rows from the record loop, or the
// materialised record list.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Positions the SELECT's cursor; 0 on a row, 1038 past either end, or a code.
// May replace `select` by the UNION branch that produced the row.
[[nodiscard]] int FetchRow(STMT* stmt, SQLNODE*& select, unsigned short fetchType, long offset);
// Makes `row` (-2, -1 or an index) current on the first SELECT.
[[nodiscard]] int setCurrentRow(SQLNODE* select, long row);
// Moves the current row forward by n; 1038 with row -2 past the last.
[[nodiscard]] int incrementCurrentRow(SQLNODE* select, int n);
