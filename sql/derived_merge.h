// Derived tables read as the table they select from: a parenthesised SELECT in
// FROM that only picks and filters columns of one table is merged into the
// query around it before that query is checked.
#pragma once

#include "sql/node.h"

// Merges every mergeable derived table of the SELECT's FROM list: the table
// takes the derived table's place (and its name), the derived WHERE joins the
// outer WHERE, and outer references to the derived columns name the columns
// they stand for. A derived table that groups, sorts, removes duplicates,
// computes or joins is left as it is. 0 or 1001.
int MergeDerivedTables(SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive);
