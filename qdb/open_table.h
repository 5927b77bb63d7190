// Opening a table, report or system table by its SQL name into a table
// definition that the caller owns and frees with QDBCloseTable.
#pragma once

#include <string>

struct QDB;
struct QDBTABLEDEF;

// The caller makes its statement the connection's current statement first, so
// that failures land on it. 0 opened (`*table` set); 7 the definition could not
// be made; 4 or 999 a failure recorded on the connection (`*table` untouched).
// A name that resolves to no table fails with the service's diagnostic.
// `flag` has no effect. With `deferRelations` the columns whose type depends
// on another table's schema (references, text lookups) are typed only when a
// statement names them (settleColumn, qdb/table_columns.h); only a read-only
// SELECT, which touches no other column, opens its tables so.
[[nodiscard]] short QDBOpenTable(QDB* connection, std::string& name, bool flag, QDBTABLEDEF** table,
                                 bool deferRelations = false);

// After a schema fetch for `table`: true when its request failed in a way that
// ends the opening (recorded on the connection, code 999). An unknown dbid
// ("32") or an ill-formed one ("16") is cleared to "0" and gives false, so the
// next way of resolving the name can be tried.
bool checkForQuickBaseError(QDBTABLEDEF* table);
