// Building an opened table's columns from its cached schema: which fields
// become columns and in which order, their names, duplicate names, the key and
// merge fields, the fetch list and the field-to-column map.
#pragma once

#include <string>

struct QDB;
struct QDBTABLEDEF;

// Fills `table` (already bound to the connection, holding its report view) from
// the cached schema of `dbid`; `tableName` only names the table in messages.
// Sends no request for the table itself. On success the connection's error code
// is left alone; on failure the definition is destroyed, `table` becomes null
// and the code is 999 (two columns with one name) or 4 (a field type that
// cannot be mapped), the failure recorded on the connection. With
// `deferRelations` a column whose type needs another table's schema (a
// reference, a text lookup) is left pending, unless it is in the fetch list
// already: settleColumn types it when a statement names it.
void createQuickBaseFields(QDB* qdb, QDBTABLEDEF*& table, const std::string& tableName, std::string dbid,
                           bool deferRelations = false);

// Types the column at `index` if it is pending, reading the other tables'
// schemas it needs (at most once per connection); a failed read leaves the
// type that a master that cannot be read gives.
void settleColumn(QDBTABLEDEF* table, unsigned index);
