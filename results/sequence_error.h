// The function-sequence refusal (1007) that result, catalog and statement
// calls share: the detail says what of the statement's state is in the way.
#pragma once

#include <sql.h>

struct STMT;

// Records 1007 (function sequence) on a statement, the detail naming the call
// and what its state is in the way of: data at execution awaited, a result
// open, or none. SQL_ERROR.
SQLRETURN sequenceError(STMT* stmt, const char* call);
