// A statement handle to parse with, outside any driver manager.
#pragma once

#include <memory>
#include <string>

#include "odbc/handles.h"
#include "odbc/settings.h"
#include "odbc/statement_parse.h"
#include "sql/parse/lexer.h"
#include "sql/parse/parse_context.h"
#include "tests/sql/tree_dump.h"

namespace parsetest {

struct Statement {
    ENV env;
    DBC dbc{&env};
    STMT stmt{&dbc};
    SQLNODELIST* tree = nullptr;

    explicit Statement(const char* nameRule = "lnunc") { setting(&dbc, keys::FIELDNAMECHARACTERS) = nameRule; }
    ~Statement() { FreeTree(tree); }

    [[nodiscard]] int parse(const std::string& sql) {
        FreeTree(tree);
        return Parse(&stmt, nullptr, sql.data(), sql.size(), &tree);
    }
    // The tree's text, or "error <code>: <detail>".
    std::string dump(const std::string& sql) {
        int rc = parse(sql);
        if (rc != 0) return "error " + std::to_string(rc) + ": " + stmt.error.detail();
        return treedump::node(RootOf(tree));
    }
    SQLNODE* statement() const { return RootOf(tree)->root.statement; }
};

// A position in a text and a token buffer, for calling the lexer and the token
// readers one at a time; the parse context starts with the given error detail.
struct Reader {
    Statement s;
    ParseContext context;
    std::string text;
    SqlText p;
    std::size_t left;
    std::unique_ptr<unsigned char[]> tok{new unsigned char[TOKEN_BUFFER_SIZE]};
    explicit Reader(std::string t, const char* detail = "") : text(std::move(t)) {
        p = reinterpret_cast<SqlText>(text.data());
        left = text.size();
        s.tree = new SQLNODELIST;
        AllocateNode(&s.tree, NODE_ROOT);
        context.detail = detail;
    }
    std::string rest() const { return std::string(reinterpret_cast<const char*>(p), left); }
    std::string token() const { return reinterpret_cast<char*>(tok.get()); }
    std::string detail() const { return context.detail; }
};

}  // namespace parsetest
