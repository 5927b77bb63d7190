// Catalog search patterns: the LIKE matcher of table and catalog patterns
// ("%" any run, "_" one byte, backslash escapes "%", "_" and itself).
#pragma once

#include <regex>
#include <string>

struct tableListItem;

// Whether the whole of `value` matches the LIKE `pattern`; ASCII letter case is
// ignored unless `caseSensitive`. Iterative: no regular expression, no blow-up.
bool likeMatch(const std::string& value, const std::string& pattern, bool caseSensitive);

// tableNameMatches with the type filter already compiled (null: no type test),
// so a walk compiles its filter once rather than once per row.
bool tableNameMatchesCompiled(const std::regex* typeFilter, const std::string& catalogPattern,
                              const tableListItem& row, const std::string& sqlTableName,
                              const std::string& pattern, const std::string& lastWord, bool caseSensitive);
