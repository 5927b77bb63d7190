// SQLForeignKeys support: the reference fields of a foreign table whose master is
// a given primary table, as pairs of column names (at most MAX_KEY_PAIRS).
#pragma once

#include <string>

struct statementParts;

inline constexpr unsigned short MAX_KEY_PAIRS = 15;

// Returns 0 when at least one pair was found, 1 otherwise; never writes a
// diagnostic. `pkColumns` and `fkColumns` point at MAX_KEY_PAIRS texts each.
[[nodiscard]] short QDBForeignKey(statementParts* statement, const std::string& pkTableName,
                                  const std::string& fkTableName, std::string& primaryDbid,
                                  std::string& foreignKeyIndicator, short* updateRule, short* deleteRule,
                                  unsigned short* keyCount, std::string* pkColumns, std::string* fkColumns,
                                  short* deferrability);
