// Evaluating an expression of the current row: three-valued logic, subqueries,
// column reads and arithmetic.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "sql/node.h"

struct STMT;
struct StoredColumn;

// Evaluates `node`; on 0 its value and NULL flag hold the result.
[[nodiscard]] int EvaluateExpression(STMT* stmt, SQLNODE* node);
// For a column reference read on every record: whether its cells read
// straight from the record cache's storage (`out` then says how), found once.
bool FindStoredColumn(SQLNODE* node, StoredColumn& out);
// EvaluateExpression of a column reference found so: the same value, without
// the per-read look-ups of the general path.
[[nodiscard]] int EvaluateStoredColumn(STMT* stmt, SQLNODE* node, const StoredColumn& stored);
// The stored text such a column's read of the current record converts: 0,
// 3 when the read takes another way (a materialised record, an outer join's
// NULL row, a held record), or the code of a record that could not be read.
[[nodiscard]] int StoredColumnText(STMT* stmt, SQLNODE* node, const StoredColumn& stored, std::string_view& text);
// The service-query text of an evaluated node.
std::string sqlValueNodeToString(SQLNODE* node);
