// Subqueries that read nothing of the enclosing query's row give the same rows
// for every outer row: they run once per execution, and their first
// select-list values are held on the statement until the next execution.
#pragma once

#include <deque>
#include <string>

#include "sql/node.h"

struct STMT;

// One value of a held row: a copy of the evaluated node that owns its text.
struct HeldValue {
    SQLNODE node{};
    std::string bytes;
};

struct SubqueryRows {
    bool filled = false;  // the subquery has run in this execution
    bool anyRow = false;
    bool cut = false;              // a value was cut on the way (1002)
    std::deque<HeldValue> values;  // a deque: a held text never moves

    // Appends a copy of one row's value, its text or bytes kept with it.
    void appendCopyOf(const SQLNODE* value);
};

// The held rows of a subquery for this execution (filled false until it has
// run), or null when the subquery reads a table of an enclosing query and
// must run again for every outer row.
SubqueryRows* HeldRows(STMT* stmt, SQLNODE* subquery);
// Forgets every held row: a new execution, or new parameter values.
void ForgetHeldRows(STMT* stmt);
