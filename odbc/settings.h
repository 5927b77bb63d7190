// The merge that a connect runs (what the application gave, else the data
// source's odbc.ini section, else the default). The readers of a connection's
// settings are qdb/connection_settings.h, the table base/settings_table.h.
#pragma once

#include <string>

#include "base/settings_table.h"
#include "qdb/connection_settings.h"

struct DBC;

// Gives one setting its value: kept when already non-empty, else from the data
// source's section (when DSN is set) or the default, then trimmed.
void getODBCiniParameter(DBC* dbc, std::string name, std::string defaultValue);

// The DURATION setting's unit into the connection's durationUnitMs and durationSuffix.
void setDurationUnit(std::string value, DBC* connection);

// Fills and derives every setting of the connection; called once per connect.
void loadODBCiniParameters(DBC* dbc);
