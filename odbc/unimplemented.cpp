// The entry points whose work comes with later parts of the driver (statements,
// parameters, results, catalog functions, descriptors, transaction end). Each
// is guarded and fails with internal code 1003, naming itself, until built.
#include <string>

#include "odbc/entry_guard.h"
#include "odbc/handles.h"
#include "odbc/not_built.h"

namespace {

template <class Handle>
SQLRETURN notBuilt(const char* name, Handle* handle)
{
    return entryGuard(name, handle, [&] {
        recordNotBuilt(handle, std::string(name) + " is not supported yet");
        return static_cast<SQLRETURN>(SQL_ERROR);
    });
}

STMT* S(SQLHSTMT h) { return static_cast<STMT*>(h); }
DESC* D(SQLHDESC h) { return static_cast<DESC*>(h); }

}  // namespace

TOLVEX_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER,
                                           SQLLEN, SQLLEN*)
{
    return notBuilt("SQLBindCol", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT, SQLSMALLINT,
                                                 SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                                                 SQLPOINTER, SQLLEN, SQLLEN*)
{
    return notBuilt("SQLBindParameter", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT h, SQLSMALLINT)
{
    return notBuilt("SQLBulkOperations", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT h) { return notBuilt("SQLCancel", S(h)); }

TOLVEX_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT, SQLUSMALLINT,
                                                SQLPOINTER, SQLSMALLINT, SQLSMALLINT*, SQLLEN*)
{
    return notBuilt("SQLColAttribute", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColAttributes(SQLHSTMT h, SQLUSMALLINT, SQLUSMALLINT,
                                                 SQLPOINTER, SQLSMALLINT, SQLSMALLINT*, SQLLEN*)
{
    return notBuilt("SQLColAttributes", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                                    SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                                    SQLSMALLINT)
{
    return notBuilt("SQLColumnPrivileges", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                           SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                           SQLSMALLINT)
{
    return notBuilt("SQLColumns", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC, SQLHDESC target)
{
    return notBuilt("SQLCopyDesc", D(target));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT,
                                               SQLSMALLINT*, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,
                                               SQLSMALLINT*)
{
    return notBuilt("SQLDescribeCol", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT h, SQLUSMALLINT, SQLSMALLINT*,
                                                 SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    return notBuilt("SQLDescribeParam", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT)
{
    return entryGuardTyped("SQLEndTran", handleType, handle, [&] {
        const std::string what = "SQLEndTran is not supported yet";
        if (handleType == SQL_HANDLE_ENV)
            recordNotBuilt(static_cast<ENV*>(handle), what);
        else if (handleType == SQL_HANDLE_DBC)
            recordNotBuilt(static_cast<DBC*>(handle), what);
        return static_cast<SQLRETURN>(SQL_ERROR);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR*, SQLINTEGER)
{
    return notBuilt("SQLExecDirect", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT h) { return notBuilt("SQLExecute", S(h)); }

TOLVEX_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT, SQLLEN, SQLULEN*,
                                                 SQLUSMALLINT*)
{
    return notBuilt("SQLExtendedFetch", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT h) { return notBuilt("SQLFetch", S(h)); }

TOLVEX_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT, SQLLEN)
{
    return notBuilt("SQLFetchScroll", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT)
{
    return notBuilt("SQLForeignKeys", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*)
{
    return notBuilt("SQLGetCursorName", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER,
                                           SQLLEN, SQLLEN*)
{
    return notBuilt("SQLGetData", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC h, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                                SQLINTEGER, SQLINTEGER*)
{
    return notBuilt("SQLGetDescField", D(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC h, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                              SQLSMALLINT*, SQLSMALLINT*, SQLSMALLINT*, SQLLEN*,
                                              SQLSMALLINT*, SQLSMALLINT*, SQLSMALLINT*)
{
    return notBuilt("SQLGetDescRec", D(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h)
{
    return notBuilt("SQLMoreResults", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC h, SQLCHAR*, SQLINTEGER, SQLCHAR*,
                                             SQLINTEGER, SQLINTEGER*)
{
    return notBuilt("SQLNativeSql", static_cast<DBC*>(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT*)
{
    return notBuilt("SQLNumParams", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT*)
{
    return notBuilt("SQLNumResultCols", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT h, SQLPOINTER*)
{
    return notBuilt("SQLParamData", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLParamOptions(SQLHSTMT h, SQLULEN, SQLULEN*)
{
    return notBuilt("SQLParamOptions", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR*, SQLINTEGER)
{
    return notBuilt("SQLPrepare", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                               SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    return notBuilt("SQLPrimaryKeys", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                                    SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                                    SQLSMALLINT)
{
    return notBuilt("SQLProcedureColumns", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLProcedures(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    return notBuilt("SQLProcedures", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT h, SQLPOINTER, SQLLEN)
{
    return notBuilt("SQLPutData", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN*)
{
    return notBuilt("SQLRowCount", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT h, SQLCHAR*, SQLSMALLINT)
{
    return notBuilt("SQLSetCursorName", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC h, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                                SQLINTEGER)
{
    return notBuilt("SQLSetDescField", D(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC h, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                              SQLLEN, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                              SQLLEN*, SQLLEN*)
{
    return notBuilt("SQLSetDescRec", D(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetPos(SQLHSTMT h, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)
{
    return notBuilt("SQLSetPos", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT h, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                  SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                                  SQLUSMALLINT, SQLUSMALLINT)
{
    return notBuilt("SQLSpecialColumns", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLUSMALLINT,
                                              SQLUSMALLINT)
{
    return notBuilt("SQLStatistics", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                                   SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    return notBuilt("SQLTablePrivileges", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT h, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                          SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    return notBuilt("SQLTables", S(h));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT)
{
    if (dbc != SQL_NULL_HDBC)
        return notBuilt("SQLTransact", static_cast<DBC*>(dbc));
    return notBuilt("SQLTransact", static_cast<ENV*>(env));
}
