// What the SQL side keeps in each statement: the executor's evaluation state
// (what push-down left to the service is in qdb/statement_parts.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sql/like_pattern.h"

struct SubqueryRows;
struct STMT;
struct SQLNODE;

struct statementExecState {
    // The executor's evaluator, handed to the planner for the values it writes
    // into service criteria at each run (OptimizeToRun, sql/exec/execute.h);
    // 0 or a code. Null: no value can be evaluated, and none is pushed down.
    int (*evaluateValue)(STMT* stmt, SQLNODE* node) = nullptr;
    std::map<std::string, patternOperatorPair> likeOperatorCache;  // by LIKE pattern
    int32_t evalDepth = 0;    // nesting of evaluation and parsing; too deep fails with 1094
    int32_t pendingCode = 0;  // informational code met during a run (1002), returned when it ends
    // Texts longer than their column's value buffer, whole, by the column node
    // that points at them; a field's described size does not bound its values.
    std::map<const void*, std::string> wholeTexts;
    // Key texts longer than their key's width, by number: such a key holds the
    // text's start and its number, so DISTINCT and grouping keep those values
    // apart and whole. Numbered by the text in ASCII lower case, as keys compare.
    std::vector<std::string> longKeys;
    std::map<std::string, uint32_t> longKeyNumbers;
    // Rows of subqueries that run once per execution, by subquery node; null
    // for a subquery that reads the enclosing row (sql/subquery_rows.h).
    std::map<const void*, std::shared_ptr<SubqueryRows>> subqueryRows;
};
