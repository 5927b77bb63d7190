// Join order and join-key prefetch: before a SELECT over two or more tables
// runs, which end of its FROM list is read first, which key restrictions each
// table then uses, and which records are fetched ahead so that the record loop
// serves the inner tables from the record cache instead of asking the service
// once per outer row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// The number of the table's records that its report and static criteria
// select (one API_DoQueryCount); 0 when the count fails.
[[nodiscard]] int countRecordsInTable(STMT* stmt, SQLNODE* table);

// Runs after the table criteria and key restrictions of `statement` are
// built. For a SELECT over two or more tables: reverses the FROM list when
// its last table has fewer records than its first (never with a LEFT OUTER
// JOIN in it, nor under a pushed ORDER BY), hands the key restrictions over
// to fit the new order, fetches the outermost table and every table without
// key restrictions in full under their own criteria, and every table joined
// by equal columns only for the key values of the table it joins, in batches
// that stay within the service's limit of criteria terms; those tables are
// then read through the join index. 0, 1019, or the code of a failed request
// (the message on the statement).
[[nodiscard]] int JoinOrderAndPrefetch(STMT* stmt, SQLNODE* statement);

// The join-key part of each request for a table whose join fields are
// `fields`: per request as many value tuples as the service's limit of 100
// criteria terms leaves beside the table's own `ownTerms` (at least one), the
// tuples taken from the end. No batch for no tuples; one empty batch (the
// table under its own criteria alone) when not even one tuple fits, or a value
// cannot be written without saying more than that value. A part marked in
// `textParts` asks for the values equal to it as texts compare, trailing
// blanks aside (two terms: the value, or the value and a blank first).
std::vector<std::string> joinKeyBatches(const std::vector<int32_t>& fields,
                                        const std::vector<std::vector<std::string>>& tuples, int ownTerms,
                                        const std::vector<bool>& textParts = {});
