// Catalog search patterns: the LIKE matcher of table and catalog patterns
// ("%" any run, "_" one byte, backslash escapes "%", "_" and itself).
#pragma once

#include <string>

// Whether the whole of `value` matches the LIKE `pattern`; ASCII letter case is
// ignored unless `caseSensitive`. Iterative: no regular expression, no blow-up.
bool likeMatch(const std::string& value, const std::string& pattern, bool caseSensitive);
