// Query row cells over a hand-made result of literals (SELECT 'text', 42, NULL):
// evaluated values read piecewise end with SQL_NO_DATA exactly once, another
// column restarts the value, numbers take their default C type, and the
// bookmark is the row number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odbc/handles.h"
#include "qdb/qdb.h"
#include "results/results.h"
#include "sql/node.h"

namespace {

const char* const LONG_TEXT = "The quick brown fox jumps";  // 25 characters

struct QueryCells : ::testing::Test {
    ENV env;
    DBC* dbc = new DBC(&env);
    QDB* qdb = nullptr;
    STMT* stmt = nullptr;
    SQLNODELIST* tree = new SQLNODELIST;
    SQLNODE* select = nullptr;

    SQLNODE* item(SQLNODE* expression, SQLNODE* after) {
        SQLNODE* n = AllocateNode(&tree, NODE_VALUE_ITEM);
        n->valueItem.expression = expression;
        if (after) after->valueItem.nextValue = n;
        else
            select->select.selectList = n;
        return n;
    }

    void SetUp() override {
        qdb = new QDB(dbc);
        dbc->qdb = qdb;
        stmt = new STMT(dbc);
        SQLNODE* root = AllocateNode(&tree, NODE_ROOT);
        select = AllocateNode(&tree, NODE_SELECT);
        root->root.statement = select;
        select->select.firstUnion = select;
        select->select.currentRow = 0;
        SQLNODE* text = AllocateNode(&tree, NODE_STRING);
        text->valueType = TLVX_CHAR;
        text->sqlType = SQL_VARCHAR;
        text->isNull = 0;
        text->string.text = AllocateString(&tree, LONG_TEXT);  // the literal, as the parser leaves it
        text->value.text = text->string.text;
        SQLNODE* number = AllocateNode(&tree, NODE_NUMBER);
        number->valueType = TLVX_INTEGER;
        number->sqlType = SQL_INTEGER;
        number->isNull = 0;
        number->number.number = 42;
        number->value.number = 42;
        SQLNODE* null = AllocateNode(&tree, NODE_NULL);
        null->valueType = TLVX_CHAR;
        null->sqlType = SQL_VARCHAR;
        null->isNull = 1;
        item(null, item(number, item(text, nullptr)));
        stmt->parseTree.reset(tree);
        stmt->resultKind = RESULT_QUERY;
        stmt->fetch.rowNumber = 1;
    }

    void TearDown() override {
        delete stmt;
        dbc->qdb = nullptr;
        delete qdb;
        delete dbc;
    }

    SQLRETURN get(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN size, SQLLEN* length) {
        return qdbSQLGetData(stmt, column, cType, buffer, size, length);
    }
};

TEST_F(QueryCells, EvaluatedTextInPiecesThenNoData) {
    std::string whole;
    char piece[8];
    SQLLEN length = 0;
    std::vector<SQLLEN> lengths;
    SQLRETURN rc;
    while ((rc = get(1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt->error.code();
        whole += piece;
        lengths.push_back(length);
        ASSERT_LT(lengths.size(), 10u) << "never ends";
    }
    EXPECT_EQ(LONG_TEXT, whole);
    EXPECT_EQ((std::vector<SQLLEN>{25, 18, 11, 4}), lengths);
    EXPECT_EQ(1038, stmt->error.code());
    EXPECT_EQ(SQL_NO_DATA, get(1, SQL_C_CHAR, piece, sizeof piece, &length));

    // Another column, then back: the value starts again.
    SQLINTEGER n = 0;
    ASSERT_EQ(SQL_SUCCESS, get(2, SQL_C_SLONG, &n, 0, &length));
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, get(1, SQL_C_CHAR, piece, sizeof piece, &length));
    EXPECT_STREQ("The qui", piece);
}

TEST_F(QueryCells, NumbersTakeTheirDefaultCType) {
    SQLINTEGER n = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, get(2, SQL_C_DEFAULT, &n, 0, &length));
    EXPECT_EQ(42, n);
    EXPECT_EQ(4, length);
    EXPECT_EQ(SQL_NO_DATA, get(2, SQL_C_DEFAULT, &n, 0, &length));
    stmt->fetch.getDataColumn = 0;  // as a fetch leaves it
    stmt->fetch.getDataOffset = 0;
    // Binary asked of a number gives its default C type, not raw bytes of a double.
    unsigned char bytes[8] = {};
    ASSERT_EQ(SQL_SUCCESS, get(2, SQL_C_BINARY, bytes, sizeof bytes, &length));
    EXPECT_EQ(4, length);
    std::memcpy(&n, bytes, 4);
    EXPECT_EQ(42, n);
}

TEST_F(QueryCells, NullsAndTheBookmark) {
    char buffer[8];
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, get(3, SQL_C_CHAR, buffer, sizeof buffer, &indicator));
    EXPECT_EQ(SQL_NULL_DATA, indicator);
    EXPECT_EQ(SQL_NO_DATA, get(3, SQL_C_CHAR, buffer, sizeof buffer, &indicator));
    EXPECT_EQ(SQL_ERROR, get(4, SQL_C_CHAR, buffer, sizeof buffer, &indicator));
    EXPECT_EQ(1008, stmt->error.code());
    // Column 0 right after a fetch is served (not taken for a repeated read).
    stmt->fetch.getDataColumn = 0;
    stmt->fetch.getDataOffset = 0;
    EXPECT_EQ(SQL_ERROR, get(0, SQL_C_SLONG, buffer, 0, &indicator));
    EXPECT_EQ(1008, stmt->error.code());
    stmt->useBookmarks = SQL_UB_VARIABLE;
    SQLINTEGER bookmark = 0;
    ASSERT_EQ(SQL_SUCCESS, get(0, SQL_C_SLONG, &bookmark, 0, &indicator)) << stmt->error.code();
    EXPECT_EQ(1, bookmark);
    // Before the first row there is nothing to read.
    select->select.currentRow = -1;
    EXPECT_EQ(SQL_ERROR, get(1, SQL_C_CHAR, buffer, sizeof buffer, &indicator));
    EXPECT_EQ(1007, stmt->error.code());
}

}  // namespace
