// What the SQL side keeps in each statement: what push-down left to the
// service, and the executor's evaluation state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sql/exec/like_pattern.h"

struct SubqueryRows;

struct statementPushDown {
    bool idsOnly = false;          // only record ids are needed
    bool wherePushedDown = false;  // the whole WHERE clause is evaluated by the service
    bool sortsPushedDown = false;  // the ORDER BY is evaluated by the service
    bool singleTable = false;      // the FROM clause (or UPDATE, DELETE) names one table
};

struct statementExecState {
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
