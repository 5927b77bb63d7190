// What the SQL side keeps in each opened table (QDBTABLEDEF): the push-down
// state of the WHERE clause and the indexed-join partner, and the executor's
// own flag. Declared with the table so that qdb/ need not see the parse tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QDBTABLEDEF;
struct SQLNODE;
enum opTLVX : int32_t;  // sql/node.h

struct tablePushDown {
    std::string whereCriteria;           // QuickBase query text built from pushed comparisons
    int32_t termCount = 0;               // criteria terms in whereCriteria (signed: budgets never wrap)
    std::vector<opTLVX> boolOperators;   // operators between the WHERE root and the comparison
    bool wherePushed = true;             // every WHERE predicate on the table went to the service
    QDBTABLEDEF* joinPartner = nullptr;  // outer table of an indexed join; not owned
};

struct tableExecState {
    bool paramRowInsert = false;   // an INSERT runs again for a further row of a parameter array
    SQLNODE* tableNode = nullptr;  // the statement's table node that opened it; not owned
};
