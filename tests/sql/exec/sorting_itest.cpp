// Sorting against the emulator: ORDER BY results with NULLs, ties, DESC,
// several keys, UNION branches and outer joins, fetched row by row with the
// tables put back by bookmark; and the records Sort makes for them.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "qdb/record_reading.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/execute.h"
#include "sql/exec/fetch_position.h"
#include "sql/node_access.h"
#include "sql/exec/sort_records.h"
#include "sql/exec/sorting.h"
#include "tests/sql/engine_fixture.h"

namespace {

class SortingITest : public sqltest::EngineITest {
protected:
    int prepare(const std::string& sql) {
        int rc = EngineITest::prepare(sql);
        EXPECT_EQ(rc, 0) << sql << ": " << session.stmt->error.detail();
        return rc;
    }

    // A select-list column of the fetched row as text; "-" for NULL.
    // A select-list value of the fetched row as text; "-" for NULL. Plain
    // columns are read from their table, the rest evaluated (grouped and
    // DISTINCT values come from the records).
    std::string cell(SQLNODE* node, bool fromRecords) {
        if (node->nodeKind == NODE_COLUMN && !AsColumn(node).fromRow && !fromRecords) {
            SQLNODE* table = AsColumn(node).tableNode;
            if (AsTable(table).nullRow) return "-";
            char buffer[256];
            int64_t length = 0;
            short code = readCode(QDBGetData(AsTable(table).tableDef,
                                             static_cast<unsigned short>(AsColumn(node).columnIndex), 0,
                                             CellForm::Text, buffer, sizeof buffer, &length));
            if (code != 0) return "(code " + std::to_string(code) + ")";
            return length == SQL_NULL_DATA ? "-" : std::string(buffer, static_cast<size_t>(length));
        }
        if (int rc = EvaluateExpression(session.stmt, node)) return "(code " + std::to_string(rc) + ")";
        if (node->isNull) return "-";
        if (node->valueType == TLVX_CHAR || node->valueType == TLVX_NUMERIC) return node->value.text;
        char number[32];
        std::snprintf(number, sizeof number, "%g", node->value.number);
        return number;
    }
    // Every row of `sql` as "a|b" texts.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        if (prepare(sql)) return out;
        int rc = ExecuteQuery(session.stmt, nullptr, false);
        EXPECT_EQ(rc, 0) << sql << ": " << session.stmt->error.detail();
        for (;;) {
            SQLNODE* select = statement();
            if (FetchRow(session.stmt, select, SQL_FETCH_NEXT, 0) != 0) break;
            std::string row;
            bool fromRecords = AsSelect(statement()).distinctRows != 0;
            for (SQLNODE* i = AsSelect(select).selectList; i; i = AsValueItem(i).nextValue)
                row += (i == AsSelect(select).selectList ? "" : "|") +
                       cell(AsValueItem(i).expression, fromRecords);
            out.push_back(row);
        }
        return out;
    }
    // Runs only Sort over the prepared SELECT; its records.
    std::list<std::string> sortedRecords(const std::string& sql) {
        if (prepare(sql)) return {};
        SQLNODE* select = statement();
        EXPECT_EQ(ExecuteQuery(session.stmt, select, true), 0) << session.stmt->error.detail();
        EXPECT_EQ(Sort(session.stmt, select), 0) << session.stmt->error.detail();
        recordList* list = AsSelect(select).rows;
        if (!list) return {};
        // Packed records (groups folded as they are made) as laid out.
        std::list<std::string> out = list->rows;
        if (list->packing.active())
            for (std::string& r : out) {
                std::string laidOut;
                EXPECT_TRUE(UnpackRecord(list->packing, r, laidOut));
                r.swap(laidOut);
            }
        return out;
    }
};

using Rows = std::vector<std::string>;

}  // namespace

TEST_F(SortingITest, OrderByResults) {
    // Customers C-001..C-006: Credit Limit 50000, 1200.5, NULL, 75000, 0, 300;
    // City Zürich, London, Dublin, Paris, empty, london; VIP 1, 0, 0, 1, 0, 0.
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        // NULLs first ascending, last descending; a NULL apart from 0.
        {"SELECT [Customer Code], [Credit Limit] FROM {Customers} ORDER BY [Credit Limit]",
         {"C-003|-", "C-005|0.00", "C-006|300.00", "C-002|1200.50", "C-001|50000.00", "C-004|75000.00"}},
        {"SELECT [Customer Code] FROM {Customers} ORDER BY [Credit Limit] DESC",
         {"C-004", "C-001", "C-002", "C-006", "C-005", "C-003"}},
        // Ties keep the order the records came in; London and london are a tie.
        {"SELECT [Customer Code] FROM {Customers} ORDER BY VIP", {"C-002", "C-003", "C-005", "C-006", "C-001", "C-004"}},
        {"SELECT [Customer Code], City FROM {Customers} ORDER BY VIP DESC, City",
         {"C-004|Paris", "C-001|Zürich", "C-005|", "C-003|Dublin", "C-002|London", "C-006|london"}},
        // Negative and fractional amounts; the empty result.
        {"SELECT [Order No] FROM {Orders} ORDER BY Amount",
         {"1007", "1005", "1006", "1003", "1001", "1008", "1002", "1004"}},
        {"SELECT [Order No] FROM {Orders} WHERE Amount > 100000 ORDER BY Amount", {}},
        // The second branch sorts by the first one's position; rows of both
        // branches in one order.
        {"SELECT [Customer Code] FROM {Customers} WHERE VIP = 1 UNION ALL SELECT Customer FROM {Orders} "
         "WHERE Amount < 100 ORDER BY 1 DESC",
         {"C-004", "C-004", "C-003", "C-002", "C-001", ""}},
        // A customer without orders stands on the NULL row of Orders, which
        // sorts last descending and reads back as NULL.
        {"SELECT c.[Customer Code], o.[Order No] FROM {Customers} c LEFT OUTER JOIN {Orders} o "
         "ON o.Customer = c.[Customer Code] WHERE c.VIP = 0 ORDER BY o.[Order No] DESC",
         {"C-006|1008", "C-003|1007", "C-002|1003", "C-005|-"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

TEST_F(SortingITest, GroupedAndDistinctResults) {
    struct Case {
        const char* sql;
        Rows rows;
        // clang-format off
    } cases[] = {
        // London and london are one group, as they sort as one; the groups
        // are then ordered by their counts.
        {"SELECT City, COUNT(*) FROM {Customers} GROUP BY City ORDER BY COUNT(*) DESC, City",
         {"London|2", "|1", "Dublin|1", "Paris|1", "Zürich|1"}},
        {"SELECT VIP, SUM([Credit Limit]) FROM {Customers} GROUP BY VIP ORDER BY SUM([Credit Limit])",
         {"0|1500.50", "1|125000.00"}},
        // A grouped scalar call is read from its group's key.
        {"SELECT {fn UCASE(City)} AS u, COUNT(*) FROM {Customers} GROUP BY u", {"|1", "DUBLIN|1", "LONDON|2",
                                                                                "PARIS|1", "ZüRICH|1"}},
        {"SELECT DISTINCT City FROM {Customers} ORDER BY City DESC", {"Zürich", "Paris", "London", "Dublin", ""}},
        {"SELECT Customer FROM {Orders} UNION SELECT [Customer Code] FROM {Customers} WHERE VIP = 0 ORDER BY 1",
         {"", "C-001", "C-002", "C-003", "C-004", "C-005", "C-006"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

TEST_F(SortingITest, RecordsCarryTheirBranchAndBookmarks) {
    // Bytes 0-7 name the UNION branch that made the row; bookmarks follow the
    // keys, 0xFFFFFFFF for a table on its NULL row.
    std::list<std::string> records = sortedRecords(
        "SELECT c.[Customer Code], o.[Order No] FROM {Customers} c LEFT OUTER JOIN {Orders} o "
        "ON o.Customer = c.[Customer Code] WHERE c.[Customer Code] = 'C-005' ORDER BY 1");
    ASSERT_EQ(records.size(), 1u);
    const SelectNode& s = AsSelect(statement());
    const std::string& r = records.front();
    ASSERT_EQ(r.size(), static_cast<size_t>(s.rowLength));
    SQLNODE* producer = nullptr;
    std::memcpy(&producer, r.data(), sizeof producer);
    EXPECT_EQ(producer, statement());
    uint32_t customer = 0, order = 0;
    std::memcpy(&customer, r.data() + s.bookmarkOffset, 4);
    std::memcpy(&order, r.data() + s.bookmarkOffset + 4, 4);
    EXPECT_EQ(customer, 5u);
    EXPECT_EQ(order, 0xFFFFFFFFu);
    EXPECT_EQ(s.currentRow, -1);
    EXPECT_EQ(s.rowCount, 1);

    records = sortedRecords(
        "SELECT [Customer Code] FROM {Customers} WHERE VIP = 1 UNION ALL "
        "SELECT Customer FROM {Orders} WHERE [Order No] = 1003 ORDER BY 1");
    std::vector<SQLNODE*> branches;
    for (const std::string& record : records) {
        std::memcpy(&producer, record.data(), sizeof producer);
        branches.push_back(producer);
    }
    SQLNODE* second = AsSelect(statement()).nextUnion;
    EXPECT_EQ(branches, (std::vector<SQLNODE*>{statement(), second, statement()}));  // C-001, C-002, C-004

    // No row: no record, the current row after the last.
    records = sortedRecords("SELECT [Customer Code] FROM {Customers} WHERE VIP = 7 ORDER BY 1");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(AsSelect(statement()).currentRow, -2);
}
TEST_F(SortingITest, AggregateOverNoRowsStillMakesItsRecord) {
    std::list<std::string> records = sortedRecords(
        "SELECT COUNT(*), SUM([Credit Limit]) FROM {Customers} WHERE VIP = 7");
    ASSERT_EQ(records.size(), 1u);
    SQLNODE* count = AsSelect(statement()).firstAggregate;
    SQLNODE* sum = AsAggregate(count).nextAggregate;
    const std::string& r = records.front();
    ASSERT_EQ(r.size(), static_cast<size_t>(AsSelect(statement()).rowLength));
    EXPECT_EQ(r[AsAggregate(count).rowOffset + AsAggregate(count).rowLength], ' ');  // counts nothing
    EXPECT_EQ(r[AsAggregate(sum).rowOffset + AsAggregate(sum).rowLength], 'N');      // a NULL sum

    // Over rows, folded into the one group as they are made: the row whose
    // Credit Limit is NULL is neither counted nor summed.
    records = sortedRecords("SELECT COUNT([Credit Limit]), SUM([Credit Limit]) FROM {Customers}");
    ASSERT_EQ(records.size(), 1u);
    count = AsSelect(statement()).firstAggregate;
    sum = AsAggregate(count).nextAggregate;
    const std::string& folded = records.front();
    double counted = 0.0;
    std::memcpy(&counted, folded.data() + AsAggregate(count).rowOffset, sizeof counted);
    EXPECT_EQ(counted, 5.0);
    const std::string total = folded.substr(AsAggregate(sum).rowOffset, AsAggregate(sum).rowLength);
    EXPECT_EQ(total.substr(0, total.find_last_not_of(' ') + 1), "126500.50");
    EXPECT_EQ(folded[AsAggregate(sum).rowOffset + AsAggregate(sum).rowLength], ' ');
}

TEST_F(SortingITest, GroupedRecordsSortOnTheirGroupingKeysFirst) {
    // The COUNT in the ORDER BY is known only per group: the groups, folded
    // as the records are made (London and london are one, by the first
    // record's text), sort on City alone and hold empty room for that key.
    std::list<std::string> records = sortedRecords(
        "SELECT City, COUNT(*) FROM {Customers} GROUP BY City ORDER BY COUNT(*) DESC");
    const SelectNode& s = AsSelect(statement());
    SQLNODE* city = AsGroupItem(s.groupBy).groupTerm;
    const size_t width = static_cast<size_t>(AsColumn(city).rowLength);
    const size_t room = 8 + width + 1;  // the COUNT key's room
    std::vector<std::string> cities;
    for (const std::string& r : records) {
        ASSERT_EQ(r.size(), static_cast<size_t>(s.rowLength));
        std::string key = r.substr(8, width);
        cities.push_back(key.substr(0, key.find_last_not_of(' ') + 1));
        EXPECT_EQ(r.substr(room, 9), std::string(8, '\0') + ' ');
    }
    EXPECT_EQ(cities, (std::vector<std::string>{"", "Dublin", "London", "Paris", "Zürich"}));
}
