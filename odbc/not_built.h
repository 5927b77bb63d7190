// How a call into a part of the driver that is not built yet fails: internal
// code 1003 on the handle, the detail naming what is missing. Used by the
// placeholder entry points and by the placeholder workers of other subsystems.
#pragma once

#include <string>

struct ENV;
struct DBC;
struct STMT;
struct DESC;

inline constexpr int TLVX_ERR_NOT_SUPPORTED = 1003;

// Each records 1003 with `what` as errorDetail and errorMessage (a null handle
// records nothing) and returns 1003.
int recordNotBuilt(ENV* env, const std::string& what);
int recordNotBuilt(DBC* dbc, const std::string& what);
int recordNotBuilt(STMT* stmt, const std::string& what);
int recordNotBuilt(DESC* desc, const std::string& what);
