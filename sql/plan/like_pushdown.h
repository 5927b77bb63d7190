// LIKE patterns in the service's terms: the service has equality, contains
// and starts-with (and their negations) but no wild cards, so a pattern is
// sent only when one of those says exactly what it says.
#pragma once

#include <string>

#include "qdb/criteria_operators.h"

struct STMT;

// On entry `op` is CT (LIKE) or XCT (NOT LIKE) and `pattern` the pattern with
// backslash escapes. On return `op` is EQ, NE, CT, XCT, SW, XSW or NONE (the
// pattern cannot be sent) and `pattern` the plain text to compare with; CT or
// XCT with an empty text means the pattern restricts nothing. Results are
// kept per statement.
void getLikePattern(STMT* stmt, opQDB& op, std::string& pattern);
