// The SQL parser on arbitrary bytes, read as a batch of statements: every
// input ends in a parser code (no crash, leak, hang or stack overflow), the
// nesting depth is back where it was, a failure leaves no tree and a success a
// rooted one whose walk reaches no node twice, and a text found to be a
// one-row answer never parses. The first byte picks the name
// rule (multi-word table names or not) and a maximum-rows option.
#include <cstddef>
#include <cstdint>

#include "odbc/handles.h"
#include "odbc/settings.h"
#include "odbc/statement_parse.h"
#include "sql/node_walk.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ENV env;
    DBC dbc(&env);
    uint8_t choice = size > 0 ? data[0] : 0;
    setting(&dbc, keys::FIELDNAMECHARACTERS) = (choice & 1) ? "all" : "lnunc";
    STMT stmt(&dbc);
    stmt.maxRows = (choice & 2) ? 10 : 0;

    StatementBatch batch;
    batch.text.assign(reinterpret_cast<const char*>(data), size);
    for (int statements = 0; !batch.done && statements < 64; ++statements) {
        SQLNODELIST* tree = nullptr;
        int rc = ParseNextStatement(&stmt, nullptr, batch, &tree);
        // 1143, 1155, 1161: an escape's timestamp, date or time that is no calendar value.
        FUZZ_CHECK(rc == 0 || rc == 1001 || rc == 1011 || (rc >= 1013 && rc <= 1018) || rc == 1094 || rc == 1143 ||
                   rc == 1155 || rc == 1161);
        FUZZ_CHECK(stmt.execution.evalDepth == 0);
        // A one-row answer is never SQL: its tree is built apart, and the
        // parse's refusal stands for every other reader.
        const ServiceForm form = stmt.parse.form;
        const bool oneRow = form == ServiceForm::systemVariable || form == ServiceForm::bareNumber;
        FUZZ_CHECK(!oneRow || rc != 0);
        FUZZ_CHECK(oneRow == !stmt.parse.formTable.empty());
        if (rc == 0) {
            FUZZ_CHECK(tree && RootOf(tree)->nodeKind == NODE_ROOT && RootOf(tree)->root.statement);
            std::size_t nodes = 0;
            VisitSubtree(RootOf(tree), [&](SQLNODE*) { ++nodes; });
            FUZZ_CHECK(nodes <= tree->size());
        } else {
            FUZZ_CHECK(tree == nullptr);
        }
        FreeTree(tree);
    }
    return 0;
}
