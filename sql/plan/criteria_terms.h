// One QuickBase criteria term for one SQL comparison, and the value form of a
// field value held in the record cache. Every term is written by the query
// builder (client/query_string.h), which escapes the value; a value it cannot
// take safely gives no term, and the comparison stays with the driver.
#pragma once

#include <cstdint>
#include <string>

#include "client/query_string.h"
#include "qdb/criteria_operators.h"
#include "sql/node.h"

struct STMT;

// The term (or, for an IN or NOT IN list, the group of terms) comparing
// `column`, a column of `table`'s definition, with `value` under `op`. Empty
// when nothing is to be restricted (a LIKE pattern of "%"), QDB_RESTRICT_ERROR
// when the comparison cannot be written so that the service and the driver
// agree on it. Adds the terms written to the table's term count. `exact`:
// false when the terms select more records than the comparison holds for, so
// the driver must still test it on every record.
std::string createQDBCriteria(STMT* stmt, SQLNODE* table, SQLNODE* column, SQLNODE* value, opQDB op, bool& exact);

// The term that also selects the stored texts the driver takes as equal to
// `value` (which ends in no blank) but the service does not: those that go on
// with trailing blanks. It takes `value`, a blank and anything, which the
// driver's own test then narrows.
queryTerm TrailingBlanksTerm(int32_t fid, const std::string& value);

// A record-cache value of field `fieldId` of `table` as the value of a query
// term: times of day go from milliseconds to hh:mm:ss, anything else as it is.
// Not escaped: the query builder escapes every value it writes.
std::string cachedStringToQueryCriteria(QDBTABLEDEF* table, int fieldId, const std::string& text);
