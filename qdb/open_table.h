// Opening a table, report or system table by its SQL name into a table
// definition that the caller owns and frees with QDBCloseTable.
#pragma once

#include <string>

struct QDB;
struct QDBTABLEDEF;

// 0 opened (`*table` set); 7 the definition could not be made; 4 or 999 a
// failure recorded on the connection. `flag` has no effect.
short QDBOpenTable(QDB* connection, std::string& name, bool flag, QDBTABLEDEF** table);
