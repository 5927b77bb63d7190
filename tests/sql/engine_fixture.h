// What the engine tests against the emulator share: a session on the sample
// account, its tables by the short names the tests write in braces, and a
// statement parsed, checked and optimized as SQLExecute would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "odbc/statement_parse.h"
#include "sql/node_access.h"
#include "sql/plan/optimize.h"
#include "sql/check/semantic_check.h"
#include "sql/plan/check_and_plan.h"
#include "sql/exec/execute.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace sqltest {

// {Tasks}, {Projects}, {Customers} and {Orders} become their table names.
inline std::string withSampleTables(std::string sql) {
    for (auto [name, dbid] : {std::pair{"{Tasks}", "bq8pttskx"},
                              {"{Projects}", "bq8ptprjx"},
                              {"{Customers}", "bq9crmcst"},
                              {"{Orders}", "bq9crmrdr"}})
        for (size_t at; (at = sql.find(name)) != std::string::npos;) sql.replace(at, std::strlen(name), dbid);
    return sql;
}

class EngineITest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qbemu::reset(); }
    void SetUp() override {
        session.open();
        session.dbc->qdb->currentStatement = session.stmt;
    }

    SQLNODE* statement() const { return session.stmt->parseTree.root()->root.statement; }

    // Parses, checks and optimizes `sql` into the statement's tree; 0 or the
    // first failing code.
    [[nodiscard]] int prepare(const std::string& text) {
        std::string sql = withSampleTables(text);
        STMT* stmt = session.stmt;
        SQLNODELIST* tree = nullptr;
        int rc = Parse(stmt, session.dbc->qdb, sql.data(), sql.size(), &tree);
        if (!rc) rc = CheckAndPlan(stmt, &tree, RootOf(tree), false);
        stmt->parseTree.reset(tree);
        if (!rc) rc = OptimizeToRun(stmt, stmt->parseTree.get(), statement(), false);
        return rc;
    }

    qdbtest::Session session{qdbtest::dataSource("QBEmu")};
};

}  // namespace sqltest
