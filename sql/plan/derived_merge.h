// Derived tables read as the tables they select from: a parenthesised SELECT
// in FROM is merged into the query around it before that query is checked.
#pragma once

#include "sql/node.h"

// Merges a mergeable derived table standing as the SELECT's FROM clause: its
// FROM list takes its place, its WHERE joins the outer WHERE (its HAVING, when
// it groups), and outer references to the derived columns name the columns or
// copy the expressions they stand for (keeping their derived names in the
// select list). A derived table that sorts, removes duplicates, holds a
// parameter or subquery in its select list, or groups under an outer query
// that groups or removes duplicates itself, is left as it is. 0 or 1001.
[[nodiscard]] int MergeDerivedTables(SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive);
