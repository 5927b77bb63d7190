// Key restrictions of a table in a join: the comparisons whose value side the
// tables read before it fix, linked to the table node best key first. The
// record loop evaluates them on every rewind of the table.
#pragma once

#include <cstdint>
#include <list>

#include "sql/node.h"
#include "sql/plan/service_operators.h"

struct STMT;

// Links the comparisons of `expression` (null allowed) that can restrict
// `table` to its key-restriction chain, ordered by descending key rank (equal
// ranks keep their order), each turned around so that the table's column
// stands on the left. `statement` is the statement node: in a SELECT its FROM
// order decides which column comparisons serve. 0, or 1019 for a part that
// cannot serve (callers ignore it). Half of an OR or anything under a NOT
// clears the table's whole-WHERE flag.
[[nodiscard]] int FindRestriction(STMT* stmt, std::list<SQLNODE*>* nodes, bool caseSensitive, SQLNODE* table,
                                  SQLNODE* expression, SQLNODE* statement, int16_t* count, SQLNODE** chain);
