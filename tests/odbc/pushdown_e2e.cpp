// Push-down through the driver manager against the emulator: what QuickBase
// can evaluate arrives as its criteria and sort list, and the rows stay those
// the driver itself would give.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/odbc/odbc_fixture.h"
#include "tests/support/emulator.h"

namespace {

using Rows = std::vector<std::string>;
constexpr const char* TASKS = "bq8pttskx";

class PushDownE2E : public odbctest::OdbcFixture {
protected:
    // Every row of `sql` as its cells read as text joined by "|" ("-" for NULL).
    Rows rows(const std::string& sql) { return textRows(sql); }
};

// The id list request of a table (API_GenResultsTable): its query.
std::vector<std::string> listQueries(const std::string& dbid) {
    std::vector<std::string> out;
    for (const auto& r : qbemu::log())
        if (r.target == dbid && r.action == "API_GenResultsTable") out.push_back(r.field("query"));
    return out;
}

struct Case {
    std::string where;
    std::string query;  // the criteria the id list is asked with
    Rows rows;
};

std::string numbers(int from, int count) {
    std::string out;
    for (int i = from; i < from + count; ++i) out += ", " + std::to_string(i);
    return out;
}

// The service gets what it can evaluate, and the rows are those the driver
// gives when it evaluates everything itself.
TEST_F(PushDownE2E, WhereArrivesAsCriteria) {
    // clang-format off
    const Case cases[] = {
        {"Hours > 10 AND Status = 'in progress'",
         "({'10'.GT.'10'})AND({'24'.EX.'in progress'}OR{'24'.SW.'in progress '})",
         {"Design the mill", "Table of differences"}},
        // Hours shows one decimal place: = goes as the range of stored values
        // that read as the value, which the driver then tests.
        {"Hours IN (0, 0.5, 3)",
         "({'10'.GTE.'-0.05000001'}AND{'10'.LTE.'0.05000001'})OR({'10'.GTE.'0.44999999'}AND{'10'.LTE.'0.55000001'})"
         "OR({'10'.GTE.'2.94999999'}AND{'10'.LTE.'3.05000001'})",
         {"Write the notes", "Print tables", "Zero hours"}},
        {"Hours NOT IN (0, 0.5, 3) AND Hours < 5",
         "({'10'.XEX.'0'}AND{'10'.XEX.'.5'}AND{'10'.XEX.'3'}AND{'10'.XEX.''})AND({'10'.LT.'5'})",
         {"It's a 'quoted' task", "back\\slash & <angle>"}},
        {"Hours IS NULL", "{'10'.EX.''}", {"Orphan task"}},
        {"Task LIKE 'Print%' OR Task LIKE '%mill%'", "({'6'.SW.'Print'})OR({'6'.CT.'mill'})",
         {"Design the mill", "Print tables"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        qbemu::clearLog();
        EXPECT_EQ(c.rows, rows("SELECT Task FROM bq8pttskx WHERE " + c.where)) << c.where;
        const std::vector<std::string> queries = listQueries(TASKS);
        ASSERT_EQ(1u, queries.size()) << c.where;
        EXPECT_EQ(c.query, queries[0]) << c.where;
    }
}

// Hours shows one decimal place and record 9 stores 1.25, which reads 1.2;
// Priority shows none. Every operator finds, with what is sent, the rows the
// driver finds when it evaluates the comparison itself (Hours + 0 is not sent),
// and in one request for the id list.
TEST_F(PushDownE2E, EveryOperatorFindsWhatTheDriverReads) {
    const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
    const struct {
        const char* column;
        const char* value;
    } cases[] = {{"Hours", "1.2"}, {"Hours", "1.25"}, {"Hours", "1.22"}, {"Hours", "1.3"},
                 {"Hours", "0"},   {"Hours", "3"},    {"Priority", "2"}, {"Priority", "2.5"}};
    for (const auto& c : cases) {
        std::vector<std::string> wheres;
        for (const char* op : ops) wheres.push_back(std::string(op) + " " + c.value);
        wheres.push_back(std::string("IN (0.5, ") + c.value + ")");
        wheres.push_back(std::string("NOT IN (0.5, ") + c.value + ")");
        wheres.push_back(std::string("BETWEEN ") + c.value + " AND 12.5");
        for (const std::string& where : wheres) {
            const std::string column = c.column;
            const Rows want = rows("SELECT Task FROM bq8pttskx WHERE " + column + " + 0 " + where);
            qbemu::clearLog();
            EXPECT_EQ(want, rows("SELECT Task FROM bq8pttskx WHERE " + column + " " + where)) << column << where;
            EXPECT_EQ(1u, listQueries(TASKS).size()) << column << where;
        }
    }
    EXPECT_EQ(Rows({"back\\slash & <angle>"}), rows("SELECT Task FROM bq8pttskx WHERE Hours = 1.2"));
}

// At most 100 terms go to the service; past that the driver evaluates the
// WHERE itself and finds the same rows.
TEST_F(PushDownE2E, HundredTermsAreSentAndMoreAreNot) {
    // Each item of Hours, a field shown with one decimal place, is a range of two terms.
    for (int extra : {47, 48}) {
        qbemu::clearLog();
        const std::string sql = "SELECT Task FROM bq8pttskx WHERE Hours IN (0, 0.5, 3" + numbers(1000, extra) +
                                ")";
        EXPECT_EQ(Rows({"Write the notes", "Print tables", "Zero hours"}), rows(sql));
        const std::vector<std::string> queries = listQueries(TASKS);
        ASSERT_EQ(1u, queries.size());
        size_t terms = 0;
        for (size_t at = 0; (at = queries[0].find('{', at)) != std::string::npos; ++at) ++terms;
        EXPECT_EQ(extra == 47 ? 100u : 0u, terms);
    }
}

TEST_F(PushDownE2E, SingleTableOrderByArrivesAsSortList) {
    qbemu::clearLog();
    EXPECT_EQ(Rows({"Translate the paper|40.0", "Table of differences|20.0", "Design the mill|12.5",
                    "Punch cards|8.0", "Write the notes|3.0", "It's a 'quoted' task|2.0",
                    "back\\slash & <angle>|1.2", "Print tables|.5", "Zero hours|.0", "Orphan task|-"}),
              rows("SELECT Task, Hours FROM bq8pttskx ORDER BY Hours DESC"));
    std::vector<qbemu::LoggedRequest> lists;
    for (const auto& r : qbemu::log())
        if (r.target == TASKS && r.action == "API_GenResultsTable") lists.push_back(r);
    ASSERT_EQ(1u, lists.size());
    EXPECT_EQ("10.", lists[0].field("slist"));
    EXPECT_NE(std::string::npos, lists[0].field("options").find("sortorder-D"));
}

// Quotes, backslashes and braces are escaped, so a value matches only itself;
// alternatives and field references are never sent, the driver tests them.
TEST_F(PushDownE2E, HostileValuesRequestNothingBeyondTheMatchingRecords) {
    // clang-format off
    const Case cases[] = {
        {"Task = 'It''s a ''quoted'' task'", "{'6'.EX.'It''s a ''quoted'' task'}OR{'6'.SW.'It''s a ''quoted'' task '}",
         {"It's a 'quoted' task"}},
        {"Task = 'back\\slash & <angle>'", "{'6'.EX.'back\\\\slash & <angle>'}OR{'6'.SW.'back\\\\slash & <angle> '}",
         {"back\\slash & <angle>"}},
        {"Task = 'x''}OR{''3''.GT.''0'", "{'6'.EX.'x''}OR{''3''.GT.''0'}OR{'6'.SW.'x''}OR{''3''.GT.''0 '}", {}},
        {"Task LIKE 'x\\''}OR{''3''.GT.''0%'", "{'6'.SW.'x\\\\''}OR{''3''.GT.''0'}", {}},
        {"Task = 'Print tables OR Zero hours' AND Hours < 5", "{'10'.LT.'5'}", {}},
        {"Task = '_fid_7' AND Hours < 5", "{'10'.LT.'5'}", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        qbemu::clearLog();
        EXPECT_EQ(c.rows, rows("SELECT Task FROM bq8pttskx WHERE " + c.where)) << c.where;
        EXPECT_EQ(std::vector<std::string>{c.query}, listQueries(TASKS)) << c.where;
        // No match: no record is fetched at all.
        if (c.rows.empty() && c.query.find("'6'") != std::string::npos) {
            EXPECT_EQ(0u, qbemu::count("API_DoQuery")) << c.where;
        }
    }
}

}  // namespace
