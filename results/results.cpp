// Result-set workers. Not built yet: each records code 1003 on the statement,
// naming itself, and returns SQL_ERROR.
#include "results/results.h"

#include "odbc/handles.h"
#include "odbc/not_built.h"

namespace {
SQLRETURN notBuilt(STMT* stmt, const char* name)
{
    recordNotBuilt(stmt, std::string(name) + ": result sets are not supported yet");
    return SQL_ERROR;
}
}  // namespace

SQLRETURN qdbSQLTables(STMT* stmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                       SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    return notBuilt(stmt, "qdbSQLTables");
}

SQLRETURN qdbSQLFetch(STMT* stmt) { return notBuilt(stmt, "qdbSQLFetch"); }

SQLRETURN qdbSQLExtendedFetch(STMT* stmt, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*)
{
    return notBuilt(stmt, "qdbSQLExtendedFetch");
}

SQLRETURN ODBCGetData(STMT* stmt, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*, SQLLEN*,
                      SQLLEN, bool)
{
    return notBuilt(stmt, "ODBCGetData");
}

SQLRETURN qdbSQLColAttributes(STMT* stmt, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                              SQLSMALLINT*, SQLLEN*)
{
    return notBuilt(stmt, "qdbSQLColAttributes");
}

SQLRETURN qdbSQLNumResultCols(STMT* stmt, SQLSMALLINT*) { return notBuilt(stmt, "qdbSQLNumResultCols"); }

SQLRETURN qdbSQLDescribeCol(STMT* stmt, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                            SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    return notBuilt(stmt, "qdbSQLDescribeCol");
}

SQLRETURN SetPos(STMT* stmt) { return notBuilt(stmt, "SetPos"); }
