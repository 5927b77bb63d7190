// Preparing in the service layer: which parsed texts become service statements
// (and with what target, kind and report), the one-table and ids-only flags,
// parameters and release. No request is sent.
#include <gtest/gtest.h>

#include <string>

#include "odbc/statement_parse.h"
#include "qdb/service_statement.h"
#include "sql/service_prepare.h"
#include "tests/qdb/session_fixture.h"

namespace {

// Runs statement texts through the parser and then QDBPrepare on an opened session, and checks
// what comes back. The helper prepare() repeats that path for each text and packs the answer, the
// parse code, the push-down flags and the table found in the tree into one record, so that the
// table-driven tests compare plain values. The texts of a test share one statement and one QDB,
// which is why the helper resets the flags each time. A service statement in the record belongs to
// the test, which releases it with QDBFreeStatement. The last test calls QDBParameter and
// QDBFreeStatement directly.
struct Prepared {
    ServiceAnswer result = static_cast<ServiceAnswer>(-1);
    std::string tableText;
    QDBSTATEMENT* service = nullptr;
    // Holds the code of the first parse, or for a one-row answer that of the second parse which
    // replaces it; 0 means the text parsed.
    int errorCode = 0;
    bool singleTable = false, idsOnly = false;
    std::string treeTable;  // the first table the statement's tree reads
};

class ServiceStatementTest : public ::testing::Test {
protected:
    qdbtest::Session session;
    QDB* qdb = nullptr;

    // GoogleTest builds a new fixture for each test, so the session, its cache and the statement
    // are never carried from one test to the next.
    void SetUp() override { qdb = session.open(); }

    Prepared prepare(const std::string& text) {
        STMT* stmt = session.stmt;
        // As the statement preparer does: fresh flags, the parse, then the service layer.
        stmt->pushDown = statementPushDown{};
        // Opening a session leaves currentStatement null, so it has to be set by hand before the
        // service layer is called.
        qdb->currentStatement = stmt;
        // A failed parse does not end the helper: its code goes on to QDBPrepare, which decides
        // whether the text is answered anyway.
        int parsed = Parse(stmt, qdb, text.data(), text.size(), stmt->parseTree.slot());
        Prepared p;
        // Starts at a nonzero value, so the check for 0 below proves that QDBPrepare wrote the
        // count.
        unsigned short count = 9;
        p.result = QDBPrepare(qdb, stmt, parsed, p.tableText, &p.service, &count);
        EXPECT_EQ(0, count);
        if (!p.tableText.empty()) {
            // A one-row answer: the select of its pseudo table is made in place of the parse.
            stmt->parseTree.reset();
            // Starts as null, so the reset below leaves the statement without a tree if the second
            // parse hands none back.
            SQLNODELIST* tree = nullptr;
            parsed = ParseSelectAllFrom(qdb, p.tableText, &tree);
            stmt->parseTree.reset(tree);
        }
        p.errorCode = parsed;
        p.singleTable = stmt->pushDown.singleTable;
        p.idsOnly = stmt->pushDown.idsOnly;
        SQLNODE* root = stmt->parseTree.root();
        // The kind is checked before the select part is touched. For an UPDATE, a DELETE or a text
        // without a tree, treeTable stays empty.
        SQLNODE* statement = root ? root->root.statement : nullptr;
        if (statement && statement->nodeKind == NODE_SELECT && statement->select.tableList)
            p.treeTable = statement->select.tableList->tableItem.table->table.tableName;
        return p;
    }
};

// The tildes split the name: BQ2X3Y4Z5~12~FIELDS gives the target BQ2X3Y4Z5 with its case kept,
// the report 12 and the kind "fields" in lower case. A table name before the dbid is dropped,
// whether a space or an underscore parts them, so Orders_bq4xz2ab~vars has the target bq4xz2ab.
// Names without a dbid, such as msysconf, leave dbidSystemTable false. Of two tables in a FROM,
// the system table listed first still gives the target.
TEST_F(ServiceStatementTest, SystemTablesAndWritesToThem) {
    struct Case {
        const char* text;
        const char* kind;
        const char* target;
        const char* qid;
        bool dbidTable;
        // clang-format off
    } cases[] = {
        {"SELECT * FROM bq2x3y4z5~vars", "vars", "bq2x3y4z5", "", true},
        {"SELECT * FROM BQ2X3Y4Z5~12~FIELDS", "fields", "BQ2X3Y4Z5", "12", true},
        {"SELECT * FROM \"bq2x3y4z5~-1~fields\"", "fields", "bq2x3y4z5", "-1", true},
        {"SELECT * FROM \"Orders bq4xz2ab~pages\"", "pages", "bq4xz2ab", "", true},
        {"SELECT * FROM msysconf", "vars", "msysconf", "", false},
        {"SELECT * FROM Tables", "tables", "tables", "", false},
        {"select * from bq2x3y4z5~vars, t2", "vars", "bq2x3y4z5", "", true},
        // Writes keep the dbid as written and the word in lower case.
        {"UPDATE bq4xz2ab~fields SET a = 1", "fields", "bq4xz2ab", "", true},
        {"INSERT INTO BQ4XZ2AB~FIELDS (a) VALUES (1)", "fields", "BQ4XZ2AB", "", true},
        {"DELETE FROM Orders_bq4xz2ab~vars", "vars", "bq4xz2ab", "", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        Prepared p = prepare(c.text);
        ASSERT_EQ(ServiceAnswer::Done, p.result) << c.text;
        // Has to be an ASSERT, because the checks after it dereference the pointer.
        ASSERT_NE(nullptr, p.service) << c.text;
        EXPECT_EQ(c.kind, p.service->kind) << c.text;
        EXPECT_EQ(c.target, p.service->target) << c.text;
        EXPECT_EQ(c.qid, p.service->qid) << c.text;
        EXPECT_EQ(c.dbidTable, p.service->dbidSystemTable) << c.text;
        EXPECT_TRUE(p.tableText.empty()) << c.text;
        // The first letter picks out the selects, which must not carry the one-table flag; for the
        // writes either value passes.
        EXPECT_FALSE(p.singleTable && (c.text[0] == 'S' || c.text[0] == 's')) << c.text;
        EXPECT_EQ(0, QDBFreeStatement(p.service));
    }
}

// A WHERE made of one comparison with a quoted text gives that text as parameter1, on whichever
// side it stands. Neither the column nor the operator has to fit a page lookup: 'home.html' <> x
// still yields home.html. Two comparisons joined by AND, or a parameter marker, leave it empty.
TEST_F(ServiceStatementTest, PageNameComesFromTheOneComparison) {
    struct Case {
        const char* where;
        const char* page;
    } cases[] = {
        {"pagename = 'home.html'", "home.html"},
        {"'home.html' <> x", "home.html"},
        {"a = 'x' AND b = 'y'", ""},
        {"pagename = ?", ""},
    };
    for (const Case& c : cases) {
        Prepared p = prepare(std::string("SELECT * FROM bq2x3y4z5~pages WHERE ") + c.where);
        ASSERT_NE(nullptr, p.service) << c.where;
        EXPECT_EQ(c.page, p.service->parameter1) << c.where;
        EXPECT_EQ(QDBFreeStatement(p.service), 0);
    }
}

// These texts are answered NotHere and make no service statement, so the loop has nothing to
// release. The ids-only flag needs fid3 as the sole column and in lower case: FID3, or fid3 next
// to another column, leaves it false.
TEST_F(ServiceStatementTest, OrdinarySqlAndItsFlags) {
    struct Case {
        const char* text;
        bool singleTable, idsOnly;
        int errorCode;
        // clang-format off
    } cases[] = {
        {"SELECT fid3 FROM t", true, true, 0},
        {"SELECT FID3 FROM t", true, false, 0},
        {"SELECT * FROM a, b", false, false, 0},
        {"SELECT a, fid3 FROM t", true, false, 0},
        // Counts go through the SQL engine.
        {"SELECT COUNT(*) FROM Customers", true, false, 0},
        {"DELETE FROM bq4xz2ab~6", true, false, 0},
        {"UPDATE \"Orders bq4xz2ab\" SET a = 1", true, false, 0},
        // Not a variable and no number: the parse error stays.
        {"select @@countall", false, false, 1015},
        {"select @@identity;", false, false, 1015},
        {"select -7", false, false, 1015},
        {"select 7.5", false, false, 1015},
    };
    // clang-format on
    for (const Case& c : cases) {
        Prepared p = prepare(c.text);
        EXPECT_EQ(ServiceAnswer::NotHere, p.result) << c.text;
        EXPECT_EQ(nullptr, p.service) << c.text;
        EXPECT_EQ(c.singleTable, p.singleTable) << c.text;
        EXPECT_EQ(c.idsOnly, p.idsOnly) << c.text;
        // Compares only whether there was an error, so the 1015 in the table stands for any
        // nonzero code; the real one is printed on failure.
        EXPECT_EQ(c.errorCode != 0, p.errorCode != 0) << c.text << " " << p.errorCode;
    }
}

// White space around and between the words is skipped and the variable's case is folded, so the
// first text yields "@@identity". A bare number is answered from the pseudo table "int" and kept
// in bareNumber; 99999999999 is above 2147483647, the largest 32-bit int, and gives 0.
TEST_F(ServiceStatementTest, OneRowAnswers) {
    struct Case {
        const char* text;
        const char* table;
        int number;
        // clang-format off
    } cases[] = {
        {" \n SELECT\t@@IDENTITY \r\n", "@@identity", 0},
        {"select @@uid", "@@uid", 0},
        {"select @@newdbid", "@@newdbid", 0},
        {"select 7", "int", 7},
        {"select 99999999999", "int", 0},
    };
    // clang-format on
    const int newest = qdb->cache.lastRecordId;
    for (const Case& c : cases) {
        Prepared p = prepare(c.text);
        ASSERT_EQ(ServiceAnswer::Done, p.result) << c.text;
        // This is the code of the select made from the pseudo table, since prepare() has by then
        // replaced the first one.
        EXPECT_EQ(0, p.errorCode) << c.text;
        EXPECT_EQ(c.table, p.tableText) << c.text;
        // Read through the select of the pseudo table.
        EXPECT_EQ(c.table, p.treeTable) << c.text;
        ASSERT_NE(nullptr, p.service);
        EXPECT_EQ(c.table, p.service->kind);
        EXPECT_EQ(c.table, p.service->target);
        EXPECT_EQ(c.number, p.service->bareNumber) << c.text;
        EXPECT_EQ(QDBFreeStatement(p.service), 0);
    }
    // A keep-alive "select 1" leaves the newest record id (@@identity) alone.
    EXPECT_EQ(newest, qdb->cache.lastRecordId);
}

TEST_F(ServiceStatementTest, ParametersAndRelease) {
    // Lives on the stack and is left to its destructor; QDBFreeStatement is given one made with
    // new further down.
    QDBSTATEMENT statement(qdb);
    std::string longest(255, 'x'), tooLong(256, 'x');
    EXPECT_EQ(ServiceAnswer::Done, QDBParameter(&statement, 1, SQL_C_CHAR, longest.data(), 255));
    EXPECT_EQ(longest, statement.parameter1);
    // 255 characters still fit and 256 are refused. The refusal leaves the earlier value in
    // parameter1 untouched, as the check after the next one shows.
    EXPECT_EQ(ServiceAnswer::Refused, QDBParameter(&statement, 1, SQL_C_CHAR, tooLong.data(), 256));
    EXPECT_EQ(4, qdb->lastResult);
    EXPECT_EQ(longest, statement.parameter1);
    // A NULL value is accepted and stored with length 0, not with the negative SQL_NULL_DATA
    // marker.
    EXPECT_EQ(ServiceAnswer::Done, QDBParameter(&statement, 2, SQL_C_CHAR, nullptr, SQL_NULL_DATA));
    EXPECT_EQ(0, statement.parameter2Length);
    double value = 1;
    // A double is refused for a parameter number that takes text, and number 3 is refused even
    // with text.
    EXPECT_EQ(ServiceAnswer::Refused, QDBParameter(&statement, 1, SQL_C_DOUBLE, &value, 8));
    EXPECT_EQ(ServiceAnswer::Refused, QDBParameter(&statement, 3, SQL_C_CHAR, longest.data(), 1));
    EXPECT_EQ(0, QDBFreeStatement(nullptr));
    EXPECT_EQ(0, QDBFreeStatement(new QDBSTATEMENT(qdb)));
    // The 4 left by the refused long text does not outlast the calls after it.
    EXPECT_EQ(0, qdb->lastResult);
}

}  // namespace
