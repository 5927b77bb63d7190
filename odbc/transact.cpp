// Transaction end. Until write-back and transaction end are built, every
// commit or rollback fails with code 1003 on the connection (or environment).
#include "odbc/transact.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

SQLRETURN qdbSQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT)
{
    if (dbc != SQL_NULL_HDBC)
        recordNotBuilt(static_cast<DBC*>(dbc), "qdbSQLTransact: transaction end is not supported yet");
    else
        recordNotBuilt(static_cast<ENV*>(env), "qdbSQLTransact: transaction end is not supported yet");
    return SQL_ERROR;
}
