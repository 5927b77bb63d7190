// The optimizer's entry: what is sent to the service before a run.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "sql/node.h"

struct STMT;

// Prepares a checked statement for a run; 0 or a driver code.
[[nodiscard]] int Optimize(STMT* stmt, std::list<SQLNODE*>* nodes, SQLNODE* node, bool caseSensitive);
