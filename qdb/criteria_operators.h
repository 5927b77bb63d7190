// The QuickBase criteria operators (opQDB) that push-down and the record cache
// exchange, and their names as written to streams (tos uses that).
#pragma once

#include <ostream>

// Codes 0 to 11; NONE means the predicate cannot be pushed down.
enum class opQDB : int { ERR = 0, NONE, EQ, NE, LE, LT, GE, GT, CT, XCT, SW, XSW };

// Writes the operator's name ("ERR" .. "XSW"); any other value writes nothing
// and throws the C string "invalid opQDB op code".
std::ostream& operator<<(std::ostream& out, const opQDB& op);
