// Column binding (FindColumn) and the scopes of a column reference: the tables
// of the enclosing SELECT and, for a correlated subquery, of the queries around
// it; DML targets; the sides of a join. Then the grouping rule and the value
// buffer.
#include "sql/check/column_resolution.h"

#include "base/internal_codes.h"

#include <cstring>
#include <string>

#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/identifiers.h"
#include "qdb/qdb.h"
#include "qdb/table_columns.h"
#include "qdb/table_def.h"
#include "sql/node_access.h"
#include "sql/check/semantic_check.h"
#include "sql/statement_record.h"
#include "sql/type_adjust.h"

namespace {

constexpr long kMaxCharBuffer = 1048577;  // 1 MB of text and its NUL

bool sameName(const char* a, const char* b, bool caseSensitive) {
    // Two missing names are equal, a missing and a present one are not; applyGroupingRule relies
    // on this when neither qualifier is set.
    if (!a || !b) return a == b;
    return caseSensitive ? std::strcmp(a, b) == 0 : strcmpi(a, b) == 0;
}

[[nodiscard]] int notFound(STMT* stmt, const SQLNODE* column) {
    const ColumnNode& c = AsColumn(column);
    std::string name = c.columnName ? c.columnName : "";
    if (c.qualifier) name = std::string(c.qualifier) + "." + name;
    stmt->error.setDetail("unknown column '" + name + "'");
    return CODE_UNKNOWN_COLUMN;
}

// One table of a scope as the statement wrote it: its name, and its alias
// when that differs.
void appendTable(std::string& out, const SQLNODE* table) {
    if (!table || table->nodeKind != NODE_TABLE) return;
    const TableNode& t = AsTable(table);
    const char* name = t.tableName ? t.tableName : "(derived table)";
    if (!out.empty()) out += ", ";
    out += name;
    if (t.alias && strcmpi(t.alias, name) != 0) out += std::string(" ") + t.alias;
}

// notFound, naming the tables of the scope that were searched: a misspelt
// column and a column of another table read alike otherwise.
[[nodiscard]] int notFoundIn(STMT* stmt, const SQLNODE* column, SQLNODE* scope, bool joinSides = false) {
    (void)notFound(stmt, column);  // its detail, widened below
    std::string tables;
    unsigned count = 0;
    auto add = [&](const SQLNODE* table) {
        appendTable(tables, table);
        ++count;
    };
    if (joinSides) {
        bool first = true;
        for (SQLNODE* item = scope; item; item = AsTableItem(item).nextTable, first = false) {
            SQLNODE* table = AsTableItem(item).table;
            // Stops where scanJoin stops, at the first later table without joinLeft, so the
            // message names the tables that a join condition could see.
            if (!table || (!first && !AsTable(table).joinLeft)) break;
            add(table);
        }
    } else if (scope) {
        switch (scope->nodeKind) {
        case NODE_SELECT:
            for (SQLNODE* item = AsSelect(scope).tableList; item; item = AsTableItem(item).nextTable)
                add(AsTableItem(item).table);
            break;
        case NODE_INSERT: add(AsInsert(scope).table); break;
        case NODE_UPDATE: add(AsUpdate(scope).table); break;
        case NODE_DELETE: add(AsDelete(scope).table); break;
        case NODE_CREATE_INDEX: add(AsCreateIndex(scope).table); break;
        default: break;
        }
    }
    // The count picks the singular or plural; for a table ORDERS with alias o the detail goes on
    // with " in table ORDERS o".
    if (!tables.empty()) stmt->error.appendDetail((count == 1 ? " in table " : " in tables ") + tables);
    return CODE_UNKNOWN_COLUMN;
}

// Tries one table for a reference written without a qualifier (or with one):
// on a match the qualifier it was given is handed back and cleared, so the
// next table is tried as the reference was written.
struct ScanState {
    int matches = 0;
    char* foundQualifier = nullptr;
};

// FindColumn inside a scan that must notice a name found in two tables.
[[nodiscard]] int tryTable(STMT* stmt, bool caseSensitive, SQLNODE* column, SQLNODE* table, ScanState& scan) {
    ColumnNode& c = AsColumn(column);
    // Noted before the call because FindColumn fills in an empty qualifier when it matches.
    bool written = c.qualifier != nullptr;
    int rc = FindColumn(stmt, caseSensitive, column, table);
    if (rc != 0) return rc;
    // For an id found in tables a and b, the match in a counts 1 and clears the qualifier again,
    // so b is tried unqualified, counts 2 and makes the name ambiguous. Without the clearing, b
    // would be refused for its alias and the ambiguity missed.
    if (++scan.matches > 1) {
        stmt->error.setDetail(c.columnName);
        return CODE_AMBIGUOUS_COLUMN;
    }
    scan.foundQualifier = c.qualifier;
    if (!written) c.qualifier = nullptr;
    return 0;
}

// Where a reference is checked, for an alias that names a scalar call.
struct Context {
    SQLNODELIST** nodes;
    bool aggregatesAllowed;
    SQLNODE* joinScope;
    SQLNODE* parent;
};

// A select-list alias standing for a column of `table`: the reference is bound
// to the aliased column; one standing for a scalar call turns the reference
// into a copy of the checked call. 0 when bound, else the last failure.
[[nodiscard]] int tryAliases(STMT* stmt, bool caseSensitive, SQLNODE* column, SQLNODE* table, SQLNODE* select,
                             const Context& context) {
    ColumnNode& c = AsColumn(column);
    std::string name = crushToLower(c.columnName);
    int last = CODE_UNKNOWN_COLUMN;
    for (SQLNODE* item = AsSelect(select).selectList; item; item = AsValueItem(item).nextValue) {
        ValueItemNode& v = AsValueItem(item);
        if (!v.alias || !v.expression || crushToLower(v.alias) != name) continue;
        if (v.expression->nodeKind == NODE_SCALAR) {
            SQLNODE* call = v.expression;
            // The call is checked before it is copied, so that the copy takes over a resolved
            // node. On a failure the remaining items are still tried, and the code is kept in last
            // for the final return.
            last = SemanticCheck(stmt, context.nodes, call, context.aggregatesAllowed, caseSensitive,
                                 context.joinScope, context.parent);
            if (last != 0) continue;
            AsScalar(call).owningStatement = context.parent;
            AsScalar(call).sortAlias = v.alias;
            // Overwrites the column node in place: its nodeKind becomes NODE_SCALAR, which
            // scanSelect and CheckColumnReference test, and c must not be used as a column
            // afterwards.
            copyScalarNode(call, column);
            return 0;
        }
        if (v.expression->nodeKind != NODE_COLUMN) continue;
        // FindColumn looks up columnName, so the aliased column's name stands in for the written
        // one: with cust AS c, a reference to c is looked up as cust. A miss puts the written name
        // back for the next item and for the error detail; a match keeps the real name.
        char* written = c.columnName;
        c.columnName = AsColumn(v.expression).columnName;
        int rc = FindColumn(stmt, caseSensitive, column, table);
        if (rc == 0) return 0;
        c.columnName = written;
        if (rc != CODE_UNKNOWN_COLUMN) return rc;
    }
    return last == CODE_UNKNOWN_COLUMN ? notFound(stmt, column) : last;
}

[[nodiscard]] int scanSelect(STMT* stmt, bool caseSensitive, SQLNODE* column, SQLNODE* select,
                             const Context& context) {
    ColumnNode& c = AsColumn(column);
    bool written = c.qualifier != nullptr;
    ScanState scan;
    for (SQLNODE* item = AsSelect(select).tableList; item; item = AsTableItem(item).nextTable) {
        SQLNODE* table = AsTableItem(item).table;
        if (!table || !AsTable(table).tableDef) continue;
        int rc = tryTable(stmt, caseSensitive, column, table, scan);
        // Real columns win over aliases: the select list is consulted for a table only after its
        // own columns have missed.
        if (rc == CODE_UNKNOWN_COLUMN) {
            rc = tryAliases(stmt, caseSensitive, column, table, select, context);
            if (rc == 0 && column->nodeKind == NODE_SCALAR) {
                // The reference is now the aliased call: no further table applies.
                if (++scan.matches == 1) return 0;
                stmt->error.setDetail(AsScalar(column).sortAlias);
                return CODE_AMBIGUOUS_COLUMN;
            }
            if (rc == 0) {
                // An alias match misses the bookkeeping of tryTable, so the counting and the
                // clearing of the qualifier are repeated here.
                if (++scan.matches > 1) {
                    stmt->error.setDetail(c.columnName);
                    return CODE_AMBIGUOUS_COLUMN;
                }
                scan.foundQualifier = c.qualifier;
                if (!written) c.qualifier = nullptr;
            }
        }
        if (rc != 0 && rc != CODE_UNKNOWN_COLUMN) return rc;
        // A written qualifier settles the table, so the first match ends the scan; an unqualified
        // name must go through the remaining tables to expose a second match.
        if (rc == 0 && written) break;
    }
    if (scan.matches == 0) return notFound(stmt, column);
    // Puts back the qualifier that was cleared during the scan. The other bindings are still those
    // of the match, since FindColumn writes them only on a match.
    c.qualifier = scan.foundQualifier;
    return 0;
}

[[nodiscard]] int scanJoin(STMT* stmt, bool caseSensitive, SQLNODE* column, SQLNODE* joinScope) {
    ColumnNode& c = AsColumn(column);
    ScanState scan;
    bool first = true;
    for (SQLNODE* item = joinScope; item; item = AsTableItem(item).nextTable, first = false) {
        SQLNODE* table = AsTableItem(item).table;
        if (!table) break;
        // A join's sides are the first table and the run of tables after it that have joinLeft
        // set. Select-list aliases and enclosing queries are not consulted here, unlike in
        // resolveInScope.
        if (!first && !AsTable(table).joinLeft) break;
        if (!AsTable(table).tableDef) continue;
        int rc = tryTable(stmt, caseSensitive, column, table, scan);
        if (rc != 0 && rc != CODE_UNKNOWN_COLUMN) return rc;
    }
    if (scan.matches == 0) return notFoundIn(stmt, column, joinScope, true);
    c.qualifier = scan.foundQualifier;
    return 0;
}

[[nodiscard]] int resolveInScope(STMT* stmt, bool caseSensitive, SQLNODE* column, SQLNODE* parent,
                                 const Context& context) {
    // Walks outward from the innermost query. Only an unknown column moves on to the enclosing
    // statement, so an inner match hides an outer column of the same name, and an ambiguity inside
    // is reported at once.
    for (SQLNODE* scope = parent; scope;) {
        int rc;
        switch (scope->nodeKind) {
        case NODE_SELECT: rc = scanSelect(stmt, caseSensitive, column, scope, context); break;
        case NODE_INSERT:
            // The target of an INSERT is visible to references directly under it, not to those of
            // a SELECT nested in it.
            rc = scope == parent ? FindColumn(stmt, caseSensitive, column, AsInsert(scope).table)
                                 : CODE_UNKNOWN_COLUMN;
            break;
        case NODE_UPDATE: rc = FindColumn(stmt, caseSensitive, column, AsUpdate(scope).table); break;
        case NODE_DELETE: rc = FindColumn(stmt, caseSensitive, column, AsDelete(scope).table); break;
        case NODE_CREATE_INDEX: rc = FindColumn(stmt, caseSensitive, column, AsCreateIndex(scope).table); break;
        default: return TLVX_ERR_WRONG_KIND;
        }
        if (rc != CODE_UNKNOWN_COLUMN) return rc;
        // An UPDATE or DELETE is the last scope tried, also when reached from a subquery inside
        // it; only a SELECT leads on to an enclosing statement.
        if (scope->nodeKind != NODE_SELECT || !AsSelect(scope).enclosingStatement) break;
        scope = AsSelect(scope).enclosingStatement;
    }
    // Outer scopes were searched too, but the detail lists the tables of the innermost one.
    return notFoundIn(stmt, column, parent);
}

// A grouped reference reads its value from the group key it matched.
template <typename Item>
void takeKeys(ColumnNode& c, const Item& item) {
    c.fromRow = 1;
    c.rowOffset = item.rowOffset;
    c.rowLength = item.rowLength;
    c.sortKeyOffset = item.sortKeyOffset;
    c.sortKeyLength = item.sortKeyLength;
}

[[nodiscard]] int applyGroupingRule(STMT* stmt, SQLNODE* column, bool caseSensitive, SQLNODE* parent) {
    if (!parent || parent->nodeKind != NODE_SELECT) return TLVX_ERR_WRONG_KIND;
    ColumnNode& c = AsColumn(column);
    SelectNode& s = AsSelect(parent);
    // Refuses a query such as SELECT name, COUNT(*) FROM t: without GROUP BY there is no key from
    // which one name could be taken for the single result row.
    if (s.hasAggregates && !s.groupBy) {
        stmt->error.setDetail(std::string(c.columnName) +
                              " (a column beside an aggregate without GROUP BY: add GROUP BY with it, or "
                              "wrap it in an aggregate)");
        return CODE_COLUMN_BESIDE_AGGREGATE;
    }
    for (SQLNODE* g = s.groupBy; g; g = AsGroupItem(g).nextGroup) {
        SQLNODE* term = AsGroupItem(g).groupTerm;
        if (!term) continue;
        if (term->nodeKind == NODE_COLUMN) {
            const ColumnNode& t = AsColumn(term);
            // The reference is already bound, so FindColumn has filled its qualifier with the
            // table's alias; a name grouped in one table does not cover the same name in another.
            if (!sameName(t.columnName, c.columnName, caseSensitive) ||
                !sameName(t.qualifier, c.qualifier, caseSensitive))
                continue;
            takeKeys(c, t);
            return 0;
        }
        if (term->nodeKind == NODE_SCALAR && AsScalar(term).sortAlias) {
            for (SQLNODE* item = s.selectList; item; item = AsValueItem(item).nextValue) {
                ValueItemNode& v = AsValueItem(item);
                if (!v.alias || std::strcmp(v.alias, AsScalar(term).sortAlias) != 0) continue;
                if (v.expression && v.expression->nodeKind == NODE_SCALAR) AsScalar(v.expression).fromRow = 1;
                takeKeys(c, AsScalar(term));
                return 0;
            }
        }
    }
    stmt->error.setDetail(std::string(c.columnName) +
                          " (a grouped SELECT names a column that is neither grouped nor aggregated: add it to "
                          "GROUP BY, or wrap it in an aggregate)");
    return CODE_NOT_GROUPED;
}

}  // namespace

bool TypeFromSqlType(SQLNODE* node, SQLSMALLINT sqlType, uint32_t size, int16_t scale) {
    auto set = [node](int32_t type, int32_t precision, int16_t s) {
        node->valueType = type;
        node->precision = precision;
        node->scale = s;
        return true;
    };
    // Clamped before the cast: a size of 4294967295 would otherwise turn into a negative
    // precision, which ValueBufferSize counts as 0.
    int32_t width = size > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(size);
    switch (sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: return set(TLVX_NUMERIC, width, scale);
    // BIGINT goes with the numerics and so gets a value buffer, unlike the narrower integer types.
    case SQL_BIGINT: return set(TLVX_NUMERIC, width, 0);
    case SQL_TINYINT: return set(TLVX_INTEGER, 3, 0);
    case SQL_SMALLINT: return set(TLVX_INTEGER, 5, 0);
    case SQL_INTEGER: return set(TLVX_INTEGER, 10, 0);
    case SQL_BIT: return set(TLVX_INTEGER, 1, 0);
    case SQL_REAL: return set(TLVX_DOUBLE, 7, -1);
    case SQL_FLOAT:
    case SQL_DOUBLE: return set(TLVX_DOUBLE, 15, -1);
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR: return set(TLVX_CHAR, width, -1);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return set(TLVX_BINARY, width, -1);
    case SQL_DATE:
    case SQL_TYPE_DATE: return set(TLVX_DATE, 10, -1);
    case SQL_TIME:
    case SQL_TYPE_TIME: return set(TLVX_TIME, 8, -1);
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return set(TLVX_TIMESTAMP, 23, 3);
    // Leaves the node's type fields as they were; FindColumn reports the type as not supported.
    default: return false;
    }
}

long ValueBufferSize(const SQLNODE* node) {
    long precision = node->precision < 0 ? 0 : node->precision;
    // A result of 0 means the type needs no text buffer, -1 that it is not supported. CHAR with
    // precision 20 takes 21 bytes, and the comparison before the addition caps a precision of
    // 2147483647 at 1048577 without overflowing a 32-bit long.
    switch (node->valueType) {
    case TLVX_BINARY: return precision + 8;
    case TLVX_CHAR: return precision >= kMaxCharBuffer - 1 ? kMaxCharBuffer : precision + 1;
    case TLVX_NUMERIC: return precision + 3;
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: return 0;
    default: return -1;
    }
}

int FindColumn(STMT* stmt, bool caseSensitive, SQLNODE* column, SQLNODE* table) {
    ColumnNode& c = AsColumn(column);
    TableNode& t = AsTable(table);
    QDBTABLEDEF* def = t.tableDef;
    if (!def || !c.columnName) return notFound(stmt, column);
    if (c.qualifier && !sameName(c.qualifier, t.alias, caseSensitive)) return notFound(stmt, column);
    QDB* qdb = def->qdb;
    std::string name = makeFieldName(c.columnName, qdb && qdb->msAccessCaller, fieldNameRule(stmt));
    int index = -1;
    // The first match in column order wins. A column whose fidText is 7 also answers to the name
    // fid7.
    for (unsigned i = 0; i < def->columnCount && i < def->columns.size(); ++i) {
        const QDBCOLUMNDEF& col = def->columns[i];
        if (sameName(name.c_str(), col.name.c_str(), caseSensitive) ||
            (!col.fidText.empty() && sameName(name.c_str(), ("fid" + col.fidText).c_str(), caseSensitive))) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) return notFound(stmt, column);
    settleColumn(def, static_cast<unsigned>(index));
    const QDBCOLUMNDEF& col = def->columns[index];
    if (qdb) qdb->cache.addFIDToCList(def, col.fid);
    c.tableNode = table;
    c.columnIndex = static_cast<int16_t>(index);
    c.fieldId = col.fid;
    // An unqualified reference borrows the table's alias pointer, without a copy; the grouping
    // rule compares it, and tryTable clears it again between tables.
    if (!c.qualifier) c.qualifier = t.alias;
    column->sqlType = AdjustSqlType(stmt, col.sqlType);
    // The binding is already written when the type is refused, so the caller must go by the code,
    // not by the fields.
    return TypeFromSqlType(column, col.sqlType, col.columnSize, col.scale) ? 0 : TLVX_ERR_NOT_SUPPORTED;
}

int CheckColumnReference(STMT* stmt, SQLNODELIST** nodes, SQLNODE* column, bool aggregatesAllowed,
                         bool caseSensitive, SQLNODE* joinScope, SQLNODE* parent) {
    // Set before resolving, because a scalar alias can replace the whole node; tryAliases gives
    // the copied call its owner itself.
    AsColumn(column).owningStatement = parent;
    Context context{nodes, aggregatesAllowed, joinScope, parent};
    int rc = joinScope ? scanJoin(stmt, caseSensitive, column, joinScope)
                       : resolveInScope(stmt, caseSensitive, column, parent, context);
    if (rc != 0) return rc;
    // An alias of a scalar call: the copy gets a value buffer of its own.
    if (column->nodeKind == NODE_SCALAR) return AllocateScalarBuffer(nodes, column);
    long size = ValueBufferSize(column);
    ColumnNode& c = AsColumn(column);
    if (aggregatesAllowed) {
        rc = applyGroupingRule(stmt, column, caseSensitive, parent);
        if (rc != 0) return rc;
    }
    // A guard: the types that TypeFromSqlType sets all have a size, so a bound column does not end
    // here unless the two functions drift apart.
    if (size < 0) return TLVX_ERR_NOT_SUPPORTED;
    // Integers, doubles, dates and times have size 0 and get no buffer; a CHAR of 20 asks
    // AllocateSpace for 20 of its 21 bytes.
    if (size > 0) {
        // AllocateSpace adds the terminating byte itself.
        c.valueText = AllocateSpace(nodes, static_cast<size_t>(size - 1));
        if (!c.valueText) return TLVX_ERR_NO_MEMORY;
    }
    return 0;
}
