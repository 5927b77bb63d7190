// Placeholder until push-down lands: nothing counts as pushed.
#include "sql/pushdown_flags.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

bool predicatePushedDown(STMT*, SQLNODE*, opTLVX) { return false; }

bool sortsPushedDown(SQLNODE*) { return false; }

void markAllComparisonNodesNotPushedDown(STMT*, SQLNODE*) {}
