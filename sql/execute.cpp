// Placeholder until the executor lands.
#include "sql/execute.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

int ExecuteQuery(STMT* stmt, SQLNODE*, bool)
{
    return recordNotBuilt(stmt, "query execution is not supported yet");
}
