// Services of the query executor that the result side calls: positioning,
// running the next SELECT of a UNION, evaluating an expression.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "sql/exec/evaluate.h"
#include "sql/exec/execute.h"
#include "sql/exec/fetch_position.h"
#include "sql/exec/record_loop.h"
