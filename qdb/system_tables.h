// The statements the service layer answers itself (system tables, system
// variables, counts): preparing, running and freeing them.
#pragma once

#include <string>

#include "qdb/service_statement.h"

struct QDB;
struct QDBTABLEDEF;

// Runs a service statement; a record count reads its countQuery, which
// executeServiceStatement (sql/service_prepare.h) takes from the tree first.
[[nodiscard]] short QDBExecute(QDBSTATEMENT* statement, int* rowCount, int* dynamicFunctionCode);

// Builds the columns of a system table or of the current service statement's
// pseudo-table into `definition`, which it owns from the call on; on success
// stores it in `*result`. The connection's error code is the result.
[[nodiscard]] short OpenMetaTable(QDB* connection, std::string& name, QDBTABLEDEF* definition,
                                  QDBTABLEDEF** result, bool application);
