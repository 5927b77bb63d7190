// Running a checked statement tree. A SELECT is set up here: its service
// statement runs, its tables are rewound onto the first row, and unless the
// rows can stream from the record loop in order they are materialised by
// sorting, grouping, DISTINCT and keyset building. Writes and data definition
// have their own handlers.
#include "sql/exec/execute.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/internal_codes.h"
#include "base/settings_table.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/service_statement.h"
#include "qdb/system_tables.h"
#include "sql/exec/data_definition.h"
#include "sql/exec/distinct.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/fetch_position.h"
#include "sql/exec/grouping.h"
#include "sql/exec/modify.h"
#include "sql/node_access.h"
#include "sql/plan/optimize.h"
#include "sql/plan/pushdown_flags.h"
#include "sql/exec/record_loop.h"
#include "sql/exec/service_count.h"
#include "sql/exec/sorting.h"
#include "sql/service_prepare.h"
#include "sql/statement_record.h"
#include "sql/exec/subquery_rows.h"

namespace {

// SQL_DIAG_DYNAMIC_FUNCTION_CODE values of the statement kinds.
constexpr int32_t FUNCTION_SELECT = 85;

[[nodiscard]] int tableFailed(STMT* stmt, int code) {
    if (stmt->dbc && stmt->dbc->qdb) QDBGetErrorMessage(stmt->dbc->qdb, stmt->error);
    return code;
}

// The rows the cursor gives: TOP or SQL_ATTR_MAX_ROWS (rowLimit, -1 for
// TOP 0) leaves out the rest of a result held whole.
void publishRowCount(STMT* stmt, int32_t count) {
    if (count > 0 && stmt->rowLimit != 0) count = stmt->rowLimit < 0 ? 0 : std::min(count, stmt->rowLimit);
    stmt->rowsAffected = count < 0 ? 0 : count;
    stmt->rowCount = count;
    if (auto* fetched = static_cast<SQLULEN*>(stmt->ird.rowsProcessedPtr))
        *fetched = static_cast<SQLULEN>(static_cast<int64_t>(count));
}

void resetGetData(STMT* stmt) {
    stmt->fetch.getDataColumn = 0;
    stmt->fetch.getDataOffset = 0;
}

void emptyRecords(SelectNode& first) {
    if (first.rows && !first.rows->rows.empty()) {
        first.rows->rows.clear();
        first.rows->currentSet = false;
    }
    if (first.rows) {
        first.rows->folded = false;
        first.rows->packing = {};
    }
    first.distinctRows = 0;
}

// Duplicates go across the branches of a UNION written without ALL.
bool removesDuplicates(SQLNODE* select) {
    for (SQLNODE* s = select; s; s = AsSelect(s).nextUnion) {
        if (AsSelect(s).unionDistinct) return true;
    }
    return AsSelect(select).distinct != 0;
}

// Hands the ORDER BY of the tables that carry it to the service; takes it away
// again when the service cannot sort (rows of a service statement).
[[nodiscard]] int pushSorts(STMT* stmt, SelectNode& s) {
    std::vector<unsigned short> columns;
    std::vector<bool> descending;
    for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
        TableNode& t = AsTable(AsTableItem(item).table);
        if (t.sortColumnCount == 0) break;
        SQLNODE* sort = t.firstSortItem;
        for (int i = 0; i < t.sortColumnCount && sort; ++i, sort = AsSortItem(sort).nextSort) {
            columns.push_back(static_cast<unsigned short>(AsColumn(AsSortItem(sort).sortTerm).columnIndex));
            descending.push_back(AsSortItem(sort).descending != 0);
        }
        short code = QDBSort(t.tableDef, static_cast<unsigned short>(t.sortColumnCount), columns, descending);
        if (code == 0) {
            stmt->inTransaction = true;
            continue;
        }
        if (code != 3) return tableFailed(stmt, code);
        for (SQLNODE* undo = s.tableList; undo; undo = AsTableItem(undo).nextTable) {
            TableNode& u = AsTable(AsTableItem(undo).table);
            if (u.sortColumnCount == 0) break;
            short undone = QDBSort(u.tableDef, 0, columns, descending);
            if (undone != 0 && undone != 3) return tableFailed(stmt, undone);
            if (undone == 0) stmt->inTransaction = true;
        }
        s.sortPushedDown = 0;
        return 0;
    }
    return 0;
}

// Hands the parameters that the tree carries for a service statement to it,
// in chain order.
[[nodiscard]] int handOverParameters(STMT* stmt, SQLNODE* root) {
    if (!AsRoot(root).parametersAppended || !stmt->serviceStatement) return 0;
    for (SQLNODE* p = AsRoot(root).firstParameter; p; p = AsParameter(p).nextParameter) {
        int16_t cType = 0;
        void* data = nullptr;
        int64_t length = 0;
        if (NodeCValue(p, cType, data, length) != 0) return TLVX_ERR_NOT_SUPPORTED;
        const ServiceAnswer answer = QDBParameter(stmt->serviceStatement, AsParameter(p).ordinal, cType, data,
                                                  static_cast<long>(length));
        if (answer != ServiceAnswer::Done) return tableFailed(stmt, answerCode(answer));
        stmt->inTransaction = true;
    }
    return 0;
}

[[nodiscard]] int materialise(STMT* stmt, SQLNODE*& select, bool topLevel) {
    SelectNode& first = AsSelect(AsSelect(select).firstUnion ? AsSelect(select).firstUnion : select);
    bool materialised = false;
    emptyRecords(first);
    SelectNode& s = AsSelect(select);
    // Members that group beside members that do not: every member's rows are
    // made, and only the grouping members' folded.
    const bool mixed = UnionMixesGrouping(select);
    int code;
    if (((s.orderBy || s.hasAggregates) && !s.sortPushedDown) || mixed) {
        if ((code = Sort(stmt, select)) != 0) return code;
        materialised = first.rows && !first.rows->rows.empty();
    }
    if (s.groupBy || s.hasAggregates || mixed) {
        if ((code = GroupBy(stmt, select)) != 0) {
            emptyRecords(first);
            return code;
        }
        if (first.rows && !first.rows->rows.empty()) {
            materialised = true;
            copySortInfoFromScalartoScalar(select);
        }
    }
    if (removesDuplicates(select)) {
        // Moving the row mark cannot fail.
        (void)setCurrentRow(select, -1);
        if (first.rows) first.rowCount = static_cast<int32_t>(first.rows->rows.size());
        if ((code = Distinct(stmt, select)) != 0) {
            emptyRecords(AsSelect(AsSelect(select).firstUnion ? AsSelect(select).firstUnion : select));
            return code;
        }
        SelectNode& now = AsSelect(AsSelect(select).firstUnion ? AsSelect(select).firstUnion : select);
        if (now.rows && !now.rows->rows.empty()) materialised = true;
    }
    if (stmt->cursorType != SQL_CURSOR_FORWARD_ONLY && !materialised && topLevel &&
        setting(stmt->dbc->settings, keys::IGNOREKEYSET).empty()) {
        if ((code = Keyset(stmt, select)) != 0) return code;
    }
    if (topLevel) {
        SelectNode& now = AsSelect(AsSelect(select).firstUnion ? AsSelect(select).firstUnion : select);
        publishRowCount(stmt, now.rowCount);
    }
    return 0;
}

[[nodiscard]] int runSelect(STMT* stmt, SQLNODE* select, bool nested, bool topLevel) {
    SelectNode& s = AsSelect(select);
    SelectNode& first = AsSelect(s.firstUnion ? s.firstUnion : select);
    stmt->changedInTransaction = true;
    if (!stmt->serviceStatement) {
        stmt->dynamicFunctionCode = FUNCTION_SELECT;
        first.rowCount = -1;
    } else {
        stmt->dynamicFunctionCode = 0;
        RestoreServiceCount(stmt);
        // A count goes to the service only when its whole WHERE clause does.
        stmt->pushDown.wherePushedDown = predicatePushedDown(stmt, s.where, OP_ASSIGN);
        int rowCount = first.rowCount;
        int functionCode = stmt->dynamicFunctionCode;
        short code = executeServiceStatement(stmt, &rowCount, &functionCode);
        first.rowCount = rowCount;
        stmt->dynamicFunctionCode = functionCode;
        if (code != 0) return tableFailed(stmt, code);
        if ((code = static_cast<short>(RewriteServiceCount(stmt, select))) != 0) return code;
        stmt->inTransaction = true;
    }
    if (s.orderBy && s.sortPushedDown) {
        int code = pushSorts(stmt, s);
        if (code != 0) return code;
    }
    if (!nested) emptyRecords(first);
    int rewound = Rewind(stmt, s.tableList);
    s.sortsPushed = sortsPushedDown(s.orderBy);
    s.wherePushed = predicatePushedDown(stmt, s.where, OP_ASSIGN);
    // The statement's flags are this SELECT's while its rows are read. A
    // top-level run leaves them for the fetches that follow; a sub-run gives
    // the enclosing SELECT its own back when it ends.
    std::optional<PushDownScope> scope;
    if (topLevel) {
        stmt->pushDown.wherePushedDown = s.wherePushed;
        stmt->pushDown.sortsPushedDown = s.sortsPushed;
    } else {
        scope.emplace(stmt, select);
    }
    if (rewound == RES_NO_DATA) {
        if (topLevel) {
            stmt->resultKind = RESULT_QUERY;
            stmt->catalog.catalogSubKind = CatalogSubKind::None;
            publishRowCount(stmt, 0);
        }
        first.rowCount = 0;
        (void)setCurrentRow(select, -2);
        if (topLevel) resetGetData(stmt);
        // An aggregate over no rows still yields its one row; a later member
        // that groups its own.
        if (!s.firstAggregate && !UnionMixesGrouping(select)) return 0;
    } else if (rewound != 0) {
        return rewound;
    }
    if (topLevel) {
        stmt->resultKind = RESULT_QUERY;
        stmt->catalog.catalogSubKind = CatalogSubKind::None;
    }
    (void)setCurrentRow(select, -1);
    if (topLevel) resetGetData(stmt);
    return nested ? 0 : materialise(stmt, select, topLevel);
}

}  // namespace

int ExecuteQuery(STMT* stmt, SQLNODE* node, bool nested) {
    const bool topLevel = node == nullptr;
    if (topLevel) {
        stmt->execution.pendingCode = 0;
        stmt->execution.longKeys.clear();
        stmt->execution.longKeyNumbers.clear();
        ForgetHeldRows(stmt);
        stmt->rowsAffected = 0;
        stmt->rowCount = -1;
        if (auto* fetched = static_cast<SQLULEN*>(stmt->ird.rowsProcessedPtr))
            *fetched = static_cast<SQLULEN>(int64_t{-1});
        SQLNODE* root = stmt->parseTree.root();
        if (!root) return TLVX_ERR_WRONG_KIND;
        if (int code = handOverParameters(stmt, root)) return code;
        node = AsRoot(root).statement;
        // A streamed UNION leaves a later branch as the statement; a new run
        // starts again at the first.
        if (node && node->nodeKind == NODE_SELECT && AsSelect(node).firstUnion &&
            AsSelect(node).firstUnion != node) {
            node = AsSelect(node).firstUnion;
            AsRoot(root).statement = node;
        }
    }
    switch (node ? node->nodeKind : 0) {
    case NODE_SELECT: {
        int code = runSelect(stmt, node, nested, topLevel);
        return code == 0 && topLevel ? stmt->execution.pendingCode : code;
    }
    case NODE_CREATE_TABLE:
    case NODE_ALTER_TABLE:
    case NODE_DROP_TABLE:
    case NODE_PASSTHROUGH:
    case NODE_CREATE_INDEX:
    case NODE_DROP_INDEX: return ExecuteDataDefinition(stmt, node);
    case NODE_INSERT: return ExecuteInsert(stmt, node);
    case NODE_DELETE: return ExecuteDelete(stmt, node);
    case NODE_UPDATE: return ExecuteUpdate(stmt, node);
    default: return TLVX_ERR_WRONG_KIND;
    }
}

int OptimizeToRun(STMT* stmt, std::list<SQLNODE*>* nodes, SQLNODE* node, bool caseSensitive) {
    stmt->execution.evaluateValue = EvaluateExpression;
    return Optimize(stmt, nodes, node, caseSensitive);
}
