// The record loop: a nested loop over the FROM list, the first item outermost.
// Inner tables are rewound for every combination of the outer ones (with key
// restrictions taken from the outer records); a LEFT OUTER JOIN table that no
// record of matches gives one NULL row; the WHERE is tested on every
// combination.
#include "sql/exec/record_loop.h"

#include <cstring>

#include "base/internal_codes.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/record_reading.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "sql/exec/evaluate.h"
#include "sql/exec/execute.h"
#include "sql/node_access.h"
#include "sql/plan/service_operators.h"
#include "sql/statement_record.h"

namespace {

constexpr int NOT_MATCHED = 998;  // internal: the record fails its join condition

// After a failed call into the record cache: the connection's text goes to the statement.
[[nodiscard]] int tableFailed(STMT* stmt, int code) {
    if (stmt->dbc && stmt->dbc->qdb) QDBGetErrorMessage(stmt->dbc->qdb, stmt->error);
    return code;
}

// A value cut to its buffer (1002) is still a value: the run goes on and
// reports it when it ends.
[[nodiscard]] int evaluate(STMT* stmt, SQLNODE* node) {
    int code = EvaluateExpression(stmt, node);
    if (code != TLVX_ERR_TRUNCATED) return code;
    stmt->execution.pendingCode = code;
    return 0;
}

bool isTrue(const SQLNODE* node) { return !node->isNull && node->value.number == 1.0; }

// The table of the first item of a table's joined-to list stands on its NULL
// row, and the table is the right side of a LEFT OUTER JOIN: it owes that
// outer row only its own NULL row.
bool owesOnlyNullRow(const TableNode& t) {
    if (!t.joinLeft || t.innerJoin) return false;
    SQLNODE* left = AsTableItem(t.joinLeft).table;
    return left && AsTable(left).nullRow;
}

[[nodiscard]] int readNext(STMT* stmt, QDBTABLEDEF* def, bool idsOnly) {
    def->qdb->currentStatement = stmt;
    const RecordStep step = QDBNextRecord(def, idsOnly);
    if (step == RecordStep::OnRecord) stmt->inTransaction = true;
    else if (step != RecordStep::NoRecord)
        return tableFailed(stmt, stepCode(step));
    return stepCode(step);
}

// The value of an evaluated node as one restriction row's C type, value and length.
[[nodiscard]] int setRowValue(SQLNODE* value, restriction& row, std::list<std::string>& valueTexts) {
    void* data = nullptr;
    int code = NodeCValue(value, row.cType, data, row.length);
    if (code != 0) return code;
    row.value = data;
    if (row.cType == SQL_C_CHAR) {
        // The text is kept until the restriction is handed over.
        valueTexts.emplace_back(!value->isNull && value->value.text ? value->value.text : "");
        row.value = valueTexts.back().c_str();
        // A LIKE pattern is no literal text: without its analysis the
        // service cannot be asked, and the WHERE is tested here.
        if (row.op == opQDB::CT || row.op == opQDB::XCT) row.op = opQDB::NONE;
    }
    return 0;
}

// The key restrictions of one rewind of the table, from the current outer records.
[[nodiscard]] int restrictTable(STMT* stmt, SQLNODE* tableNode) {
    TableNode& t = AsTable(tableNode);
    if (t.keyRestrictionCount == 0) return 0;
    QDBSTATEMENT* service = stmt->serviceStatement;
    if (service && service->dbidSystemTable) return 0;
    std::vector<restriction> rows;
    std::list<std::vector<std::string>> listTexts;
    std::list<std::string> valueTexts;
    int termCount = 0;
    for (SQLNODE* c = t.firstKeyRestriction; c; c = AsComparison(c).nextKeyRestriction) {
        ComparisonNode& cmp = AsComparison(c);
        rows.emplace_back();
        ++termCount;
        rows.back().column = static_cast<uint16_t>(AsColumn(cmp.left).columnIndex);
        rows.back().op = getQuickBaseOpCodeFromSqlOpCode(stmt, c);
        if (rows.back().op == opQDB::ERR) return TLVX_ERR_WRONG_KIND;
        int code;
        if (cmp.op == OP_BETWEEN || cmp.op == OP_NOT_BETWEEN) {
            if ((code = evaluate(stmt, cmp.right)) != 0) return code;
            if ((code = evaluate(stmt, cmp.third)) != 0) return code;
            if ((code = setRowValue(cmp.right, rows.back(), valueTexts)) != 0) return code;
            restriction upper;
            upper.column = rows.back().column;
            upper.op = cmp.op == OP_BETWEEN ? opQDB::LE : opQDB::GT;
            rows.push_back(upper);
            ++termCount;
            if ((code = setRowValue(cmp.third, rows.back(), valueTexts)) != 0) return code;
        } else if ((code = fCTypeRgbValueCbValue(stmt, tableNode, c, rows, listTexts, valueTexts, termCount)) !=
                   0) {
            return code;
        }
        if (rows.back().op != opQDB::NONE) {
            cmp.pushedDown = 1;
            cmp.restrictedTable = t.tableDef;
        }
        if (termCount > MAX_CRITERIA_TERMS) {
            cmp.pushedDown = 0;
            break;
        }
    }
    int code = QDBRestrict(t.tableDef, rows);
    if (code != 0 && code != 3) return tableFailed(stmt, code);
    // Not sent after all: the driver tests these comparisons itself.
    if (code == 3)
        for (SQLNODE* c = t.firstKeyRestriction; c; c = AsComparison(c).nextKeyRestriction)
            AsComparison(c).pushedDown = 0;
    stmt->inTransaction = true;
    return 0;
}

[[nodiscard]] int rewindTable(STMT* stmt, SQLNODE* tableNode) {
    TableNode& t = AsTable(tableNode);
    // A SELECT standing in the FROM clause has no table of its own to read.
    if (!t.tableDef) return TLVX_ERR_NOT_SUPPORTED;
    int code = restrictTable(stmt, tableNode);
    if (code != 0) return code;
    t.tableDef->qdb->currentStatement = stmt;
    code = QDBRewind(t.tableDef);
    if (code != 0) return tableFailed(stmt, code);
    stmt->inTransaction = true;
    t.noMatchYet = 1;
    t.nullRow = 0;
    return 0;
}

[[nodiscard]] int rewindItem(STMT* stmt, SQLNODE* item) {
    TableItemNode& it = AsTableItem(item);
    TableNode& t = AsTable(it.table);
    bool onlyNull = owesOnlyNullRow(t);
    int code = rewindTable(stmt, it.table);
    if (code != 0) return code;
    if (!it.nextTable) return 0;
    for (;;) {
        bool record = false;
        if (!(t.joinCondition && onlyNull)) {
            code = readNext(stmt, t.tableDef, false);
            if (code != 0 && code != 1) return code;
            record = code == 0;
            onlyNull = false;
        }
        if (!record) {
            if (!t.joinCondition || t.innerJoin || t.nullRow) return RES_NO_DATA;
            t.nullRow = 1;
            onlyNull = true;
        }
        code = Rewind(stmt, it.nextTable);
        if (code != RES_NO_DATA) return code;
    }
}

}  // namespace

int NodeCValue(SQLNODE* value, int16_t& cType, void*& data, int64_t& length) {
    switch (value->valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        cType = SQL_C_DOUBLE;
        data = &value->value.number;
        length = 8;
        break;
    case TLVX_CHAR:
    case TLVX_NUMERIC:
        cType = SQL_C_CHAR;
        data = value->value.text;
        length = value->value.text ? static_cast<int64_t>(std::strlen(value->value.text)) : 0;
        break;
    case TLVX_DATE:
        cType = SQL_C_DATE;
        data = &value->value.date;
        length = 6;
        break;
    case TLVX_TIME:
        cType = SQL_C_TIME;
        data = &value->value.time;
        length = 6;
        break;
    case TLVX_TIMESTAMP:
        cType = SQL_C_TIMESTAMP;
        data = &value->value.timestamp;
        length = 16;
        break;
    case TLVX_BINARY: {
        // A length word, then the bytes.
        int64_t words = 0;
        if (value->value.binary) std::memcpy(&words, value->value.binary, sizeof words);
        cType = SQL_C_BINARY;
        data = value->value.binary ? value->value.binary + sizeof words : nullptr;
        length = words;
        break;
    }
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
    if (value->isNull) {
        data = nullptr;
        length = SQL_NULL_DATA;
    }
    return 0;
}

PushDownScope::PushDownScope(STMT* stmt, const SQLNODE* select)
    : stmt_(stmt),
      where_(stmt->pushDown.wherePushedDown),
      sorts_(stmt->pushDown.sortsPushedDown),
      idsOnly_(stmt->pushDown.idsOnly) {
    stmt->pushDown.wherePushedDown = AsSelect(select).wherePushed != 0;
    stmt->pushDown.sortsPushedDown = AsSelect(select).sortsPushed != 0;
    // Only the statement's own one-table SELECT may read nothing but record
    // ids: a subquery or another branch of a UNION needs its values.
    SQLNODE* root = stmt->parseTree.root();
    if (!root || AsRoot(root).statement != select || AsSelect(select).nextUnion) stmt->pushDown.idsOnly = false;
}

PushDownScope::~PushDownScope() {
    stmt_->pushDown.wherePushedDown = where_;
    stmt_->pushDown.sortsPushedDown = sorts_;
    stmt_->pushDown.idsOnly = idsOnly_;
}

int Rewind(STMT* stmt, SQLNODE* node) {
    switch (node ? node->nodeKind : 0) {
    case NODE_TABLE: return rewindTable(stmt, node);
    case NODE_TABLE_ITEM: return rewindItem(stmt, node);
    default: return TLVX_ERR_WRONG_KIND;
    }
}

int NextRecord(STMT* stmt, SQLNODE* tables, SQLNODE* where, bool idsOnly) {
    for (;;) {
        int code = tables && tables->nodeKind == NODE_TABLE ? NextSingleTableRecord(stmt, tables, idsOnly)
                                                            : NextTableListRecord(stmt, tables, idsOnly);
        // A WHERE the service evaluated completely for this SELECT is not tested again.
        if (code != 0 || !where || stmt->pushDown.wherePushedDown) return code;
        if ((code = evaluate(stmt, where)) != 0) return code;
        if (isTrue(where)) return 0;
    }
}

int NextTableListRecord(STMT* stmt, SQLNODE* item, bool idsOnly) {
    if (!item || item->nodeKind != NODE_TABLE_ITEM) return TLVX_ERR_WRONG_KIND;
    TableItemNode& it = AsTableItem(item);
    if (!it.nextTable) return loopThroughSingleTableRecords(stmt, item, it.table, idsOnly);
    for (;;) {
        int code = NextTableListRecord(stmt, it.nextTable, idsOnly);
        if (code == RES_NO_DATA) break;
        if (code != 0) return code;
        code = isThereOuterJoinPredicate(stmt, it.table);
        if (code != NOT_MATCHED) return code;
    }
    return loopThroughSingleTableRecords(stmt, item, it.table, idsOnly);
}

int loopThroughSingleTableRecords(STMT* stmt, SQLNODE* item, SQLNODE* table, bool idsOnly) {
    SQLNODE* inner = AsTableItem(item).nextTable;
    for (;;) {
        int code = NextSingleTableRecord(stmt, table, idsOnly);
        if (code != 0) return code;
        if (inner) {
            code = Rewind(stmt, inner);
            if (code == 0) code = NextTableListRecord(stmt, inner, idsOnly);
            if (code == RES_NO_DATA) continue;
            if (code != 0) return code;
        }
        code = isThereOuterJoinPredicate(stmt, table);
        if (code != NOT_MATCHED) return code;
    }
}

int NextSingleTableRecord(STMT* stmt, SQLNODE* table, bool idsOnly) {
    TableNode& t = AsTable(table);
    if (t.joinCondition && t.nullRow) return RES_NO_DATA;
    if (owesOnlyNullRow(t)) t.nullRow = 1;
    if (!t.nullRow) {
        int code = readNext(stmt, t.tableDef, idsOnly);
        if (code != 1) return code;
    }
    if (!t.joinCondition || t.innerJoin || !t.noMatchYet) return RES_NO_DATA;
    t.nullRow = 1;
    return 0;
}

int isThereOuterJoinPredicate(STMT* stmt, SQLNODE* table) {
    TableNode& t = AsTable(table);
    if (!t.joinCondition || t.nullRow) return 0;
    // The record came through a join index that decides the condition.
    if (t.conditionByIndex && t.tableDef && t.tableDef->pushDown.joinPartner) {
        t.noMatchYet = 0;
        return 0;
    }
    int code = evaluate(stmt, t.joinCondition);
    if (code != 0) return code;
    if (!isTrue(t.joinCondition)) return NOT_MATCHED;
    t.noMatchYet = 0;
    return 0;
}

int fCTypeRgbValueCbValue(STMT* stmt, SQLNODE*, SQLNODE* comparison, std::vector<restriction>& rows,
                          std::list<std::vector<std::string>>& listTexts, std::list<std::string>& valueTexts,
                          int& termCount) {
    ComparisonNode& cmp = AsComparison(comparison);
    restriction& row = rows.back();
    if (cmp.right && cmp.right->nodeKind == NODE_VALUE_ITEM) {
        listTexts.emplace_back();
        for (SQLNODE* i = cmp.right; i; i = AsValueItem(i).nextValue) {
            SQLNODE* value = AsValueItem(i).expression;
            int code = evaluate(stmt, value);
            if (code != 0) return code;
            if (i != cmp.right) ++termCount;
            listTexts.back().push_back(crushToLower(sqlValueNodeToString(value)));
        }
        row.cType = SQL_C_CHAR;
        row.inValues = &listTexts.back();
        row.value = nullptr;
        row.length = listTexts.back().empty() ? SQL_NULL_DATA : 0;
        return 0;
    }
    int code = evaluate(stmt, cmp.right);
    if (code != 0) return code;
    return setRowValue(cmp.right, row, valueTexts);
}

int NextUnionBranch(STMT* stmt, SQLNODE*& select, SQLNODE*& tables, SQLNODE*& where) {
    select = AsSelect(select).nextUnion;
    SelectNode& s = AsSelect(select);
    SQLNODE* orderBy = s.orderBy;
    s.orderBy = nullptr;
    int prepared = ExecuteQuery(stmt, select, true);
    s.orderBy = orderBy;
    if (stmt->error.set(prepared) != SQL_SUCCESS) return -1;  // the code is on the statement
    clearPrefetchFlags(stmt);
    tables = s.tableList;
    where = s.where;
    int code;
    {
        PushDownScope scope(stmt, select);
        code = NextRecord(stmt, tables, where, false);
    }
    // Rows being materialised: the callers append one record per row.
    SelectNode& first = AsSelect(s.firstUnion ? s.firstUnion : select);
    if (first.rows) {
        const long records = static_cast<long>(first.rows->rows.size());
        first.currentRow = records - 1;
        first.rowCount = static_cast<int32_t>(records);
    }
    return code;
}

int nextRecordInUNION(STMT* stmt, SQLNODE*& select, SQLNODE*& tables, SQLNODE*& where, int code) {
    while (code == RES_NO_DATA && AsSelect(select).nextUnion)
        if ((code = NextUnionBranch(stmt, select, tables, where)) == -1) return -1;
    return code;
}

int NextChainRecord(STMT* stmt, SQLNODE*& select) {
    SQLNODE* tables = AsSelect(select).tableList;
    SQLNODE* where = AsSelect(select).where;
    int code;
    {
        PushDownScope scope(stmt, select);
        code = NextRecord(stmt, tables, where, false);
    }
    if (code == RES_NO_DATA && AsSelect(select).nextUnion)
        code = nextRecordInUNION(stmt, select, tables, where, code);
    return code;
}

void clearPrefetchFlags(STMT* stmt) {
    if (!stmt->dbc || !stmt->dbc->qdb) return;
    for (auto& [dbid, complete] : stmt->dbc->qdb->cache.tableComplete) complete = false;
}
