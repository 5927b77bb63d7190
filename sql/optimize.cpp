// Placeholder until the optimizer lands: nothing is pushed down.
#include "sql/optimize.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

int Optimize(STMT*, std::list<SQLNODE*>*, SQLNODE*, bool) { return 0; }
