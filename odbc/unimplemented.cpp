// The entry points whose work comes with later parts of the driver (transaction
// end). Each is guarded and fails with internal code 1003, naming itself, until built.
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

}  // namespace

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

TOLVEX_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT)
{
    if (dbc != SQL_NULL_HDBC)
        return notBuilt("SQLTransact", static_cast<DBC*>(dbc));
    return notBuilt("SQLTransact", static_cast<ENV*>(env));
}
