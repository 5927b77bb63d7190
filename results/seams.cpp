// Placeholders for the executor services of results/seams.h; each fails with 1003.
#include "results/seams.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"
#include "sql/node.h"

int FetchRow(STMT* stmt, SQLNODE*&, unsigned short, long)
{
    return recordNotBuilt(stmt, "query results are not supported yet");
}

int ExecuteQuery(STMT* stmt, SQLNODE*, bool)
{
    return recordNotBuilt(stmt, "query execution is not supported yet");
}

int EvaluateExpression(STMT* stmt, SQLNODE* node)
{
    // A literal keeps its value; everything else needs the executor.
    switch (node ? node->nodeKind : 0) {
    case NODE_STRING:
    case NODE_NUMBER:
    case NODE_NULL:
    case NODE_DATE:
    case NODE_TIME:
    case NODE_TIMESTAMP: return 0;
    default: return recordNotBuilt(stmt, "expression evaluation is not supported yet");
    }
}

void clearPrefetchFlags(STMT*) {}
