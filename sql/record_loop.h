// The record loop: nested-loop joins over the FROM list, NULL rows of outer
// joins, UNION branches, and key bytes of the current row.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Rewinds a table node or a table-list item; 0, 1038 (no combination) or a code.
int Rewind(STMT* stmt, SQLNODE* node);
// Advances to the next combination meeting `where` (null: every one).
int NextRecord(STMT* stmt, SQLNODE* tables, SQLNODE* where, bool idsOnly);
// On 1038 moves to the next SELECT of a UNION and returns its first code.
int nextRecordInUNION(STMT* stmt, SQLNODE*& select, SQLNODE*& tables, SQLNODE*& where, int code);
