// Placeholders for the services of results/seams.h until the executor, the
// record cache's column read and the table opener land; each fails with 1003.
#include "results/seams.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

int FetchRow(STMT* stmt, SQLNODE*&, unsigned short, long)
{
    return recordNotBuilt(stmt, "query results are not supported yet");
}

int ExecuteQuery(STMT* stmt, SQLNODE*, bool)
{
    return recordNotBuilt(stmt, "query execution is not supported yet");
}

int EvaluateExpression(STMT* stmt, SQLNODE*)
{
    return recordNotBuilt(stmt, "expression evaluation is not supported yet");
}

void clearPrefetchFlags(STMT*) {}

int QDBGetData(QDBTABLEDEF*, unsigned short, SQLLEN, SQLSMALLINT, void*, SQLLEN, SQLLEN*)
{
    return TLVX_ERR_NOT_SUPPORTED;
}

short openCatalogTable(STMT* stmt, const std::string&, QDBTABLEDEF*& opened)
{
    opened = nullptr;
    return static_cast<short>(recordNotBuilt(stmt, "opening tables is not supported yet"));
}
