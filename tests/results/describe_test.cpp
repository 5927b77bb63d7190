// Query description from a parse tree as the semantic check leaves it: names
// and aliases, types by the SQL type table in the application's code set,
// length, precision and display size by type, nullability and updatability
// from the column definition. SELECT a AS x, b, a + 1.5, n FROM t.
#include <gtest/gtest.h>

#include "odbc/handles.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "results/results.h"
#include "sql/node.h"

namespace {

struct DescribeFixture : ::testing::Test {
    // Declared before dbc, which keeps its address; TearDown deletes dbc while env is still there.
    ENV env;
    DBC* dbc = new DBC(&env);
    QDB* qdb = nullptr;
    STMT* stmt = nullptr;
    QDBTABLEDEF* table = nullptr;
    SQLNODELIST* tree = new SQLNODELIST;

    // Makes one entry of the select list, hooks it behind the given one and returns it, so that
    // calls can be nested. A null alias leaves the entry without a name of its own.
    SQLNODE* item(SQLNODE* expression, const char* alias, SQLNODE* after) {
        SQLNODE* n = AllocateNode(&tree, NODE_VALUE_ITEM);
        n->valueItem.expression = expression;
        n->valueItem.alias = alias ? AllocateString(&tree, alias) : nullptr;
        if (after) after->valueItem.nextValue = n;
        return n;
    }

    // The index counts from 0 in the table's columns, while the describe calls count result
    // columns from 1.
    SQLNODE* column(SQLNODE* tableNode, int index, const char* name) {
        SQLNODE* c = AllocateNode(&tree, NODE_COLUMN);
        c->column.tableNode = tableNode;
        c->column.columnIndex = static_cast<int16_t>(index);
        c->column.columnName = AllocateString(&tree, name);
        c->column.qualifier = AllocateString(&tree, "t");
        return c;
    }

    void SetUp() override {
        qdb = new QDB(dbc);
        dbc->qdb = qdb;
        stmt = new STMT(dbc);
        // The definition belongs to the fixture, though a node of the tree points to it;
        // tableNodeCleanup deletes it.
        table = new QDBTABLEDEF(qdb);
        table->qdb = qdb;
        auto add = [&](const char* name, int16_t type, uint32_t size, int16_t scale, int16_t nullable,
                       int16_t updatable) {
            QDBCOLUMNDEF c;
            c.name = name;
            c.sqlType = type;
            c.columnSize = size;
            c.scale = scale;
            c.nullable = nullable;
            c.updatable = updatable;
            table->columns.push_back(c);
        };
        add("a", SQL_TIMESTAMP, 23, 0, 1, 1);  // stored in its ODBC 2 code
        add("b", SQL_INTEGER, 10, 0, 0, 0);
        add("n", SQL_NUMERIC, 19, 2, 1, 1);
        // The count is a field of its own and does not follow from the vector, so a column added
        // above needs it changed too.
        table->columnCount = 3;

        SQLNODE* root = AllocateNode(&tree, NODE_ROOT);
        SQLNODE* select = AllocateNode(&tree, NODE_SELECT);
        root->root.statement = select;
        SQLNODE* tableNode = AllocateNode(&tree, NODE_TABLE);
        tableNode->table.tableDef = table;
        SQLNODE* sum = AllocateNode(&tree, NODE_ARITHMETIC);
        // The sum has no column definition behind it, so its type and precision must be on the
        // node itself.
        sum->sqlType = SQL_DOUBLE;
        sum->precision = 15;
        SQLNODE* number = column(tableNode, 2, "n");
        number->precision = 19;
        number->scale = 2;
        SQLNODE* first = item(column(tableNode, 0, "a"), "x", nullptr);
        select->select.selectList = first;
        // Nested calls run from the inside out: b goes behind a, the sum behind b and n behind the
        // sum, which gives the order 1 to 4 that the tests use.
        item(number, nullptr, item(sum, nullptr, item(column(tableNode, 1, "b"), nullptr, first)));
        // The statement holds the tree from here on, and TearDown has to take it back before
        // deleting the statement.
        stmt->parseTree.reset(tree);
        stmt->prepared = true;
    }

    void TearDown() override {
        // Gives the tree up without freeing it, so that FreeTree below is the only one to do so.
        stmt->parseTree.release();
        tableNodeCleanup();
        delete stmt;
        dbc->qdb = nullptr;
        delete qdb;
        delete dbc;
    }

    void tableNodeCleanup() {
        // Cuts the tree off from the definition before the tree is freed, leaving the delete below
        // as the only one.
        for (SQLNODE* n : *tree)
            if (n->nodeKind == NODE_TABLE) n->table.tableDef = nullptr;
        FreeTree(tree);
        delete table;
    }

    SQLLEN attribute(SQLUSMALLINT column, SQLUSMALLINT attribute) {
        // Starts at a value no attribute here has, so an output left unwritten makes the caller's
        // check fail.
        SQLLEN v = -99;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLColAttributes(stmt, column, attribute, nullptr, 0, nullptr, &v))
            << stmt->error.code();
        return v;
    }

    std::string text(SQLUSMALLINT column, SQLUSMALLINT attribute) {
        // Filled beforehand, so that an expected empty string proves the call wrote its
        // terminator.
        char buffer[64] = "unwritten";
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQL_SUCCESS,
                  qdbSQLColAttributes(stmt, column, attribute, buffer, sizeof buffer, &length, nullptr));
        EXPECT_EQ(static_cast<size_t>(length), std::string(buffer).size());
        return buffer;
    }
};

TEST_F(DescribeFixture, PreparedSelectIsDescribed) {
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLNumResultCols(stmt, &count));
    EXPECT_EQ(4, count);
    EXPECT_EQ("x", text(1, SQL_COLUMN_NAME));
    EXPECT_EQ("x", text(1, SQL_COLUMN_LABEL));
    EXPECT_EQ("t", text(1, SQL_COLUMN_TABLE_NAME));
    EXPECT_EQ("b", text(2, SQL_COLUMN_NAME));
    EXPECT_EQ("", text(3, SQL_COLUMN_NAME));
    EXPECT_EQ("", text(3, SQL_COLUMN_TABLE_NAME));
    EXPECT_EQ("DOUBLE", text(3, SQL_COLUMN_TYPE_NAME));
    // 2 means that it is unknown whether the column can be updated; a computed value has no
    // definition to tell. Column b, defined with 0, reports read-only.
    EXPECT_EQ(2, attribute(3, SQL_COLUMN_UPDATABLE));
    EXPECT_EQ(22, attribute(3, SQL_COLUMN_DISPLAY_SIZE));
    EXPECT_EQ(0, attribute(2, SQL_COLUMN_NULLABLE));
    EXPECT_EQ(0, attribute(2, SQL_COLUMN_UPDATABLE));
    // Ten digits and a sign.
    EXPECT_EQ(11, attribute(2, SQL_COLUMN_DISPLAY_SIZE));
    // Precision 19 plus a sign and a decimal point.
    EXPECT_EQ(21, attribute(4, SQL_COLUMN_LENGTH));
    EXPECT_EQ(21, attribute(4, SQL_COLUMN_DISPLAY_SIZE));
    EXPECT_EQ(2, attribute(4, SQL_COLUMN_SCALE));
    EXPECT_EQ("b", text(2, SQL_DESC_BASE_COLUMN_NAME));
    // The select list has four entries, so 5 is just past its end. An unsupported attribute of a
    // valid column gets a different code, 1003.
    EXPECT_EQ(SQL_ERROR, qdbSQLColAttributes(stmt, 5, SQL_COLUMN_TYPE, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(1008, stmt->error.code());
    EXPECT_EQ(SQL_ERROR, qdbSQLColAttributes(stmt, 1, 20, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(1003, stmt->error.code());
}

TEST_F(DescribeFixture, DateCodesFollowTheApplicationsVersion) {
    EXPECT_EQ(SQL_TYPE_TIMESTAMP, attribute(1, SQL_COLUMN_TYPE));
    // The length is that of the C timestamp structure in bytes, while the precision is the 23
    // characters of the column definition.
    EXPECT_EQ(16, attribute(1, SQL_COLUMN_LENGTH));
    EXPECT_EQ(23, attribute(1, SQL_COLUMN_PRECISION));
    // The statement is not prepared again, so the code has to be worked out from the environment
    // at each call.
    env.odbcVersion = SQL_OV_ODBC2;
    EXPECT_EQ(SQL_TIMESTAMP, attribute(1, SQL_COLUMN_TYPE));
    EXPECT_EQ(23, attribute(1, SQL_COLUMN_DISPLAY_SIZE));
}

TEST_F(DescribeFixture, DescribeColCutsTheNameAndFillsTheRest) {
    // Room for the terminator only: "n" is cut to an empty string, its full length 1 is still
    // reported, and the other outputs are filled despite the warning.
    SQLCHAR name[1];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = -1;
    SQLULEN size = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              qdbSQLDescribeCol(stmt, 4, name, sizeof name, &nameLength, &type, &size, &digits, &nullable));
    EXPECT_STREQ("", (char*)name);
    EXPECT_EQ(1, nameLength);
    EXPECT_EQ(SQL_NUMERIC, type);
    EXPECT_EQ(19u, size);
    EXPECT_EQ(2, digits);
    EXPECT_EQ(1, nullable);
}

TEST_F(DescribeFixture, StatementWithoutResultColumns) {
    // Only the kind of the node changes. The select list is still in place, so the count of 0 has
    // to come from the kind of statement.
    stmt->parseTree->front()->root.statement->nodeKind = NODE_DROP_TABLE;
    SQLSMALLINT count = -1;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLNumResultCols(stmt, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(SQL_ERROR, qdbSQLColAttributes(stmt, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(1008, stmt->error.code());
    // Put back before TearDown, so that the node is freed as the kind it was built as.
    stmt->parseTree->front()->root.statement->nodeKind = NODE_SELECT;
}

}  // namespace
