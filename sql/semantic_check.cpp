// The semantic check: one walk over a parsed statement that opens its tables,
// resolves its column references and checks the statement's shape. Expression
// typing by operator is still to come: operands are checked and comparisons
// and Booleans typed, arithmetic keeps the type its operands give later.
#include "sql/semantic_check.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/helpers.h"
#include "odbc/handles.h"
#include "odbc/settings.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "results/sqltype.h"
#include "sql/scalar_context.h"
#include "sql/scalar_table.h"
#include "sql/sort_layout.h"
#include "sql/column_resolution.h"
#include "sql/node_access.h"
#include "sql/type_adjust.h"

namespace {

// Checks a parsed statement in one recursive walk: SemanticCheck dispatches on the node kind, the
// helpers check their clause or expression, and the first nonzero code ends the walk. Check
// carries the statement, node list and case rule unchanged through the recursion. SelectCheck sets
// the order for a query: tables are opened first, then come GROUP BY, star expansion, ORDER BY,
// the select list, WHERE, HAVING and the record layout. The walk also edits the tree, writing
// types into nodes, replacing stars and ORDER BY positions with column references, and adding sort
// items.
struct Check {
    STMT* stmt;
    SQLNODELIST** nodes;
    bool caseSensitive;

    // Re-enters the dispatcher with what varies from place to place: whether an aggregate may
    // stand here, the join side handed down from a join condition, and the statement that owns the
    // node.
    int operator()(SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope, SQLNODE* parent) const {
        return SemanticCheck(stmt, nodes, node, aggregatesAllowed, caseSensitive, joinScope, parent);
    }
    // Two null names are equal and a null never equals a name, so unqualified columns can be
    // compared by qualifier too.
    bool same(const char* a, const char* b) const {
        if (!a || !b) return a == b;
        return caseSensitive ? std::strcmp(a, b) == 0 : strcmpi(a, b) == 0;
    }
};

// Replaces whatever detail was there, a null one with empty text. Paths that return a bare code
// leave the earlier detail in place.
int fail(STMT* stmt, int code, const char* detail) {
    stmt->errorDetail = detail ? detail : "";
    return code;
}

void typeAs(SQLNODE* node, int32_t valueType, SQLSMALLINT sqlType, int32_t precision, int16_t scale) {
    node->valueType = valueType;
    node->sqlType = sqlType;
    node->precision = precision;
    node->scale = scale;
}

// A truth value is held as an integer and reported as SQL_BIT.
void typeBoolean(SQLNODE* node) { typeAs(node, TLVX_INTEGER, SQL_BIT, 1, 0); }

// Gives null when there is no node list or its root is not a NODE_ROOT, so callers test the result
// before using it.
QDB* connectionOf(SQLNODELIST** nodes) {
    SQLNODE* root = nodes ? RootOf(*nodes) : nullptr;
    return root && root->nodeKind == NODE_ROOT ? AsRoot(root).qdb : nullptr;
}

// A missing name or connection counts as not too long; checkTable refuses those cases itself with
// 1019.
bool tableNameTooLong(QDB* qdb, const char* name) {
    return name && qdb && std::strlen(name) > static_cast<size_t>(QDBMaxTableNameLength(qdb));
}

// A new column reference naming column i of an opened table by its alias, and a
// new list item of `itemKind` to hold it; null when memory runs out.
SQLNODE* columnOfTable(SQLNODELIST** nodes, SQLNODE* table, unsigned i, sqlNode itemKind, SQLNODE*& item) {
    TableNode& t = AsTable(table);
    // Each allocation runs only if the one before it succeeded, so name is null after any failure
    // and a single test covers all three.
    SQLNODE* column = AllocateNode(nodes, NODE_COLUMN);
    item = column ? AllocateNode(nodes, itemKind) : nullptr;
    char* name = item ? AllocateString(nodes, t.tableDef->columns[i].name) : nullptr;
    if (!name) return nullptr;
    initSqlColumnNode(column);
    // The alias pointer is shared with the table node, while the column name is a fresh string
    // from the node list.
    AsColumn(column).qualifier = t.alias;
    AsColumn(column).columnName = name;
    return column;
}

// Opens the table a node names and ties definition and node together; a derived table is checked
// as a query of its own instead.
int checkTable(const Check& check, SQLNODE* node, SQLNODE* parent) {
    STMT* stmt = check.stmt;
    TableNode& t = AsTable(node);
    if (t.derivedSelect) {
        // A SELECT in FROM answers to no outer query.
        int rc = check(t.derivedSelect, false, nullptr, nullptr);
        return rc;
    }
    QDB* qdb = connectionOf(check.nodes);
    if (tableNameTooLong(qdb, t.tableName)) return fail(stmt, 1025, t.tableName);
    bool readOnly = false;
    // The owning statement decides the access: a SELECT opens read-only when the statement's
    // concurrency is read-only, while the changing and index statements open for writing. Any
    // other owner, or none, is refused.
    switch (parent ? parent->nodeKind : 0) {
    case NODE_SELECT: readOnly = stmt->concurrency == SQL_CONCUR_READ_ONLY; break;
    case NODE_INSERT:
    case NODE_DELETE:
    case NODE_UPDATE:
    case NODE_CREATE_INDEX:
    case NODE_DROP_INDEX: break;
    default: return 1019;
    }
    if (!qdb || !t.tableName) return 1019;
    std::string name = t.tableName;
    qdb->currentStatement = stmt;
    QDBTABLEDEF* def = nullptr;
    short rc = QDBOpenTable(qdb, name, readOnly, &def);
    if (rc != 0) {
        // The null definition matters later: expandStars and checkInsert test it before they read
        // columns.
        t.tableDef = nullptr;
        // The engine's own message goes to errorMessage, and its code is passed up unchanged
        // rather than mapped to one of the check's codes.
        QDBGetErrorMessage(qdb, stmt->errorMessage);
        return rc;
    }
    t.tableDef = def;
    def->execution.tableNode = node;
    // Without an alias the table name takes its place, so clash tests, t.* lookups and generated
    // column references can work from the alias alone.
    if (!t.alias) t.alias = t.tableName;
    return 0;
}

// FROM list: tables opened in FROM order, then alias clashes and join
// conditions from the last item back, once every table of the clause is open.
int checkTableList(const Check& check, SQLNODE* item, SQLNODE* parent) {
    if (!item) return 0;
    TableItemNode& ti = AsTableItem(item);
    SQLNODE* table = ti.table;
    if (table) {
        int rc = checkTable(check, table, parent);
        if (rc) return rc;
    }
    // The recursion opens the rest of the list before this item's own tests, so a join condition
    // may refer to tables that stand later in FROM. Its depth is the number of items.
    int rc = checkTableList(check, ti.nextTable, parent);
    if (rc || !table) return rc;
    // Looking only at later items is enough: an earlier item makes its own comparison with this
    // one as the recursion unwinds.
    for (SQLNODE* later = ti.nextTable; later; later = AsTableItem(later).nextTable) {
        SQLNODE* other = AsTableItem(later).table;
        if (other && check.same(AsTable(table).alias, AsTable(other).alias))
            return fail(check.stmt, 1032, AsTable(table).alias);
    }
    // The condition is resolved with joinLeft as its join scope, and aggregates are refused in it.
    if (AsTable(table).joinCondition)
        return check(AsTable(table).joinCondition, false, AsTable(table).joinLeft, parent);
    return 0;
}

int checkColumnList(const Check& check, SQLNODE* list, bool aggregatesAllowed, SQLNODE* joinScope,
                    SQLNODE* parent) {
    for (SQLNODE* item = list; item; item = AsColumnItem(item).nextColumn) {
        int rc = check(AsColumnItem(item).column, aggregatesAllowed, joinScope, parent);
        if (rc) return rc;
    }
    // Duplicates are looked for in a second pass, so a column that fails its own check is reported
    // before any repeated name. Qualifiers play no part in the comparison.
    for (SQLNODE* item = list; item; item = AsColumnItem(item).nextColumn) {
        SQLNODE* column = AsColumnItem(item).column;
        if (!column || column->nodeKind != NODE_COLUMN) continue;
        for (SQLNODE* later = AsColumnItem(item).nextColumn; later; later = AsColumnItem(later).nextColumn) {
            SQLNODE* other = AsColumnItem(later).column;
            if (other && other->nodeKind == NODE_COLUMN &&
                check.same(AsColumn(column).columnName, AsColumn(other).columnName))
                return fail(check.stmt, 1033, AsColumn(column).columnName);
        }
    }
    return 0;
}

// Checks sort terms in order and turns a number into the select-list column at that position.
// Index columns pass through here as well, but their parent is no SELECT, so a number among them
// gives 1019.
int checkSortList(const Check& check, SQLNODE* list, bool aggregatesAllowed, SQLNODE* parent) {
    for (SQLNODE* item = list; item; item = AsSortItem(item).nextSort) {
        SQLNODE* term = AsSortItem(item).sortTerm;
        int rc = check(term, aggregatesAllowed, nullptr, parent);
        if (rc) return rc;
        if (!term || term->nodeKind != NODE_NUMBER) continue;
        // ORDER BY n: the n-th select-list column, resolved as if written.
        if (!parent || parent->nodeKind != NODE_SELECT) return 1019;
        double number = AsNumber(term).number;
        // The range is tested before the cast, because converting a double too large for long is
        // undefined. Numbers outside it become 0 and are refused as 1026; a fraction is dropped,
        // so 2.7 means position 2.
        long position = number >= 1 && number < 32768 ? static_cast<long>(number) : 0;
        SQLNODE* chosen = AsSelect(parent).selectList;
        // Stops on the wanted item, or on null when the list is shorter than the position.
        for (long i = 1; chosen && i < position; ++i) chosen = AsValueItem(chosen).nextValue;
        if (position < 1 || !chosen) return 1026;
        SQLNODE* expression = AsValueItem(chosen).expression;
        // A position must name a plain column; one that lands on an expression, a constant or a
        // call is refused.
        if (!expression || expression->nodeKind != NODE_COLUMN) return 1028;
        char* qualifier = AsColumn(expression).qualifier;
        char* name = AsColumn(expression).columnName;
        // The number node itself becomes the column reference, so the sort item that points to it
        // needs no change.
        initSqlColumnNode(term);
        AsColumn(term).qualifier = qualifier;
        AsColumn(term).columnName = name;
        // The first check saw a number, so the new column reference still has to be resolved.
        rc = check(term, aggregatesAllowed, nullptr, parent);
        if (rc) return rc;
    }
    return 0;
}

// Checks the target table first, since the column list is resolved against it or built from it,
// then the values, and last that both have the same count.
int checkInsert(const Check& check, SQLNODE* node) {
    InsertNode& ins = AsInsert(node);
    int rc = check(ins.table, false, nullptr, node);
    if (rc) return rc;
    // Without a column list the INSERT names every column of the table in definition order, so the
    // pairing below needs no special case.
    if (!ins.columnList && ins.table) {
        TableNode& t = AsTable(ins.table);
        SQLNODE* last = nullptr;
        for (unsigned i = 0; t.tableDef && i < t.tableDef->columnCount; ++i) {
            SQLNODE* item = nullptr;
            SQLNODE* column = columnOfTable(check.nodes, ins.table, i, NODE_COLUMN_ITEM, item);
            if (!column) return 1001;
            // These references are bound to their table and index at once, as both are known here;
            // they still pass through checkColumnList with written ones.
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
    // The values are either a subquery, whose select list is counted, or a plain list of value
    // items.
    bool fromSelect = ins.values && ins.values->nodeKind == NODE_SELECT;
    SQLNODE* value = !ins.values ? nullptr : fromSelect ? AsSelect(ins.values).selectList : ins.values;
    SQLNODE* column = ins.columnList;
    // Steps through values and columns together. A value with no column left gives 1029 here, and
    // a column with no value left gives it after the loop: three columns and two values end with
    // column still set.
    for (; value; value = AsValueItem(value).nextValue, column = AsColumnItem(column).nextColumn) {
        if (!column) return 1029;
        SQLNODE* expression = AsValueItem(value).expression;
        // The columns of a subquery may be any expression, since its own check has already covered
        // them.
        if (fromSelect || !expression) continue;
        // A VALUES entry must be a constant, a parameter, USER, NULL or a scalar call. A negated
        // number passes, because checkArithmetic has already turned it into a literal.
        switch (expression->nodeKind) {
        case NODE_STRING: case NODE_NUMBER: case NODE_PARAMETER: case NODE_USER: case NODE_NULL:
        case NODE_DATE: case NODE_TIME: case NODE_TIMESTAMP: case NODE_SCALAR: break;
        case NODE_ARITHMETIC: case NODE_AGGREGATE: case NODE_COLUMN: return 1030;
        default: return 1019;
        }
    }
    return column ? 1029 : 0;
}

// Checks the operands, brings IN over a subquery to its quantified form, applies the rules of the
// operator's kind and types the node as a Boolean.
int checkComparison(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope,
                    SQLNODE* parent) {
    ComparisonNode& c = AsComparison(node);
    // Operands come first because the tests below depend on the results: negated literals are
    // folded and a subquery's column has its type. A missing operand passes as 0.
    for (SQLNODE* operand : {c.left, c.right}) {
        int rc = check(operand, aggregatesAllowed, joinScope, parent);
        if (rc) return rc;
    }
    if (c.op == OP_BETWEEN || c.op == OP_NOT_BETWEEN) {
        int rc = check(c.third, aggregatesAllowed, joinScope, parent);
        if (rc) return rc;
    }
    bool subquery = c.right && c.right->nodeKind == NODE_SELECT;
    // x IN (SELECT ...) becomes x = ANY and NOT IN becomes <> ALL. Doing this before the
    // quantifier branch puts both under the one-column rule there.
    if ((c.op == OP_IN || c.op == OP_NOT_IN) && subquery) {
        c.quantifier = c.op == OP_IN ? QUANT_ANY : QUANT_ALL;
        c.op = c.op == OP_IN ? OP_EQ : OP_NE;
    }
    // Leaves before the quantifier rules, so an EXISTS subquery may have several columns.
    if (c.op == OP_EXISTS) {
        typeBoolean(node);
        return 0;
    }
    // What is still IN here has a written list. Its entries must be constants, parameters or USER;
    // NULL and scalar calls, which VALUES admits, are refused with 1031.
    if (c.op == OP_IN || c.op == OP_NOT_IN) {
        for (SQLNODE* item = c.right; item && item->nodeKind == NODE_VALUE_ITEM; item = AsValueItem(item).nextValue) {
            SQLNODE* value = AsValueItem(item).expression;
            switch (value ? value->nodeKind : 0) {
            case NODE_STRING: case NODE_NUMBER: case NODE_PARAMETER: case NODE_USER:
            case NODE_DATE: case NODE_TIME: case NODE_TIMESTAMP: break;
            case NODE_ARITHMETIC: case NODE_AGGREGATE: case NODE_COLUMN: case NODE_NULL: case NODE_SCALAR:
                return 1031;
            default: return 1019;
            }
        }
    } else if (c.quantifier != QUANT_NONE) {
        if (c.quantifier < QUANT_ALL || c.quantifier > QUANT_SUBQUERY || !subquery) return 1019;
        SQLNODE* list = AsSelect(c.right).selectList;
        // A quantified comparison needs a subquery of exactly one column; none or more than one
        // gives 1066.
        if (!list || AsValueItem(list).nextValue) return 1066;
        SQLNODE* item = AsValueItem(list).expression;
        // The SELECT node takes the type of its single column, so it can be treated as an operand
        // of that type.
        if (item) typeAs(c.right, item->valueType, item->sqlType, item->precision, item->scale);
    }
    typeBoolean(node);
    return 0;
}

// Checks both operands and folds the negation of a numeric literal; other arithmetic nodes get no
// type here.
int checkArithmetic(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope,
                    SQLNODE* parent) {
    ArithmeticNode& a = AsArithmetic(node);
    a.owningStatement = parent;
    for (SQLNODE* operand : {a.left, a.right}) {
        int rc = check(operand, aggregatesAllowed, joinScope, parent);
        if (rc) return rc;
    }
    // The operand of a negation may hang on either side.
    SQLNODE* operand = a.left ? a.left : a.right;
    if (a.op == OP_NEGATE && operand && operand->nodeKind == NODE_NUMBER && AsNumber(operand).text) {
        // -5 is the literal -5, so VALUES and IN lists take it as a constant.
        const char* text = AsNumber(operand).text;
        // Works on the text so that the literal's digits are kept as written. For a double
        // negation the inner node is folded first, so the outer one sees "-5" and drops the sign,
        // giving "5".
        std::string negated = text[0] == '-' ? std::string(text + 1) : "-" + std::string(text);
        char* copy = AllocateString(check.nodes, negated);
        if (!copy) return 1001;
        // The literal is written over the negation node, so whoever points to it now finds a
        // number, with the type the operand's check gave it.
        SQLNODE literal = *operand;
        *node = literal;
        AsNumber(node).number = -AsNumber(node).number;
        AsNumber(node).text = copy;
    }
    return 0;
}

// Refuses an aggregate where none may stand, checks its argument and links it into the owning
// SELECT's list of aggregates.
int checkAggregate(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* parent) {
    static const char* const names[] = {"AVG", "COUNT", "MAX", "MIN", "SUM"};
    AggregateNode& a = AsAggregate(node);
    a.owningSelect = parent;
    if (!aggregatesAllowed) {
        // The code is tested before it indexes names, whose order must follow the codes from
        // AGG_AVG to AGG_SUM.
        bool known = a.aggregate >= AGG_AVG && a.aggregate <= AGG_SUM;
        return fail(check.stmt, 1049, known ? names[a.aggregate] : "");
    }
    // Passing false for the argument refuses an aggregate nested in another.
    int rc = check(a.expression, false, nullptr, parent);
    if (rc) return rc;
    if (parent && parent->nodeKind == NODE_SELECT) {
        // Walks to the node itself or to the end of the chain. A node checked a second time is
        // found and keeps its place, so it is never linked twice.
        SQLNODE** link = &AsSelect(parent).firstAggregate;
        while (*link && *link != node) link = &AsAggregate(*link).nextAggregate;
        *link = node;
    }
    return 0;
}

// Both the assigned column and its new value are checked against the updated table, and neither
// may contain an aggregate.
int checkSetList(const Check& check, SQLNODE* list, SQLNODE* parent) {
    for (SQLNODE* item = list; item; item = AsSetItem(item).nextSet) {
        for (SQLNODE* part : {AsSetItem(item).column, AsSetItem(item).value}) {
            int rc = check(part, false, nullptr, parent);
            if (rc) return rc;
        }
    }
    return 0;
}

// Replaces SELECT * and t.* items with one column reference per column of the
// FROM tables (all of them, or the one whose alias is t).
int expandStars(const Check& check, SQLNODE* select) {
    SelectNode& s = AsSelect(select);
    // Appends a table's columns to the chain between first and last. Both are references, so
    // successive calls with the same pair extend one chain.
    auto columnsOf = [&](SQLNODE* table, SQLNODE*& first, SQLNODE*& last) -> int {
        TableNode& t = AsTable(table);
        if (!t.tableDef) return 0;
        for (unsigned i = 0; i < t.tableDef->columnCount; ++i) {
            SQLNODE* item = nullptr;
            SQLNODE* column = columnOfTable(check.nodes, table, i, NODE_VALUE_ITEM, item);
            if (!column) return 1001;
            AsValueItem(item).expression = column;
            (last ? AsValueItem(last).nextValue : first) = item;
            last = item;
        }
        return 0;
    };
    // An empty select list stands for SELECT *. Since last is kept across the tables, their
    // columns follow each other in FROM order.
    if (!s.selectList) {
        SQLNODE* last = nullptr;
        for (SQLNODE* item = s.tableList; item; item = AsTableItem(item).nextTable) {
            if (!AsTableItem(item).table) continue;
            int rc = columnsOf(AsTableItem(item).table, s.selectList, last);
            if (rc) return rc;
        }
        return 0;
    }
    // link is the address of the pointer that leads to the current item, so an item can be
    // replaced or removed without tracking the one before it.
    SQLNODE** link = &s.selectList;
    while (*link) {
        SQLNODE* item = *link;
        ValueItemNode& v = AsValueItem(item);
        // An item with an expression is an ordinary column; one without is a t.* whose alias names
        // the table.
        if (v.expression) {
            link = &v.nextValue;
            continue;
        }
        SQLNODE* table = nullptr;
        for (SQLNODE* t = s.tableList; t && !table; t = AsTableItem(t).nextTable)
            if (AsTableItem(t).table && check.same(AsTable(AsTableItem(t).table).alias, v.alias))
                table = AsTableItem(t).table;
        if (!table) return fail(check.stmt, 1022, v.alias);
        SQLNODE* first = nullptr;
        SQLNODE* last = nullptr;
        int rc = columnsOf(table, first, last);
        if (rc) return rc;
        // A table that yields no columns makes the item vanish; link stays where it is and now
        // leads to the item after it.
        if (!first) {
            *link = v.nextValue;
            continue;
        }
        // The rest of the list is attached behind the new columns before the star is replaced.
        // With a, t.*, b and columns x and y in t, the result is a, t.x, t.y, b.
        AsValueItem(last).nextValue = v.nextValue;
        *link = first;
        // Continues behind the inserted columns, which need no expansion themselves.
        link = &AsValueItem(last).nextValue;
    }
    return 0;
}

// New columns: name length, a listed type name, and as many type parameters
// as the type's CREATE_PARAMS names. Key entries of the list are not columns.
int checkColumnDefinitions(STMT* stmt, QDB* qdb, SQLNODE* list) {
    for (SQLNODE* def = list; def; def = AsColumnDef(def).nextColumnDef) {
        ColumnDefNode& d = AsColumnDef(def);
        // Kinds above COLDEF_TWO_ARGS are the key entries; the kinds up to it are compared below
        // as a count of type arguments.
        if (d.definitionKind > COLDEF_TWO_ARGS) continue;
        if (!qdb) return 1019;
        if (d.columnName && std::strlen(d.columnName) > static_cast<size_t>(QDBMaxColumnNameLength(qdb)))
            return fail(stmt, 1034, d.columnName);
        int row = -1;
        // Takes the first listed type of that name. Type names are compared without regard to
        // case, whatever the case rule for identifiers.
        for (int i = 0; d.typeName && i < qdb->typeCount && row < 0; ++i)
            if (qdb->typeTable[i].listed && strcmpi(qdb->typeTable[i].TYPE_NAME, d.typeName) == 0) row = i;
        if (row < 0) return fail(stmt, 1035, d.typeName);
        // Keeps the row, so later steps need not search the type table again.
        d.sqlTypeRow = static_cast<int16_t>(row);
        const char* params = qdb->typeTable[row].CREATE_PARAMS;
        int expected = 0;
        // A type without CREATE_PARAMS takes no arguments, otherwise one more than the commas in
        // the text: "precision,scale" expects 2.
        if (params) {
            expected = 1;
            for (const char* p = params; *p; ++p) expected += *p == ',';
        }
        if (expected != d.definitionKind) return fail(stmt, 1036, d.typeName);
    }
    return 0;
}

// A scalar call: the function table picks its row and types it, the arguments
// being checked here in the call's own context; then its value buffer.
int checkScalar(const Check& check, SQLNODE* node, bool aggregatesAllowed, SQLNODE* joinScope, SQLNODE* parent) {
    STMT* stmt = check.stmt;
    AsScalar(node).owningStatement = parent;
    ScalarContext context;
    // Anything but ODBC 2, a missing environment included, counts as version 3.
    if (stmt->dbc && stmt->dbc->env) context.odbcVersion = stmt->dbc->env->odbcVersion == SQL_OV_ODBC2 ? 2 : 3;
    // The lambda captures by reference, which holds because context does not outlive this call.
    // Arguments inherit the aggregate rule and join scope of the place where the call stands.
    context.checkArguments = [&](SQLNODE* arguments) { return check(arguments, aggregatesAllowed, joinScope, parent); };
    int rc = ScalarCheck(context, node);
    if (!context.errorDetail.empty()) stmt->errorDetail = context.errorDetail;
    if (rc) return rc;
    // The buffer has to wait until the call is typed, since its size is worked out from the typed
    // node.
    return AllocateScalarBuffer(check.nodes, node);
}

// Bytes of a sort or grouping key of the node's value type; -1 for a type that
// cannot be a key (CHAR or BINARY longer than 255 included).
long keyLength(const SQLNODE* node, bool binaryAllowed) {
    switch (node->valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE: return 8;
    // A decimal key needs two bytes beyond its precision: precision 5 gives 7.
    case TLVX_NUMERIC: return node->precision + 2;
    case TLVX_BINARY:
        // When admitted, BINARY goes on to the CHAR rule and its 255-byte limit.
        if (!binaryAllowed) return -1;
        [[fallthrough]];
    case TLVX_CHAR: return node->precision >= 0 && node->precision <= 255 ? node->precision : -1;
    // These three lengths equal the precisions that SemanticCheck gives date, time and timestamp
    // literals.
    case TLVX_DATE: return 10;
    case TLVX_TIME: return 8;
    case TLVX_TIMESTAMP: return 23;
    default: return -1;
    }
}

// GROUP BY keys from record offset 8, each followed by its NULL-flag byte; the
// columns and calls among them learn where their key lies.
int layGroupKeys(STMT* stmt, SQLNODE* select) {
    // Expects the GROUP BY terms to be checked already, because the key lengths come from their
    // types and precisions.
    const std::string& limitText = setting(stmt->dbc, keys::MAXGROUPBYCOLUMNS);
    // A connection made without the setting has its default, 20.
    long limit = limitText.empty() ? 20 : std::strtol(limitText.c_str(), nullptr, 10);
    long offset = 8;
    long count = 0;
    for (SQLNODE* g = AsSelect(select).groupBy; g; g = AsGroupItem(g).nextGroup) {
        SQLNODE* term = AsGroupItem(g).groupTerm;
        // The limit itself is still admitted: with 20, the twenty-first key fails.
        if (++count > limit) return fail(stmt, 1047, limitText.c_str());
        if (!term) continue;
        long length = keyLength(term, false);
        if (length < 0) {
            // Only a column has a name to report; for other terms the code goes out without a new
            // detail.
            if (term->nodeKind == NODE_COLUMN) stmt->errorDetail = AsColumn(term).columnName;
            return 1048;
        }
        // Terms of other kinds still take up room in the record, but have no field to note their
        // offset in.
        if (term->nodeKind == NODE_COLUMN) {
            AsColumn(term).rowOffset = static_cast<int32_t>(offset);
            AsColumn(term).rowLength = static_cast<int32_t>(length);
        } else if (term->nodeKind == NODE_SCALAR) {
            AsScalar(term).rowOffset = static_cast<int32_t>(offset);
            AsScalar(term).rowLength = static_cast<int32_t>(length);
        }
        // The extra byte is the flag. An INTEGER key lies at 8 with its flag at 16; a CHAR(10)
        // after it lies at 17 with its flag at 27, and the next key starts at 28.
        offset += length + 1;
    }
    return 0;
}

// Every GROUP BY item the ORDER BY lacks is appended to it, ascending, so the
// sort puts the rows of one group next to each other.
int sortByGroups(const Check& check, SQLNODE* select, bool grouped) {
    SelectNode& s = AsSelect(select);
    // tail ends on the null link after the last sort item, so written sort keys keep their
    // priority and added ones follow.
    SQLNODE** tail = &s.orderBy;
    while (*tail) tail = &AsSortItem(*tail).nextSort;
    // The search below also covers items added in this loop, so a column grouped twice is added
    // once. GROUP BY a, b with ORDER BY b ends as ORDER BY b, a.
    for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup) {
        SQLNODE* term = AsGroupItem(g).groupTerm;
        bool column = term && term->nodeKind == NODE_COLUMN;
        // Terms that are neither columns nor scalar calls with a sort alias are left out, as there
        // is no name to compare them by.
        if (!column && !(term && term->nodeKind == NODE_SCALAR && AsScalar(term).sortAlias)) continue;
        bool contained = false;
        for (SQLNODE* o = s.orderBy; o && !contained; o = AsSortItem(o).nextSort) {
            SQLNODE* e = AsSortItem(o).sortTerm;
            if (!e || e->nodeKind != term->nodeKind) continue;
            contained = column ? check.same(AsColumn(e).qualifier, AsColumn(term).qualifier) &&
                                     check.same(AsColumn(e).columnName, AsColumn(term).columnName)
                               : AsScalar(e).sortAlias && check.same(AsScalar(e).sortAlias, AsScalar(term).sortAlias);
        }
        if (contained) continue;
        // The sort item gets a node of its own, since the group term already carries its key
        // offset and the check below writes into the node it is given.
        SQLNODE* copy = AllocateNode(check.nodes, column ? NODE_COLUMN : NODE_SCALAR);
        if (!copy) return 1001;
        if (column) {
            initSqlColumnNode(copy);
            AsColumn(copy).qualifier = AsColumn(term).qualifier;
            AsColumn(copy).columnName = AsColumn(term).columnName;
        } else {
            copyScalarNode(term, copy);
        }
        SQLNODE* item = nullptr;
        if (AllocateSortColumnsNode(check.nodes, &item, copy, false) != 0) return 1001;
        *tail = item;
        tail = &AsSortItem(item).nextSort;
        // The copy carries names but no binding, so it is checked like a written sort term.
        int rc = check(copy, grouped, nullptr, select);
        if (rc) return rc;
    }
    return 0;
}

}  // namespace

// A size of 0 means the result lives in the node itself and counts as success. Otherwise the
// buffer comes from the node list, and 1001 reports that memory ran out.
int AllocateScalarBuffer(SQLNODELIST** nodes, SQLNODE* call) {
    size_t size = ScalarBufferSize(call);
    if (size == 0) return 0;
    call->value.text = AllocateSpace(nodes, size);
    return call->value.text ? 0 : 1001;
}

// A shallow copy: the scalar part is taken over as it stands, so both nodes share one argument
// list. The value is not copied; sortByGroups checks the copy next, which gives it its own buffer.
void copyScalarNode(SQLNODE* from, SQLNODE* to) {
    to->nodeKind = from->nodeKind;
    to->valueType = from->valueType;
    to->sqlType = from->sqlType;
    to->precision = from->precision;
    to->scale = from->scale;
    to->isNull = from->isNull;
    to->scalar = from->scalar;
}

// Searches value lists, arithmetic and the arguments of scalar calls. It does not enter
// subqueries, so an aggregate inside one does not make the outer SELECT an aggregate query.
bool FindAggregate(SQLNODELIST* nodes, SQLNODE* node) {
    if (!node) return false;
    switch (node->nodeKind) {
    case NODE_VALUE_ITEM:
        for (SQLNODE* item = node; item; item = AsValueItem(item).nextValue)
            if (FindAggregate(nodes, AsValueItem(item).expression)) return true;
        return false;
    case NODE_ARITHMETIC:
        return FindAggregate(nodes, AsArithmetic(node).left) || FindAggregate(nodes, AsArithmetic(node).right);
    case NODE_SCALAR: return FindAggregate(nodes, AsScalar(node).arguments);
    case NODE_AGGREGATE: return true;
    default: return false;
    }
}

// Runs the clauses of one SELECT in a fixed order and then repeats for the next UNION branch;
// later steps rely on what earlier ones wrote into the nodes.
int SelectCheck(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive, SQLNODE* parent) {
    if (!select) return 0;
    Check check{stmt, nodes, caseSensitive};
    SelectNode& s = AsSelect(select);
    SQLNODE* root = nodes ? RootOf(*nodes) : nullptr;
    SQLNODE* statement = root && root->nodeKind == NODE_ROOT ? AsRoot(root).statement : nullptr;
    // Looks at the statement's first SELECT, not at this one, so GROUP BY is refused in the last
    // branch too, where nextUnion is null.
    if (statement && statement->nodeKind == NODE_SELECT && AsSelect(statement).nextUnion && s.groupBy)
        return fail(stmt, 1015, "GROUP BY is not allowed with UNION ALL in this release.");
    s.enclosingStatement = parent;
    int rc = checkTableList(check, s.tableList, select);
    if (rc) return rc;
    // The terms need their types before layGroupKeys can measure them.
    for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup) {
        rc = check(AsGroupItem(g).groupTerm, false, nullptr, select);
        if (rc) return rc;
    }
    bool grouped = s.groupBy != nullptr;
    if (s.groupBy) {
        // SELECT * cannot be combined with GROUP BY, and the empty list that stands for it is
        // recognisable only before expandStars fills it.
        if (!s.selectList) return 1050;
        rc = layGroupKeys(stmt, select);
        // Aggregates without GROUP BY make the whole input one group. Searching before the stars
        // are expanded misses nothing, as expansion adds plain columns only.
        if (rc) return rc;
    } else if (FindAggregate(*nodes, s.selectList)) {
        s.hasAggregates = 1;
        grouped = true;
    } else if (s.having) {
        // HAVING needs groups, so it is refused when there is neither GROUP BY nor an aggregate in
        // the select list.
        return 1052;
    }
    // Must come before ORDER BY is checked, so that a position counts the expanded columns: after
    // SELECT *, ORDER BY 2 means the second column.
    rc = expandStars(check, select);
    if (rc) return rc;
    rc = checkSortList(check, s.orderBy, grouped, select);
    // Positions are column references by now, so a group term that was sorted by number is
    // recognised and not added again.
    if (!rc) rc = sortByGroups(check, select, grouped);
    if (rc) return rc;
    for (SQLNODE* item = s.selectList; item; item = AsValueItem(item).nextValue) {
        rc = check(AsValueItem(item).expression, grouped, nullptr, select);
        if (rc) return rc;
    }
    // WHERE applies to single rows before grouping, so aggregates are refused here even in a
    // grouped query, while HAVING admits them.
    rc = check(s.where, false, nullptr, select);
    if (rc) return rc;
    rc = check(s.having, grouped, nullptr, select);
    // The layout comes last because it needs the types of all the clauses checked above.
    if (rc || (rc = LayOutSelectRecords(stmt, nodes, select, caseSensitive))) return rc;
    // Branches share the same enclosing statement, and a branch is reached only when those before
    // it passed.
    if (s.nextUnion) return SelectCheck(stmt, nodes, s.nextUnion, caseSensitive, parent);
    return 0;
}

int SemanticCheck(STMT* stmt, SQLNODELIST** nodes, SQLNODE* node, bool aggregatesAllowed, bool caseSensitive,
                  SQLNODE* joinScope, SQLNODE* parent) {
    // A null node passes, so callers can hand over optional clauses and operands without testing
    // them.
    if (!node) return 0;
    Check check{stmt, nodes, caseSensitive};
    QDB* qdb = connectionOf(nodes);
    switch (node->nodeKind) {
    case 0: return 0;
    case NODE_ROOT: return check(AsRoot(node).statement, aggregatesAllowed, joinScope, parent);
    case NODE_CREATE_TABLE:
    case NODE_ALTER_TABLE:
        if (tableNameTooLong(qdb, AsCreateTable(node).tableName))
            return fail(stmt, 1025, AsCreateTable(node).tableName);
        // The statement node becomes the parent of its column definitions.
        return check(AsCreateTable(node).columnDefs, aggregatesAllowed, joinScope, node);
    case NODE_DROP_TABLE:
        if (tableNameTooLong(qdb, AsDropTable(node).tableName)) return fail(stmt, 1025, AsDropTable(node).tableName);
        return 0;
    case NODE_SELECT: return SelectCheck(stmt, nodes, node, caseSensitive, parent);
    case NODE_INSERT: return checkInsert(check, node);
    case NODE_DELETE: {
        // The table is opened before WHERE is checked, since its columns are resolved against it;
        // UPDATE keeps the same order.
        int rc = check(AsDelete(node).table, false, nullptr, node);
        return rc ? rc : check(AsDelete(node).where, false, nullptr, node);
    }
    case NODE_UPDATE: {
        int rc = check(AsUpdate(node).table, false, nullptr, node);
        if (!rc) rc = checkSetList(check, AsUpdate(node).setList, node);
        return rc ? rc : check(AsUpdate(node).where, false, nullptr, node);
    }
    case NODE_PASSTHROUGH: return fail(stmt, 1015, "CREATE, DROP, SELECT, INSERT, UPDATE, or DELETE");
    case NODE_TABLE_ITEM: return checkTableList(check, node, parent);
    case NODE_VALUE_ITEM:
        for (SQLNODE* item = node; item; item = AsValueItem(item).nextValue) {
            int rc = check(AsValueItem(item).expression, aggregatesAllowed, joinScope, parent);
            if (rc) return rc;
        }
        return 0;
    case NODE_COLUMN_ITEM: return checkColumnList(check, node, aggregatesAllowed, joinScope, parent);
    case NODE_SORT_ITEM: return checkSortList(check, node, aggregatesAllowed, parent);
    case NODE_GROUP_ITEM:
        for (SQLNODE* item = node; item; item = AsGroupItem(item).nextGroup) {
            int rc = check(AsGroupItem(item).groupTerm, aggregatesAllowed, joinScope, parent);
            if (rc) return rc;
        }
        return 0;
    case NODE_SET_ITEM: return checkSetList(check, node, parent);
    case NODE_COLUMN_DEF: return checkColumnDefinitions(stmt, qdb, node);
    case NODE_BOOLEAN: {
        SQLNODE* b = node;
        // Follows the right side in a loop rather than by recursion, so a long chain of conditions
        // linked to the right does not deepen the stack.
        for (;;) {
            int rc = check(AsBoolean(b).left, aggregatesAllowed, joinScope, parent);
            if (rc) return rc;
            typeBoolean(b);
            SQLNODE* right = AsBoolean(b).right;
            // A missing right operand passes as 0, which ends the chain.
            if (!right || right->nodeKind != NODE_BOOLEAN) return check(right, aggregatesAllowed, joinScope, parent);
            b = right;
        }
    }
    case NODE_COMPARISON: return checkComparison(check, node, aggregatesAllowed, joinScope, parent);
    case NODE_ARITHMETIC: return checkArithmetic(check, node, aggregatesAllowed, joinScope, parent);
    case NODE_AGGREGATE: return checkAggregate(check, node, aggregatesAllowed, parent);
    case NODE_TABLE: return checkTable(check, node, parent);
    case NODE_COLUMN:
        return CheckColumnReference(stmt, nodes, node, aggregatesAllowed, caseSensitive, joinScope, parent);
    case NODE_STRING:
        // The precision is the literal's length in bytes, and 0 when it has no text.
        typeAs(node, TLVX_CHAR, SQL_VARCHAR,
               AsString(node).text ? static_cast<int32_t>(std::strlen(AsString(node).text)) : 0, -1);
        return 0;
    case NODE_NUMBER:
        // A number that already has a type keeps it; an untyped one becomes a double of 15 digits.
        if (node->valueType == TLVX_UNTYPED) typeAs(node, TLVX_DOUBLE, SQL_DOUBLE, 15, -1);
        return 0;
    case NODE_PARAMETER:
    case NODE_NULL: typeAs(node, TLVX_UNTYPED, 0, 0, -1); return 0;
    case NODE_USER: {
        // Without a connection the user name is unknown and the precision is 0.
        const char* user = qdb ? QDBUser(qdb) : nullptr;
        typeAs(node, TLVX_CHAR, SQL_VARCHAR, user ? static_cast<int32_t>(std::strlen(user)) : 0, -1);
        return 0;
    }
    case NODE_DATE:
    case NODE_TIME:
    case NODE_TIMESTAMP: {
        static const int32_t precisions[] = {10, 8, 23};
        // Relies on the date, time and timestamp constants being consecutive in all three
        // families. A timestamp gives i = 2, hence TLVX_DATE + 2, SQL_DATE + 2 and precision 23.
        int i = node->nodeKind - NODE_DATE;
        node->valueType = TLVX_DATE + i;
        // An SQL type that is already set is kept together with its precision and scale, so a
        // repeated check does not adjust it twice.
        if (node->sqlType == 0) {
            node->sqlType = AdjustSqlType(stmt, static_cast<SQLSMALLINT>(SQL_DATE + i));
            node->precision = precisions[i];
            node->scale = node->nodeKind == NODE_TIMESTAMP ? 3 : -1;
        }
        return 0;
    }
    case NODE_CREATE_INDEX: {
        CreateIndexNode& ci = AsCreateIndex(node);
        // An index name may have up to 63 bytes, tested before the table is opened.
        if (ci.indexName && std::strlen(ci.indexName) > 63) return fail(stmt, 1056, ci.indexName);
        int rc = check(ci.table, false, nullptr, node);
        if (!rc) rc = checkSortList(check, ci.indexColumns, false, node);
        if (rc) return rc;
        int count = 0;
        // Counted after the columns are checked, so an unknown column is reported before a list
        // that is too long. Fifteen columns pass and the sixteenth gives 1057.
        for (SQLNODE* item = ci.indexColumns; item; item = AsSortItem(item).nextSort) ++count;
        return count > 15 ? 1057 : 0;
    }
    case NODE_DROP_INDEX:
        if (AsDropIndex(node).indexName && std::strlen(AsDropIndex(node).indexName) > 63)
            return fail(stmt, 1056, AsDropIndex(node).indexName);
        return 0;
    case NODE_SCALAR: return checkScalar(check, node, aggregatesAllowed, joinScope, parent);
    default: return 1019;
    }
}
