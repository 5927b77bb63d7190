// Positioned writes come with write-back; until then SetPos records 1003.
#include "results/results.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

SQLRETURN SetPos(STMT* stmt)
{
    recordNotBuilt(stmt, "SetPos: positioned writes are not supported yet");
    return SQL_ERROR;
}
