// Services of the query executor that the result side calls: positioning,
// running the next SELECT of a UNION, evaluating an expression.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "sql/evaluate.h"
#include "sql/execute.h"
#include "sql/fetch_position.h"
#include "sql/record_loop.h"
