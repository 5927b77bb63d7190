// Placeholder until sorting lands.
#include "sql/sorting.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

// The node is not read; the result is the code recordNotBuilt gives.
int Sort(STMT* stmt, SQLNODE*) { return recordNotBuilt(stmt, "sorting is not supported yet"); }

void copySortInfoFromScalartoScalar(SQLNODE*) {}
