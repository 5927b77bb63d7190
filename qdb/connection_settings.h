// The way any subsystem reads a setting of a connection. The table itself is
// base/settings_table.h; the merge a connect runs is odbc/settings.h.
#pragma once

#include <string>
#include <vector>

#include "base/settings_table.h"

struct DBC;

// The value of setting k of a connection (see setting(map, k)).
std::string& setting(DBC* dbc, keys k);
// True when setting k holds a non-empty value (the "non-empty turns it on" options).
bool settingOn(DBC* dbc, keys k);
// The connection's own secret values (password or user token, application
// token, ticket): log lines and diagnostics mask them wherever they appear.
std::vector<std::string> connectionSecrets(DBC* dbc);
