#include "odbc/statement_parse.h"

#include <utility>

#include "odbc/handles.h"
#include "qdb/identifiers.h"
#include "sql/parse/parse_context.h"

namespace {

// Runs one parse on a context made from the statement and gives the statement
// what the parse found. The statement's own tree is replaced through its
// owner, which frees an earlier tree; a caller's own pointer is simply written.
template <class Run>
[[nodiscard]] int parseFor(STMT* stmt, SQLNODELIST** tree, Run run) {
    ParseContext context;
    context.spacesAllowed = areSpacesAllowed(stmt);
    context.maxRows = stmt->maxRows;
    context.rowLimit = stmt->rowLimit;
    context.depth = stmt->execution.evalDepth;
    context.openQuery = stmt->openQuery;
    context.insertWithoutColumnList = stmt->insertWithoutColumnList;
    context.singleTable = stmt->pushDown.singleTable;
    const bool owned = tree == stmt->parseTree.slot();
    SQLNODELIST* made = owned ? stmt->parseTree.get() : *tree;
    int rc = run(context, &made);
    if (owned) {
        if (made != stmt->parseTree.get()) stmt->parseTree.reset(made);
    } else {
        *tree = made;
    }
    stmt->error.setDetail(std::move(context.detail));
    stmt->rowLimit = context.rowLimit;
    stmt->execution.evalDepth = context.depth;
    stmt->openQuery = context.openQuery;
    stmt->insertWithoutColumnList = context.insertWithoutColumnList;
    stmt->pushDown.singleTable = context.singleTable;
    stmt->hasBatchRest = context.hasBatchRest;
    stmt->batchRestOffset = context.batchRestOffset;
    stmt->batchRestLength = context.batchRestLength;
    return rc;
}

}  // namespace

int Parse(STMT* stmt, QDB* qdb, const char* text, std::size_t length, SQLNODELIST** tree) {
    return parseFor(stmt, tree, [&](ParseContext& context, SQLNODELIST** made) {
        return Parse(context, qdb, text, length, made);
    });
}

int ParseNextStatement(STMT* stmt, QDB* qdb, StatementBatch& batch, SQLNODELIST** tree) {
    return parseFor(stmt, tree, [&](ParseContext& context, SQLNODELIST** made) {
        return ParseNextStatement(context, qdb, batch, made);
    });
}
