// A compact text form of a parse tree for table-driven tests, e.g.
// (SELECT [a, b AS c] FROM [t x] WHERE (= a 1)).
#pragma once

#include <cstdio>
#include <string>

#include "sql/node.h"

namespace treedump {

// Turns a parse tree into one line of text by recursion. node() chooses the form by nodeKind, and
// the list helpers follow the next pointers and call node() for each item's contents. Operators
// come first and every compound expression has its own parentheses, so the text shows the grouping
// the parser chose. Most optional parts are left out when absent, while a missing name or required
// child shows as <null> instead of crashing the test.
inline std::string str(const char* s) { return s ? s : "<null>"; }

// Declared ahead because the list helpers call node() and node() calls them back.
inline std::string node(const SQLNODE* n);

// The word forms keep similar operators apart: a negation prints as (NEG a), a subtraction as (- a
// b).
inline std::string opName(int op) {
    switch (op) {
    case OP_EQ: return "=";
    case OP_NE: return "<>";
    case OP_LE: return "<=";
    case OP_LT: return "<";
    case OP_GE: return ">=";
    case OP_GT: return ">";
    case OP_BETWEEN: return "BETWEEN";
    case OP_NOT_BETWEEN: return "NOT-BETWEEN";
    case OP_IN: return "IN";
    case OP_NOT_IN: return "NOT-IN";
    case OP_LIKE: return "LIKE";
    case OP_NOT_LIKE: return "NOT-LIKE";
    case OP_NEGATE: return "NEG";
    case OP_ADD: return "+";
    case OP_SUBTRACT: return "-";
    case OP_MULTIPLY: return "*";
    case OP_DIVIDE: return "/";
    case OP_NOT: return "NOT";
    case OP_AND: return "AND";
    case OP_OR: return "OR";
    case OP_EXISTS: return "EXISTS";
    case OP_ISIN: return "ISIN";
    case OP_NOT_ISIN: return "NOT-ISIN";
    // An operator without a name here still prints its number, so a failed comparison shows which
    // one it was.
    default: return "op" + std::to_string(op);
    }
}

// A null list prints as []. The same walk serves select lists, function arguments, IN lists and
// INSERT values.
inline std::string values(const SQLNODE* item) {
    std::string out = "[";
    for (; item; item = item->valueItem.nextValue) {
        // More than the opening bracket means an item came before, so a comma is due.
        if (out.size() > 1) out += ", ";
        // An item without an expression is a qualified star, and its alias field holds the
        // qualifier: t gives "t.*". The continue keeps that name from being printed again as AS t.
        if (!item->valueItem.expression) {
            out += str(item->valueItem.alias) + ".*";
            continue;
        }
        out += node(item->valueItem.expression);
        if (item->valueItem.alias) out += " AS " + std::string(item->valueItem.alias);
    }
    return out + "]";
}

inline std::string tables(const SQLNODE* item) {
    std::string out = "[";
    for (; item; item = item->tableItem.nextTable) {
        if (out.size() > 1) out += ", ";
        // The list item points to a table node, whose own table member holds the details.
        const TableNode& t = item->tableItem.table->table;
        if (t.derivedSelect) {
            out += "(DERIVED " + node(t.derivedSelect) + ")";
        } else {
            out += str(t.tableName);
        }
        if (t.alias) out += " " + std::string(t.alias);
        // The join hangs on the item that names its left side, so the item's own table is printed
        // first: b joined to a on the left gives "b LEFT JOIN a ON (= a.x b.x)". The left table
        // appears by name only, without its alias.
        if (t.joinLeft) {
            out += std::string(t.innerJoin ? " INNER" : " LEFT") + " JOIN " +
                   str(t.joinLeft->tableItem.table->table.tableName) + " ON " + node(t.joinCondition);
        }
    }
    return out + "]";
}

// Only descending order is marked; "[a, b DESC]" has a ascending. Used for ORDER BY and for index
// columns.
inline std::string sorts(const SQLNODE* item) {
    std::string out = "[";
    for (; item; item = item->sortItem.nextSort) {
        if (out.size() > 1) out += ", ";
        out += node(item->sortItem.sortTerm);
        if (item->sortItem.descending) out += " DESC";
    }
    return out + "]";
}

inline std::string columnDefs(const SQLNODE* item) {
    std::string out = "[";
    for (; item; item = item->columnDef.nextColumnDef) {
        if (out.size() > 1) out += ", ";
        const ColumnDefNode& d = item->columnDef;
        // Keys share the node type of ordinary columns. For a foreign key the typeName field holds
        // the target, giving "FK(col->target)".
        switch (d.definitionKind) {
        case COLDEF_PRIMARY_KEY: out += "PK(" + str(d.columnName) + ")"; break;
        case COLDEF_FOREIGN_KEY: out += "FK(" + str(d.columnName) + "->" + str(d.typeName) + ")"; break;
        default:
            out += str(d.columnName) + " " + str(d.typeName);
            // The kind decides how many arguments are printed: one gives "VARCHAR(20)", two give
            // "NUMERIC(10,2)", and any other kind only the type name.
            if (d.definitionKind == COLDEF_ONE_ARG) out += "(" + std::to_string(d.typePrecision) + ")";
            if (d.definitionKind == COLDEF_TWO_ARGS)
                out += "(" + std::to_string(d.typePrecision) + "," + std::to_string(d.typeScale) + ")";
        }
    }
    return out + "]";
}

inline std::string select(const SQLNODE* n) {
    const SelectNode& s = n->select;
    std::string out = "(SELECT";
    if (s.distinct) out += " DISTINCT";
    // An absent select list stands for a bare star and prints as *, without brackets.
    out += " " + (s.selectList ? values(s.selectList) : std::string("*"));
    out += " FROM " + tables(s.tableList);
    if (s.where) out += " WHERE " + node(s.where);
    if (s.groupBy) {
        out += " GROUP [";
        bool first = true;
        // first is cleared in the loop's step, after the first term has been written, so
        // separators go only between terms.
        for (const SQLNODE* g = s.groupBy; g; g = g->groupItem.nextGroup, first = false)
            out += (first ? "" : ", ") + node(g->groupItem.groupTerm);
        out += "]";
    }
    if (s.having) out += " HAVING " + node(s.having);
    if (s.orderBy) out += " ORDER " + sorts(s.orderBy);
    // The next select is nested inside this one's parentheses, and the flag on the left select
    // names the link: a UNION b UNION ALL c comes out as (a UNION (b UNION-ALL (c))).
    if (s.nextUnion) out += std::string(s.unionDistinct ? " UNION " : " UNION-ALL ") + select(s.nextUnion);
    return out + ")";
}

// Accepts null, so callers can pass child pointers without testing them.
inline std::string node(const SQLNODE* n) {
    if (!n) return "<null>";
    // Shared by the date and time cases. Returning it builds a std::string, so the text is copied
    // out before the array goes away.
    char buffer[64];
    switch (n->nodeKind) {
    // The root adds nothing of its own; its statement is printed directly.
    case NODE_ROOT: return node(n->root.statement);
    case NODE_SELECT: return select(n);
    case NODE_COLUMN:
        return (n->column.qualifier ? std::string(n->column.qualifier) + "." : std::string()) +
               str(n->column.columnName);
    // The text is put between quotes as it stands; a quote inside it is not doubled.
    case NODE_STRING: return "'" + str(n->string.text) + "'";
    // Printed from the node's text, so no conversion to a number can change its digits.
    case NODE_NUMBER: return str(n->number.text);
    case NODE_PARAMETER: return "?" + std::to_string(n->parameter.ordinal);
    case NODE_USER: return "USER";
    case NODE_NULL: return "NULL";
    case NODE_PASSTHROUGH: return "SQL";
    case NODE_DATE:
        std::snprintf(buffer, sizeof buffer, "d(%04d-%02u-%02u)", n->date.year, n->date.month, n->date.day);
        return buffer;
    case NODE_TIME:
        std::snprintf(buffer, sizeof buffer, "t(%02u:%02u:%02u)", n->time.hour, n->time.minute, n->time.second);
        return buffer;
    case NODE_TIMESTAMP:
        // The fraction is a plain integer without leading zeros. A field value of 5 prints as .5
        // but does not mean half a second.
        std::snprintf(buffer, sizeof buffer, "ts(%04d-%02u-%02u %02u:%02u:%02u.%u)", n->timestamp.year,
                      n->timestamp.month, n->timestamp.day, n->timestamp.hour, n->timestamp.minute,
                      n->timestamp.second, static_cast<unsigned>(n->timestamp.fraction));
        return buffer;
    case NODE_BOOLEAN:
        // A missing right operand is left out, which gives unary forms such as (NOT a).
        return "(" + opName(n->boolean.op) + " " + node(n->boolean.left) +
               (n->boolean.right ? " " + node(n->boolean.right) : std::string()) + ")";
    case NODE_ARITHMETIC:
        return "(" + opName(n->arithmetic.op) + " " + node(n->arithmetic.left) +
               (n->arithmetic.right ? " " + node(n->arithmetic.right) : std::string()) + ")";
    case NODE_COMPARISON: {
        const ComparisonNode& c = n->comparison;
        static const char* const quantifiers[] = {"", " ALL", " ANY", " SUB", ""};
        // The quantifier is an index, tested before use; 0 and 4 add nothing, and a value outside
        // 0 to 4 prints as ?. With ALL, a comparison reads (> ALL a (SELECT ...)).
        std::string out = "(" + opName(c.op) +
                          (c.quantifier >= 0 && c.quantifier <= 4 ? quantifiers[c.quantifier] : "?");
        out += " " + node(c.left);
        // A list needs values(), because node() has no form for a value item and would print only
        // its kind number. The result is (IN a [1, 2]) for a list, and a nested select otherwise.
        if (c.op == OP_IN || c.op == OP_NOT_IN) {
            out += " " + (c.right && c.right->nodeKind == NODE_VALUE_ITEM ? values(c.right) : node(c.right));
        } else if (c.right) {
            out += " " + node(c.right);
        }
        // A third operand follows the second, as in (BETWEEN a 1 9).
        if (c.third) out += " " + node(c.third);
        if (c.escape) out += " ESCAPE " + node(c.escape);
        return out + ")";
    }
    case NODE_AGGREGATE: {
        // Indexed directly by the aggregate code, so the order of the names must follow the codes
        // from 0 to 4.
        static const char* const names[] = {"AVG", "COUNT", "MAX", "MIN", "SUM"};
        const AggregateNode& a = n->aggregate;
        // An aggregate without an expression prints a star, as in COUNT(*).
        return std::string(names[a.aggregate]) + "(" + (a.distinctValues ? "DISTINCT " : "") +
               (a.expression ? node(a.expression) : std::string("*")) + ")";
    }
    case NODE_SCALAR:
        return "fn " + str(n->scalar.functionName) + (n->scalar.arguments ? values(n->scalar.arguments) : "[]");
    case NODE_INSERT: {
        std::string out = "(INSERT " + str(n->insert.table->table.tableName);
        // Without a column list no brackets are printed, so the first list after the table name is
        // then the values.
        if (n->insert.columnList) {
            out += " [";
            for (const SQLNODE* c = n->insert.columnList; c; c = c->columnItem.nextColumn)
                out += (c == n->insert.columnList ? "" : ", ") + node(c->columnItem.column);
            out += "]";
        }
        const SQLNODE* v = n->insert.values;
        // The source is either a select or a value list. Both are held in the same field, so the
        // node kind decides.
        return out + " " + (v && v->nodeKind == NODE_SELECT ? select(v) : values(v)) + ")";
    }
    case NODE_UPDATE: {
        std::string out = "(UPDATE " + str(n->update.table->table.tableName) + " SET [";
        // Comparing with the head of the list tells the first assignment apart, which needs no
        // comma.
        for (const SQLNODE* s = n->update.setList; s; s = s->setItem.nextSet)
            out += (s == n->update.setList ? "" : ", ") + node(s->setItem.column) + "=" + node(s->setItem.value);
        out += "]";
        if (n->update.where) out += " WHERE " + node(n->update.where);
        return out + ")";
    }
    case NODE_DELETE:
        return "(DELETE " + str(n->del.table->table.tableName) +
               (n->del.where ? " WHERE " + node(n->del.where) : std::string()) + ")";
    case NODE_CREATE_TABLE:
        return "(CREATE TABLE " + str(n->createTable.tableName) + " " + columnDefs(n->createTable.columnDefs) +
               ")";
    case NODE_ALTER_TABLE:
        // ALTER TABLE reads the same createTable member as CREATE TABLE; only the words around it
        // differ.
        return "(ALTER TABLE " + str(n->createTable.tableName) + " ADD " + columnDefs(n->createTable.columnDefs) +
               ")";
    case NODE_DROP_TABLE: return "(DROP TABLE " + str(n->dropTable.tableName) + ")";
    case NODE_DROP_INDEX: return "(DROP INDEX " + str(n->dropIndex.indexName) + ")";
    case NODE_CREATE_INDEX:
        return std::string("(CREATE ") + (n->createIndex.unique ? "UNIQUE " : "") + "INDEX " +
               str(n->createIndex.indexName) + " ON " + str(n->createIndex.table->table.tableName) + " " +
               sorts(n->createIndex.indexColumns) + ")";
    // A kind without its own form prints as its number, which keeps the dump usable when new kinds
    // appear.
    default: return "kind" + std::to_string(n->nodeKind);
    }
}

}  // namespace treedump
