// Parse-tree memory: node defaults, tree-owned strings and record lists, and
// FreeTree releasing everything once (run under ASan to catch leaks and double frees).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sql/node.h"

namespace {

struct Tree {
    SQLNODELIST* list = new SQLNODELIST;
    SQLNODE* root = nullptr;
    Tree() { root = AllocateNode(&list, NODE_ROOT); }
    ~Tree() { FreeTree(list); }
};

TEST(ParseTreeTest, NewNodeHasHeaderDefaultsAndJoinsTheList) {
    Tree t;
    SQLNODE* n = AllocateNode(&t.list, NODE_SELECT);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->nodeKind, NODE_SELECT);
    EXPECT_EQ(n->valueType, TLVX_UNTYPED);
    EXPECT_EQ(n->sqlType, 0);
    EXPECT_EQ(n->precision, 0);
    EXPECT_EQ(n->scale, -1);
    EXPECT_EQ(n->isNull, 1);
    for (unsigned char b : n->value.bytes) EXPECT_EQ(b, 0);
    ASSERT_EQ(t.list->size(), 2u);
    EXPECT_EQ(RootOf(t.list), t.root);
    EXPECT_EQ(t.list->back(), n);
    EXPECT_EQ(t.root->root.stringPool, nullptr);
    EXPECT_EQ(t.root->root.recordLists, nullptr);
}

TEST(ParseTreeTest, TreeOwnedStrings) {
    Tree t;
    char* space = AllocateSpace(&t.list, 5);
    ASSERT_NE(space, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(space[i], '\0');
    std::memcpy(space, "abcd", 4);  // written in place
    char* empty = AllocateString(&t.list, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    char* name = AllocateString(&t.list, std::string("Customers"));
    EXPECT_STREQ(name, "Customers");
    EXPECT_STREQ(space, "abcd");
    ASSERT_NE(t.root->root.stringPool, nullptr);
    EXPECT_EQ(t.root->root.stringPool->size(), 3u);
}

TEST(ParseTreeTest, NumericAndSortNodes) {
    Tree t;
    SQLNODE* zero = nullptr;
    SQLNODE* big = nullptr;
    ASSERT_EQ(AllocateNumericNode(&t.list, &zero, 0), 0);
    ASSERT_EQ(AllocateNumericNode(&t.list, &big, 4294967295u), 0);
    EXPECT_EQ(zero->number.number, 0.0);
    EXPECT_STREQ(zero->number.text, "0");
    EXPECT_STREQ(big->number.text, "4294967295");
    EXPECT_EQ(big->precision, 10);
    EXPECT_EQ(big->valueType, TLVX_INTEGER);
    EXPECT_EQ(big->sqlType, SQL_INTEGER);
    EXPECT_EQ(big->scale, 0);
    SQLNODE* sort = nullptr;
    ASSERT_EQ(AllocateSortColumnsNode(&t.list, &sort, big, true), 0);
    EXPECT_EQ(sort->sortItem.sortTerm, big);
    EXPECT_EQ(sort->sortItem.descending, 1);
    EXPECT_EQ(sort->sortItem.nextSort, nullptr);
    EXPECT_EQ(ToNode(t.list, sort), sort);
}

TEST(ParseTreeTest, InitColumnKeepsNameAndClearsResolution) {
    Tree t;
    SQLNODE* c = AllocateNode(&t.list, NODE_COLUMN);
    c->column.columnName = AllocateString(&t.list, "Amount");
    c->column.fieldId = 7;
    c->column.tableNode = c;
    c->column.columnIndex = 3;
    c->valueType = TLVX_DOUBLE;
    c->isNull = 0;
    initSqlColumnNode(c);
    EXPECT_EQ(c->nodeKind, NODE_COLUMN);
    EXPECT_STREQ(c->column.columnName, "Amount");
    EXPECT_EQ(c->column.fieldId, 7);
    EXPECT_EQ(c->column.tableNode, nullptr);
    EXPECT_EQ(c->column.columnIndex, -1);
    EXPECT_EQ(c->valueType, TLVX_UNTYPED);
    EXPECT_EQ(c->isNull, 1);
}

TEST(ParseTreeTest, FreeTreeReleasesAttachmentsOnceAndNullsThePointer) {
    SQLNODELIST* list = new SQLNODELIST;
    SQLNODE* root = AllocateNode(&list, NODE_ROOT);
    SQLNODE* select = AllocateNode(&list, NODE_SELECT);
    root->root.statement = select;
    // A value-item chain whose aggregate holds a DISTINCT set: reached from the
    // root walk and again from the list.
    SQLNODE* item1 = AllocateNode(&list, NODE_VALUE_ITEM);
    SQLNODE* item2 = AllocateNode(&list, NODE_VALUE_ITEM);
    SQLNODE* agg = AllocateNode(&list, NODE_AGGREGATE);
    agg->aggregate.distinctValues = new std::set<std::string>{"a", "b"};
    agg->aggregate.expression = nullptr;
    item1->valueItem.expression = agg;
    item1->valueItem.nextValue = item2;
    item2->valueItem.expression = agg;  // shared: a node may be pointed at twice
    item2->valueItem.nextValue = nullptr;
    select->select.selectList = item1;
    // A table never opened, and a parameter with a data-at-execution buffer that
    // no walk from the root reaches.
    SQLNODE* table = AllocateNode(&list, NODE_TABLE);
    table->table.tableDef = nullptr;
    SQLNODE* item = AllocateNode(&list, NODE_TABLE_ITEM);
    item->tableItem.table = table;
    select->select.tableList = item;
    SQLNODE* param = AllocateNode(&list, NODE_PARAMETER);
    param->parameter.dataBuffer = static_cast<char*>(std::malloc(64));
    param->parameter.dataBufferSize = 64;
    recordList* rows = newRecordList(&list);
    rows->rows.push_back("row");
    EXPECT_FALSE(rows->currentSet);
    AllocateString(&list, "text");
    FreeTree(list);
    EXPECT_EQ(list, nullptr);
    FreeTree(list);  // a second free of the nulled pointer does nothing
    EXPECT_EQ(list, nullptr);
}

TEST(ParseTreeTest, LongChainsFreeWithoutRewalking) {
    // Freeing is linear in the list: 500000 chained items go in about a second,
    // even sanitized. Freeing that walked the rest of the chain again for each
    // item would take most of an hour; tests/CMakeLists.txt gives this test 60
    // seconds, so that such a change fails instead of passing slowly.
    Tree t;
    SQLNODE* select = AllocateNode(&t.list, NODE_SELECT);
    t.root->root.statement = select;
    SQLNODE* prev = nullptr;
    for (int i = 0; i < 500000; ++i) {
        SQLNODE* n = AllocateNode(&t.list, NODE_VALUE_ITEM);
        n->valueItem.expression = nullptr;
        n->valueItem.nextValue = nullptr;
        if (prev) prev->valueItem.nextValue = n;
        else
            select->select.selectList = n;
        prev = n;
    }
}

}  // namespace
