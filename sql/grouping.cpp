// Placeholder until grouping lands.
#include "sql/grouping.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

int GroupBy(STMT* stmt, SQLNODE*) { return recordNotBuilt(stmt, "GROUP BY is not supported yet"); }

// Takes no statement to record a message on, so failure shows only in the code; record stays as
// the caller set it.
int initGroupAggregates(SQLNODE*, unsigned char*&) { return 1003; }

int calculateAverages(STMT* stmt, SQLNODE*, SQLNODE*, unsigned char*, std::list<std::string>&, int&)
{
    return recordNotBuilt(stmt, "aggregates are not supported yet");
}
