// Placeholder until fetch positioning lands.
#include "sql/fetch_position.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

// The node reference is left untouched, so a caller must check the returned code before using the
// node.
int FetchRow(STMT* stmt, SQLNODE*&, unsigned short, long)
{
    return recordNotBuilt(stmt, "query results are not supported yet");
}

int setCurrentRow(SQLNODE*, long) { return 0; }

int incrementCurrentRow(SQLNODE*, int) { return 1038; }
