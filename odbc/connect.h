// Connecting and disconnecting: the connect workers, the connection-string
// grammar (KEY=value;... with braced values) and the output connection string
// that SQLDriverConnect returns.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <string>

#include "base/internal_codes.h"

struct DBC;


// Reads the pairs of a connection string into settings (keys upper-cased, the
// last of a repeated key wins, values unbraced and, except PWD, trimmed).
// 0, or 1039 (TLVX_ERR_CONNECTION_STRING) at a pair with an empty key, a braced
// value whose closing brace is missing, or text other than blanks between a
// closing brace and the next ";". The faulty pair is not stored (pairs before
// it stay); `problem`, when given, then says what is wrong without quoting a value.
[[nodiscard]] int parseConnectionString(const std::string& text, std::map<std::string, std::string>& settings,
                                        std::string* problem = nullptr);

// One value as the output string writes it: braced (with "}" doubled) when it
// holds ";", "{", "}" or "=", or starts or ends with white space.
std::string quoteConnectionValue(const std::string& value);

// Every non-empty setting but DSN, in name order, as NAME=value; (DRIVER's
// value replaced by the driver's name).
std::string outputConnectionString(const std::map<std::string, std::string>& settings);

[[nodiscard]] SQLRETURN qdbSQLConnect(DBC* dbc, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* uid,
                                      SQLSMALLINT uidLength, SQLCHAR* pwd, SQLSMALLINT pwdLength);
[[nodiscard]] SQLRETURN qdbSQLDriverConnect(DBC* dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength,
                                            SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                            SQLUSMALLINT completion);
[[nodiscard]] SQLRETURN qdbSQLDisconnect(DBC* dbc);
