// A record count that the service answered with one row: while the statement
// runs, its select list reads that row's column "Count_of_records" in place of
// COUNT(*), and its WHERE clause, already applied by the service, is set aside
// with its ORDER BY, which has one row to order.
// The count's own parts are put back before the statement is optimised or run
// again, so that every execution pushes its WHERE clause anew.
#pragma once

struct STMT;
struct SQLNODE;

// Reads the answered count through the pseudo table's column; 0 or the
// column's resolution failure.
[[nodiscard]] int RewriteServiceCount(STMT* stmt, SQLNODE* select);
// Puts the count's COUNT(*) and WHERE clause back; nothing when none was set aside.
void RestoreServiceCount(STMT* stmt);
