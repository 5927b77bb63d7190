// Preparing statements for the service layer: from the parse tree, the
// one-table and ids-only flags, and the statements the service layer answers
// or steers itself (system tables, system variables, a select of a bare
// number, writes to a system table); the parse itself found the system
// variables and bare numbers. Names and texts are recognised by linear scans, never by a
// backtracking regular expression over the application's text.
#include "sql/service_prepare.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "qdb/system_tables.h"
#include "qdb/table_names.h"
#include "sql/node.h"
#include "sql/parse_context.h"
#include "sql/statement_record.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The letters a to z but l and o, either case, and the digits 2 to 9.
bool isDbidChar(char c) {
    char lower = asciiLower(c);
    if (lower >= 'a' && lower <= 'z') return lower != 'l' && lower != 'o';
    return c >= '2' && c <= '9';
}

// The start of the run of dbid characters that ends just before `end`.
std::size_t dbidRunStart(const std::string& name, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && isDbidChar(name[start - 1])) --start;
    return start;
}

// A table name ending in "dbid[~qid]~word", as a leftmost regular-expression
// search would split it.
struct SystemTableName {
    std::string dbid, qid, word;
};

bool splitSystemTableName(const std::string& name, bool withReport, SystemTableName& out) {
    std::size_t wordStart = name.size();
    while (wordStart > 0 && isLetter(name[wordStart - 1])) --wordStart;
    if (wordStart == name.size() || wordStart == 0 || name[wordStart - 1] != '~') return false;
    const std::size_t tilde = wordStart - 1;
    out.word = name.substr(wordStart);
    if (withReport) {
        // "~", an optional "-", digits, then the tilde before the word.
        std::size_t digits = tilde;
        while (digits > 0 && isDigit(name[digits - 1])) --digits;
        std::size_t reportStart = digits;
        if (reportStart > 0 && name[reportStart - 1] == '-') --reportStart;
        if (digits < tilde && reportStart > 0 && name[reportStart - 1] == '~') {
            std::size_t dbidEnd = reportStart - 1;
            std::size_t dbidStart = dbidRunStart(name, dbidEnd);
            if (dbidStart < dbidEnd) {
                out.dbid = name.substr(dbidStart, dbidEnd - dbidStart);
                out.qid = name.substr(reportStart, tilde - reportStart);
                return true;
            }
        }
    }
    std::size_t dbidStart = dbidRunStart(name, tilde);
    if (dbidStart == tilde) return false;
    out.dbid = name.substr(dbidStart, tilde - dbidStart);
    out.qid.clear();
    return true;
}

// A new service statement stored through `out` at once; null when memory ran out.
QDBSTATEMENT* makeServiceStatement(QDB* qdb, QDBSTATEMENT** out) {
    QDBSTATEMENT* made = new (std::nothrow) QDBSTATEMENT(qdb);
    if (made) *out = made;
    return made;
}

// The "pages" system table takes its page name from a WHERE of one comparison:
// the first of its operands that is a string literal.
void pageNameFromWhere(SQLNODE* where, QDBSTATEMENT* statement) {
    if (!where || where->nodeKind != NODE_COMPARISON) return;
    const ComparisonNode& c = where->comparison;
    for (SQLNODE* operand : {c.left, c.right}) {
        if (operand && operand->nodeKind == NODE_STRING) {
            statement->parameter1 = operand->string.text ? operand->string.text : "";
            return;
        }
    }
}

// A SELECT whose first FROM entry is a system table: its service statement.
// Returns false when the name is an ordinary table's.
bool recogniseSystemTable(QDB* qdb, SQLNODE* select, const std::string& name, QDBSTATEMENT** out,
                          ServiceAnswer& result) {
    SystemTableName parts;
    std::string kind, target;
    bool dbidTable = false;
    if (splitSystemTableName(name, true, parts)) {
        kind = crushToLower(parts.word);
        target = parts.dbid;
        dbidTable = true;
    } else if (strcmpi(name.c_str(), "MSysConf") == 0) {
        kind = "vars";
        target = name;
    } else if (strcmpi(name.c_str(), "tables") == 0 || strcmpi(name.c_str(), "apps") == 0) {
        kind = crushToLower(name);
        target = kind;
    } else {
        return false;
    }
    QDBSTATEMENT* statement = makeServiceStatement(qdb, out);
    if (!statement) {
        result = ServiceAnswer::NoMemory;
        return true;
    }
    statement->kind = kind;
    statement->target = target;
    statement->dbidSystemTable = dbidTable;
    if (dbidTable) {
        statement->qid = parts.qid;
        if (kind == "pages") pageNameFromWhere(select->select.where, statement);
    }
    qdb->lastResult = answerCode(ServiceAnswer::Done);
    result = ServiceAnswer::Done;
    return true;
}

// The one-table and ids-only flags of a SELECT that names no system table.
void setSelectFlags(STMT* stmt, SQLNODE* select) {
    const SelectNode& s = select->select;
    if (!s.tableList || s.tableList->tableItem.nextTable) return;
    stmt->pushDown.singleTable = true;
    SQLNODE* item = s.selectList;
    if (!item || item->valueItem.nextValue) return;
    SQLNODE* expression = item->valueItem.expression;
    if (expression && expression->nodeKind == NODE_COLUMN && expression->column.columnName &&
        std::strcmp(expression->column.columnName, "fid3") == 0)
        stmt->pushDown.idsOnly = true;
}

// A table name ending in a well-formed dbid.
bool endsInDbid(const std::string& dbid) {
    if (dbid.size() < 6 || dbid.size() > 13) return false;
    for (char c : dbid)
        if (!isDbidChar(c)) return false;
    return true;
}

// A subquery in a search condition: it reads tables of its own, which the
// count's service statement knows nothing of.
bool holdsSubquery(SQLNODE* condition) {
    std::vector<SQLNODE*> pending{condition};
    while (!pending.empty()) {
        SQLNODE* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (node->nodeKind == NODE_BOOLEAN) {
            pending.push_back(node->boolean.left);
            pending.push_back(node->boolean.right);
        } else if (node->nodeKind == NODE_COMPARISON) {
            for (SQLNODE* side : {node->comparison.left, node->comparison.right})
                if (side && side->nodeKind == NODE_SELECT) return true;
        }
    }
    return false;
}

// SELECT COUNT(*) FROM one table named by its dbid, without GROUP BY or
// HAVING: the service counts it. COUNT(column) leaves out NULLs and DISTINCT
// counts values, so both stay with the SQL engine, as does a table named by
// an alias, which only the table layer resolves, and a WHERE with a subquery.
// The first SELECT of a UNION is not the statement's only row.
bool isServiceCount(SQLNODE* select, std::string& dbid) {
    const SelectNode& s = select->select;
    if (!s.tableList || s.tableList->tableItem.nextTable || s.groupBy || s.having || s.nextUnion) return false;
    if (holdsSubquery(s.where)) return false;
    SQLNODE* item = s.selectList;
    if (!item || item->valueItem.nextValue) return false;
    SQLNODE* aggregate = item->valueItem.expression;
    if (!aggregate || aggregate->nodeKind != NODE_AGGREGATE || aggregate->aggregate.aggregate != AGG_COUNT ||
        aggregate->aggregate.expression || aggregate->aggregate.distinctValues)
        return false;
    SQLNODE* table = s.tableList->tableItem.table;
    if (!table || table->nodeKind != NODE_TABLE || !table->table.tableName) return false;
    dbid = getLastWord(table->table.tableName, " ");
    return endsInDbid(dbid);
}

SQLNODE* tableOfWrite(SQLNODE* statement) {
    switch (statement->nodeKind) {
    case NODE_DELETE: return statement->del.table;
    case NODE_UPDATE: return statement->update.table;
    case NODE_INSERT: return statement->insert.table;
    default: return nullptr;
    }
}

ServiceAnswer prepare(QDB* qdb, STMT* stmt, int parsed, std::string& tableText, QDBSTATEMENT** out) {
    SQLNODE* root = parsed == 0 ? stmt->parseTree.root() : nullptr;
    SQLNODE* statement = root ? root->root.statement : nullptr;
    if (statement && statement->nodeKind == NODE_SELECT && statement->select.tableList) {
        SQLNODE* first = statement->select.tableList->tableItem.table;
        const char* name = first && first->nodeKind == NODE_TABLE ? first->table.tableName : nullptr;
        ServiceAnswer result = ServiceAnswer::NotHere;
        if (name && recogniseSystemTable(qdb, statement, name, out, result)) return result;
        setSelectFlags(stmt, statement);
        std::string dbid;
        if (isServiceCount(statement, dbid)) {
            QDBSTATEMENT* made = makeServiceStatement(qdb, out);
            if (!made) return ServiceAnswer::NoMemory;
            if (statement->select.where) stmt->pushDown.idsOnly = true;
            made->target = dbid;
            made->kind = TOLVEX_RETURN_COUNT_ALL;
            tableText.clear();
            qdb->lastResult = answerCode(ServiceAnswer::Done);
            return ServiceAnswer::Done;
        }
    } else if (statement) {
        SQLNODE* table = tableOfWrite(statement);
        // Its answer is left on the connection: made, or memory ran out.
        if (table && getSchemaNameFromTableName(qdb, out, table))
            return qdb->lastResult == answerCode(ServiceAnswer::Done) ? ServiceAnswer::Done
                                                                      : ServiceAnswer::NoMemory;
    }

    // The one-row answers never parse, having no FROM clause: the parse found
    // them, and their tree is the select of their pseudo table.
    const ParseContext& found = stmt->parse;
    if (found.form == ServiceForm::systemVariable || found.form == ServiceForm::bareNumber) {
        QDBSTATEMENT* made = makeServiceStatement(qdb, out);
        if (!made) return ServiceAnswer::NoMemory;
        const std::string& name = found.formTable;
        made->kind = name;
        made->target = name;
        if (found.form == ServiceForm::bareNumber) made->bareNumber = found.formNumber;
        tableText = name;
        qdb->lastResult = answerCode(ServiceAnswer::Done);
        return ServiceAnswer::Done;
    }
    qdb->lastResult = answerCode(ServiceAnswer::NotHere);
    return ServiceAnswer::NotHere;
}

// WHERE n = m between two numbers that differ: nothing can match.
bool neverTrue(SQLNODE* where) {
    if (!where || where->nodeKind != NODE_COMPARISON || where->comparison.op != OP_EQ) return false;
    SQLNODE* left = where->comparison.left;
    SQLNODE* right = where->comparison.right;
    if (!left || !right || left->nodeKind != NODE_NUMBER || right->nodeKind != NODE_NUMBER) return false;
    // The numbers are compared, not their texts: 1 = 1.0 holds.
    return left->number.number != right->number.number;
}

// The COUNT(*) over one opened table that the statement's tree asks for, if it is one.
recordCountQuery countQueryOf(const STMT* stmt) {
    recordCountQuery query;
    SQLNODE* root = stmt->parseTree.root();
    SQLNODE* select = root ? root->root.statement : nullptr;
    if (!select || select->nodeKind != NODE_SELECT || !select->select.tableList ||
        select->select.tableList->tableItem.nextTable || select->select.groupBy || select->select.having ||
        select->select.nextUnion)
        return query;
    SQLNODE* table = select->select.tableList->tableItem.table;
    SQLNODE* item = select->select.selectList;
    SQLNODE* aggregate = item && !item->valueItem.nextValue ? item->valueItem.expression : nullptr;
    // Only COUNT(*) counts every record: COUNT(column) leaves out NULLs.
    if (!table || !table->table.tableDef || !aggregate || aggregate->nodeKind != NODE_AGGREGATE ||
        aggregate->aggregate.aggregate != AGG_COUNT || aggregate->aggregate.expression ||
        aggregate->aggregate.distinctValues)
        return query;
    query.table = table->table.tableDef;
    query.hasWhere = select->select.where != nullptr;
    query.whereNeverTrue = neverTrue(select->select.where);
    return query;
}

}  // namespace

ServiceAnswer QDBPrepare(QDB* qdb, STMT* stmt, int parsed, std::string& tableText, QDBSTATEMENT** statement,
                         unsigned short* parameterCount) {
    if (parameterCount) *parameterCount = 0;
    if (!qdb || !stmt) return ServiceAnswer::NotHere;
    try {
        return prepare(qdb, stmt, parsed, tableText, statement);
    } catch (const std::bad_alloc&) {
        return ServiceAnswer::NoMemory;
    }
}

bool getSchemaNameFromTableName(QDB* qdb, QDBSTATEMENT** out, SQLNODE* tableNode) {
    const char* text = tableNode && tableNode->nodeKind == NODE_TABLE ? tableNode->table.tableName : nullptr;
    if (!text) return false;
    SystemTableName parts;
    if (!splitSystemTableName(text, false, parts)) return false;
    try {
        QDBSTATEMENT* statement = new QDBSTATEMENT(qdb);
        // Kinds are kept in lower case, so that every dispatcher knows "~FIELDS" as "~fields".
        statement->kind = crushToLower(parts.word);
        statement->target = parts.dbid;
        statement->dbidSystemTable = true;
        *out = statement;
        qdb->lastResult = answerCode(ServiceAnswer::Done);
    } catch (const std::bad_alloc&) {
        qdb->lastResult = answerCode(ServiceAnswer::NoMemory);
    }
    return true;
}

short executeServiceStatement(STMT* stmt, int* rowCount, int* dynamicFunctionCode) {
    if (stmt->serviceStatement) stmt->serviceStatement->countQuery = countQueryOf(stmt);
    return QDBExecute(stmt->serviceStatement, rowCount, dynamicFunctionCode);
}
