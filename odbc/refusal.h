// How a call the driver refuses for good fails (prompting, browsing, an
// information type or catalog QuickBase has no answer for): internal code 1003
// on the handle, the detail naming what is refused.
#pragma once

#include <string>

#include "base/internal_codes.h"
#include "odbc/entry_guard.h"

// Records 1003 on an ENV, DBC, STMT or DESC with `what` as detail and
// message (as the entry guard records, so a null handle records nothing)
// and returns 1003. The diagnostic then reads "ErrCode:1003: <what>".
template <class Handle>
[[nodiscard]] int recordRefusal(Handle* handle, const std::string& what) {
    recordCaught(handle, TLVX_ERR_NOT_SUPPORTED, what);
    return TLVX_ERR_NOT_SUPPORTED;
}

// SQLProcedureColumns, SQLTablePrivileges, SQLColumnPrivileges (and their wide
// forms): QuickBase has no privilege model, so they are refused (1003), the
// detail naming the call. Defined with the result-set entry points.
[[nodiscard]] SQLRETURN qdbSQLPrivilegesNotSupported(STMT* s, const char* name);
