/*
 * Decides whether a subquery can run a single time per execution, and keeps the values of its rows
 * when it can. HeldRows looks the subquery up on the statement and classifies it at first sight;
 * appendCopyOf adds values to such an entry. ForgetHeldRows drops values and verdicts together, so
 * pointers returned earlier must not be used after it.
 */
#include "sql/exec/subquery_rows.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "sql/node_access.h"
#include "sql/node_walk.h"
#include "sql/statement_record.h"

namespace {

// Every column of the subquery (its UNION branches, derived tables and
// nested subqueries included) belongs to a table of its own; a column not yet
// bound to a table counts as reading outside.
bool readsOnlyItself(SQLNODE* subquery) {
    std::set<const SQLNODE*> tables;
    std::vector<const SQLNODE*> columns;
    // Tables are gathered in full before any column is judged, since a column may be met ahead of
    // its table.
    VisitSubtree(subquery, [&](SQLNODE* node) {
        if (node->nodeKind == NODE_TABLE) tables.insert(node);
        else if (node->nodeKind == NODE_COLUMN)
            columns.push_back(node);
    });
    for (const SQLNODE* column : columns)
        if (!tables.count(AsColumn(column).tableNode)) return false;
    return true;
}

}  // namespace

void SubqueryRows::appendCopyOf(const SQLNODE* value) {
    HeldValue& held = values.emplace_back();
    held.node = *value;
    if (value->isNull) return;
    switch (value->valueType) {
    case TLVX_CHAR:
    case TLVX_NUMERIC:
        if (!value->value.text) return;
        held.bytes.assign(value->value.text, std::strlen(value->value.text) + 1);
        // The copied node still points at the evaluated one's buffer, so it is aimed at the bytes
        // held here.
        held.node.value.text = held.bytes.data();
        break;
    case TLVX_BINARY: {
        if (!value->value.binary) return;
        int64_t count = 0;
        std::memcpy(&count, value->value.binary, sizeof count);
        // The length prefix is kept with the data: a count of 3 copies 11 bytes.
        held.bytes.assign(reinterpret_cast<const char*>(value->value.binary),
                          sizeof count + static_cast<size_t>(count > 0 ? count : 0));
        held.node.value.binary = reinterpret_cast<unsigned char*>(held.bytes.data());
        break;
    }
    default: break;
    }
}

SubqueryRows* HeldRows(STMT* stmt, SQLNODE* subquery) {
    auto& held = stmt->execution.subqueryRows;
    auto at = held.find(subquery);
    // A null verdict is stored too, which spares later rows the tree walk.
    if (at == held.end())
        at = held.emplace(subquery, readsOnlyItself(subquery) ? std::make_shared<SubqueryRows>() : nullptr).first;
    return at->second.get();
}

void ForgetHeldRows(STMT* stmt) { stmt->execution.subqueryRows.clear(); }
