// Sorting a SELECT's rows into its record list.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Builds and sorts the records of the SELECT's UNION chain; 0 or a code.
[[nodiscard]] int Sort(STMT* stmt, SQLNODE* select);
void copySortInfoFromScalartoScalar(SQLNODE* select);
