// The owner of a statement's parse tree (STMT::parseTree): replacing or
// destroying it frees the tree it held, so no path can drop a tree unfreed or
// free one twice. It reads like the node-list pointer it wraps.
#pragma once

#include <cstddef>

#include "sql/node.h"

class ParseTree {
public:
    ParseTree() = default;
    ~ParseTree() { FreeTree(list_); }
    ParseTree(const ParseTree&) = delete;
    ParseTree& operator=(const ParseTree&) = delete;

    // Frees the tree held and takes list (null: holds none).
    void reset(SQLNODELIST* list = nullptr) {
        if (list != list_) FreeTree(list_);
        list_ = list;
    }
    ParseTree& operator=(std::nullptr_t) {
        reset();
        return *this;
    }
    // Gives the tree up without freeing it.
    SQLNODELIST* release() {
        SQLNODELIST* list = list_;
        list_ = nullptr;
        return list;
    }
    // The address that Parse and the node allocators fill.
    SQLNODELIST** slot() { return &list_; }

    SQLNODELIST* get() const { return list_; }
    SQLNODELIST* operator->() const { return list_; }
    explicit operator bool() const { return list_ != nullptr; }
    bool operator==(std::nullptr_t) const { return list_ == nullptr; }
    // The root node, or null without a tree.
    SQLNODE* root() const { return RootOf(list_); }

private:
    SQLNODELIST* list_ = nullptr;
};
