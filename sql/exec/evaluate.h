// Evaluating an expression of the current row: three-valued logic, subqueries,
// column reads and arithmetic.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "convert/cell_conversion.h"
#include "sql/node.h"
#include "sql/value_text.h"

struct STMT;
struct StoredColumn;
struct QDBTABLEDEF;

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
// StoredColumnText of several such columns of one table, planned once for a
// statement's reads on every record (PlanStoredTexts): what cannot change
// between records is checked at the plan, the rest at each read.
struct StoredTexts {
    std::vector<SQLNODE*> nodes;
    std::vector<int32_t> fids;
    SQLNODE* table = nullptr;
    const QDBTABLEDEF* def = nullptr;
    // Some node is a DISTINCT key, which a materialised record may hold.
    bool keyed = false;
};
// False (`out` empty) when the columns are not all read from one table.
bool PlanStoredTexts(SQLNODE* const* nodes, const StoredColumn* const* stored, size_t count, StoredTexts& out);
// The texts of the planned columns (one record look-up for all): 0, 3 when
// any of them reads another way, or a code.
[[nodiscard]] int StoredColumnTexts(STMT* stmt, const StoredTexts& plan, std::string_view* texts);
// Such a column's value of the current record in `form`, as readColumn reads
// it into the node: 0, 3 as StoredColumnText (also for a value cut or not
// converted, which the general way reports), or a code.
[[nodiscard]] int StoredColumnValue(STMT* stmt, SQLNODE* node, const StoredColumn& stored, CellForm form,
                                    void* buffer, int64_t length, int64_t& indicator);
