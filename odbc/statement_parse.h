// Parsing for a statement handle: the parser sees only a parse context, filled
// here from the statement's options and settings and copied back when it ends.
#pragma once

#include <cstddef>

#include "sql/parse/parse.h"

struct STMT;
struct QDB;

// Parse and ParseNextStatement on the statement: the message goes to its error
// detail text, the batch rest, row limit and the flags the grammar sets to its
// fields. When tree is the statement's own parseTree slot, an earlier tree
// there is freed when a new one replaces it.
[[nodiscard]] int Parse(STMT* stmt, QDB* qdb, const char* text, std::size_t length, SQLNODELIST** tree);
[[nodiscard]] int ParseNextStatement(STMT* stmt, QDB* qdb, StatementBatch& batch, SQLNODELIST** tree);
