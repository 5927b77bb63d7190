// Placeholder until the evaluator lands: literals keep their values.
#include "sql/evaluate.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

// Literal kinds return 0 with the node untouched. A null node is switched on as kind 0 and, like
// other kinds, returns the code of recordNotBuilt.
int EvaluateExpression(STMT* stmt, SQLNODE* node)
{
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

std::string sqlValueNodeToString(SQLNODE*) { return std::string(); }
