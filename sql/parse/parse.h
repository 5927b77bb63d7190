// The entry into the parser: one statement's text into a tree of nodes.
#pragma once

#include <cstddef>
#include <string>

#include "sql/node.h"

struct ParseContext;
struct QDB;

// Parses the statement at text[0..length) (a NUL also ends it) into a new tree
// in *tree; the caller frees any earlier tree first. 0, or a parser code with
// the message in context.detail; on failure no tree remains (*tree is
// null, or untouched when already the first word failed). context.form tells,
// whatever the code, whether the whole text is one the service layer answers.
// When a ";" ends the statement, context.hasBatchRest is set and the rest of the
// batch is the context.batchRestLength bytes at text + context.batchRestOffset;
// otherwise hasBatchRest is cleared.
[[nodiscard]] int Parse(ParseContext& context, QDB* qdb, const char* text, std::size_t length, SQLNODELIST** tree);

// The tree that "SELECT * FROM <table>" parses into, in a new *tree, built
// without a text: a one-row answer (context.form) is read through the select
// of its pseudo table. 0, or a driver code with no tree made.
[[nodiscard]] int ParseSelectAllFrom(QDB* qdb, const std::string& table, SQLNODELIST** tree);

// A batch of statements separated by ";", held once: each statement is parsed
// where the one before it ended, so a batch of n statements costs O(n).
struct StatementBatch {
    std::string text;
    std::size_t next = 0;                 // where the next statement begins
    std::size_t end = std::string::npos;  // where the batch's text ends
    bool done = false;                    // the last statement has been parsed
};

// Parses the next statement of the batch into *tree and moves past it.
[[nodiscard]] int ParseNextStatement(ParseContext& context, QDB* qdb, StatementBatch& batch, SQLNODELIST** tree);
