#include "odbc/statement_parse.h"

#include <utility>

#include "odbc/handles.h"
#include "qdb/identifiers.h"
#include "sql/parse/lexer.h"
#include "sql/parse/parse_context.h"

namespace {

// What the parser reads of the statement's options and settings.
ParseContext contextOf(STMT* stmt) {
    ParseContext context;
    context.spacesAllowed = areSpacesAllowed(stmt);
    context.maxRows = stmt->maxRows;
    context.rowLimit = stmt->rowLimit;
    context.depth = stmt->execution.evalDepth;
    context.openQuery = stmt->openQuery;
    context.insertWithoutColumnList = stmt->insertWithoutColumnList;
    context.singleTable = stmt->pushDown.singleTable;
    return context;
}

// Runs one parse on a context made from the statement and gives the statement
// what the parse found. The statement's own tree is replaced through its
// owner, which frees an earlier tree; a caller's own pointer is simply written.
template <class Run>
[[nodiscard]] int parseFor(STMT* stmt, SQLNODELIST** tree, Run run) {
    ParseContext context = contextOf(stmt);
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

bool hasFurtherStatement(const STMT* stmt, std::string_view text) {
    if (!stmt->hasBatchRest || stmt->batchRestOffset >= text.size()) return false;
    std::size_t left = text.size() - stmt->batchRestOffset;
    SqlText rest = SkipBlanks(reinterpret_cast<SqlText>(text.data()) + stmt->batchRestOffset, &left);
    return left != 0 && *rest != 0;
}

BatchShape batchShape(STMT* stmt, QDB* qdb, std::string_view text) {
    BatchShape shape;
    StatementBatch batch;
    batch.text.assign(text);
    while (!batch.done) {
        // A context of its own per statement: nothing of this look stays on the statement.
        ParseContext context = contextOf(stmt);
        SQLNODELIST* tree = nullptr;
        if (ParseNextStatement(context, qdb, batch, &tree) != 0) {
            shape.complete = false;
            break;
        }
        const SQLNODE* root = RootOf(tree);
        const SQLNODE* statement = root ? root->root.statement : nullptr;
        shape.statements.push_back(
            {statement && statement->nodeKind == NODE_SELECT, root && root->root.firstParameter != nullptr});
        FreeTree(tree);
    }
    return shape;
}
