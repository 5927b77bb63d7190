// Placeholder until DISTINCT and keysets land.
#include "sql/distinct.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

int Distinct(STMT* stmt, SQLNODE*&) { return recordNotBuilt(stmt, "DISTINCT is not supported yet"); }

int Keyset(STMT* stmt, SQLNODE*) { return recordNotBuilt(stmt, "keyset cursors are not supported yet"); }
