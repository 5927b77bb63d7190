// A statement handle to parse with, outside any driver manager.
#pragma once

#include <string>

#include "odbc/handles.h"
#include "odbc/settings.h"
#include "sql/parse.h"
#include "tests/sql/tree_dump.h"

namespace parsetest {

struct Statement {
    ENV env;
    DBC dbc{&env};
    STMT stmt{&dbc};
    SQLNODELIST* tree = nullptr;

    explicit Statement(const char* nameRule = "lnunc") { setting(&dbc, keys::FIELDNAMECHARACTERS) = nameRule; }
    ~Statement() { FreeTree(tree); }

    int parse(const std::string& sql) {
        FreeTree(tree);
        return Parse(&stmt, nullptr, sql.data(), sql.size(), &tree);
    }
    // The tree's text, or "error <code>: <detail>".
    std::string dump(const std::string& sql) {
        int rc = parse(sql);
        if (rc != 0) return "error " + std::to_string(rc) + ": " + stmt.errorDetail;
        return treedump::node(RootOf(tree));
    }
    SQLNODE* statement() const { return RootOf(tree)->root.statement; }
};

}  // namespace parsetest
