#include "odbc/statement_parse.h"

#include "odbc/handles.h"
#include "qdb/identifiers.h"
#include "sql/parse/lexer.h"
#include "sql/parse_context.h"

namespace {

// Runs one parse on the statement's own context, which writes what the parse
// finds straight into the statement; only the connection's name rule is read
// anew and the message goes to the error record. The statement's own tree is
// replaced through its owner, which frees an earlier tree; a caller's own
// pointer is simply written.
template <class Run>
[[nodiscard]] int parseFor(STMT* stmt, SQLNODELIST** tree, Run run) {
    ParseContext& context = stmt->parse;
    context.spacesAllowed = areSpacesAllowed(stmt);
    const bool owned = tree == stmt->parseTree.slot();
    SQLNODELIST* made = owned ? stmt->parseTree.get() : *tree;
    int rc = run(context, &made);
    if (owned) {
        if (made != stmt->parseTree.get()) stmt->parseTree.reset(made);
    } else {
        *tree = made;
    }
    stmt->error.setDetail(context.detail);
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
    const ParseContext& parsed = stmt->parse;
    if (!parsed.hasBatchRest || parsed.batchRestOffset >= text.size()) return false;
    std::size_t left = text.size() - parsed.batchRestOffset;
    SqlText rest = SkipBlanks(reinterpret_cast<SqlText>(text.data()) + parsed.batchRestOffset, &left);
    return left != 0 && *rest != 0;
}

BatchShape batchShape(STMT* stmt, QDB* qdb, std::string_view text) {
    BatchShape shape;
    StatementBatch batch;
    batch.text.assign(text);
    while (!batch.done) {
        // A context of its own per statement, with what can change a parse's
        // outcome: nothing of this look stays on the statement.
        ParseContext context;
        context.spacesAllowed = areSpacesAllowed(stmt);
        context.own.maxRows = stmt->maxRows;
        context.own.depth = stmt->execution.evalDepth;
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
