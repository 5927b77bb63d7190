// Parsing for a statement handle: the parser sees only the statement's own
// parse context (STMT::parse), bound to the statement's fields it writes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "sql/parse/parse.h"

struct STMT;
struct QDB;

// Parse and ParseNextStatement on the statement: the message goes to its error
// detail text; the batch rest and the service form stay in its context, the
// row limit and the flags the grammar sets are its own fields. When tree is the statement's own parseTree slot, an earlier tree
// there is freed when a new one replaces it.
[[nodiscard]] int Parse(STMT* stmt, QDB* qdb, const char* text, std::size_t length, SQLNODELIST** tree);
[[nodiscard]] int ParseNextStatement(STMT* stmt, QDB* qdb, StatementBatch& batch, SQLNODELIST** tree);

// After a parse of `text` on the statement: a ";" ended its statement and
// more than blanks and comments follows it (a further statement of a batch).
bool hasFurtherStatement(const STMT* stmt, std::string_view text);

// What each statement of a batch is, read by parsing the whole text without
// running or checking anything; the reading stops at the first statement that
// does not parse (`complete` false).
struct BatchShape {
    struct Statement {
        bool select;   // a SELECT: it leaves a result
        bool markers;  // it holds parameter markers
    };
    std::vector<Statement> statements;
    bool complete = true;
};
BatchShape batchShape(STMT* stmt, QDB* qdb, std::string_view text);
