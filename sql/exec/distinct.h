// SELECT DISTINCT and keyset-driven cursors.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// 0, a code, or -1 (a later UNION branch failed; its code is in the statement).
[[nodiscard]] int Distinct(STMT* stmt, SQLNODE*& select);
// Builds a keyset (one record of table bookmarks per row) for scrolling; 0 or a code.
[[nodiscard]] int Keyset(STMT* stmt, SQLNODE* select);
