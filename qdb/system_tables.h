// The statements the service layer answers itself (system tables, system
// variables, counts): preparing, running and freeing them.
#pragma once

#include <string>

struct QDB;
struct QDBSTATEMENT;
struct QDBTABLEDEF;

// The system variable and one-row pseudo-table of the newest record id.
inline const std::string TOLVEX_RETURN_LATEST_RID_DBID = "@@identity";

// Parses the text of the connection's current statement and decides whether the
// service layer answers it; 3 when it is one for the SQL executor.
short QDBPrepare(QDB* qdb, std::string text, std::string& pseudoTable,
                 QDBSTATEMENT** serviceStatement, unsigned short& count);
// Runs a service statement.
short QDBExecute(QDBSTATEMENT* statement, int* rowCount, int* dynamicFunctionCode);
// Clears the connection's last error code and destroys the statement; 0.
short QDBFreeStatement(QDBSTATEMENT* statement);

// Builds the columns of a system table or of the current service statement's
// pseudo-table into `definition`, which it owns from the call on; on success
// stores it in `*result`. The connection's error code is the result.
short OpenMetaTable(QDB* connection, std::string& name, QDBTABLEDEF* definition,
                    QDBTABLEDEF** result, bool application);
