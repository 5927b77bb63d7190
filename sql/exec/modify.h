// INSERT, UPDATE and DELETE: the rows are found with the record loop, the new
// values evaluated and stored field by field into the record cache, and each
// changed record handed to write-back. A DELETE whose rows the service can
// select itself becomes one purge request when autocommit is on.
#pragma once

#include "sql/node.h"

struct STMT;

// Each runs the statement node of its kind inside a top-level ExecuteQuery
// run; 0 (or the run's pending code, 1002) or a driver code. Rows processed
// and the row count hold the number of rows written.
[[nodiscard]] int ExecuteInsert(STMT* stmt, SQLNODE* insert);
[[nodiscard]] int ExecuteUpdate(STMT* stmt, SQLNODE* update);
[[nodiscard]] int ExecuteDelete(STMT* stmt, SQLNODE* del);
// Whether a number may be stored in a column of ODBC SQL type `sqlType`: the
// service has no infinity or NaN (their text would be stored as NULL), and an
// INTEGER column reads back 32 bits only.
bool StorableNumber(double number, int16_t sqlType);
