// DROP TABLE: deleting a QuickBase table (or, named by its dbid alone, an
// application) at once, outside any transaction.
#pragma once

#include <string>

struct QDB;

// Deletes the table that `tableName` ends in: its last word is the dbid; a
// name ending in an application's dbid names that application's table by the
// words before it. 0 deleted; otherwise the connection's error code (999),
// the failure recorded on the connection and its current statement.
[[nodiscard]] short QDBDeleteTable(QDB* qdb, const char* tableName);
