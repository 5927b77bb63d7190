// What the lexer and the parser read and write while they parse one statement.
// They see nothing else of the statement: Parse(STMT*) fills a context from the
// statement's settings and copies what the parse found back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ParseContext {
    std::string detail;                    // the message of the last refusal
    bool spacesAllowed = false;            // unquoted table names may run across single spaces
    int32_t maxRows = 0;                   // SQL_ATTR_MAX_ROWS; TOP and LIMIT stay within it
    int32_t rowLimit = 0;                  // the row limit TOP or LIMIT sets
    int32_t depth = 0;                     // nesting levels of the rules in progress
    bool openQuery = false;                // an ...OQ statement was read
    bool insertWithoutColumnList = false;  // an INSERT named no columns
    bool singleTable = false;              // an UPDATE or DELETE of one table
    // Where the rest of a batch begins, after the ";" that ended the statement.
    bool hasBatchRest = false;
    std::size_t batchRestOffset = 0;
    std::size_t batchRestLength = 0;
};
