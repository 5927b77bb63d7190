/*
 * Gives each column position of a UNION one value type over all its branches. The select lists are
 * walked in step: widest folds the types found at a position into a Target, and convertBranch
 * wraps the expressions that differ from it in a CONVERT call built from new nodes. Select-list
 * items and sort terms are rewritten in place, through references to the slots that hold them, so
 * the branches must have been checked and typed beforehand. The walk ends at the first position
 * that some branch does not have.
 */
#include "sql/check/union_columns.h"

#include "base/internal_codes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sql/node_access.h"
#include "sql/check/scalar_table.h"
#include "sql/check/semantic_check.h"
#include "sql/statement_record.h"

namespace {

// NULL and parameter markers take any type: they decide nothing.
bool typeless(const SQLNODE* e) { return !e || e->nodeKind == NODE_NULL || e->nodeKind == NODE_PARAMETER; }

// What CONVERT reads a value by (its SQL type) agrees with how it is held.
bool convertible(const SQLNODE* e) {
    // A pair outside this table leaves the branch unconverted. A value held as NUMERIC passes with
    // SQL_BIGINT, for example, while one held as INTEGER with SQL_BIGINT does not.
    switch (e->valueType) {
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        return e->sqlType == SQL_BIT || e->sqlType == SQL_TINYINT || e->sqlType == SQL_SMALLINT ||
               e->sqlType == SQL_INTEGER || e->sqlType == SQL_FLOAT || e->sqlType == SQL_REAL ||
               e->sqlType == SQL_DOUBLE;
    case TLVX_NUMERIC: return e->sqlType == SQL_NUMERIC || e->sqlType == SQL_DECIMAL || e->sqlType == SQL_BIGINT;
    case TLVX_DATE: return e->sqlType == SQL_DATE || e->sqlType == SQL_TYPE_DATE;
    default: return false;
    }
}

// The type one column takes over all branches; valueType 0 leaves it as it is.
struct Target {
    int32_t valueType = TLVX_UNTYPED;
    // The type name handed to CONVERT as its second argument; set whenever valueType is.
    const char* keyword = nullptr;
    // Precision and scale are read by wrap for a NUMERIC target only; for the others CONVERT's own
    // check decides.
    int32_t precision = 0;
    int16_t scale = 0;
};

// Collects flags first and decides afterwards, so the order of the branches does not matter.
// Integer digits and scale are maximised apart: NUMERIC(10,2) beside NUMERIC(6,4) gives 8 digits
// and scale 4, hence NUMERIC(12,4).
Target widest(const std::vector<SQLNODE*>& column, bool& textBesideNumber) {
    bool text = false, number = false, dbl = false, numeric = false, date = false, timestamp = false,
         other = false;
    int32_t digits = 0;
    int16_t scale = 0;
    for (const SQLNODE* e : column) {
        if (typeless(e)) continue;
        switch (e->valueType) {
        case TLVX_CHAR: text = true; break;
        case TLVX_DOUBLE: dbl = number = true; break;
        case TLVX_NUMERIC: numeric = true; [[fallthrough]];
        case TLVX_INTEGER: {
            number = true;
            // A negative scale counts as 0, so that it cannot inflate the integer digits computed
            // from it.
            const int16_t s = std::max<int16_t>(e->scale, 0);
            scale = std::max(scale, s);
            digits = std::max(digits, e->precision - s);
            break;
        }
        case TLVX_DATE: date = true; break;
        case TLVX_TIMESTAMP: timestamp = true; break;
        default: other = true; break;
        }
    }
    // Set before the early return below, because the caller must hear of this mix although it
    // yields no target.
    textBesideNumber = text && number;
    Target t;
    if (other || text) return t;
    if (number && !date && !timestamp) {
        // A column of INTEGER values alone matches neither case and stays untyped, so nothing is
        // converted.
        if (dbl) t = {TLVX_DOUBLE, "SQL_DOUBLE", 15, -1};
        else if (numeric)
            t = {TLVX_NUMERIC, "SQL_NUMERIC", digits + scale, scale};
    } else if (date && timestamp && !number) {
        t = {TLVX_TIMESTAMP, "SQL_TIMESTAMP", 23, 3};
    }
    return t;
}

// `slot` becomes CONVERT(its expression, the target's type), checked, typed to
// the target and with its value buffer.
[[nodiscard]] int wrap(STMT* stmt, SQLNODELIST** nodes, SQLNODE* select, SQLNODE*& slot, const Target& t) {
    SQLNODE* call = AllocateNode(nodes, NODE_SCALAR);
    SQLNODE* value = AllocateNode(nodes, NODE_VALUE_ITEM);
    SQLNODE* type = AllocateNode(nodes, NODE_VALUE_ITEM);
    SQLNODE* keyword = AllocateNode(nodes, NODE_COLUMN);
    if (!call || !value || !type || !keyword) return TLVX_ERR_NO_MEMORY;
    // The target type travels as a column node that bears the type's name, the form in which
    // CONVERT gets its second argument here.
    initSqlColumnNode(keyword);
    keyword->column.columnName = AllocateString(nodes, t.keyword);
    AsScalar(call).functionName = AllocateString(nodes, "CONVERT");
    if (!keyword->column.columnName || !AsScalar(call).functionName) return TLVX_ERR_NO_MEMORY;
    // The call takes over the old expression, but slot itself changes only at the end: an error on
    // the way leaves the tree as it was.
    AsValueItem(value).expression = slot;
    AsValueItem(value).nextValue = type;
    AsValueItem(type).expression = keyword;
    AsScalar(call).arguments = value;
    AsScalar(call).owningStatement = select;
    ScalarContext context;  // the argument is checked already
    if (stmt->dbc && stmt->dbc->env) context.odbcVersion = stmt->dbc->env->odbcVersion == SQL_OV_ODBC2 ? 2 : 3;
    if (int rc = ScalarCheck(context, call)) return rc;
    // The keyword carries no size, so a NUMERIC result takes it from the target, before the buffer
    // is allocated for the call.
    if (t.valueType == TLVX_NUMERIC) {
        call->precision = t.precision;
        call->scale = t.scale;
    }
    if (int rc = AllocateScalarBuffer(nodes, call)) return rc;
    slot = call;
    return 0;
}

// Compares the table node and field id, not the spelling, so a qualified and an unqualified
// reference match. Computed expressions never match.
bool sameColumn(const SQLNODE* a, const SQLNODE* b) {
    return a && b && a->nodeKind == NODE_COLUMN && b->nodeKind == NODE_COLUMN &&
           AsColumn(a).tableNode == AsColumn(b).tableNode && AsColumn(a).fieldId == AsColumn(b).fieldId;
}

// Wraps one branch's column, and the ORDER BY terms of that branch that name it
// (a grouped branch's sort finds its groups: it keeps its terms).
[[nodiscard]] int convertBranch(STMT* stmt, SQLNODELIST** nodes, SQLNODE* branch, SQLNODE* item, const Target& t) {
    // Kept because the item's expression is the CONVERT call after wrapping, while the sort terms
    // and the name are matched against the column itself.
    SQLNODE* original = AsValueItem(item).expression;
    for (SQLNODE* o = AsSelect(branch).groupBy ? nullptr : AsSelect(branch).orderBy; o; o = AsSortItem(o).nextSort)
        if (sameColumn(AsSortItem(o).sortTerm, original))
            if (int rc = wrap(stmt, nodes, branch, AsSortItem(o).sortTerm, t)) return rc;
    if (int rc = wrap(stmt, nodes, branch, AsValueItem(item).expression, t)) return rc;
    // The column keeps the name it is described by.
    if (!AsValueItem(item).alias && original->nodeKind == NODE_COLUMN)
        AsValueItem(item).alias = AsColumn(original).columnName;
    return 0;
}

}  // namespace

int UnifyUnionColumns(STMT* stmt, SQLNODELIST** nodes, SQLNODE* first, bool& converted) {
    converted = false;
    std::vector<SQLNODE*> branches;
    for (SQLNODE* b = first; b; b = AsSelect(b).nextUnion) branches.push_back(b);
    std::vector<SQLNODE*> items;
    bool compared = false;  // duplicates removed: every column is compared
    for (SQLNODE* b : branches) {
        items.push_back(AsSelect(b).selectList);
        // One branch that removes duplicates is enough to apply the text and number rule to the
        // whole UNION.
        compared = compared || AsSelect(b).unionDistinct || AsSelect(b).distinct;
    }
    for (unsigned position = 1;; ++position) {
        std::vector<SQLNODE*> column;
        for (SQLNODE* item : items) {
            if (!item) return 0;  // a shorter select list: not a column of every branch
            column.push_back(AsValueItem(item).expression);
        }
        bool textBesideNumber = false;
        const Target t = widest(column, textBesideNumber);
        if (textBesideNumber && compared) {
            stmt->error.setDetail("Column " + std::to_string(position) +
                                  " of a UNION is text in one SELECT and a number in another.");
            return PARSE_SYNTAX;
        }
        // An untyped target skips this loop, which is how text beside a number passes when no
        // duplicates are removed.
        for (size_t i = 0; i < branches.size() && t.valueType; ++i) {
            SQLNODE* e = column[i];
            if (typeless(e) || e->valueType == t.valueType || !convertible(e)) continue;
            if (int rc = convertBranch(stmt, nodes, branches[i], items[i], t)) return rc;
            converted = true;
        }
        // The loop variable is a reference, so this moves every branch on to its next column.
        for (SQLNODE*& item : items) item = AsValueItem(item).nextValue;
    }
}
