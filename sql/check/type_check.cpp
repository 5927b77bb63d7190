// Operator typing. SQL types are grouped in families (exact and approximate
// numbers, texts, binaries, dates, times, timestamps); two operands meet only
// within a family, numbers across both number families, dates with numbers for
// + and -, and a text literal with a date, time or timestamp once it is read as
// one.
#include "sql/check/type_check.h"

#include "base/internal_codes.h"

#include <algorithm>
#include <string>

#include "convert/text_to_values.h"
#include "sql/statement_record.h"

namespace {

// Works out the value type, SQL type, precision and scale an operator yields, and changes operands
// on the way: an untyped side takes its attributes from the typed one, and a text literal meeting
// a date, time or timestamp is rewritten in place. TypeCheck sorts the pairs: one untyped operand
// goes to typeFromOtherSide, dates with numbers are answered on the spot, other unlike pairs pass
// through literal coercion and a second round, and the rest end in sameKindResult. Refusals that
// name both operands leave their text in the statement's error detail through ErrorOpCode.
enum class Family { Exact, Approximate, Character, Binary, Date, Time, Timestamp, Unknown };

// Both the ODBC 2 and the ODBC 3 codes for dates, times and timestamps are listed, so the typing
// does not depend on the environment's version. A code outside the list, such as the 0 of a
// default Attributes, is Unknown and gets refused later.
Family familyOf(int16_t sqlType) {
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT: return Family::Exact;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return Family::Approximate;
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR: return Family::Character;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY: return Family::Binary;
    case SQL_DATE:
    case SQL_TYPE_DATE: return Family::Date;
    case SQL_TIME:
    case SQL_TYPE_TIME: return Family::Time;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return Family::Timestamp;
    default: return Family::Unknown;
    }
}

// A scale of -1 means that none applies; exactResult counts it as 0.
struct Attributes {
    int32_t valueType = TLVX_UNTYPED;
    int16_t sqlType = 0;
    int32_t precision = 0;
    int16_t scale = -1;
};

Attributes attributesOf(const SQLNODE* node) {
    return {node->valueType, node->sqlType, node->precision, node->scale};
}

// Overwrites the type fields alone; the node's kind and value stay as they are.
void give(SQLNODE* node, const Attributes& a) {
    node->valueType = a.valueType;
    node->sqlType = a.sqlType;
    node->precision = a.precision;
    node->scale = a.scale;
}

// The caller's result pointers, of which any may be null when that attribute is not wanted. put
// returns 0 so that a typing rule can end with it as its success code.
struct Outputs {
    int32_t* valueType;
    int16_t* sqlType;
    int32_t* precision;
    int16_t* scale;

    int put(const Attributes& a) const {
        if (valueType) *valueType = a.valueType;
        if (sqlType) *sqlType = a.sqlType;
        if (precision) *precision = a.precision;
        if (scale) *scale = a.scale;
        return 0;
    }
};

// A number of days: the result of date minus date, and the type given to an untyped operand that
// is added to a date.
const Attributes kDays{TLVX_INTEGER, SQL_INTEGER, 10, 0};

bool isNumber(int32_t valueType) {
    return valueType == TLVX_NUMERIC || valueType == TLVX_INTEGER || valueType == TLVX_DOUBLE;
}

bool oneOf(int op, std::initializer_list<int> ops) { return std::find(ops.begin(), ops.end(), op) != ops.end(); }

// Operators that no text takes; + is concatenation.
bool notForText(int op) {
    // Concatenation is left out because it depends on the SQL type: the callers refuse it
    // separately when SQL_LONGVARCHAR is involved.
    return oneOf(op, {OP_NEGATE, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE, OP_NOT, OP_AND, OP_OR, OP_EXISTS});
}
// Operators that no date takes, + apart (a date plus days).
bool notForDate(int op) {
    // The + is left to the callers: with an untyped operand it adds days, while sameKindResult
    // refuses it between two dates.
    return oneOf(op, {OP_LIKE, OP_NOT_LIKE, OP_NEGATE, OP_MULTIPLY, OP_DIVIDE, OP_NOT, OP_AND, OP_OR, OP_EXISTS,
                      OP_ISIN, OP_NOT_ISIN});
}
bool isComparisonOrAssignment(int op) {
    return oneOf(
        op, {OP_ASSIGN, OP_EQ, OP_NE, OP_LE, OP_LT, OP_GE, OP_GT, OP_BETWEEN, OP_NOT_BETWEEN, OP_IN, OP_NOT_IN});
}

// The value types come apart from the nodes, so the message shows the types the caller judged by.
// right may be null for a negation.
[[nodiscard]] int notApplicable(STMT* stmt, int op, const SQLNODE* left, int32_t leftType, const SQLNODE* right,
                                int32_t rightType) {
    ErrorOpCode(stmt, op, leftType, left, rightType, right);
    return CODE_OPERATOR_TYPES;
}

// The type a parameter marker or NULL takes from the typed operand.
[[nodiscard]] int typeFromOtherSide(STMT* stmt, SQLNODE* left, SQLNODE* right, int op, const Outputs& out) {
    // TypeCheck calls this with both nodes present and exactly one of them untyped.
    bool leftUntyped = left->valueType == TLVX_UNTYPED;
    SQLNODE* untyped = leftUntyped ? left : right;
    SQLNODE* typed = leftUntyped ? right : left;
    const int32_t t = typed->valueType;
    const int16_t s = typed->sqlType;
    // Refusing comes before give, so a refused marker or NULL stays untyped.
    if ((t == TLVX_CHAR && (notForText(op) || (op == OP_ADD && s == SQL_LONGVARCHAR))) ||
        (t == TLVX_DATE && notForDate(op)))
        return notApplicable(stmt, op, left, left->valueType, right, right->valueType);
    if (t == TLVX_DATE && op == OP_ADD) {
        give(untyped, kDays);
    } else {
        Attributes a = attributesOf(typed);
        // A text joined to an untyped operand makes that operand a VARCHAR of 255, the same
        // ceiling sameKindResult puts on a concatenation.
        if (t == TLVX_CHAR && op == OP_ADD) {
            a.sqlType = SQL_VARCHAR;
            a.precision = 255;
        } else if (t == TLVX_NUMERIC) {
            // The marker gets the full width exactResult allows for the type, not that of the
            // operand, and keeps the operand's scale: against a NUMERIC of precision 10 and scale
            // 2 it becomes NUMERIC with precision 19 and scale 2. A NUMERIC value type with
            // another known SQL type is refused.
            if (s == SQL_BIGINT) a.precision = 20;
            else if (s == SQL_NUMERIC || s == SQL_DECIMAL)
                a.precision = 19;
            else
                return familyOf(s) == Family::Unknown ? TLVX_ERR_NOT_SUPPORTED : TLVX_ERR_WRONG_KIND;
        }
        give(untyped, a);
    }
    if (t == TLVX_DATE && op == OP_ADD) {
        // The untyped side now holds days, so the date result has to be taken from the typed side.
        if (typed == right) return out.put(attributesOf(right));
        return out.put({TLVX_DATE, left->sqlType, 10, 0});
    }
    // In date minus marker the marker was typed as a date above, so the result is a count of days.
    if (t == TLVX_DATE && op == OP_SUBTRACT) return out.put(kDays);
    // Read after give, so the result includes the widening done above.
    return out.put(attributesOf(untyped));
}

// The first type in the list that either side has wins: INTEGER with SMALLINT gives INTEGER,
// BIGINT with DECIMAL gives DECIMAL. The list covers all that familyOf calls exact, so for two
// exact numbers the fallback is not reached.
int16_t exactRanking(int16_t a, int16_t b) {
    for (int16_t type : {SQL_DECIMAL, SQL_NUMERIC, SQL_BIGINT, SQL_INTEGER, SQL_SMALLINT, SQL_TINYINT, SQL_BIT})
        if (a == type || b == type) return type;
    return a;
}

// Two exact numbers: the result type by ranking, digits by the operator.
[[nodiscard]] int exactResult(STMT* stmt, const SQLNODE* left, const SQLNODE* right, int op, const Attributes& l,
                              const Attributes& r, int32_t valueType, const Outputs& out) {
    if (oneOf(op, {OP_LIKE, OP_NOT_LIKE, OP_NOT, OP_AND, OP_OR, OP_EXISTS, OP_ISIN, OP_NOT_ISIN}))
        return notApplicable(stmt, op, left, l.valueType, right, r.valueType);
    const int16_t type = exactRanking(l.sqlType, r.sqlType);
    // A scale of -1 would otherwise count as an extra digit before the point in the subtraction
    // below.
    const int32_t ls = std::max<int32_t>(l.scale, 0);
    const int32_t rs = std::max<int32_t>(r.scale, 0);
    const int32_t leftDigits = std::max<int32_t>(l.precision - ls, 0);
    const int32_t rightDigits = std::max<int32_t>(r.precision - rs, 0);
    // Comparisons, assignment and negation keep the left side's digits, subject to the limits by
    // type below.
    int32_t precision = l.precision;
    int32_t scale = l.scale;
    if (op == OP_ADD || op == OP_SUBTRACT) {
        // Room for the longer whole part, the longer fraction and a carry: precision 10, scale 2
        // plus precision 8, scale 4 gives scale 4 and precision 4 + 8 + 1 = 13.
        scale = std::max(ls, rs);
        precision = scale + std::max(leftDigits, rightDigits) + 1;
    } else if (op == OP_MULTIPLY || op == OP_DIVIDE) {
        // Whole digits and fractions both add up: precision 10, scale 2 times precision 8, scale 4
        // gives scale 6 and precision 6 + 8 + 4 = 18. Division uses the same sums.
        scale = ls + rs;
        precision = scale + leftDigits + rightDigits;
    }
    // The result type overrides the computed digits: INTEGER plus SMALLINT comes to 11 above but
    // stays at 10. BIGINT, NUMERIC and DECIMAL are only capped, and the scale is not touched here.
    switch (type) {
    case SQL_BIT: precision = 1; break;
    case SQL_TINYINT: precision = 3; break;
    case SQL_SMALLINT: precision = 5; break;
    case SQL_INTEGER: precision = 10; break;
    case SQL_BIGINT: precision = std::min(precision, 20); break;
    default: precision = std::min(precision, 19); break;
    }
    return out.put({valueType, type, precision, static_cast<int16_t>(scale)});
}

// Operands of equal value types, or two numbers.
[[nodiscard]] int sameKindResult(STMT* stmt, const SQLNODE* left, const SQLNODE* right, int op,
                                 const Attributes& l, const Attributes& r, const Outputs& out) {
    // These checks come before the choice by family, so the Character case below can join lengths
    // without meeting a long text.
    if (l.valueType == TLVX_CHAR &&
        (notForText(op) || (op == OP_ADD && (l.sqlType == SQL_LONGVARCHAR || r.sqlType == SQL_LONGVARCHAR))))
        return notApplicable(stmt, op, left, l.valueType, right, r.valueType);
    if (l.valueType == TLVX_DATE && (notForDate(op) || op == OP_ADD))
        return notApplicable(stmt, op, left, l.valueType, right, r.valueType);
    // The wider number wins, DOUBLE over NUMERIC over INTEGER. Where neither branch applies, the
    // left type is equal to the right or already the wider one.
    int32_t valueType = l.valueType;
    if ((l.valueType == TLVX_NUMERIC || l.valueType == TLVX_INTEGER) && r.valueType == TLVX_DOUBLE)
        valueType = TLVX_DOUBLE;
    else if (l.valueType == TLVX_INTEGER && r.valueType == TLVX_NUMERIC)
        valueType = TLVX_NUMERIC;

    const Family lf = familyOf(l.sqlType);
    const Family rf = familyOf(r.sqlType);
    // Equal value types do not guarantee SQL types of one family, hence the family tests in the
    // cases below.
    if (lf == Family::Unknown || rf == Family::Unknown) return TLVX_ERR_NOT_SUPPORTED;
    // One side's SQL type and precision under the common value type, without a scale.
    const Attributes rightOwn{valueType, r.sqlType, r.precision, -1};
    const Attributes leftOwn{valueType, l.sqlType, l.precision, -1};
    // Concatenation: both lengths, within what a sort key can hold.
    auto joined = [&](int32_t precision) {
        // CHAR of 200 + VARCHAR of 100 gives 255, not 300; for other operators the given precision
        // passes through.
        return op == OP_ADD ? std::min(l.precision + r.precision, 255) : precision;
    };
    switch (lf) {
    case Family::Exact:
        if (rf == Family::Exact) return exactResult(stmt, left, right, op, l, r, valueType, out);
        // Between an exact and an approximate number the approximate side sets SQL type and
        // precision, whichever side it is on.
        if (rf == Family::Approximate) return out.put(rightOwn);
        return TLVX_ERR_WRONG_KIND;
    case Family::Approximate:
        if (rf == Family::Exact) return out.put(leftOwn);
        if (rf != Family::Approximate) return TLVX_ERR_WRONG_KIND;
        // The ranking is DOUBLE, then FLOAT, then REAL; the higher side lends its precision too,
        // and for equal types the right side is used.
        if (l.sqlType == SQL_FLOAT) return out.put(r.sqlType == SQL_REAL ? leftOwn : rightOwn);
        if (l.sqlType == SQL_REAL) return out.put(rightOwn);
        return out.put(r.sqlType == SQL_DOUBLE ? rightOwn : leftOwn);
    case Family::Character:
        if (rf != Family::Character) return TLVX_ERR_WRONG_KIND;
        // A long text on the left stays the result type, with the greater precision when the other
        // side is shorter in kind.
        if (l.sqlType == SQL_LONGVARCHAR) {
            if (r.sqlType == SQL_LONGVARCHAR) return out.put(rightOwn);
            return out.put({valueType, l.sqlType, std::max(l.precision, r.precision), -1});
        }
        // VARCHAR beats CHAR on either side. This covers VARCHAR on the left; in the pairs that
        // remain the right type ranks at least as high and can be taken as it is.
        if (l.sqlType == SQL_VARCHAR && r.sqlType == SQL_CHAR)
            return out.put({valueType, l.sqlType, joined(l.precision), -1});
        return out.put({valueType, r.sqlType, joined(r.precision), -1});
    case Family::Binary:
        if (rf != Family::Binary) return TLVX_ERR_WRONG_KIND;
        // The left side is taken only where it ranks higher, in the order LONGVARBINARY,
        // VARBINARY, BINARY.
        if ((l.sqlType == SQL_LONGVARBINARY && r.sqlType != SQL_LONGVARBINARY) ||
            (l.sqlType == SQL_VARBINARY && r.sqlType == SQL_BINARY))
            return out.put(leftOwn);
        return out.put(rightOwn);
    case Family::Date:
        if (rf != Family::Date) return TLVX_ERR_WRONG_KIND;
        // The difference of two dates is a number of days; a comparison or assignment hands back
        // the left date's attributes.
        if (op == OP_SUBTRACT) return out.put(kDays);
        if (!isComparisonOrAssignment(op)) return notApplicable(stmt, op, left, l.valueType, right, r.valueType);
        return out.put({valueType, l.sqlType, l.precision, l.scale});
    case Family::Time:
        if (rf != Family::Time) return TLVX_ERR_WRONG_KIND;
        return out.put(rightOwn);
    case Family::Timestamp:
        if (rf != Family::Timestamp) return TLVX_ERR_WRONG_KIND;
        // The scale is fixed at 3, whatever the operands carry.
        return out.put({valueType, r.sqlType, r.precision, 3});
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}

// The literal becomes a node of the kind, holding the value parsed from its text.
template <typename Value>
[[nodiscard]] int parsedLiteral(SQLNODE* literal, int kind, int (*parse)(const char*, SQLLEN, Value*),
                                Value SQLNODE::*payload, Value NodeValue::*value) {
    // Parsing into a local leaves the node a NODE_STRING with its text when it fails, which
    // refusedDateText relies on to quote the literal.
    Value parsed{};
    if (int rc = parse(literal->string.text, SQL_NTS, &parsed)) return rc;
    literal->nodeKind = kind;
    // The parsed value is stored twice, in the node's own field for its kind and in its general
    // value, so the two agree.
    literal->*payload = parsed;
    literal->value.*value = parsed;
    return 0;
}

// Only a string literal can be converted; a text column or expression gives TLVX_ERR_WRONG_KIND.
// The SQL type, precision and scale are left for the caller to set.
[[nodiscard]] int coerceLiteral(SQLNODE* literal, int32_t valueType) {
    if (!literal || literal->nodeKind != NODE_STRING || !literal->string.text) return TLVX_ERR_WRONG_KIND;
    int rc;
    switch (valueType) {
    case TLVX_DATE: rc = parsedLiteral(literal, NODE_DATE, CharToDate, &SQLNODE::date, &NodeValue::date); break;
    case TLVX_TIME: rc = parsedLiteral(literal, NODE_TIME, CharToTime, &SQLNODE::time, &NodeValue::time); break;
    case TLVX_TIMESTAMP:
        rc = parsedLiteral(literal, NODE_TIMESTAMP, CharToTimestamp, &SQLNODE::timestamp, &NodeValue::timestamp);
        break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    if (rc) return rc;
    literal->valueType = valueType;
    return 0;
}

}  // namespace

// TLVX_UNTYPED has no case and reads as "unknown type" in messages.
const char* tlvxTypeToString(int32_t type) {
    switch (type) {
    case TLVX_BINARY: return "BINARY";
    case TLVX_CHAR: return "CHAR";
    case TLVX_NUMERIC: return "NUMERIC";
    case TLVX_INTEGER: return "INTEGER";
    case TLVX_DOUBLE: return "DOUBLE";
    case TLVX_DATE: return "DATE";
    case TLVX_TIME: return "TIME";
    case TLVX_TIMESTAMP: return "TIMESTAMP";
    default: return "unknown type";
    }
}

void ErrorOpCode(STMT* stmt, int op, int32_t leftType, const SQLNODE* left, int32_t rightType,
                 const SQLNODE* right) {
    // Indexed by the operator code, so the order must follow the numbering of the OP_ constants; a
    // new operator needs its word at its own index. The two minus signs are negation and
    // subtraction.
    static const char* const words[] = {
        " <assignment> ",
        " = ",
        " <> ",
        " <= ",
        " < ",
        " >= ",
        " > ",
        " BETWEEN ",
        " NOT BETWEEN ",
        " IN ",
        " NOT IN ",
        " LIKE ",
        " NOT LIKE ",
        " - ",
        " + ",
        " - ",
        " * ",
        " / ",
        " NOT ",
        " AND ",
        " OR ",
        " EXISTS ",
        " IS IN ",
        " NOT IS IN ",
    };
    // The field id, and the column's name beside it.
    auto fidPart = [](const SQLNODE* node) {
        // Only columns have a field id to show. The null test matters for a negation, which has no
        // right node.
        if (!node || node->nodeKind != NODE_COLUMN) return std::string();
        std::string part = " (in fid " + std::to_string(node->column.fieldId);
        if (node->column.columnName && *node->column.columnName)
            part += std::string(", ") + node->column.columnName;
        return part + ")";
    };
    // The range test keeps an operator code beyond the table from reading past its end.
    const char* word = op >= 0 && op < static_cast<int>(std::size(words)) ? words[op] : " unknown operator ";
    // The message is the whole detail: a leftover of an earlier step would only garble it.
    std::string detail = std::string(tlvxTypeToString(leftType)) + fidPart(left) + word +
                         tlvxTypeToString(rightType) + fidPart(right);
    // Where a date meets what it does not take, the form that works.
    auto either = [&](int32_t a, int32_t b) {
        return (leftType == a && rightType == b) || (leftType == b && rightType == a);
    };
    // Hints are added to comparisons and assignments only; for other operators a differently
    // written literal is not suggested. A date column with field id 3 named DUE compared to a text
    // gives "DATE (in fid 3, DUE) = CHAR", followed by the date hint.
    if (!isComparisonOrAssignment(op)) {
    } else if (either(TLVX_TIMESTAMP, TLVX_DATE))
        detail += ": a date/time is written {ts 'yyyy-mm-dd hh:mm:ss'}, a date {d 'yyyy-mm-dd'}";
    else if (either(TLVX_DATE, TLVX_CHAR))
        detail += ": write the date as {d 'yyyy-mm-dd'} (or 'yyyy-mm-dd')";
    else if (either(TLVX_TIMESTAMP, TLVX_CHAR))
        detail += ": write the date/time as {ts 'yyyy-mm-dd hh:mm:ss'}";
    else if (either(TLVX_TIME, TLVX_CHAR))
        detail += ": write the time as {t 'hh:mm:ss'}";
    stmt->error.setDetail(detail);
}

namespace {

// A text literal of the right shape for the date, time or timestamp it
// meets, but no calendar day or time of day ('2025-02-30'): its own code,
// naming the text. 0 for any other failure of the reading.
[[nodiscard]] int refusedDateText(STMT* stmt, int rc, const SQLNODE* left, const SQLNODE* right) {
    // Other codes, such as TLVX_ERR_WRONG_KIND for a text that is no literal, give 0 here and the
    // caller reports a plain operator mismatch.
    const char* what = rc == CONV_INVALID_DATE        ? "date"
                       : rc == CONV_INVALID_TIMESTAMP ? "timestamp"
                       : rc == CONV_INVALID_TIME      ? "time"
                                                      : nullptr;
    if (!what) return 0;
    // A failed coercion leaves the literal a NODE_STRING, so it can still be found by its kind.
    const SQLNODE* text = left && left->nodeKind == NODE_STRING ? left : right;
    if (!text || text->nodeKind != NODE_STRING || !text->string.text) return 0;
    stmt->error.setDetail(std::string("invalid ") + what + " '" + text->string.text + "': no such " +
                          (rc == CONV_INVALID_TIME        ? "time of day"
                           : rc == CONV_INVALID_TIMESTAMP ? "calendar day or time of day"
                                                          : "calendar day"));
    return rc;
}

}  // namespace

int coerceStringToTypeOfTime(SQLNODE* a, SQLNODE* b) {
    if (!a || !b) return TLVX_ERR_WRONG_KIND;
    // The first of the three types found on either side decides, and the other side must then be
    // text.
    for (int32_t type : {TLVX_DATE, TLVX_TIMESTAMP, TLVX_TIME}) {
        if (a->valueType != type && b->valueType != type) continue;
        SQLNODE* text = b->valueType == TLVX_CHAR ? b : a->valueType == TLVX_CHAR ? a : nullptr;
        // A date against a timestamp ends here, as neither is text: one is not converted to the
        // other.
        if (!text) return TLVX_ERR_WRONG_KIND;
        SQLNODE* other = text == a ? b : a;
        int rc = coerceLiteral(text, type);
        if (rc) return rc;
        // The literal is presented as the value it meets, in that side's SQL type.
        text->sqlType = other->sqlType;
        text->precision = other->precision;
        text->scale = other->scale;
        return 0;
    }
    return TLVX_ERR_WRONG_KIND;
}

// Returns 0 or an error code, and writes the results only on success. The operands may be changed
// even when the pair is refused: in date LIKE '2024-01-01' the literal is first turned into a
// date, and the second round then refuses LIKE between dates.
int TypeCheck(STMT* stmt, SQLNODE* left, SQLNODE* right, int op, int32_t* valueType, int16_t* sqlType,
              int32_t* precision, int16_t* scale) {
    const Outputs out{valueType, sqlType, precision, scale};
    if (!left) return TLVX_ERR_WRONG_KIND;
    if (!right && op != OP_NEGATE) return TLVX_ERR_WRONG_KIND;
    // A negated marker has no other side to take a type from.
    if (!right && left->valueType == TLVX_UNTYPED) return CODE_UNTYPED_OPERAND;
    const Attributes l = attributesOf(left);
    // A negation is typed as if its operand stood on both sides, so the rules for pairs serve it
    // as well.
    const Attributes r = right ? attributesOf(right) : l;
    if (l.valueType == TLVX_UNTYPED && r.valueType == TLVX_UNTYPED) return CODE_UNTYPED_OPERAND;
    if (l.valueType == TLVX_UNTYPED || r.valueType == TLVX_UNTYPED)
        return typeFromOtherSide(stmt, left, right, op, out);
    if (l.valueType != r.valueType && !(isNumber(l.valueType) && isNumber(r.valueType))) {
        // A number added to or taken from a date is a count of days, so the result keeps the
        // date's attributes.
        if (l.valueType == TLVX_DATE && isNumber(r.valueType)) {
            if (op == OP_ADD || op == OP_SUBTRACT) return out.put(l);
            return notApplicable(stmt, op, left, l.valueType, right, r.valueType);
        }
        if (r.valueType == TLVX_DATE && isNumber(l.valueType)) {
            // Only + works in this order: 5 + date is a date, 5 - date is refused.
            if (op == OP_ADD) return out.put(r);
            return notApplicable(stmt, op, left, l.valueType, right, r.valueType);
        }
        // Success leaves both nodes with the same value type, so the second round cannot come back
        // to this branch and the recursion ends there.
        if (const int coerced = coerceStringToTypeOfTime(left, right)) {
            // Tried first, so that an impossible day or time is reported by its text and not as a
            // type mismatch.
            if (const int refused = refusedDateText(stmt, coerced, left, right)) return refused;
            return notApplicable(stmt, op, left, l.valueType, right, r.valueType);
        }
        // Both sides now have one type: type the result as for any such pair.
        return TypeCheck(stmt, left, right, op, valueType, sqlType, precision, scale);
    }
    return sameKindResult(stmt, left, right, op, l, r, out);
}

// For a literal judged without an operand beside it: node kind, value and value type change, while
// SQL type, precision and scale stay as they were. On failure the literal is unchanged and no
// error detail is set.
int coerceStringToDate(SQLNODE* literal) { return coerceLiteral(literal, TLVX_DATE); }
int coerceStringToTime(SQLNODE* literal) { return coerceLiteral(literal, TLVX_TIME); }
int coerceStringToTimeStamp(SQLNODE* literal) { return coerceLiteral(literal, TLVX_TIMESTAMP); }
