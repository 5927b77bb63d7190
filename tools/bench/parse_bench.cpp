// Times the lexer and the parser over batches of statements separated by ";".
// Run by hand on a Release build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BENCH=ON
//   ninja -C build-bench parse_bench && build-bench/tools/bench/parse_bench
// The time per statement should not grow with the batch: a batch costs O(n).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "odbc/handles.h"
#include "odbc/settings.h"
#include "odbc/statement_parse.h"
#include "sql/parse/lexer.h"
#include "sql/parse_context.h"

namespace {

// clang-format off
const char* const shapes[] = {
    "SELECT a, b AS c, COUNT(DISTINCT d) FROM t%d x LEFT OUTER JOIN u ON x.k = u.k WHERE a > %d AND b LIKE 'x%%' "
    "{escape '!'} GROUP BY a, b HAVING COUNT(*) > 1 ORDER BY 1 DESC",
    "SELECT TOP 10 Last Modified By, {fn UCASE(name)} FROM [Projects %d] WHERE id IN (1, 2, 3, ?) OR d = {d "
    "'2024-02-29'}",
    "INSERT INTO t%d (a, b, c) VALUES (%d, 'it''s', 12.50)",
    "UPDATE t%d SET a = a + 1, b = NULL WHERE c BETWEEN %d AND 100",
    "DELETE FROM t%d WHERE a = %d AND NOT EXISTS (SELECT b FROM u WHERE u.b = a)",
};
// clang-format on

std::string batch(int statements) {
    std::string text;
    char buffer[512];
    for (int i = 0; i < statements; ++i) {
        // Shapes rotate by i % 5 and the number is put in as text, so i = 7 gives "INSERT INTO t7
        // (a, b, c) VALUES (7, 'it''s', 12.50)". A shape with a single %d ignores the second
        // argument.
        std::snprintf(buffer, sizeof buffer, shapes[i % 5], i, i);
        text += buffer;
        text += ";\n";
    }
    return text;
}

// Elapsed time on the monotonic clock, which wall-clock adjustments cannot disturb.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    ENV env;
    DBC dbc(&env);
    setting(&dbc, keys::FIELDNAMECHARACTERS) = "all";
    STMT stmt(&dbc);
    ParseContext context;
    std::unique_ptr<unsigned char[]> tok(new unsigned char[TOKEN_BUFFER_SIZE]);
    std::printf("%10s %12s %14s %14s\n", "statements", "bytes", "lexer ns/stmt", "parse ns/stmt");
    // With linear cost both ns/stmt columns stay about level; quadratic cost would make the last
    // row roughly 20 times the first.
    for (int n : {1000, 2000, 5000, 10000, 20000}) {
        std::string text = batch(n);
        auto start = std::chrono::steady_clock::now();
        // p points into text's own buffer, so text must stay unmodified until the lexer loop ends.
        SqlText p = reinterpret_cast<SqlText>(text.data());
        std::size_t left = text.size();
        long tokens = 0;
        for (;;) {
            tokenType cls;
            // Each call writes the new position and remaining length back through &p and &left, so
            // the next one resumes there. A nonzero result ends the loop just as TOKEN_END does,
            // and neither is counted.
            if (GetToken(&context, p, left, tok.get(), &cls, &p, &left, false, false) != 0 || cls == TOKEN_END)
                break;
            ++tokens;
        }
        double lexed = seconds(start);

        StatementBatch statements;
        statements.text = text;
        // The clock restarts after the batch text is copied, keeping that copy out of the parse
        // time.
        start = std::chrono::steady_clock::now();
        int parsed = 0;
        while (!statements.done) {
            SQLNODELIST* tree = nullptr;
            int rc = ParseNextStatement(&stmt, nullptr, statements, &tree);
            // Freed before rc is examined, so every way out of the loop has already released the
            // tree.
            FreeTree(tree);
            if (rc != 0) {
                // The batch ends in ";\n", so a nonzero rc with the text used up means the end,
                // not a failed statement.
                if (statements.next >= statements.text.size() || rc == PARSE_TEXT_ENDED) break;
                // parsed counts successes, so it is also the zero-based index of the failing
                // statement: 3 points to the UPDATE shape.
                std::fprintf(stderr, "statement %d failed: %d %s\n", parsed, rc, stmt.error.detail().c_str());
                return 1;
            }
            ++parsed;
        }
        double parsedSeconds = seconds(start);
        // Seconds become nanoseconds per statement: 0.002 s over 1000 statements prints 2000.
        std::printf("%10d %12zu %14.0f %14.0f   (%ld tokens, %d parsed)\n", n, text.size(), lexed * 1e9 / n,
                    parsedSeconds * 1e9 / n, tokens, parsed);
    }
    return 0;
}
