// Join order and join-key prefetch: before a SELECT over two or more tables
// runs, which end of its FROM list is read first, which key restrictions each
// table then uses, and which records are fetched ahead so that the record loop
// serves the inner tables from the record cache instead of asking the service
// once per outer row.
#pragma once

#include "sql/node.h"

struct STMT;

// The number of the table's records that its report and static criteria
// select (one API_DoQueryCount); 0 when the count fails.
int countRecordsInTable(STMT* stmt, SQLNODE* table);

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
int JoinOrderAndPrefetch(STMT* stmt, SQLNODE* statement);
