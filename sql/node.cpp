// Memory of a parse tree: nodes, tree-owned strings and record lists all hang on
// the node list whose first element is the root, and die together in FreeTree.
#include "sql/node.h"

#include <cstdlib>
#include <new>

#include "base/internal_codes.h"
#include "qdb/record_reading.h"
#include "sql/node_walk.h"

recordList::recordList() : current(), currentSet(false) {}

SQLNODE* RootOf(SQLNODELIST* tree) {
    if (!tree || tree->empty()) return nullptr;
    return tree->front();
}

SQLNODE* AllocateNode(SQLNODELIST** tree, sqlNode kind) {
    if (!tree || !*tree) return nullptr;
    SQLNODE* node = static_cast<SQLNODE*>(std::calloc(1, sizeof(SQLNODE)));
    if (!node) return nullptr;
    node->nodeKind = kind;
    node->valueType = TLVX_UNTYPED;
    node->sqlType = 0;
    node->precision = 0;
    node->scale = -1;
    node->isNull = 1;
    try {
        (*tree)->push_back(node);
    } catch (const std::bad_alloc&) {
        std::free(node);
        return nullptr;
    }
    return node;
}

char* AllocateSpace(SQLNODELIST** tree, size_t count) {
    SQLNODE* root = tree ? RootOf(*tree) : nullptr;
    if (!root || root->nodeKind != NODE_ROOT) return nullptr;
    try {
        if (!root->root.stringPool) root->root.stringPool = new StringPool;
        std::string* text = new std::string(count, '\0');
        try {
            root->root.stringPool->push_back(text);
        } catch (...) {
            delete text;
            throw;
        }
        return text->data();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

char* AllocateString(SQLNODELIST** tree, const char* text) {
    if (!text) text = "";
    return AllocateString(tree, std::string(text));
}

char* AllocateString(SQLNODELIST** tree, const std::string& text) {
    char* space = AllocateSpace(tree, text.size() + 1);
    if (!space) return nullptr;
    // The pool's string is the last one added; shrink it to the text's length
    // without reallocating, so the returned pointer stays valid.
    std::string* owned = RootOf(*tree)->root.stringPool->back();
    owned->assign(text);
    return owned->data();
}

int AllocateNumericNode(SQLNODELIST** tree, SQLNODE** node, uint32_t number) {
    *node = nullptr;
    SQLNODE* made = AllocateNode(tree, NODE_NUMBER);
    if (!made) return TLVX_ERR_NO_MEMORY;
    made->valueType = TLVX_INTEGER;
    made->sqlType = SQL_INTEGER;
    made->precision = 10;
    made->scale = 0;
    made->number.number = static_cast<double>(number);
    made->number.text = AllocateString(tree, std::to_string(number));
    if (!made->number.text) return TLVX_ERR_NO_MEMORY;
    *node = made;
    return 0;
}

int AllocateSortColumnsNode(SQLNODELIST** tree, SQLNODE** node, SQLNODE* sortTerm, bool descending) {
    *node = AllocateNode(tree, NODE_SORT_ITEM);
    if (!*node) return TLVX_ERR_NO_MEMORY;
    (*node)->sortItem.sortTerm = sortTerm;
    (*node)->sortItem.descending = descending ? 1 : 0;
    (*node)->sortItem.nextSort = nullptr;
    return 0;
}

void initSqlColumnNode(SQLNODE* node) {
    if (!node) return;
    node->nodeKind = NODE_COLUMN;
    node->valueType = TLVX_UNTYPED;
    node->sqlType = 0;
    node->precision = 0;
    node->scale = -1;
    node->isNull = 1;
    node->value = NodeValue{};
    ColumnNode& c = node->column;
    c.qualifier = nullptr;
    c.tableNode = nullptr;
    c.columnIndex = -1;
    c.valueText = nullptr;
    c.fromRow = 0;
    c.rowOffset = 0;
    c.rowLength = 0;
    c.sortKeyOffset = 0;
    c.sortKeyLength = 0;
    c.owningStatement = nullptr;
}

recordList* newRecordList(SQLNODELIST** tree) {
    SQLNODE* root = tree ? RootOf(*tree) : nullptr;
    if (!root || root->nodeKind != NODE_ROOT) throw std::bad_alloc();
    if (!root->root.recordLists) root->root.recordLists = new RecordListPool;
    recordList* list = new recordList;
    try {
        root->root.recordLists->push_back(list);
    } catch (...) {
        delete list;
        throw;
    }
    return list;
}

SQLNODE* ToNode(SQLNODELIST*, SQLNODE* node) { return node; }

namespace {

// Releases what hangs on this one node, without following its links.
void releaseOwn(SQLNODE* node) {
    switch (node->nodeKind) {
    case NODE_ROOT: {
        RootNode& r = node->root;
        if (r.stringPool) {
            for (std::string* s : *r.stringPool) delete s;
            delete r.stringPool;
            r.stringPool = nullptr;
        }
        if (r.recordLists) {
            for (recordList* l : *r.recordLists) delete l;
            delete r.recordLists;
            r.recordLists = nullptr;
        }
        break;
    }
    case NODE_AGGREGATE:
        delete node->aggregate.distinctValues;
        node->aggregate.distinctValues = nullptr;
        break;
    case NODE_TABLE:
        // Only frees: nothing to report.
        if (node->table.tableDef) (void)QDBCloseTable(node->table.tableDef);
        node->table.tableDef = nullptr;
        break;
    case NODE_PARAMETER:
        // An expansion to 0 bytes still holds a heap block: the pointer decides.
        std::free(node->parameter.dataBuffer);
        node->parameter.dataBuffer = nullptr;
        node->parameter.dataBufferSize = 0;
        break;
    default: break;
    }
}

// Releases what the statement preparation's parameter nodes hold; they may live
// outside the node list.
void releaseAppendedParameters(SQLNODE* root) {
    if (root->nodeKind != NODE_ROOT || !root->root.parametersAppended) return;
    for (SQLNODE* p = root->root.firstParameter; p; p = p->parameter.nextParameter) releaseOwn(p);
}

}  // namespace

void FreeTree(SQLNODELIST*& tree) {
    if (!tree) return;
    // Every node is in the list, so one pass releasing each node's own
    // attachments reaches them all without following a link; nodes are freed
    // only after that pass, so no release reads a freed node.
    if (SQLNODE* root = RootOf(tree)) releaseAppendedParameters(root);
    for (SQLNODE* node : *tree) releaseOwn(node);
    for (SQLNODE* node : *tree) std::free(node);
    delete tree;
    tree = nullptr;
}
