// Statements nested or chained without bound, through the driver manager:
// every operator counts against one nesting limit the parser enforces, a
// statement beyond it is refused with a diagnostic naming the limit, and one
// within it runs on the small stack of a pool thread as on the main one.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/small_stack.h"

namespace {

// "SELECT Task FROM Tasks WHERE " and `n` repetitions of a shape around the
// condition Hours = 8, which holds for "Punch cards" only.
struct Shape {
    const char* name;
    std::function<std::string(int)> where;
};

std::string repeat(const std::string& part, int n) {
    std::string out;
    out.reserve(part.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += part;
    return out;
}

// Each shape nests `n` levels deep in the tree.
// clang-format off
const Shape shapes[] = {
    {"AND chain", [](int n) { return "Hours = 8" + repeat(" AND Hours > 1", n); }},
    {"OR chain", [](int n) { return "Hours = 8" + repeat(" OR Hours = 999", n); }},
    {"sum chain", [](int n) { return "Hours = 8" + repeat(" + 0", n); }},
    {"product chain", [](int n) { return "Hours" + repeat(" * 1", n) + " = 8"; }},
    {"NOT nesting", [](int n) { return repeat("NOT (", n) + "Hours = 8" + repeat(")", n); }},
    {"parentheses", [](int n) { return repeat("(", n) + "Hours = 8" + repeat(")", n); }},
    {"negation", [](int n) { return "Hours = " + repeat("-(", n) + "8" + repeat(")", n); }},
    {"mixed chain", [](int n) { return "Hours = 8" + repeat(" AND (Hours > 1 OR Hours < 0 + 1 * 2)", n); }},
};
// clang-format on

class StatementDepthE2E : public odbctest::OdbcFixture {
protected:
    // The rows of Task, or "error <native>".
    std::vector<std::string> run(const std::string& where) {
        SQLHSTMT stmt = newStatement();
        const std::string sql = "SELECT Task FROM bq8pttskx WHERE " + where;
        std::vector<std::string> out;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (SQL_SUCCEEDED(rc)) {
            while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
                char cell[256] = {};
                SQLLEN length = 0;
                SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &length);
                out.push_back(cell);
            }
        }
        if (rc != SQL_NO_DATA) {
            out.push_back("error " + std::to_string(odbctest::firstNative(SQL_HANDLE_STMT, stmt)));
            message = odbctest::describe(SQL_HANDLE_STMT, stmt);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return out;
    }
    std::string message;
};

}  // namespace

// Far beyond the limit, whatever the operator: refused, and the diagnostic
// names the limit.
TEST_F(StatementDepthE2E, BeyondTheLimitIsRefusedNamingIt) {
    for (const Shape& s : shapes) {
        for (int n : {1700, 100000}) {
            EXPECT_EQ(run(s.where(n)), (std::vector<std::string>{"error 1094"})) << s.name << " " << n;
            EXPECT_NE(message.find("1600 levels"), std::string::npos) << message;
        }
    }
}

// Within the limit every shape runs and selects its one task, on the main
// stack; on the 256 KB stack of a pool thread it runs or is refused as too
// deep for that stack, and never overflows it. Chains cost no stack: they run
// there as well.
TEST_F(StatementDepthE2E, WithinTheLimitRunsOnEveryStack) {
    const std::vector<std::string> punchCards{"Punch cards"}, tooDeep{"error 1094"};
    for (const Shape& s : shapes) {
        // NOT nesting: an even number of NOTs keeps the condition.
        EXPECT_EQ(run(s.where(1500)), punchCards) << s.name;
        std::vector<std::string> small;
        testsupport::onSmallStack([&] { small = run(s.where(1500)); });
        EXPECT_TRUE(small == punchCards || small == tooDeep) << s.name << ": " << small.back();
    }
    for (const char* chain : {"AND chain", "mixed chain"}) {
        for (const Shape& s : shapes) {
            if (std::string(s.name) != chain) continue;
            std::vector<std::string> small;
            testsupport::onSmallStack([&] { small = run(s.where(1500)); });
            EXPECT_EQ(small, punchCards) << s.name;
            testsupport::onSmallStack([&] { small = run(s.where(2000)); });
            EXPECT_EQ(small, tooDeep) << s.name;
        }
    }
}

// A long AND chain in a join and in a DELETE: the join keys and the criteria
// are found along the whole chain, and the DELETE removes only its record.
TEST_F(StatementDepthE2E, LongChainsInJoinsAndWrites) {
    const std::string chain = repeat(" AND o.Amount > -1000", 1500);
    std::vector<std::string> rows;
    testsupport::onSmallStack([&] {
        rows = textRows(
            "SELECT o.[Order No], c.Name FROM bq9crmrdr o, bq9crmcst c WHERE o.Customer = "
            "c.[Customer Code] AND c.[Customer Code] = 'C-002'" +
            chain);
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"1003|Babbage & Sons"}));
    const size_t before = qbemu::records("bq8pttskx").size();
    SQLHSTMT stmt = newStatement();
    std::string sql = "DELETE FROM bq8pttskx WHERE Hours = 8" + repeat(" AND Hours > 1", 1500);
    SQLRETURN rc = SQL_ERROR;
    testsupport::onSmallStack([&] { rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); });
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << odbctest::describe(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    const auto after = qbemu::records("bq8pttskx");
    ASSERT_EQ(after.size(), before - 1);
    for (const auto& record : after) EXPECT_NE(record.at(6), "Punch cards");
}

// On a thread stack of 96 KB or less the guard keeps a floor too: 600
// nested parentheses, NOTs or negations are refused as on larger stacks
// (before the statement sends anything), never a crash.
TEST_F(StatementDepthE2E, DeepNestingIsRefusedOnTheSmallestStacks) {
    const std::vector<std::string> tooDeep{"error 1094"};
    for (std::size_t kb : {64, 96}) {
        for (const Shape& s : shapes) {
            const std::string name = s.name;
            if (name != "parentheses" && name != "NOT nesting" && name != "negation") continue;
            std::vector<std::string> got;
            testsupport::onSmallStack([&] { got = run(s.where(600)); }, kb * 1024);
            EXPECT_EQ(got, tooDeep) << kb << " KB, " << name;
        }
    }
}

// The process's first request made from a pool thread with a small stack:
// reading the trust store for it keeps its buffers off that stack. The
// connect sends nothing, so the statement's request is the first.
class SmallStackFirstRequestE2E : public odbctest::OdbcUnconnectedFixture {};

TEST_F(SmallStackFirstRequestE2E, ReadsOnA64KbStack) {
    ASSERT_TRUE(SQL_SUCCEEDED(connect(connectionString()))) << dbcDiagnostics();
    std::vector<std::string> got;
    testsupport::onSmallStack([&] { got = textRows("SELECT Task FROM bq8pttskx WHERE Hours = 8"); }, 64 * 1024);
    EXPECT_EQ(got, std::vector<std::string>{"Punch cards"});
}
