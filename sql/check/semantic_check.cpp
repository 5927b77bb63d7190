// The semantic check: one walk over a parsed statement that opens its tables,
// resolves its column references, types every expression (operators through
// TypeCheck, aggregates by function) with the buffers their values need, and
// checks the statement's shape.
#include "sql/check/semantic_check.h"

#include "base/internal_codes.h"

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/helpers.h"
#include "convert/bcd.h"
#include "qdb/connection_settings.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "qdb/type_table.h"
#include "sql/scalar_context.h"
#include "sql/check/scalar_table.h"
#include "sql/check/column_resolution.h"
#include "sql/node_access.h"
#include "sql/node_walk.h"
#include "sql/record_layout.h"
#include "sql/select_steps.h"
#include "sql/statement_record.h"
#include "sql/type_adjust.h"
#include "sql/check/type_check.h"

namespace {

// What stays the same over one check: the statement, its node list and the rule for comparing
// names. The call operator re-enters SemanticCheck for a subtree, so a helper states just the
// context that may change on the way down: whether aggregates may stand there, the join scope and
// the owning statement node.
struct Check {
    STMT* stmt;
    SQLNODELIST** nodes;
    bool caseSensitive;

    int operator()(SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope, SQLNODE* parent) const {
        return SemanticCheck(stmt, nodes, node, aggregatesAllowed, caseSensitive, joinScope, parent);
    }
    // Two null names are equal and a null differs from a name, so two unqualified columns match on
    // their qualifiers while an unqualified one does not match t.x.
    bool same(const char* a, const char* b) const {
        if (!a || !b) return a == b;
        return caseSensitive ? std::strcmp(a, b) == 0 : strcmpi(a, b) == 0;
    }
};

// Each child of node in field order (through the walker), checked in the
// context given; the first failure ends it.
[[nodiscard]] int checkChildren(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope,
                                SQLNODE* parent) {
    int rc = 0;
    // The node itself is passed over, so the walk goes down to its children. A checked child is
    // pruned because check has already walked what lies below it; going on would check that
    // subtree a second time.
    WalkTree(node, [&](SQLNODE* n) {
        if (n == node) return Walk::Continue;
        rc = check(n, aggregatesAllowed, joinScope, parent);
        return rc ? Walk::Abort : Walk::Prune;
    });
    return rc;
}

// Stores the detail and hands the code back, so a caller can report and leave in one return
// statement. A null detail is stored as empty text and replaces whatever an earlier step had put
// there.
[[nodiscard]] int fail(STMT* stmt, int code, const char* detail) {
    stmt->error.setDetail(detail ? detail : "");
    return code;
}

// Sets the four type fields together, so none is left over from an earlier typing. The node's
// value and its buffers are not touched.
void typeAs(SQLNODE* node, int32_t valueType, SQLSMALLINT sqlType, int32_t precision, int16_t scale) {
    node->valueType = valueType;
    node->sqlType = sqlType;
    node->precision = precision;
    node->scale = scale;
}

void typeBoolean(SQLNODE* node) { typeAs(node, TLVX_INTEGER, SQL_BIT, 1, 0); }

// A value stored into a column must meet the column's type (a parameter takes it).
int checkStoredValue(STMT* stmt, SQLNODE* column, SQLNODE* value) {
    // A missing column or value has nothing to compare and passes. The four null result pointers
    // below mean that just the verdict on the assignment is wanted, with no type written into
    // either caller's node.
    if (!column || !value) return 0;
    return TypeCheck(stmt, column, value, OP_ASSIGN, nullptr, nullptr, nullptr, nullptr);
}

// TypeCheck writing the result's type into the operator node.
[[nodiscard]] int typeInto(STMT* stmt, SQLNODE* node, SQLNODE* left, SQLNODE* right, int op) {
    return TypeCheck(stmt, left, right, op, &node->valueType, &node->sqlType, &node->precision, &node->scale);
}

// The connection hangs on the root node of the list, so a list that does not start with a root
// yields null. Callers must cope with that: checkTable and checkColumnDefinitions answer with an
// error, while the name length test lets the name pass.
QDB* connectionOf(SQLNODELIST** nodes) {
    SQLNODE* root = nodes ? RootOf(*nodes) : nullptr;
    return root && root->nodeKind == NODE_ROOT ? AsRoot(root).qdb : nullptr;
}

// Without a name or a connection there is no limit to compare with, so the answer is false and the
// caller has to catch the missing part itself.
bool tableNameTooLong(QDB* qdb, const char* name) {
    return name && qdb && std::strlen(name) > static_cast<size_t>(QDBMaxTableNameLength(qdb));
}

// A new column reference naming column i of an opened table by its alias, and a
// new list item of `itemKind` to hold it; null when memory runs out.
SQLNODE* columnOfTable(SQLNODELIST** nodes, SQLNODE* table, unsigned i, sqlNode itemKind, SQLNODE*& item) {
    // The table must be open and i below its column count. The three allocations form a chain in
    // which a failed one skips the rest, so testing the name at the end covers them all. The new
    // column is not yet linked into the item, because the field that holds it depends on the
    // item's kind; the caller does that.
    TableNode& t = AsTable(table);
    SQLNODE* column = AllocateNode(nodes, NODE_COLUMN);
    item = column ? AllocateNode(nodes, itemKind) : nullptr;
    char* name = item ? AllocateString(nodes, t.tableDef->columns[i].name) : nullptr;
    if (!name) return nullptr;
    initSqlColumnNode(column);
    AsColumn(column).qualifier = t.alias;
    AsColumn(column).columnName = name;
    return column;
}

[[nodiscard]] int checkTable(const Check& check, SQLNODE* node, SQLNODE* parent) {
    STMT* stmt = check.stmt;
    TableNode& t = AsTable(node);
    if (t.derivedSelect) {
        // A SELECT in FROM answers to no outer query.
        int rc = check(t.derivedSelect, false, nullptr, nullptr);
        return rc;
    }
    QDB* qdb = connectionOf(check.nodes);
    if (tableNameTooLong(qdb, t.tableName)) return fail(stmt, CODE_TABLE_NAME_TOO_LONG, t.tableName);
    // The statement that owns the table decides how it is opened: a SELECT with a read-only cursor
    // opens it read-only, while an updatable SELECT and the changing statements open it for
    // writing. An owner of another kind, or none, is an error, so callers must pass the statement
    // node as parent.
    bool readOnly = false;
    switch (parent ? parent->nodeKind : 0) {
    case NODE_SELECT: readOnly = stmt->concurrency == SQL_CONCUR_READ_ONLY; break;
    case NODE_INSERT:
    case NODE_DELETE:
    case NODE_UPDATE:
    case NODE_CREATE_INDEX:
    case NODE_DROP_INDEX: break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    // The length test above lets a null name or connection through, so both are stopped here
    // before the name is copied into a string.
    if (!qdb || !t.tableName) return TLVX_ERR_WRONG_KIND;
    std::string name = t.tableName;
    qdb->currentStatement = stmt;
    QDBTABLEDEF* def = nullptr;
    // A read-only SELECT types the columns that need other tables' schemas
    // when it names them (FindColumn), so it reads only the schemas it needs.
    const bool deferRelations = readOnly && parent && parent->nodeKind == NODE_SELECT;
    short rc = QDBOpenTable(qdb, name, readOnly, &def, deferRelations);
    if (rc != 0) {
        // A failed open leaves no definition in the node, so later steps that test tableDef see
        // the table as not open. The message is fetched from the connection into the statement,
        // and the open's own code is returned unchanged.
        t.tableDef = nullptr;
        QDBGetErrorMessage(qdb, stmt->error);
        return rc;
    }
    t.tableDef = def;
    def->execution.tableNode = node;
    // A table without an alias goes by its own name, which lets duplicate detection and t.*
    // expansion compare aliases alone. FROM a, a is thereby a clash, while FROM a, a b is not.
    if (!t.alias) t.alias = t.tableName;
    return 0;
}

// FROM list: tables opened in FROM order, then alias clashes and join
// conditions from the last item back, once every table of the clause is open.
[[nodiscard]] int checkTableList(const Check& check, SQLNODE* item, SQLNODE* parent) {
    if (!item) return 0;
    TableItemNode& ti = AsTableItem(item);
    SQLNODE* table = ti.table;
    if (table) {
        int rc = checkTable(check, table, parent);
        if (rc) return rc;
    }
    // The recursion opens the rest of the list before anything below runs. For FROM a, b, c the
    // tables open as a, b, c, and the work below then happens for c, b and a as the calls return,
    // so a join condition can name a table that stands later in the clause.
    int rc = checkTableList(check, ti.nextTable, parent);
    if (rc || !table) return rc;
    // Comparing with later items is enough: a pair is met once, from its earlier member.
    for (SQLNODE* later = ti.nextTable; later; later = AsTableItem(later).nextTable) {
        SQLNODE* other = AsTableItem(later).table;
        if (other && check.same(AsTable(table).alias, AsTable(other).alias))
            return fail(check.stmt, CODE_DUPLICATE_ALIAS, AsTable(table).alias);
    }
    // Aggregates have no place in a join condition. The left side of the join is passed down as
    // the scope in which its columns are resolved.
    if (AsTable(table).joinCondition)
        return check(AsTable(table).joinCondition, false, AsTable(table).joinLeft, parent);
    return 0;
}

// Works in two passes: first the items are checked as columns, then their names are compared
// pairwise. Qualifiers play no part in the second pass, so with case ignored the list (A, B, a)
// fails when A meets a.
[[nodiscard]] int checkColumnList(const Check& check, SQLNODE* list, bool aggregatesAllowed, SQLNODE* joinScope,
                                  SQLNODE* parent) {
    int rc = 0;
    WalkTree(list, [&](SQLNODE* n) {
        if (n->nodeKind == NODE_COLUMN_ITEM) return Walk::Continue;
        rc = check(n, aggregatesAllowed, joinScope, parent);
        return rc ? Walk::Abort : Walk::Prune;
    });
    if (rc) return rc;
    for (SQLNODE* item = list; item; item = AsColumnItem(item).nextColumn) {
        SQLNODE* column = AsColumnItem(item).column;
        if (!column || column->nodeKind != NODE_COLUMN) continue;
        for (SQLNODE* later = AsColumnItem(item).nextColumn; later; later = AsColumnItem(later).nextColumn) {
            SQLNODE* other = AsColumnItem(later).column;
            if (other && other->nodeKind == NODE_COLUMN &&
                check.same(AsColumn(column).columnName, AsColumn(other).columnName))
                return fail(check.stmt, CODE_DUPLICATE_COLUMN, AsColumn(column).columnName);
        }
    }
    return 0;
}

// Makes `to` a copy of an aggregate, arithmetic or scalar node that is checked
// on its own: operands and arguments are shared, what the check attaches (its
// buffers, an aggregate's place in its chain and its set of values) is its own.
[[nodiscard]] int copyExpression(SQLNODE* from, SQLNODE* to) {
    *to = *from;
    // For arithmetic and scalar nodes the plain copy is enough, since the check that follows gives
    // the copy its own buffers. An aggregate needs more, because checkAggregate links it into a
    // chain and does not reset that link itself.
    if (to->nodeKind != NODE_AGGREGATE) return 0;
    AggregateNode& a = AsAggregate(to);
    // A link copied from the original would drag the original's successors along when the copy is
    // appended to the chain, and could close it into a loop.
    a.nextAggregate = nullptr;
    a.valueText = nullptr;
    // The copy gets an empty set of its own. With a shared one, a value seen by one of the two
    // aggregates would count as already seen by the other.
    if (a.distinctValues) {
        a.distinctValues = new (std::nothrow) std::set<std::string>;
        if (!a.distinctValues) return TLVX_ERR_NO_MEMORY;
    }
    return 0;
}

// Checks the terms in order and turns a bare number into the select item it points at. The term
// node is rewritten in place, so the sort item keeps its pointer and its direction. SelectCheck
// expands stars before coming here, so positions count real columns.
[[nodiscard]] int checkSortList(const Check& check, SQLNODE* list, bool aggregatesAllowed, SQLNODE* parent) {
    for (SQLNODE* item = list; item; item = AsSortItem(item).nextSort) {
        SQLNODE* term = AsSortItem(item).sortTerm;
        int rc = check(term, aggregatesAllowed, nullptr, parent);
        if (rc) return rc;
        if (!term || term->nodeKind != NODE_NUMBER) continue;
        // ORDER BY n: the n-th select-list column, resolved as if written.
        if (!parent || parent->nodeKind != NODE_SELECT) return TLVX_ERR_WRONG_KIND;
        double number = AsNumber(term).number;
        // A number outside 1 to 32767 becomes position 0, which is reported below as having no
        // such item. The range is tested before the cast, because converting a double that does
        // not fit into a long is undefined.
        long position = number >= 1 && number < 32768 ? static_cast<long>(number) : 0;
        SQLNODE* chosen = AsSelect(parent).selectList;
        // Position 3 takes two steps from the first item. A position past the end leaves chosen
        // null, but position 0 leaves it on the first item, which is why the test below looks at
        // both.
        for (long i = 1; chosen && i < position; ++i) chosen = AsValueItem(chosen).nextValue;
        if (position < 1 || !chosen)
            return fail(check.stmt, CODE_ORDER_POSITION,
                        ("ORDER BY " + std::string(AsNumber(term).text ? AsNumber(term).text : "") +
                         ": the select list has no such item")
                            .c_str());
        SQLNODE* expression = AsValueItem(chosen).expression;
        if (expression && (expression->nodeKind == NODE_AGGREGATE || expression->nodeKind == NODE_ARITHMETIC ||
                           expression->nodeKind == NODE_SCALAR)) {
            // ORDER BY 2 for COUNT(*) sorts as ORDER BY COUNT(*) would.
            rc = copyExpression(expression, term);
            // In SelectCheck the select list is checked after ORDER BY, so the copied expression
            // may still be untyped. Checking the copy types it, gives it its own buffers and, for
            // an aggregate, enters it in the select's chain.
            if (!rc) rc = check(term, aggregatesAllowed, nullptr, parent);
            if (rc) return rc;
            continue;
        }
        if (!expression || expression->nodeKind != NODE_COLUMN)
            return fail(check.stmt, CODE_ORDER_POSITION_KIND,
                        ("ORDER BY " + std::to_string(position) + ": that select item is a literal").c_str());
        char* qualifier = AsColumn(expression).qualifier;
        char* name = AsColumn(expression).columnName;
        // The number node becomes a column reference with the chosen item's names, and the check
        // below resolves it against this SELECT's tables just like a column written there.
        initSqlColumnNode(term);
        AsColumn(term).qualifier = qualifier;
        AsColumn(term).columnName = name;
        rc = check(term, aggregatesAllowed, nullptr, parent);
        if (rc) return rc;
    }
    return 0;
}

// The order matters: the table is opened first because the column list is resolved against it,
// then the values are typed, and only then are columns and values paired, since checkStoredValue
// needs both sides typed.
[[nodiscard]] int checkInsert(const Check& check, SQLNODE* node) {
    InsertNode& ins = AsInsert(node);
    int rc = check(ins.table, false, nullptr, node);
    if (rc) return rc;
    // INSERT without a column list gets one made from the table definition, in the table's column
    // order, so the rest of the function handles a single form.
    if (!ins.columnList && ins.table) {
        TableNode& t = AsTable(ins.table);
        SQLNODE* last = nullptr;
        for (unsigned i = 0; t.tableDef && i < t.tableDef->columnCount; ++i) {
            SQLNODE* item = nullptr;
            SQLNODE* column = columnOfTable(check.nodes, ins.table, i, NODE_COLUMN_ITEM, item);
            if (!column) return TLVX_ERR_NO_MEMORY;
            // Table and index are known here from the loop and are entered directly. The new items
            // still go through checkColumnList below like written ones.
            AsColumn(column).tableNode = ins.table;
            AsColumn(column).columnIndex = static_cast<int16_t>(i);
            AsColumnItem(item).column = column;
            (last ? AsColumnItem(last).nextColumn : ins.columnList) = item;
            last = item;
        }
    }
    rc = checkColumnList(check, ins.columnList, false, nullptr, node);
    if (rc) return rc;
    rc = check(ins.values, false, nullptr, node);
    if (rc) return rc;
    bool fromSelect = ins.values && ins.values->nodeKind == NODE_SELECT;
    // For INSERT ... SELECT the select list is the list of values; the check above has already
    // expanded its stars and typed it. Otherwise ins.values is itself the first value item.
    SQLNODE* value = !ins.values ? nullptr : fromSelect ? AsSelect(ins.values).selectList : ins.values;
    SQLNODE* column = ins.columnList;
    // Both lists advance in step. Running out of columns first means too many values; a column
    // left after the loop means too few. With columns (A, B) and VALUES (1), column stands on B at
    // the end and the count error is returned.
    for (; value; value = AsValueItem(value).nextValue, column = AsColumnItem(column).nextColumn) {
        if (!column) return fail(check.stmt, CODE_INSERT_COUNT, "INSERT: more values than columns");
        SQLNODE* expression = AsValueItem(value).expression;
        // An item without an expression is not type-checked but still uses up its column, so the
        // pairing of the following items stays right.
        if (!expression) continue;
        // The restriction to constants and scalar calls holds for VALUES; a SELECT may deliver
        // columns, arithmetic and aggregates. A negated number such as -5 has been folded into a
        // number by now and does not count as arithmetic.
        if (!fromSelect && !IsFixedValue(expression)) {
            switch (expression->nodeKind) {
            case NODE_SCALAR: break;
            case NODE_ARITHMETIC:
            case NODE_AGGREGATE:
            case NODE_COLUMN:
                return fail(check.stmt, CODE_INSERT_VALUE_KIND,
                            expression->nodeKind == NODE_COLUMN
                                ? ("INSERT ... VALUES: a column (" + std::string(AsColumn(expression).columnName) +
                                   ") as a value")
                                      .c_str()
                                : "INSERT ... VALUES: arithmetic or an aggregate as a value");
            default: return TLVX_ERR_WRONG_KIND;
            }
        }
        rc = checkStoredValue(check.stmt, AsColumnItem(column).column, expression);
        if (rc) return rc;
    }
    return column ? fail(check.stmt, CODE_INSERT_COUNT, "INSERT: fewer values than columns") : 0;
}

bool isNullLiteral(const SQLNODE* node) { return node && node->nodeKind == NODE_NULL; }

// The typing of one comparison of its left operand with `right`; a text
// literal that meets a date, time or timestamp is read as one.
[[nodiscard]] int typeComparison(const Check& check, SQLNODE* node, SQLNODE* right) {
    ComparisonNode& c = AsComparison(node);
    int rc = typeInto(check.stmt, node, c.left, right, c.op);
    // The literal is reinterpreted after a first typing has failed, so text that already fits
    // stays text. A zero from the coercion means the operands changed and are worth one more try;
    // otherwise the first error stands.
    if (rc == 0 || coerceStringToTypeOfTime(c.left, right) != 0) return rc;
    return typeInto(check.stmt, node, c.left, right, c.op);
}

// While this runs, the node's own type fields hold the common type of its operands, as typeInto
// writes it, and the LIKE and binary tests read it there. It is replaced by the Boolean type once
// those tests are done.
[[nodiscard]] int checkComparison(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope,
                                  SQLNODE* parent) {
    STMT* stmt = check.stmt;
    ComparisonNode& c = AsComparison(node);
    const bool between = c.op == OP_BETWEEN || c.op == OP_NOT_BETWEEN;
    // The operands in field order; a third one counts for BETWEEN only, and
    // LIKE's escape character is no operand.
    int operandCode = 0;
    WalkChildren(node, [&](SQLNODE* operand) {
        if (operand == c.escape || (operand == c.third && !between)) return Walk::Continue;
        operandCode = check(operand, aggregatesAllowed, joinScope, parent);
        return operandCode ? Walk::Abort : Walk::Continue;
    });
    if (operandCode) return operandCode;
    bool subquery = c.right && c.right->nodeKind == NODE_SELECT;
    if ((c.op == OP_IN || c.op == OP_NOT_IN) && subquery) {
        // IN (SELECT ...) becomes = ANY and NOT IN (SELECT ...) becomes <> ALL, so later code
        // needs no separate case for them. The quantifier is set first because both lines read the
        // original operator. The rewritten node then goes through the quantifier tests below.
        c.quantifier = c.op == OP_IN ? QUANT_ANY : QUANT_ALL;
        c.op = c.op == OP_IN ? OP_EQ : OP_NE;
    }
    // EXISTS asks whether rows come back, so its subquery may select any number of columns and
    // nothing is compared with a left operand.
    if (c.op == OP_EXISTS) {
        typeBoolean(node);
        return 0;
    }
    if (c.op == OP_IN || c.op == OP_NOT_IN) {
        for (SQLNODE* item = c.right; item && item->nodeKind == NODE_VALUE_ITEM;
             item = AsValueItem(item).nextValue) {
            SQLNODE* value = AsValueItem(item).expression;
            // The value list takes literals, parameters and the user name. A negative number
            // passes as NODE_NUMBER, because checking the operands has already folded its minus
            // sign.
            switch (value ? value->nodeKind : 0) {
            case NODE_STRING:
            case NODE_NUMBER:
            case NODE_PARAMETER:
            case NODE_USER:
            case NODE_DATE:
            case NODE_TIME:
            case NODE_TIMESTAMP: break;
            case NODE_ARITHMETIC:
            case NODE_AGGREGATE:
            case NODE_COLUMN:
            case NODE_NULL:
            case NODE_SCALAR:
                return fail(stmt, CODE_IN_LIST_ITEM, "IN list: an item that is not a literal or a parameter");
            default: return TLVX_ERR_WRONG_KIND;
            }
            // Each item is typed against the left operand, and the result overwrites the one
            // before it in the node. That intermediate type is not wanted, so the Boolean type is
            // set after the loop.
            int rc = typeInto(stmt, node, c.left, value, c.op);
            if (rc) return rc;
        }
        typeBoolean(node);
        return 0;
    }
    if (c.quantifier != QUANT_NONE) {
        if (c.quantifier < QUANT_ALL || c.quantifier > QUANT_SUBQUERY || !subquery) return TLVX_ERR_WRONG_KIND;
        // A subquery compared with a value must deliver exactly one column. Its select list was
        // expanded when the operands were checked, so SELECT * from a table with one column passes
        // here.
        SQLNODE* list = AsSelect(c.right).selectList;
        if (!list || AsValueItem(list).nextValue)
            return fail(stmt, CODE_SUBQUERY_COLUMNS,
                        "a subquery compared with a value selects more than one column");
        SQLNODE* item = AsValueItem(list).expression;
        // Long text and long binary columns cannot be compared with a value, so they are refused
        // before the typing below.
        if (item && (item->sqlType == SQL_LONGVARCHAR || item->sqlType == SQL_LONGVARBINARY)) {
            ErrorOpCode(stmt, c.op, c.left ? c.left->valueType : TLVX_UNTYPED, c.left, item->valueType, item);
            return CODE_OPERATOR_TYPES;
        }
        // The SELECT node takes on the type of its one column, which lets TypeCheck treat the
        // subquery as an ordinary right operand.
        if (item) typeAs(c.right, item->valueType, item->sqlType, item->precision, item->scale);
    }
    int rc = typeComparison(check, node, c.right);
    // x BETWEEN low AND high is typed as two comparisons of x, first with low and then with high.
    // The type left in the node is the one from the second.
    if (!rc && between) rc = typeComparison(check, node, c.third);
    if (rc) return rc;
    const bool like = c.op == OP_LIKE || c.op == OP_NOT_LIKE;
    if (like && node->valueType != TLVX_CHAR) {
        ErrorOpCode(stmt, c.op, c.left->valueType, c.left, c.right->valueType, c.right);
        return CODE_OPERATOR_TYPES;
    }
    // A parameter pattern took the column's width, not its own: its length is
    // known only once bound.
    if (like && node->precision >= 1048576 && c.right->nodeKind != NODE_PARAMETER)
        return fail(stmt, CODE_LIKE_TOO_LONG,
                    c.left->nodeKind == NODE_COLUMN ? AsColumn(c.left).columnName : "<expression>");
    // Binary values compare for equality only, and only short ones.
    if (node->valueType == TLVX_BINARY && !isNullLiteral(c.left) && !isNullLiteral(c.right) &&
        ((c.op != OP_EQ && c.op != OP_NE) || node->precision > 255)) {
        ErrorOpCode(stmt, c.op, TLVX_BINARY, c.left, TLVX_BINARY, c.right);
        return CODE_OPERATOR_TYPES;
    }
    // Set last, because the tests above still needed the operands' common type in these fields.
    typeBoolean(node);
    return 0;
}

// Text and decimal results are built in a buffer of the node's own; decimal
// multiplication and division have their work areas.
[[nodiscard]] int allocateArithmeticBuffers(const Check& check, SQLNODE* node) {
    // Expects the node's result type to be set, since both the need for a buffer and its size come
    // from it. The buffers are allocated from the node list.
    ArithmeticNode& a = AsArithmetic(node);
    switch (node->valueType) {
    case TLVX_CHAR:
    case TLVX_NUMERIC: {
        const size_t size = static_cast<size_t>(ValueBufferSize(node));
        // AllocateSpace adds the terminating byte itself.
        a.resultText = AllocateSpace(check.nodes, size - 1);
        if (!a.resultText) return TLVX_ERR_NO_MEMORY;
        // The value points at the same buffer as resultText, so a result written there is the
        // node's value without another copy.
        node->value.text = a.resultText;
        if (node->valueType == TLVX_CHAR || (a.op != OP_MULTIPLY && a.op != OP_DIVIDE)) return 0;
        // Multiplication leaves the loop after the first work area; division gets all three. Other
        // decimal operators and text results have returned above with the result buffer alone.
        for (char** work : {&a.work1, &a.work2, &a.work3}) {
            *work = AllocateSpace(check.nodes, size - 1);
            if (!*work) return TLVX_ERR_NO_MEMORY;
            if (a.op == OP_MULTIPLY) break;
        }
        return 0;
    }
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
    case TLVX_DATE: return 0;
    // These types have no arithmetic result here, so such an expression is reported as an operator
    // that does not fit its operands, even though TypeCheck let it through.
    case TLVX_BINARY:
    case TLVX_TIME:
    case TLVX_TIMESTAMP:
        ErrorOpCode(check.stmt, a.op, node->valueType, a.left, node->valueType, a.right);
        return CODE_OPERATOR_TYPES;
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}

// -5 is the literal -5, so VALUES and IN lists take it as a constant.
[[nodiscard]] int foldNegatedLiteral(const Check& check, SQLNODE* node, SQLNODE* literal) {
    const char* text = AsNumber(literal).text;
    // The sign is toggled: 5 becomes -5, and a text that already starts with a minus loses it.
    std::string negated = text[0] == '-' ? std::string(text + 1) : "-" + std::string(text);
    if (literal->valueType == TLVX_NUMERIC) {
        // A decimal literal's new text is fitted again to the precision and scale the literal was
        // typed with. If that fails, the plain negated text is kept.
        std::string fitted(negated.size() + 3, '\0');
        if (BCDNormalize(negated.c_str(), static_cast<long>(negated.size()), fitted.data(),
                         static_cast<long>(fitted.size()), literal->precision, literal->scale) == 0)
            negated = fitted.c_str();
    }
    // Zero carries no sign: in -0.00 nothing but zeros and a point follows the minus, so it
    // becomes 0.00. The numeric value below is treated alike, avoiding a floating-point negative
    // zero.
    if (negated[0] == '-' && negated.find_first_not_of("0.", 1) == std::string::npos) negated.erase(0, 1);
    char* copy = AllocateString(check.nodes, negated);
    if (!copy) return TLVX_ERR_NO_MEMORY;
    SQLNODE folded = *literal;
    *node = folded;
    AsNumber(node).number = AsNumber(node).number == 0 ? 0.0 : -AsNumber(node).number;
    AsNumber(node).text = copy;
    return 0;
}

// Negation is left out, so it ends a chain of operators and is reached through the ordinary
// operand check, where it can be folded.
bool isBinaryArithmetic(const SQLNODE* node) {
    return node && node->nodeKind == NODE_ARITHMETIC && AsArithmetic(node).op != OP_NEGATE;
}

[[nodiscard]] int checkArithmetic(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope,
                                  SQLNODE* parent) {
    // A chain a + b - c nests to the left: its spine is checked from the
    // bottom up in this one frame, in the order recursion would take.
    std::vector<SQLNODE*> spine{node};
    if (isBinaryArithmetic(node))
        while (isBinaryArithmetic(AsArithmetic(spine.back()).left))
            spine.push_back(AsArithmetic(spine.back()).left);
    for (size_t i = spine.size(); i-- > 0;) {
        SQLNODE* at = spine[i];
        ArithmeticNode& a = AsArithmetic(at);
        a.owningStatement = parent;
        int rc = 0;
        WalkChildren(at, [&](SQLNODE* operand) {
            if (i + 1 < spine.size() && operand == spine[i + 1]) return Walk::Continue;  // checked below
            rc = check(operand, aggregatesAllowed, joinScope, parent);
            return rc ? Walk::Abort : Walk::Continue;
        });
        if (rc) return rc;
        // Returning here skips no operators: a negation is never pushed onto a longer spine, so it
        // is the spine's sole entry. A folded number also needs no result type or buffer.
        if (a.op == OP_NEGATE && a.left && a.left->nodeKind == NODE_NUMBER && AsNumber(a.left).text)
            return foldNegatedLiteral(check, at, a.left);
        rc = typeInto(check.stmt, at, a.left, a.right, a.op);
        // Comes after the typing because the buffers are sized by the node's result type. The next
        // operator up the spine then finds its left operand fully typed.
        if (!rc) rc = allocateArithmeticBuffers(check, at);
        if (rc) return rc;
    }
    return 0;
}

// The type of an aggregate's value by its function and argument: 0, 1024 (the
// function takes no such values) or 1003.
[[nodiscard]] int typeAggregate(SQLNODE* node) {
    AggregateNode& a = AsAggregate(node);
    // COUNT is settled before the argument is looked at, because COUNT(*) has none and the result
    // is an integer whatever is counted.
    if (a.aggregate == AGG_COUNT) {
        typeAs(node, TLVX_INTEGER, SQL_INTEGER, 10, 0);
        return 0;
    }
    const SQLNODE* argument = a.expression;
    if (!argument) return TLVX_ERR_WRONG_KIND;
    const int32_t type = argument->valueType;
    const bool number = type == TLVX_NUMERIC || type == TLVX_INTEGER || type == TLVX_DOUBLE;
    const bool text = type == TLVX_CHAR;
    const bool datetime = type == TLVX_DATE || type == TLVX_TIME || type == TLVX_TIMESTAMP;
    // An argument without a type, such as a bare parameter or NULL, ends here: an aggregate offers
    // no second operand from which it could take one.
    if (!number && !text && !datetime && type != TLVX_BINARY) return TLVX_ERR_NOT_SUPPORTED;
    bool takes = false;
    switch (a.aggregate) {
    case AGG_AVG:
        if (!number) return CODE_OPERATOR_TYPES;
        // The average of integers or decimals is a double too, whereas the largest, smallest and
        // summed values below keep the argument's own type, precision and scale.
        typeAs(node, TLVX_DOUBLE, SQL_DOUBLE, 15, -1);
        return 0;
    case AGG_MAX:
    // Ordering is enough for MAX and MIN, so text, dates and times are taken along with numbers,
    // and binary values are not. The default below serves SUM, which needs numbers.
    case AGG_MIN: takes = type != TLVX_BINARY; break;
    default: takes = number; break;
    }
    if (!takes) return CODE_OPERATOR_TYPES;
    typeAs(node, type, argument->sqlType, argument->precision, argument->scale);
    return 0;
}

// Bytes of the aggregate's accumulator by its value type; -1019 or -1003 for
// a type that has none.
long accumulatorWidth(const SQLNODE* node) {
    switch (node->valueType) {
    case TLVX_CHAR: return node->precision;
    case TLVX_NUMERIC:
        if (node->sqlType == SQL_BIGINT) return node->precision + 1;
        if (node->sqlType == SQL_NUMERIC || node->sqlType == SQL_DECIMAL) return node->precision + 2;
        return -TLVX_ERR_WRONG_KIND;
    case TLVX_INTEGER:
    case TLVX_DOUBLE: return 8;
    case TLVX_DATE: return 10;
    case TLVX_TIME: return 8;
    case TLVX_TIMESTAMP: return 23;
    case TLVX_BINARY: return -TLVX_ERR_WRONG_KIND;
    default: return -TLVX_ERR_NOT_SUPPORTED;
    }
}

[[nodiscard]] int checkAggregate(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* parent) {
    static const char* const names[] = {"AVG", "COUNT", "MAX", "MIN", "SUM"};
    AggregateNode& a = AsAggregate(node);
    a.owningSelect = parent;
    // Guards the name table, which is indexed by the function's value and so must keep its order.
    // An unknown function gets a neutral wording in the message below and is refused after its
    // argument has been checked.
    const bool known = a.aggregate >= AGG_AVG && a.aggregate <= AGG_SUM;
    if (!aggregatesAllowed)
        return fail(check.stmt, CODE_AGGREGATE_PLACE,
                    (std::string(known ? names[a.aggregate] : "an aggregate") + "() where no aggregate is allowed")
                        .c_str());
    // The argument is checked with aggregates forbidden, so SUM(MAX(x)) fails inside. It must be
    // checked before typeAggregate, which reads its type.
    int rc = checkChildren(check, node, false, nullptr, parent);
    if (rc) return rc;
    if (!known) return TLVX_ERR_WRONG_KIND;
    rc = typeAggregate(node);
    if (rc == CODE_OPERATOR_TYPES) {
        const std::string detail = std::string(names[a.aggregate]) + "() does not take " +
                                   tlvxTypeToString(a.expression->valueType) + " values";
        return fail(check.stmt, CODE_OPERATOR_TYPES, detail.c_str());
    }
    if (rc) return rc;
    long width = accumulatorWidth(node);
    if (width < 0) return static_cast<int>(-width);
    // The group accumulator may be wider than the value itself. The allocation below takes the
    // larger of the plain width and this length plus one, so it holds either use.
    a.rowLength = GroupAccumulatorWidth(node, static_cast<uint32_t>(width));
    if (node->valueType == TLVX_CHAR || node->valueType == TLVX_NUMERIC) {
        // The accumulator and its terminating byte.
        a.valueText = AllocateSpace(check.nodes, std::max<size_t>(static_cast<size_t>(width), a.rowLength + 1));
        if (!a.valueText) return TLVX_ERR_NO_MEMORY;
        node->value.text = a.valueText;
    }
    if (!parent || parent->nodeKind != NODE_SELECT) return TLVX_ERR_WRONG_KIND;
    // link points at the field to fill: firstAggregate or the nextAggregate of the last entry. The
    // search also stops at the node itself, so checking an aggregate twice does not enter it
    // twice.
    SQLNODE** link = &AsSelect(parent).firstAggregate;
    while (*link && *link != node) link = &AsAggregate(*link).nextAggregate;
    *link = node;
    return 0;
}

[[nodiscard]] int checkSetList(const Check& check, SQLNODE* list, SQLNODE* parent) {
    for (SQLNODE* item = list; item; item = AsSetItem(item).nextSet) {
        // Column and value are checked in this order, and both before checkStoredValue, which
        // compares their types. Aggregates are allowed in neither.
        for (SQLNODE* part : {AsSetItem(item).column, AsSetItem(item).value}) {
            int rc = check(part, false, nullptr, parent);
            if (rc) return rc;
        }
        int rc = checkStoredValue(check.stmt, AsSetItem(item).column, AsSetItem(item).value);
        if (rc) return rc;
    }
    return 0;
}

// Replaces SELECT * and t.* items with one column reference per column of the
// FROM tables (all of them, or the one whose alias is t).
[[nodiscard]] int expandStars(const Check& check, SQLNODE* select) {
    SelectNode& s = AsSelect(select);
    // Appends a table's columns behind last, or starts the chain in first when last is null. Both
    // are references, so a caller can carry on with the next table where this one ended.
    auto columnsOf = [&](SQLNODE* table, SQLNODE*& first, SQLNODE*& last) -> int {
        TableNode& t = AsTable(table);
        if (!t.tableDef) return 0;
        for (unsigned i = 0; i < t.tableDef->columnCount; ++i) {
            SQLNODE* item = nullptr;
            SQLNODE* column = columnOfTable(check.nodes, table, i, NODE_VALUE_ITEM, item);
            if (!column) return TLVX_ERR_NO_MEMORY;
            AsValueItem(item).expression = column;
            (last ? AsValueItem(last).nextValue : first) = item;
            last = item;
        }
        return 0;
    };
    // An empty select list is how SELECT * arrives. The columns of the tables go straight into it
    // in FROM order, with last carried across tables to keep one chain.
    if (!s.selectList) {
        SQLNODE* last = nullptr;
        for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
            if (!AsTableItem(item).table) continue;
            int rc = columnsOf(AsTableItem(item).table, s.selectList, last);
            if (rc) return rc;
        }
        return 0;
    }
    SQLNODE** link = &s.selectList;
    while (*link) {
        SQLNODE* item = *link;
        ValueItemNode& v = AsValueItem(item);
        // An item without an expression is a t.* item; the others stay where they are and the walk
        // steps over them.
        if (v.expression) {
            link = &v.nextValue;
            continue;
        }
        SQLNODE* table = nullptr;
        for (SQLNODE* t = s.tableList; t && !table; t = AsTableItem(t).nextTable)
            if (AsTableItem(t).table && check.same(AsTable(AsTableItem(t).table).alias, v.alias))
                table = AsTableItem(t).table;
        if (!table) return fail(check.stmt, CODE_UNKNOWN_TABLE_ALIAS, v.alias);
        SQLNODE* first = nullptr;
        SQLNODE* last = nullptr;
        int rc = columnsOf(table, first, last);
        if (rc) return rc;
        // A table that yields no columns leaves nothing to put in place of the star, so the item
        // is unlinked and link stays put, now leading to the following item.
        if (!first) {
            *link = v.nextValue;
            continue;
        }
        // The chain is spliced in place of the star. For a, t.*, b where t has x and y, y is
        // joined to b and a to x, and the walk resumes at y's link, so the new items are not
        // visited again.
        AsValueItem(last).nextValue = v.nextValue;
        *link = first;
        link = &AsValueItem(last).nextValue;
    }
    return 0;
}

// New columns: name length, a listed type name, and as many type parameters
// as the type's CREATE_PARAMS names. Key entries of the list are not columns.
[[nodiscard]] int checkColumnDefinitions(STMT* stmt, QDB* qdb, SQLNODE* list) {
    for (SQLNODE* def = list; def; def = AsColumnDef(def).nextColumnDef) {
        ColumnDefNode& d = AsColumnDef(def);
        // Up to COLDEF_TWO_ARGS the kind doubles as the number of type parameters written, which
        // is what the last test of this loop relies on. Greater kinds are the key entries.
        if (d.definitionKind > COLDEF_TWO_ARGS) continue;
        if (!qdb) return TLVX_ERR_WRONG_KIND;
        if (d.columnName && std::strlen(d.columnName) > static_cast<size_t>(QDBMaxColumnNameLength(qdb)))
            return fail(stmt, CODE_COLUMN_NAME_TOO_LONG, d.columnName);
        int row = -1;
        // Takes the first listed row with that name. Type names ignore case whatever rule holds
        // for column names, and a missing name matches no row and is reported as unknown.
        for (int i = 0; d.typeName && i < qdb->typeCount && row < 0; ++i)
            if (qdb->typeTable[i].listed && strcmpi(qdb->typeTable[i].TYPE_NAME, d.typeName) == 0) row = i;
        if (row < 0) return fail(stmt, CODE_UNKNOWN_TYPE_NAME, d.typeName);
        d.sqlTypeRow = static_cast<int16_t>(row);
        const char* params = qdb->typeTable[row].CREATE_PARAMS;
        // The parameter names are separated by commas, so two names hold one comma and give 2, and
        // a single name gives 1. A type without CREATE_PARAMS must be written without parameters.
        int expected = 0;
        if (params) {
            expected = 1;
            for (const char* p = params; *p; ++p) expected += *p == ',';
        }
        if (expected != d.definitionKind) return fail(stmt, CODE_TYPE_PARAMETERS, d.typeName);
    }
    return 0;
}

// A scalar call: the function table picks its row and types it, the arguments
// being checked here in the call's own context; then its value buffer.
[[nodiscard]] int checkScalar(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope,
                              SQLNODE* parent) {
    STMT* stmt = check.stmt;
    AsScalar(node).owningStatement = parent;
    ScalarContext context;
    // An application that declared ODBC 2 is given version 2 and any other environment version 3.
    // Without a connection or environment the context keeps its own default.
    if (stmt->dbc && stmt->dbc->env) context.odbcVersion = stmt->dbc->env->odbcVersion == SQL_OV_ODBC2 ? 2 : 3;
    // ScalarCheck calls this back when it wants the arguments checked. The lambda refers to this
    // call's locals, so it must not be used after this function returns.
    context.checkArguments = [&](SQLNODE* arguments) {
        return check(arguments, aggregatesAllowed, joinScope, parent);
    };
    int rc = ScalarCheck(context, node);
    if (!context.detail.empty()) stmt->error.setDetail(context.detail);
    if (rc) return rc;
    // Comes last because the buffer's size depends on the type ScalarCheck has just given the
    // call.
    return AllocateScalarBuffer(check.nodes, node);
}

// GROUP BY keys from record offset 8, each followed by its NULL-flag byte; the
// columns and calls among them learn where their key lies.
[[nodiscard]] int layGroupKeys(STMT* stmt, SQLNODE* select) {
    // The setting's text serves the message; the limit that is enforced is the number from
    // MaxSortKeys.
    const std::string& limitText = setting(stmt->dbc, keys::MAXGROUPBYCOLUMNS);
    const long limit = MaxSortKeys(stmt);
    long offset = 8;
    long count = 0;
    for (SQLNODE* g = AsSelect(select).groupBy; g; g = AsGroupItem(g).nextGroup) {
        SQLNODE* term = AsGroupItem(g).groupTerm;
        if (++count > limit) return fail(stmt, CODE_TOO_MANY_GROUP_KEYS, limitText.c_str());
        if (!term) continue;
        // The group terms must already be typed, since the length follows from the type. A
        // negative length marks a type that cannot be a key.
        long length = SortKeyLength(term, false);
        if (length < 0) {
            if (term->nodeKind == NODE_COLUMN) stmt->error.setDetail(AsColumn(term).columnName);
            return CODE_GROUP_KEY_TYPE;
        }
        if (term->nodeKind == NODE_COLUMN) {
            AsColumn(term).rowOffset = static_cast<int32_t>(offset);
            AsColumn(term).rowLength = static_cast<int32_t>(length);
        } else if (term->nodeKind == NODE_SCALAR) {
            AsScalar(term).rowOffset = static_cast<int32_t>(offset);
            AsScalar(term).rowLength = static_cast<int32_t>(length);
        }
        // The extra byte is the NULL flag. Keys of 10 and 4 bytes lie at offsets 8 and 19, with
        // their flags at 18 and 23. A term that is neither column nor call still takes its room,
        // though it records no offset.
        offset += length + 1;
    }
    return 0;
}

// Every GROUP BY item the ORDER BY lacks is appended to it, ascending, so the
// sort puts the rows of one group next to each other.
[[nodiscard]] int sortByGroups(const Check& check, SQLNODE* select, bool grouped) {
    SelectNode& s = AsSelect(select);
    SQLNODE** tail = &s.orderBy;
    while (*tail) tail = &AsSortItem(*tail).nextSort;
    for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup) {
        SQLNODE* term = AsGroupItem(g).groupTerm;
        bool column = term && term->nodeKind == NODE_COLUMN;
        if (!column && !(term && term->nodeKind == NODE_SCALAR)) continue;
        bool contained = false;
        // The scan covers items appended in earlier rounds too, so a column repeated in GROUP BY
        // is added once. Columns match by qualifier and name, calls by their sort alias.
        for (SQLNODE* o = s.orderBy; o && !contained; o = AsSortItem(o).nextSort) {
            SQLNODE* e = AsSortItem(o).sortTerm;
            if (!e || e->nodeKind != term->nodeKind) continue;
            contained = column
                            ? check.same(AsColumn(e).qualifier, AsColumn(term).qualifier) &&
                                  check.same(AsColumn(e).columnName, AsColumn(term).columnName)
                            : AsScalar(e).sortAlias && check.same(AsScalar(e).sortAlias, AsScalar(term).sortAlias);
        }
        if (contained) continue;
        // The sort list gets a node of its own instead of sharing the group term, because the
        // check below attaches to it what belongs to its use in ORDER BY.
        SQLNODE* copy = AllocateNode(check.nodes, column ? NODE_COLUMN : NODE_SCALAR);
        if (!copy) return TLVX_ERR_NO_MEMORY;
        if (column) {
            initSqlColumnNode(copy);
            AsColumn(copy).qualifier = AsColumn(term).qualifier;
            AsColumn(copy).columnName = AsColumn(term).columnName;
        } else {
            copyScalarNode(term, copy);
        }
        SQLNODE* item = nullptr;
        if (AllocateSortColumnsNode(check.nodes, &item, copy, false) != 0) return TLVX_ERR_NO_MEMORY;
        *tail = item;
        tail = &AsSortItem(item).nextSort;
        // The existing ORDER BY was checked before this function ran, so an appended term has to
        // be checked here.
        int rc = check(copy, grouped, nullptr, select);
        if (rc) return rc;
    }
    return 0;
}

// A later branch of a UNION without an ORDER BY of its own sorts by the
// positions of the first branch's ORDER BY columns in the first select list.
[[nodiscard]] int mirrorUnionOrder(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive) {
    SelectNode& s = AsSelect(select);
    SQLNODE* first = s.firstUnion;
    // Nothing to do outside a union, for the first branch itself, for a branch with its own ORDER
    // BY, or when the first branch has none.
    if (!first || first == select || s.orderBy || !AsSelect(first).orderBy) return 0;
    SQLNODE** tail = &s.orderBy;
    for (SQLNODE* item = AsSelect(first).orderBy; item; item = AsSortItem(item).nextSort) {
        SQLNODE* term = AsSortItem(item).sortTerm;
        // The first branch was checked before this one, so a position written there has already
        // been replaced by its column and passes this test.
        if (!term || term->nodeKind != NODE_COLUMN) {
            stmt->error.setDetail("Only columns are allowed in ORDER BY with UNIONs.");
            return PARSE_SYNTAX;
        }
        uint32_t position = 0;
        uint32_t counted = 0;
        // Compares the resolved table and field, not the names, so a and t.a count as the same
        // column. Positions start at 1, which leaves 0 to mean not found.
        for (SQLNODE* v = AsSelect(first).selectList; v && !position; v = AsValueItem(v).nextValue) {
            ++counted;
            SQLNODE* e = AsValueItem(v).expression;
            if (e && e->nodeKind == NODE_COLUMN && AsColumn(e).tableNode == AsColumn(term).tableNode &&
                AsColumn(e).fieldId == AsColumn(term).fieldId)
                position = counted;
        }
        if (!position) {
            stmt->error.setDetail("Could not find sort column in first SELECT within UNION ALL columns.");
            return PARSE_SYNTAX;
        }
        SQLNODE* number = nullptr;
        SQLNODE* sortItem = nullptr;
        if (AllocateNumericNode(nodes, &number, position) != 0 ||
            AllocateSortColumnsNode(nodes, &sortItem, number, AsSortItem(item).descending != 0) != 0)
            return TLVX_ERR_NO_MEMORY;
        *tail = sortItem;
        tail = &AsSortItem(sortItem).nextSort;
    }
    // Checking the new list turns the positions into this branch's own select items. If the first
    // branch is SELECT a, b ORDER BY b and this one SELECT c, d, the position is 2 and this branch
    // sorts by d.
    return SemanticCheck(stmt, nodes, s.orderBy, false, caseSensitive, nullptr, select);
}

}  // namespace

int AllocateScalarBuffer(SQLNODELIST** nodes, SQLNODE* call) {
    size_t size = ScalarBufferSize(call);
    // Size zero means the call's value needs no buffer, which is success; the node is then left as
    // it was. Otherwise value and resultText are set to the same memory.
    if (size == 0) return 0;
    call->value.text = AllocateSpace(nodes, size);
    AsScalar(call).resultText = call->value.text;
    return call->value.text ? 0 : TLVX_ERR_NO_MEMORY;
}

// Copies the type and the call but not the value, so the copy has no result buffer yet. It must go
// through the check, as sortByGroups does, before it can be evaluated.
void copyScalarNode(SQLNODE* from, SQLNODE* to) {
    to->nodeKind = from->nodeKind;
    to->valueType = from->valueType;
    to->sqlType = from->sqlType;
    to->precision = from->precision;
    to->scale = from->scale;
    to->isNull = from->isNull;
    to->scalar = from->scalar;
}

bool FindAggregate(SQLNODELIST*, SQLNODE* node) {
    // Through list items, arithmetic and calls; the first aggregate ends the walk.
    const Walk walk = WalkTree(node, [](SQLNODE* n) {
        switch (n->nodeKind) {
        case NODE_AGGREGATE: return Walk::Abort;
        case NODE_VALUE_ITEM:
        case NODE_ARITHMETIC:
        case NODE_SCALAR: return Walk::Continue;
        // A subquery is not entered: an aggregate inside it belongs to that SELECT and does not
        // make this one grouped.
        default: return Walk::Prune;
        }
    });
    return walk == Walk::Abort;
}

// Checks one SELECT in the order its parts depend on each other: tables, group keys, star
// expansion, ORDER BY, select list, WHERE, HAVING. Later union branches follow by recursion, after
// this branch is complete, because mirrorUnionOrder reads the first branch's checked lists.
int SelectCheck(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive, SQLNODE* parent) {
    if (!select) return 0;
    Check check{stmt, nodes, caseSensitive};
    SelectNode& s = AsSelect(select);
    SQLNODE* root = nodes ? RootOf(*nodes) : nullptr;
    SQLNODE* statement = root && root->nodeKind == NODE_ROOT ? AsRoot(root).statement : nullptr;
    // The test looks at the statement's outermost SELECT, so in a union it refuses GROUP BY in
    // whichever SELECT is being checked, nested ones included.
    if (statement && statement->nodeKind == NODE_SELECT && AsSelect(statement).nextUnion && s.groupBy)
        return fail(stmt, PARSE_SYNTAX, "GROUP BY is not allowed with UNION ALL in this release.");
    s.enclosingStatement = parent;
    const SelectSteps* steps = stmt->selectSteps;
    // The optional steps frame the check: beforeCheck runs before any table of this SELECT is
    // opened, and afterCheck runs once all its clauses have passed.
    int rc = steps && steps->beforeCheck ? steps->beforeCheck(stmt, nodes, select, caseSensitive) : 0;
    if (!rc) rc = checkTableList(check, s.tableList, select);
    if (rc) return rc;
    rc = check(s.groupBy, false, nullptr, select);
    if (rc) return rc;
    // Decides whether aggregates may stand in ORDER BY, the select list and HAVING. WHERE is
    // checked without them in either case, as it filters rows before they are grouped.
    bool grouped = s.groupBy != nullptr;
    if (s.groupBy) {
        // Stars are not expanded yet, so an empty list here is a plain SELECT *, which cannot be
        // combined with GROUP BY.
        if (!s.selectList) return CODE_GROUP_WITHOUT_SELECT;
        rc = layGroupKeys(stmt, select);
        if (rc) return rc;
    } else if (FindAggregate(*nodes, s.selectList)) {
        // An aggregate without GROUP BY makes the whole result one group. The search covers the
        // select list, so an aggregate standing in HAVING alone does not count and ends in the
        // error below.
        s.hasAggregates = 1;
        grouped = true;
    } else if (s.having) {
        return fail(stmt, CODE_HAVING_WITHOUT_GROUP, "HAVING without GROUP BY or an aggregate");
    }
    // Must precede the ORDER BY check, which counts positions in the expanded list, and the select
    // list check, which resolves the columns added here.
    rc = expandStars(check, select);
    if (rc) return rc;
    rc = checkSortList(check, s.orderBy, grouped, select);
    if (!rc) rc = sortByGroups(check, select, grouped);
    if (rc) return rc;
    rc = check(s.selectList, grouped, nullptr, select);
    if (rc) return rc;
    rc = check(s.where, false, nullptr, select);
    if (rc) return rc;
    rc = check(s.having, grouped, nullptr, select);
    if (!rc) rc = mirrorUnionOrder(stmt, nodes, select, caseSensitive);
    if (!rc && steps && steps->afterCheck) rc = steps->afterCheck(stmt, nodes, select);
    if (rc) return rc;
    // The later branch gets the same parent, so all branches of a subquery see the same enclosing
    // statement.
    if (s.nextUnion) return SelectCheck(stmt, nodes, s.nextUnion, caseSensitive, parent);
    return 0;
}

namespace {

// One node by its kind: what it is checked for, and how what lies below it is
// checked (SemanticCheck walks the connectives and lists above it).
[[nodiscard]] int checkNode(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope,
                            SQLNODE* parent) {
    STMT* stmt = check.stmt;
    SQLNODELIST** nodes = check.nodes;
    const bool caseSensitive = check.caseSensitive;
    QDB* qdb = connectionOf(nodes);
    switch (node->nodeKind) {
    // A node without a kind passes unchecked.
    case 0: return 0;
    case NODE_CREATE_TABLE:
    case NODE_ALTER_TABLE:
        if (tableNameTooLong(qdb, AsCreateTable(node).tableName))
            return fail(stmt, CODE_TABLE_NAME_TOO_LONG, AsCreateTable(node).tableName);
        // The statement node itself goes down as parent, because the parts below are to see the
        // statement they belong to, not what encloses it.
        return checkChildren(check, node, aggregatesAllowed, joinScope, node);
    case NODE_DROP_TABLE:
        if (tableNameTooLong(qdb, AsDropTable(node).tableName))
            return fail(stmt, CODE_TABLE_NAME_TOO_LONG, AsDropTable(node).tableName);
        return 0;
    case NODE_SELECT: return SelectCheck(stmt, nodes, node, caseSensitive, parent);
    case NODE_INSERT: return checkInsert(check, node);
    // Table, then SET list, then WHERE, in the statement's own context.
    case NODE_DELETE:
    case NODE_UPDATE: return checkChildren(check, node, false, nullptr, node);
    case NODE_PASSTHROUGH: return fail(stmt, PARSE_SYNTAX, "CREATE, DROP, SELECT, INSERT, UPDATE, or DELETE");
    case NODE_TABLE_ITEM: return checkTableList(check, node, parent);
    case NODE_COLUMN_ITEM: return checkColumnList(check, node, aggregatesAllowed, joinScope, parent);
    case NODE_SORT_ITEM: return checkSortList(check, node, aggregatesAllowed, parent);
    case NODE_SET_ITEM: return checkSetList(check, node, parent);
    case NODE_COLUMN_DEF: return checkColumnDefinitions(stmt, qdb, node);
    case NODE_COMPARISON: return checkComparison(check, node, aggregatesAllowed, joinScope, parent);
    case NODE_ARITHMETIC: return checkArithmetic(check, node, aggregatesAllowed, joinScope, parent);
    case NODE_AGGREGATE: return checkAggregate(check, node, aggregatesAllowed, parent);
    case NODE_TABLE: return checkTable(check, node, parent);
    case NODE_COLUMN:
        return CheckColumnReference(stmt, nodes, node, aggregatesAllowed, caseSensitive, joinScope, parent);
    case NODE_STRING:
        typeAs(node, TLVX_CHAR, SQL_VARCHAR,
               AsString(node).text ? static_cast<int32_t>(std::strlen(AsString(node).text)) : 0, -1);
        return 0;
    case NODE_NUMBER:
        // A number that already has a type keeps it, which preserves the precision and scale of a
        // decimal literal; an untyped one becomes a double.
        if (node->valueType == TLVX_UNTYPED) typeAs(node, TLVX_DOUBLE, SQL_DOUBLE, 15, -1);
        return 0;
    case NODE_PARAMETER:
    // Both stay untyped here, so the operand they later meet decides: a parameter takes that type
    // in TypeCheck.
    case NODE_NULL: typeAs(node, TLVX_UNTYPED, 0, 0, -1); return 0;
    case NODE_USER: {
        const char* user = qdb ? QDBUser(qdb) : nullptr;
        typeAs(node, TLVX_CHAR, SQL_VARCHAR, user ? static_cast<int32_t>(std::strlen(user)) : 0, -1);
        return 0;
    }
    case NODE_DATE:
    case NODE_TIME:
    case NODE_TIMESTAMP: {
        static const int32_t precisions[] = {10, 8, 23};
        // Relies on date, time and timestamp following each other in the same order in the node
        // kinds, the value types and the SQL types. For a timestamp i is 2, giving precision 23
        // and, below, scale 3.
        int i = node->nodeKind - NODE_DATE;
        node->valueType = TLVX_DATE + i;
        // An SQL type that is already set is kept with its precision and scale, so checking the
        // node again changes nothing.
        if (node->sqlType == 0) {
            node->sqlType = AdjustSqlType(stmt, static_cast<SQLSMALLINT>(SQL_DATE + i));
            node->precision = precisions[i];
            node->scale = node->nodeKind == NODE_TIMESTAMP ? 3 : -1;
        }
        return 0;
    }
    case NODE_CREATE_INDEX: {
        CreateIndexNode& ci = AsCreateIndex(node);
        if (ci.indexName && std::strlen(ci.indexName) > 63)
            return fail(stmt, CODE_INDEX_NAME_TOO_LONG, ci.indexName);
        int rc = checkChildren(check, node, false, nullptr, node);
        if (rc) return rc;
        int count = 0;
        // Counted after the children have been checked, so an error in the table or a column is
        // reported before the number of columns: 15 pass and 16 do not.
        for (SQLNODE* item = ci.indexColumns; item; item = AsSortItem(item).nextSort) ++count;
        return count > 15 ? CODE_TOO_MANY_INDEX_COLUMNS : 0;
    }
    case NODE_DROP_INDEX:
        if (AsDropIndex(node).indexName && std::strlen(AsDropIndex(node).indexName) > 63)
            return fail(stmt, CODE_INDEX_NAME_TOO_LONG, AsDropIndex(node).indexName);
        return 0;
    case NODE_SCALAR: return checkScalar(check, node, aggregatesAllowed, joinScope, parent);
    default: return TLVX_ERR_WRONG_KIND;
    }
}

}  // namespace

// The entry point and also the step every helper comes back through. The context applies to the
// whole subtree handed in; a part that needs another one is started through a new call by the code
// that handles its kind.
int SemanticCheck(STMT* stmt, SQLNODELIST** nodes, SQLNODE* node, bool aggregatesAllowed, bool caseSensitive,
                  SQLNODE* joinScope, SQLNODE* parent) {
    Check check{stmt, nodes, caseSensitive};
    int rc = 0;
    // The root, list items and Boolean operators pass this context on to what
    // lies below them; every other node is checked by its kind.
    WalkTree(node, [&](SQLNODE* n) {
        switch (n->nodeKind) {
        case NODE_ROOT:
            // What the parser left there would stand beside codes that name nothing.
            stmt->error.clearDetail();
            return Walk::Continue;
        case NODE_VALUE_ITEM:
        case NODE_GROUP_ITEM: return Walk::Continue;
        // AND, OR and NOT yield a truth value whatever they join, so the type is set before the
        // operands are visited.
        case NODE_BOOLEAN: typeBoolean(n); return Walk::Continue;
        default:
            rc = checkNode(check, n, aggregatesAllowed, joinScope, parent);
            // Checking a node by its kind also covers what lies below it, so the walk prunes
            // there. On failure rc keeps the first code and the walk ends at once.
            return rc ? Walk::Abort : Walk::Prune;
        }
    });
    return rc;
}
