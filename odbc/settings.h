// The way any subsystem reads a setting of a connection, and the merge that a
// connect runs (what the application gave, else the data source's odbc.ini
// section, else the default). The table itself is base/settings_table.h.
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

// Gives one setting its value: kept when already non-empty, else from the data
// source's section (when DSN is set) or the default, then trimmed.
void getODBCiniParameter(DBC* dbc, std::string name, std::string defaultValue);

// The DURATION setting's unit into the connection's durationUnitMs and durationSuffix.
void setDurationUnit(std::string value, DBC* connection);

// Fills and derives every setting of the connection; called once per connect.
void loadODBCiniParameters(DBC* dbc);
