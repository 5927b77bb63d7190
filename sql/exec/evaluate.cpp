// Evaluating an expression of the current row. Each node's value and NULL flag
// are left in the node itself, so a parent reads its operands' results from
// them. Truth values are 1.0 and 0.0 with the NULL flag standing for UNKNOWN.
#include "sql/exec/evaluate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/internal_codes.h"
#include "convert/bcd.h"
#include "convert/c_to_qb_text.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "sql/check/column_resolution.h"
#include "sql/exec/execute.h"
#include "sql/exec/fetch_position.h"
#include "sql/parse/grammar.h"
#include "sql/node_access.h"
#include "sql/node_walk.h"
#include "sql/exec/scalar_eval.h"
#include "sql/exec/scalar_session.h"
#include "sql/exec/sort_records.h"
#include "sql/statement_record.h"
#include "sql/exec/subquery_rows.h"
#include "sql/exec/value_compare.h"

namespace {


// The value of NULL texts that have no buffer of their own; nothing writes it.
char emptyText[] = "";

enum class Truth { False, True, Unknown };

Truth truthOf(const SQLNODE* node) {
    if (node->isNull) return Truth::Unknown;
    return node->value.number != 0.0 ? Truth::True : Truth::False;
}

void setTruth(SQLNODE* node, Truth truth) {
    node->isNull = truth == Truth::Unknown;
    node->value.number = truth == Truth::True ? 1.0 : 0.0;
}

Truth negated(Truth truth) {
    if (truth == Truth::Unknown) return truth;
    return truth == Truth::True ? Truth::False : Truth::True;
}

// Three-valued AND and OR of two truths.
Truth both(Truth a, Truth b) {
    if (a == Truth::False || b == Truth::False) return Truth::False;
    return a == Truth::Unknown || b == Truth::Unknown ? Truth::Unknown : Truth::True;
}

bool knownType(int type) {
    switch (type) {
    case TLVX_BINARY:
    case TLVX_CHAR:
    case TLVX_NUMERIC:
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: return true;
    default: return false;
    }
}

bool textLike(int type) { return type == TLVX_CHAR || type == TLVX_NUMERIC || type == TLVX_BINARY; }

// Points a text or binary node's value at the buffer it is written into.
void pointAt(SQLNODE* node, char* buffer) {
    if (buffer && textLike(node->valueType)) node->value.text = buffer;
}

// The empty value of the node's type, for a NULL; a text without a buffer
// reads the shared empty text, which nothing writes.
void setEmpty(SQLNODE* node) {
    if (node->valueType == TLVX_CHAR || node->valueType == TLVX_NUMERIC) {
        if (!node->value.text) node->value.text = emptyText;
        if (node->value.text == emptyText) return;
    }
    (void)ClearValue(node);
}

void setNull(SQLNODE* node) {
    node->isNull = 1;
    setEmpty(node);
}

// One evaluation frame. Operands are evaluated through EvaluateExpression; a
// value cut on the way (1002: the value is there, shortened) does not stop the
// evaluation and is reported when the frame ends.
struct Frame {
    STMT* stmt;
    bool cut = false;

    int operand(SQLNODE* node) {
        const int rc = EvaluateExpression(stmt, node);
        if (rc == TLVX_ERR_TRUNCATED) {
            cut = true;
            return 0;
        }
        return rc;
    }
    int done(int rc) const { return rc == 0 && cut ? TLVX_ERR_TRUNCATED : rc; }
};

// Where a node computed by its SELECT's materialisation lies in the current
// record: a DISTINCT key while the SELECT's rows are distinct records, else
// the grouping key of a grouped column or call, or an aggregate's accumulator.
struct RecordSlot {
    SQLNODE* select = nullptr;
    int32_t offset = 0;
    int32_t length = 0;
};

bool distinctRecords(SQLNODE* owner) {
    if (!owner || owner->nodeKind != NODE_SELECT) return false;
    SQLNODE* first = AsSelect(owner).firstUnion ? AsSelect(owner).firstUnion : owner;
    return AsSelect(first).distinctRows != 0;
}

// Where a node lies in its SELECT's records: its DISTINCT key and, for a
// node that is grouped, its grouping key or accumulator.
struct Placement {
    SQLNODE* owner = nullptr;
    int32_t keyStart = 0, keyLength = 0;
    bool grouped = false;
    int32_t groupStart = 0, groupLength = 0;
};

// A column or scalar call: grouped when its value comes from the grouped row.
template <typename Payload>
Placement fromRowPlacement(const Payload& p) {
    return {p.owningStatement, p.sortKeyOffset, p.sortKeyLength, p.fromRow != 0, p.rowOffset, p.rowLength};
}

bool materialised(SQLNODE* node, RecordSlot& slot) {
    Placement at;
    switch (node->nodeKind) {
    case NODE_ARITHMETIC: {
        const ArithmeticNode& a = AsArithmetic(node);
        at = {a.owningStatement, a.sortKeyOffset, a.sortKeyLength};
        break;
    }
    case NODE_COLUMN: at = fromRowPlacement(AsColumn(node)); break;
    case NODE_SCALAR: at = fromRowPlacement(AsScalar(node)); break;
    case NODE_AGGREGATE: {
        const AggregateNode& g = AsAggregate(node);
        at = {g.owningSelect,
              g.sortKeyOffset,
              g.sortKeyLength,
              true,
              static_cast<int32_t>(g.rowOffset),
              static_cast<int32_t>(g.rowLength)};
        break;
    }
    default: return false;
    }
    slot.select = at.owner;
    // A node that is no DISTINCT key (a WHERE operand, say) is not in the record.
    if (at.keyLength > 0 && distinctRecords(at.owner)) {
        slot.offset = at.keyStart;
        slot.length = at.keyLength;
        return true;
    }
    if (!at.grouped) return false;
    slot.offset = at.groupStart;
    slot.length = at.groupLength;
    return true;
}

[[nodiscard]] int readRecord(STMT* stmt, SQLNODE* node, const RecordSlot& slot) {
    if (slot.offset < 0 || slot.length < 0) return TLVX_ERR_WRONG_KIND;
    return RetrieveSortRecordValue(slot.select, node, static_cast<unsigned long>(slot.offset),
                                   static_cast<unsigned int>(slot.length), stmt);
}

// --- column references

// `stored`: the column found readable straight from the cache's storage.
[[nodiscard]] int readColumn(Frame& f, SQLNODE* node, const StoredColumn* stored = nullptr) {
    ColumnNode& c = AsColumn(node);
    if (!knownType(node->valueType)) return TLVX_ERR_NOT_SUPPORTED;
    pointAt(node, c.valueText);
    RecordSlot slot;
    if (materialised(node, slot)) return readRecord(f.stmt, node, slot);
    SQLNODE* table = c.tableNode;
    if (!table || table->nodeKind != NODE_TABLE || c.columnIndex < 0) return TLVX_ERR_WRONG_KIND;
    if (AsTable(table).nullRow) {
        setNull(node);
        return 0;
    }
    QDBTABLEDEF* def = AsTable(table).tableDef;
    if (!def) return TLVX_ERR_WRONG_KIND;
    // The buffer sizes are the ones the value buffers were made with.
    const long size = ValueBufferSize(node);
    if (textLike(node->valueType) && (!c.valueText || size <= 0)) return TLVX_ERR_WRONG_KIND;
    CellForm form = CellForm::Text;
    void* buffer = c.valueText;
    int64_t length = size;
    switch (node->valueType) {
    case TLVX_BINARY:
        if (size < static_cast<long>(sizeof(int64_t))) return TLVX_ERR_WRONG_KIND;
        form = CellForm::Bytes;
        buffer = c.valueText + sizeof(int64_t);
        length = size - static_cast<long>(sizeof(int64_t));
        break;
    case TLVX_CHAR:
    case TLVX_NUMERIC: break;
    case TLVX_INTEGER:  // the record cache gives whole numbers as 8-byte doubles
        form = CellForm::WholeNumber;
        buffer = &node->value.number;
        length = sizeof(double);
        break;
    case TLVX_DOUBLE:
        form = CellForm::Double;
        buffer = &node->value.number;
        length = sizeof(double);
        break;
    case TLVX_DATE:
        form = CellForm::Date;
        buffer = &node->value.date;
        length = sizeof(DATE_STRUCT);
        break;
    case TLVX_TIME:
        form = CellForm::Time;
        buffer = &node->value.time;
        length = sizeof(TIME_STRUCT);
        break;
    default:
        form = CellForm::Timestamp;
        buffer = &node->value.timestamp;
        length = sizeof(TIMESTAMP_STRUCT);
        break;
    }
    int64_t indicator = 0;
    CellRead rc = stored ? QDBStoredData(def, *stored, form, buffer, length, &indicator) : CellRead::OtherWay;
    if (rc == CellRead::OtherWay)
        rc = QDBGetData(def, static_cast<unsigned short>(c.columnIndex), 0, form, buffer, length, &indicator);
    // A cut value is kept and reported as 1002 when the evaluation ends.
    if (rc != CellRead::Done && rc != CellRead::Truncated) {
        if (f.stmt->dbc && f.stmt->dbc->qdb) QDBGetErrorMessage(f.stmt->dbc->qdb, f.stmt->error);
        return CellReadCode(rc, form);
    }
    if (rc == CellRead::Truncated && node->valueType == TLVX_CHAR && indicator >= length) {
        // Read again whole: the value buffer has the described size only.
        std::string& whole = f.stmt->execution.wholeTexts[node];
        whole.assign(static_cast<size_t>(indicator) + 1, '\0');
        int64_t read = 0;
        const CellRead again = QDBGetData(def, static_cast<unsigned short>(c.columnIndex), 0, CellForm::Text,
                                          whole.data(), static_cast<int64_t>(whole.size()), &read);
        if (again != CellRead::Done) {
            if (f.stmt->dbc && f.stmt->dbc->qdb) QDBGetErrorMessage(f.stmt->dbc->qdb, f.stmt->error);
            return readCode(again);
        }
        node->value.text = whole.data();
    } else if (rc == CellRead::Truncated) {
        f.cut = true;
    }
    f.stmt->inTransaction = true;
    if (indicator == SQL_NULL_DATA) {
        setNull(node);
        return 0;
    }
    node->isNull = 0;
    if (node->valueType == TLVX_BINARY) {
        const int64_t held = std::max<int64_t>(0, std::min(indicator, length));
        std::memcpy(c.valueText, &held, sizeof held);
    } else if (node->valueType == TLVX_NUMERIC) {
        // Fitted to the column's scale, no stored digit dropped; a text that
        // does not fit stays as read.
        (void)BCDNormalizeStored(c.valueText, static_cast<long>(std::strlen(c.valueText)), c.valueText, size,
                                 node->precision, node->scale);
    }
    return 0;
}

// --- comparisons

char likeEscape(const ComparisonNode& c) {
    if (c.escape && c.escape->nodeKind == NODE_STRING && AsString(c.escape).text && AsString(c.escape).text[0])
        return AsString(c.escape).text[0];
    return '\\';
}

int compareTruth(Frame& f, SQLNODE* node, SQLNODE* left, int op, SQLNODE* right, Truth& out) {
    const int rc = ValueCompare(f.stmt, node, left, static_cast<opTLVX>(op), right,
                                likeEscape(AsComparison(node)));
    if (rc) return rc;
    out = node->value.number != 0.0 ? Truth::True : Truth::False;
    return 0;
}

// EXISTS: TRUE when the subquery gives a row; never NULL.
[[nodiscard]] int exists(Frame& f, SQLNODE* node) {
    SQLNODE* subquery = AsComparison(node).left;
    if (!subquery || subquery->nodeKind != NODE_SELECT) return TLVX_ERR_WRONG_KIND;
    SubqueryRows* held = HeldRows(f.stmt, subquery);
    if (!held || !held->filled) {
        int rc = ExecuteQuery(f.stmt, subquery, false);
        if (rc == TLVX_ERR_TRUNCATED) rc = 0;
        if (rc == 0) {
            SQLNODE* branch = subquery;
            rc = FetchRow(f.stmt, branch, SQL_FETCH_NEXT, 0);
        }
        if (rc != 0 && rc != RES_NO_DATA) return rc;
        if (held) {
            held->filled = true;
            held->anyRow = rc == 0;
        }
        setTruth(node, rc == 0 ? Truth::True : Truth::False);
        return 0;
    }
    setTruth(node, held->anyRow ? Truth::True : Truth::False);
    return 0;
}

// [NOT] IN over a value list: TRUE on the first equal item; otherwise UNKNOWN
// when an item was NULL (as SQL has it: 2 IN (1, NULL) is not known to be
// false), else FALSE. NOT IN is the negation.
[[nodiscard]] int inList(Frame& f, SQLNODE* node, SQLNODE* left) {
    const ComparisonNode& c = AsComparison(node);
    Truth result = Truth::False;
    bool sawNull = false;
    int rc = 0;
    // Each item is compared as it is evaluated; the walk stops at the first match.
    (void)WalkChain<child_fields::valueItem>(
        c.right, [](SQLNODE*) { return true; },
        [&](SQLNODE* value) {
            if ((rc = f.operand(value)) != 0) return Walk::Abort;
            if (value->isNull) {
                sawNull = true;
                return Walk::Continue;
            }
            Truth equal;
            if ((rc = compareTruth(f, node, left, OP_EQ, value, equal)) != 0) return Walk::Abort;
            if (equal != Truth::True) return Walk::Continue;
            result = Truth::True;
            return Walk::Abort;
        });
    if (rc) return rc;
    if (result == Truth::False && sawNull) result = Truth::Unknown;
    setTruth(node, c.op == OP_NOT_IN ? negated(result) : result);
    return 0;
}

// x [NOT] BETWEEN a AND b is x >= a AND x <= b, three-valued.
[[nodiscard]] int between(Frame& f, SQLNODE* node, SQLNODE* left, SQLNODE* low, SQLNODE* high) {
    Truth result = Truth::Unknown;
    if (!left->isNull) {
        Truth aboveLow = Truth::Unknown, belowHigh = Truth::Unknown;
        int rc;
        if (!low->isNull && (rc = compareTruth(f, node, left, OP_GE, low, aboveLow)) != 0) return rc;
        if (aboveLow != Truth::False && !high->isNull &&
            (rc = compareTruth(f, node, left, OP_LE, high, belowHigh)) != 0)
            return rc;
        result = both(aboveLow, belowHigh);
    }
    setTruth(node, AsComparison(node).op == OP_NOT_BETWEEN ? negated(result) : result);
    return 0;
}

// The first select-list expression of a subquery branch.
SQLNODE* firstSelected(SQLNODE* select) {
    SQLNODE* item = AsSelect(select).selectList;
    return item && item->nodeKind == NODE_VALUE_ITEM ? AsValueItem(item).expression : nullptr;
}

// The rows of a subquery one at a time: advance() moves to the next row
// (RES_NO_DATA after the last), current() gives its first select-list value,
// evaluated.
struct SubqueryCursor {
    Frame& f;
    SQLNODE* branch;
    const SubqueryRows* held;  // rows held from an earlier run, or null: read live
    size_t next = 0;

    int advance() {
        if (!held) return FetchRow(f.stmt, branch, SQL_FETCH_NEXT, 0);
        return next++ < held->values.size() ? 0 : RES_NO_DATA;
    }
    int current(SQLNODE*& value) {
        if (held) {
            value = const_cast<SQLNODE*>(&held->values[next - 1].node);
            return 0;
        }
        value = firstSelected(branch);
        return value ? f.operand(value) : TLVX_ERR_WRONG_KIND;
    }
};

// Runs a subquery that reads nothing of the outer row and holds its values.
[[nodiscard]] int holdRows(Frame& f, SQLNODE* subquery, SubqueryRows& held) {
    int rc = ExecuteQuery(f.stmt, subquery, false);
    held.cut = rc == TLVX_ERR_TRUNCATED;
    if (held.cut) rc = 0;
    if (rc != 0 && rc != RES_NO_DATA) return rc;
    Frame own{f.stmt};
    SubqueryCursor live{own, subquery, nullptr};
    while (rc == 0 && (rc = live.advance()) == 0) {
        SQLNODE* value = nullptr;
        if ((rc = live.current(value)) != 0) return rc;
        held.appendCopyOf(value);
    }
    if (rc != RES_NO_DATA) return rc;
    held.cut = held.cut || own.cut;
    held.filled = true;
    return 0;
}

// x op ALL / ANY (subquery), and x op (single-value subquery). A subquery that
// reads the outer query's row runs again at every evaluation; any other runs
// once per execution and its values are held.
[[nodiscard]] int quantified(Frame& f, SQLNODE* node, SQLNODE* left, int op, int16_t quantifier) {
    SQLNODE* subquery = AsComparison(node).right;
    if (!subquery || subquery->nodeKind != NODE_SELECT) return TLVX_ERR_WRONG_KIND;
    // A NULL compares as unknown with every row; only an empty ALL or ANY is known.
    if (left->isNull && quantifier == QUANT_SUBQUERY) {
        setTruth(node, Truth::Unknown);
        return 0;
    }
    SubqueryRows* held = HeldRows(f.stmt, subquery);
    int rc = 0;
    bool executionCut = false;
    if (held && !held->filled) {
        if ((rc = holdRows(f, subquery, *held)) != 0) return rc;
    } else if (!held) {
        rc = ExecuteQuery(f.stmt, subquery, false);
        executionCut = rc == TLVX_ERR_TRUNCATED;
        if (executionCut) rc = 0;
        if (rc != 0 && rc != RES_NO_DATA) return rc;
    }
    if (held) executionCut = held->cut;
    SubqueryCursor rows{f, subquery, held};
    if (rc == 0) rc = rows.advance();
    if (rc != 0 && rc != RES_NO_DATA) return rc;
    if (rc == RES_NO_DATA) {
        // No rows: ALL holds, ANY does not, and a single value is NULL.
        setTruth(node, quantifier == QUANT_ALL   ? Truth::True
                       : quantifier == QUANT_ANY ? Truth::False
                                                 : Truth::Unknown);
        return 0;
    }
    if (executionCut) f.cut = true;
    if (left->isNull) {
        setTruth(node, Truth::Unknown);
        return 0;
    }
    Truth result = quantifier == QUANT_ALL ? Truth::True : Truth::False;
    bool sawNull = false, decided = false;
    for (;;) {
        SQLNODE* value = nullptr;
        if ((rc = rows.current(value)) != 0) return rc;
        if (value->isNull) {
            sawNull = true;
        } else {
            Truth t;
            if ((rc = compareTruth(f, node, left, op, value, t)) != 0) return rc;
            if (quantifier == QUANT_SUBQUERY) {
                result = t;
            } else if (quantifier == QUANT_ALL && t == Truth::False) {
                result = Truth::False;
                decided = true;
            } else if (quantifier == QUANT_ANY && t == Truth::True) {
                result = Truth::True;
                decided = true;
            }
        }
        if (decided) break;
        rc = rows.advance();
        if (rc == RES_NO_DATA) break;
        if (rc) return rc;
        if (quantifier == QUANT_SUBQUERY) {
            f.stmt->error.setDetail("a subquery used as one value gave more than one row");
            return CODE_SUBQUERY_ROWS;
        }
    }
    if (!decided && sawNull) result = Truth::Unknown;
    setTruth(node, result);
    return 0;
}

[[nodiscard]] int comparison(Frame& f, SQLNODE* node) {
    const ComparisonNode& c = AsComparison(node);
    if (c.op == OP_EXISTS) return exists(f, node);
    SQLNODE* left = c.left;
    if (!left) return TLVX_ERR_WRONG_KIND;
    int op = c.op;
    int16_t quantifier = c.quantifier;
    const bool subquery = c.right && c.right->nodeKind == NODE_SELECT;
    if (subquery && quantifier == QUANT_NONE) {
        // IN (subquery) is = ANY, NOT IN (subquery) is <> ALL.
        if (op == OP_IN) {
            op = OP_EQ;
            quantifier = QUANT_ANY;
        } else if (op == OP_NOT_IN) {
            op = OP_NE;
            quantifier = QUANT_ALL;
        } else {
            quantifier = QUANT_SUBQUERY;
        }
    }
    // The operands in field order: the left one alone before a list or a
    // subquery, with the right one (and BETWEEN's third) otherwise. A NULL
    // one is evaluated on: = NULL and BETWEEN read the others.
    int rc = 0;
    const auto operand = [&](SQLNODE* n) { return (rc = f.operand(n)) != 0 ? Walk::Abort : Walk::Continue; };
    if (quantifier != QUANT_NONE || op == OP_IN || op == OP_NOT_IN) {
        (void)WalkSlots<child_fields::comparison, 1>(node, operand);
        if (rc) return rc;
        if (quantifier != QUANT_NONE) return quantified(f, node, left, op, quantifier);
        if (left->isNull) {
            setTruth(node, Truth::Unknown);
            return 0;
        }
        return inList(f, node, left);
    }
    SQLNODE* right = c.right;
    const bool range = op == OP_BETWEEN || op == OP_NOT_BETWEEN;
    if (!right || (range && !c.third)) return TLVX_ERR_WRONG_KIND;
    if (range) {
        (void)WalkSlots<child_fields::comparison, 3>(node, operand);
        return rc ? rc : between(f, node, left, right, c.third);
    }
    (void)WalkSlots<child_fields::comparison, 2>(node, operand);
    if (rc) return rc;
    // = and <> against the NULL literal or a NULL parameter test for NULL.
    if (right->isNull && (right->nodeKind == NODE_NULL || right->nodeKind == NODE_PARAMETER) &&
        (op == OP_EQ || op == OP_NE)) {
        setTruth(node, (left->isNull != 0) == (op == OP_EQ) ? Truth::True : Truth::False);
        return 0;
    }
    if (left->isNull || right->isNull) {
        setTruth(node, Truth::Unknown);
        return 0;
    }
    Truth t;
    if ((rc = compareTruth(f, node, left, op, right, t)) != 0) return rc;
    setTruth(node, t);
    return 0;
}

// --- Boolean operators

// AND and OR chains nested to the right are walked as one chain in one frame,
// so a long chain costs no nesting; AND stops at the first FALSE, OR at the
// first TRUE. A link that lacks an operand is none: it fails as an operand.
[[nodiscard]] int junction(Frame& f, SQLNODE* node, int op) {
    if (!AsBoolean(node).left || !AsBoolean(node).right) return TLVX_ERR_WRONG_KIND;
    const Truth decisive = op == OP_AND ? Truth::False : Truth::True;
    Truth result = op == OP_AND ? Truth::True : Truth::False;
    const auto link = [op](SQLNODE* right) {
        if (right->nodeKind != NODE_BOOLEAN) return false;
        const BooleanNode& b = AsBoolean(right);
        return b.op == op && b.left && b.right;
    };
    int rc = 0;
    (void)WalkChain<child_fields::boolean>(node, link, [&](SQLNODE* operand) {
        if ((rc = f.operand(operand)) != 0) return Walk::Abort;
        const Truth t = truthOf(operand);
        if (t == decisive) {
            result = decisive;
            return Walk::Abort;
        }
        if (t == Truth::Unknown) result = Truth::Unknown;
        return Walk::Continue;
    });
    if (rc) return rc;
    setTruth(node, result);
    return 0;
}

[[nodiscard]] int boolean(Frame& f, SQLNODE* node) {
    const BooleanNode& b = AsBoolean(node);
    switch (b.op) {
    case OP_AND:
    case OP_OR: return junction(f, node, b.op);
    case OP_NOT: {
        if (!b.left) return TLVX_ERR_WRONG_KIND;
        int rc = 0;
        (void)WalkSlots<child_fields::boolean, 1>(node, [&](SQLNODE* operand) {
            rc = f.operand(operand);
            return Walk::Continue;
        });
        if (rc) return rc;
        setTruth(node, negated(truthOf(b.left)));
        return 0;
    }
    default: return TLVX_ERR_WRONG_KIND;
    }
}

// --- arithmetic, aggregates, scalar calls

// An operand as the statement wrote it, as far as its node tells.
std::string operandText(const SQLNODE* n) {
    if (n->nodeKind == NODE_COLUMN && AsColumn(n).columnName) return AsColumn(n).columnName;
    if (n->nodeKind == NODE_NUMBER) {
        if (AsNumber(n).text) return AsNumber(n).text;
        char text[32];
        std::snprintf(text, sizeof text, "%g", AsNumber(n).number);
        return text;
    }
    if (n->nodeKind == NODE_PARAMETER) return "?";
    return "(expression)";
}

[[nodiscard]] int arithmetic(Frame& f, SQLNODE* node) {
    ArithmeticNode& a = AsArithmetic(node);
    if (node->valueType == TLVX_BINARY) return TLVX_ERR_WRONG_KIND;
    if (!knownType(node->valueType)) return TLVX_ERR_NOT_SUPPORTED;
    pointAt(node, a.resultText);
    RecordSlot slot;
    if (materialised(node, slot)) return readRecord(f.stmt, node, slot);
    if (textLike(node->valueType) && !a.resultText) return TLVX_ERR_WRONG_KIND;
    if (!a.left) return TLVX_ERR_WRONG_KIND;
    // The operands in order (negation has no right one); a NULL one makes the
    // result NULL and leaves the rest unread.
    int rc = 0;
    bool null = false;
    (void)WalkSlots<child_fields::arithmetic>(node, [&](SQLNODE* operand) {
        rc = f.operand(operand);
        null = rc == 0 && operand->isNull;
        return rc != 0 || null ? Walk::Abort : Walk::Continue;
    });
    if (rc) return rc;
    if (null) {
        setNull(node);
        return 0;
    }
    node->isNull = 0;
    unsigned char* work1 = nullptr;
    unsigned char* work2 = nullptr;
    unsigned char* work3 = nullptr;
    if (node->valueType == TLVX_NUMERIC && (a.op == OP_MULTIPLY || a.op == OP_DIVIDE)) {
        work1 = reinterpret_cast<unsigned char*>(a.work1);
        if (a.op == OP_DIVIDE) {
            work2 = reinterpret_cast<unsigned char*>(a.work2);
            work3 = reinterpret_cast<unsigned char*>(a.work3);
        }
    }
    rc = NumericAlgebra(node, a.left, static_cast<opTLVX>(a.op), a.right, work1, work2, work3);
    if (rc == CONV_DIVIDE_BY_ZERO)
        f.stmt->error.setDetail("division by zero in " + operandText(a.left) + " / " + operandText(a.right));
    return rc;
}

int aggregate(Frame& f, SQLNODE* node) {
    AggregateNode& g = AsAggregate(node);
    if (node->valueType == TLVX_BINARY) return TLVX_ERR_WRONG_KIND;
    if (!knownType(node->valueType)) return TLVX_ERR_NOT_SUPPORTED;
    pointAt(node, g.valueText);
    RecordSlot slot;
    materialised(node, slot);
    return readRecord(f.stmt, node, slot);
}

[[nodiscard]] int scalarCall(Frame& f, SQLNODE* node) {
    ScalarNode& s = AsScalar(node);
    if (!knownType(node->valueType)) return TLVX_ERR_NOT_SUPPORTED;
    pointAt(node, s.resultText);
    RecordSlot slot;
    if (materialised(node, slot)) return readRecord(f.stmt, node, slot);
    StatementScalarSession session(f.stmt);
    ScalarContext context = StatementScalarContext(f.stmt, &session);
    context.evaluate = [&f](SQLNODE* argument) { return f.operand(argument); };
    context.wholeTexts = &f.stmt->execution.wholeTexts;
    f.stmt->error.clearDetail();  // what an argument's failure says, if any
    const int rc = EvaluateScalar(context, node);
    if (rc == CONV_DIVIDE_BY_ZERO && s.functionName) {
        const std::string call = std::string("{fn ") + s.functionName + "()}";
        context.detail = f.stmt->error.detail().empty() ? "division by zero in " + call
                                                        : f.stmt->error.detail() + ", an argument of " + call;
    }
    if (rc) {
        f.stmt->error.setDetail(context.detail);
        if (!context.message.empty()) f.stmt->error.setMessage(context.message);
    }
    return rc;
}

// --- literals and parameters

[[nodiscard]] int numberLiteral(SQLNODE* node) {
    const NumberNode& n = AsNumber(node);
    switch (node->valueType) {
    case TLVX_NUMERIC: node->value.text = n.text ? n.text : emptyText; break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE: node->value.number = n.number; break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    node->isNull = 0;
    return 0;
}

int parameter(SQLNODE* node) {
    // Value and NULL flag were stored when the parameter was bound.
    if (!knownType(node->valueType)) return TLVX_ERR_WRONG_KIND;
    if (!node->isNull && textLike(node->valueType) && !node->value.text) return TLVX_ERR_WRONG_KIND;
    return 0;
}

[[nodiscard]] int dispatch(Frame& f, SQLNODE* node) {
    switch (node->nodeKind) {
    case NODE_BOOLEAN: return boolean(f, node);
    case NODE_COMPARISON: return comparison(f, node);
    case NODE_ARITHMETIC: return arithmetic(f, node);
    case NODE_AGGREGATE: return aggregate(f, node);
    case NODE_COLUMN: return readColumn(f, node);
    case NODE_SCALAR: return scalarCall(f, node);
    case NODE_STRING:
        node->value.text = AsString(node).text ? AsString(node).text : emptyText;
        node->isNull = 0;
        return 0;
    case NODE_NUMBER: return numberLiteral(node);
    case NODE_DATE:
        node->value.date = AsDate(node);
        node->isNull = 0;
        return 0;
    case NODE_TIME:
        node->value.time = AsTime(node);
        node->isNull = 0;
        return 0;
    case NODE_TIMESTAMP:
        node->value.timestamp = AsTimestamp(node);
        node->isNull = 0;
        return 0;
    case NODE_NULL: setNull(node); return 0;
    case NODE_USER: {
        QDB* qdb = f.stmt->dbc ? f.stmt->dbc->qdb : nullptr;
        const char* user = qdb ? QDBUser(qdb) : nullptr;
        node->value.text = user ? const_cast<char*>(user) : emptyText;
        node->isNull = 0;
        return 0;
    }
    case NODE_PARAMETER: return parameter(node);
    default: return TLVX_ERR_WRONG_KIND;
    }
}

}  // namespace

int EvaluateExpression(STMT* stmt, SQLNODE* node) {
    // The parser's nesting guard: one depth per statement, and a floor above
    // the end of the thread's stack.
    DepthGuard depth(stmt->execution.evalDepth);
    if (!depth.ok) {
        std::string detail;
        const int rc = TooDeep(detail);
        stmt->error.setDetail(detail);
        return rc;
    }
    if (!node) return TLVX_ERR_WRONG_KIND;
    Frame frame{stmt};
    return frame.done(dispatch(frame, node));
}

int EvaluateStoredColumn(STMT* stmt, SQLNODE* node, const StoredColumn& stored) {
    if (node->nodeKind != NODE_COLUMN) return EvaluateExpression(stmt, node);
    // A column reference is a leaf: no depth to guard.
    Frame frame{stmt};
    return frame.done(readColumn(frame, node, &stored));
}

namespace {

// The opened table a column reference's read takes its cell from, as
// readColumn reads it; null when it reads otherwise (a materialised record,
// an outer join's NULL row) or not at all.
QDBTABLEDEF* readTable(SQLNODE* node) {
    if (node->nodeKind != NODE_COLUMN || !knownType(node->valueType) || node->valueType == TLVX_BINARY)
        return nullptr;
    const ColumnNode& c = AsColumn(node);
    RecordSlot slot;
    if (materialised(node, slot)) return nullptr;
    SQLNODE* table = c.tableNode;
    if (!table || table->nodeKind != NODE_TABLE || c.columnIndex < 0 || AsTable(table).nullRow) return nullptr;
    return AsTable(table).tableDef;
}

// A code of the stored read: 3 and 0 kept, a failed record read reported.
int storedReadCode(STMT* stmt, CellRead rc) {
    if (rc == CellRead::Done) stmt->inTransaction = true;
    else if (rc != CellRead::OtherWay && stmt->dbc && stmt->dbc->qdb)
        QDBGetErrorMessage(stmt->dbc->qdb, stmt->error);
    return readCode(rc);
}

}  // namespace

int StoredColumnText(STMT* stmt, SQLNODE* node, const StoredColumn& stored, std::string_view& text) {
    QDBTABLEDEF* def = readTable(node);
    return def ? storedReadCode(stmt, QDBStoredText(def, stored, text)) : 3;
}

bool PlanStoredTexts(SQLNODE* const* nodes, const StoredColumn* const* stored, size_t count, StoredTexts& out) {
    out = StoredTexts{};
    for (size_t i = 0; i < count; ++i) {
        SQLNODE* node = nodes[i];
        // readTable's checks that hold for the statement: a column of a
        // known type, not grouped, of an opened table.
        if (node->nodeKind != NODE_COLUMN || !knownType(node->valueType) || node->valueType == TLVX_BINARY)
            return false;
        const ColumnNode& c = AsColumn(node);
        if (c.fromRow || !c.tableNode || c.tableNode->nodeKind != NODE_TABLE || c.columnIndex < 0 ||
            (out.table && c.tableNode != out.table) || !stored[i] || (out.def && stored[i]->table != out.def))
            return false;
        out.table = c.tableNode;
        out.def = stored[i]->table;
        out.keyed = out.keyed || c.sortKeyLength > 0;
        out.nodes.push_back(node);
        out.fids.push_back(stored[i]->fid);
    }
    if (count && count <= MAX_STORED_TEXTS) return true;
    out = StoredTexts{};
    return false;
}

int StoredColumnTexts(STMT* stmt, const StoredTexts& plan, std::string_view* texts) {
    if (plan.nodes.empty()) return 3;
    // What may change between records: the outer join's NULL row, the
    // table's opening, a materialised record holding a DISTINCT key.
    const TableNode& t = AsTable(plan.table);
    QDBTABLEDEF* def = t.tableDef;
    if (t.nullRow || !def || def != plan.def) return 3;
    if (plan.keyed)
        for (SQLNODE* node : plan.nodes)
            if (readTable(node) != def) return 3;
    return storedReadCode(stmt, QDBStoredTexts(def, plan.fids.data(), plan.fids.size(), texts));
}

int StoredColumnValue(STMT* stmt, SQLNODE* node, const StoredColumn& stored, CellForm form, void* buffer,
                      int64_t length, int64_t& indicator) {
    QDBTABLEDEF* def = readTable(node);
    if (!def) return 3;
    const CellRead rc = QDBStoredData(def, stored, form, buffer, length, &indicator);
    // A cut or unconverted value takes the general way, which reports it.
    return storedReadCode(stmt, rc == CellRead::Truncated || rc == CellRead::NotConverted || rc == CellRead::NoData
                                    ? CellRead::OtherWay
                                    : rc);
}

bool FindStoredColumn(SQLNODE* node, StoredColumn& out) {
    if (!node || node->nodeKind != NODE_COLUMN) return false;
    const ColumnNode& c = AsColumn(node);
    SQLNODE* table = c.tableNode;
    if (!table || table->nodeKind != NODE_TABLE || c.columnIndex < 0 || !AsTable(table).tableDef) return false;
    return QDBStoredColumn(AsTable(table).tableDef, static_cast<unsigned short>(c.columnIndex), out);
}
