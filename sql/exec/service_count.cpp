// Reading a service-answered record count through its pseudo table.
#include "sql/exec/service_count.h"

#include "base/internal_codes.h"

#include "base/constants.h"
#include "qdb/service_statement.h"
#include "sql/check/column_resolution.h"
#include "sql/node.h"
#include "sql/statement_record.h"

// Swaps a SELECT's aggregate for a column reference while a service-answered count is read, and
// swaps it back. The replaced parts are kept in service->countRewrite, whose saved flag pairs the
// two functions. While it is set a second rewrite returns at once, so the rewritten tree never
// overwrites the kept parts.
int RewriteServiceCount(STMT* stmt, SQLNODE* select) {
    QDBSTATEMENT* service = stmt->serviceStatement;
    if (!service || !service->countAnswered || service->countRewrite.saved) return 0;
    SelectNode& s = select->select;
    SQLNODE* item = s.selectList;
    if (!item) return 0;
    QDBSTATEMENT::countParts& parts = service->countRewrite;
    SQLNODELIST** tree = stmt->parseTree.slot();
    // The column node is built once and used again by later rewrites.
    if (!parts.column) {
        SQLNODE* column = AllocateNode(tree, NODE_COLUMN);
        if (!column) return TLVX_ERR_NO_MEMORY;
        initSqlColumnNode(column);
        column->column.columnName = AllocateString(tree, ColumnNameRecordCount);
        if (!column->column.columnName) return TLVX_ERR_NO_MEMORY;
        int code = CheckColumnReference(stmt, tree, column, false, false, nullptr, select);
        if (code != 0) return code;
        // Kept only after the check succeeds; a failure returns before the SELECT's clauses are
        // touched.
        parts.column = column;
    }
    parts.item = item;
    parts.aggregate = item->valueItem.expression;
    parts.where = s.where;
    parts.firstAggregate = s.firstAggregate;
    parts.hasAggregates = s.hasAggregates;
    parts.orderBy = s.orderBy;
    parts.saved = true;
    item->valueItem.expression = parts.column;
    s.where = nullptr;
    s.firstAggregate = nullptr;
    s.hasAggregates = 0;
    s.orderBy = nullptr;
    return 0;
}

void RestoreServiceCount(STMT* stmt) {
    QDBSTATEMENT* service = stmt ? stmt->serviceStatement : nullptr;
    if (!service || !service->countRewrite.saved) return;
    QDBSTATEMENT::countParts& parts = service->countRewrite;
    SQLNODE* root = stmt->parseTree.root();
    SQLNODE* select = root ? root->root.statement : nullptr;
    // Without a SELECT at the root there is nothing to put back, but the flags below are still
    // cleared.
    if (select && select->nodeKind == NODE_SELECT) {
        parts.item->valueItem.expression = parts.aggregate;
        select->select.where = parts.where;
        select->select.firstAggregate = parts.firstAggregate;
        select->select.hasAggregates = parts.hasAggregates;
        select->select.orderBy = parts.orderBy;
    }
    parts.saved = false;
    // The next rewrite needs a newly answered count.
    service->countAnswered = false;
}
