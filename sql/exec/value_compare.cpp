// Value comparison and arithmetic of the record loop.
#include "sql/exec/value_compare.h"

#include "base/internal_codes.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/helpers.h"
#include "base/text_case.h"
#include "convert/bcd.h"
#include "sql/exec/bcd_nodes.h"
#include "convert/clock.h"
#include "convert/text_to_values.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "sql/statement_record.h"
#include "sql/exec/text_match.h"

namespace {

int foldByte(unsigned char c) { return asciiLower(c); }

// The range allowed for NUMERIC text read as a double, a little under the largest finite double.
constexpr double DOUBLE_LIMIT = 1.7e308;

// Reads a three-way result by its sign: for d = -23, OP_LT, OP_LE and OP_NE hold. Any other
// operator gives false, which looks like a plain "no", so the callers test isOrderOp first.
bool holds(int op, long long d) {
    switch (op) {
    case OP_EQ: return d == 0;
    case OP_NE: return d != 0;
    case OP_LE: return d <= 0;
    case OP_LT: return d < 0;
    case OP_GE: return d >= 0;
    case OP_GT: return d > 0;
    default: return false;
    }
}

// Relies on the six operators of holds() being contiguous in the enumeration, with OP_EQ first and
// OP_GT last.
bool isOrderOp(int op) { return op >= OP_EQ && op <= OP_GT; }

// A truth value is a number, 1.0 or 0.0. The node's type and null flag are left alone.
void setTruth(SQLNODE* result, bool truth) { result->value.number = truth ? 1.0 : 0.0; }

// A node without text reads as the empty string, so the callers need no null test.
const char* textOf(const SQLNODE* n) { return n->value.text ? n->value.text : ""; }

bool isNumber(int type) { return type == TLVX_NUMERIC || type == TLVX_INTEGER || type == TLVX_DOUBLE; }
// Tells the two errors apart: a type listed here in the wrong place is TLVX_ERR_WRONG_KIND, a type
// in neither list is TLVX_ERR_NOT_SUPPORTED.
bool isKnownOther(int type) {
    return type == TLVX_BINARY || type == TLVX_CHAR || type == TLVX_DATE || type == TLVX_TIME ||
           type == TLVX_TIMESTAMP;
}

// A binary value begins with its 8-byte length, and the data follows. A missing value or a
// negative length counts as empty. The memcpy avoids assuming that the buffer is aligned for an
// int64_t.
int64_t binaryLength(const SQLNODE* n) {
    if (!n->value.binary) return 0;
    int64_t length;
    std::memcpy(&length, n->value.binary, sizeof length);
    return length < 0 ? 0 : length;
}

// A DOUBLE temporary from a NUMERIC node's text.
[[nodiscard]] int parsedDouble(const SQLNODE* numeric, SQLNODE& out) {
    // The copy keeps the other fields of the source. Its number is set only after the text has
    // been read, so `out` must not be used when a code is returned.
    out = *numeric;
    out.valueType = TLVX_DOUBLE;
    out.sqlType = SQL_DOUBLE;
    out.precision = 15;
    out.scale = -1;
    double value = 0;
    const int rc = CharToDouble(textOf(numeric), SQL_NTS, false, -DOUBLE_LIMIT, DOUBLE_LIMIT, &value);
    if (rc) return rc;
    out.value.number = value;
    return 0;
}

// The operator for exchanged operands: a < b becomes b > a. This is not negation, so OP_EQ and
// OP_NE stay as they are.
int mirror(int op) {
    switch (op) {
    case OP_LE: return OP_GE;
    case OP_LT: return OP_GT;
    case OP_GE: return OP_LE;
    case OP_GT: return OP_LT;
    default: return op;
    }
}

// The comparison was already applied by the service to a single-table statement
// whose whole WHERE went there.
bool answeredByService(STMT* stmt, const SQLNODE* result) {
    // Every condition here has to hold; if one fails, the comparison is worked out locally. That
    // includes a restriction with more than MAX_CRITERIA_TERMS terms and a current statement that
    // is not marked as single-table.
    if (!stmt || result->nodeKind != NODE_COMPARISON || !result->comparison.pushedDown) return false;
    QDBTABLEDEF* table = result->comparison.restrictedTable;
    if (!table || table->reading.restrictionTermCount > MAX_CRITERIA_TERMS || !stmt->pushDown.wherePushedDown)
        return false;
    const statementParts* current = table->qdb ? table->qdb->currentStatement : nullptr;
    return current && current->pushDown.singleTable;
}

}  // namespace

// Compares as if the shorter text were padded with blanks: "ab" equals "ab  ". Only the sign of
// the result has a meaning.
int32_t lstrcmp_pad(const unsigned char* a, const unsigned char* b) {
    // Bytes compare unsigned after ASCII folding, as the sort keys do, so that a
    // WHERE and an ORDER BY agree on where non-ASCII text stands. A line break
    // is one whether written CR LF, CR or LF: the service returns each as LF.
    size_t i = 0, j = 0;
    // lineBreakByte moves i and j on itself, by two for a CR LF, so the loop has no increment of
    // its own.
    while (a[i] && b[j]) {
        const int x = foldByte(lineBreakByte(a, i)), y = foldByte(lineBreakByte(b, j));
        if (x != y) return x - y;
    }
    // The longer text against blanks: its first other byte decides.
    const bool aLonger = a[i] != 0;
    // At most one text has bytes left here; when both have ended, the loop below does not run and
    // they are equal.
    const unsigned char* rest = aLonger ? a : b;
    size_t k = aLonger ? i : j;
    while (rest[k]) {
        const int c = lineBreakByte(rest, k);
        // A byte under 32 sorts before the padding: "ab" followed by a tab gives 9 - 32 = -23 and
        // stands before "ab", while "ab!" gives 33 - 32 = 1 and stands after it.
        if (c != ' ') return aLonger ? c - 32 : 32 - c;
    }
    return 0;
}

// The first differing field decides. The fields are 16 bits wide, so a difference cannot overflow
// an int32_t.
int32_t DateCompare(DATE_STRUCT a, DATE_STRUCT b) {
    if (a.year != b.year) return a.year - b.year;
    if (a.month != b.month) return static_cast<int32_t>(a.month) - b.month;
    return static_cast<int32_t>(a.day) - b.day;
}

int32_t TimeCompare(TIME_STRUCT a, TIME_STRUCT b) {
    if (a.hour != b.hour) return static_cast<int32_t>(a.hour) - b.hour;
    if (a.minute != b.minute) return static_cast<int32_t>(a.minute) - b.minute;
    return static_cast<int32_t>(a.second) - b.second;
}

int32_t TimestampCompare(const TIMESTAMP_STRUCT& a, const TIMESTAMP_STRUCT& b) {
    const int32_t fields[6][2] = {{a.year, b.year}, {a.month, b.month},   {a.day, b.day},
                                  {a.hour, b.hour}, {a.minute, b.minute}, {a.second, b.second}};
    for (const auto& f : fields)
        if (f[0] != f[1]) return f[0] - f[1];
    // The fraction is an unsigned 32-bit count, so it is compared rather than subtracted; a
    // difference might not fit the signed result.
    if (a.fraction == b.fraction) return 0;
    return a.fraction < b.fraction ? -1 : 1;
}

// Goes through a day number, so month lengths and leap years need no care here: 2024-02-28 plus 2
// gives 2024-03-01. A year outside 1 to 9999 returns CONV_OUT_OF_RANGE and leaves *out untouched.
int DateAdd(DATE_STRUCT date, int64_t days, DATE_STRUCT* out) {
    const int64_t start = tlvxclock::daysFromCivil(date.year, date.month, date.day);
    int64_t year;
    unsigned month, day;
    tlvxclock::civilFromDays(start + days, year, month, day);
    if (year < 1 || year > 9999) return CONV_OUT_OF_RANGE;
    out->year = static_cast<SQLSMALLINT>(year);
    out->month = static_cast<SQLUSMALLINT>(month);
    out->day = static_cast<SQLUSMALLINT>(day);
    return 0;
}

// Whole days from b to a, positive when a is the later date: 2024-03-01 less 2024-02-28 is 2.
int64_t DateDifference(DATE_STRUCT a, DATE_STRUCT b) {
    return tlvxclock::daysFromCivil(a.year, a.month, a.day) - tlvxclock::daysFromCivil(b.year, b.month, b.day);
}

// Converts a numeric node to a whole number, cutting toward zero: 2.7 gives 2 and -2.7 gives -2.
// Returns false, with `out` untouched, for another type, unreadable text or a magnitude of
// 2147483648 and more.
bool ToInteger(SQLNODE* node, int64_t& out) {
    double value = 0;
    if (node->valueType == TLVX_INTEGER || node->valueType == TLVX_DOUBLE) {
        value = node->value.number;
    } else if (node->valueType == TLVX_NUMERIC) {
        if (CharToDouble(textOf(node), SQL_NTS, false, -DOUBLE_LIMIT, DOUBLE_LIMIT, &value)) return false;
    } else {
        return false;
    }
    // Written as a negated "less than" so that a NaN, for which every such comparison is false, is
    // refused too.
    if (!(std::fabs(value) < 2147483648.0)) return false;
    out = static_cast<int64_t>(std::trunc(value));
    return true;
}

// Makes a NUMERIC copy of an INTEGER node, with its decimal text in the caller's buffer. `text`
// needs at least 21 bytes and must live as long as `target` is used. Returns the length of the
// text, or -1 with `target` untouched.
int promoteToNumeric(SQLNODE* source, SQLNODE* target, unsigned char* text) {
    const double value = std::trunc(source->value.number);
    // The limit lies just under the largest int64_t, so the cast below is defined; a NaN is
    // refused as well.
    if (!(std::fabs(value) < 9.2e18)) return -1;
    *target = *source;
    target->valueType = TLVX_NUMERIC;
    target->sqlType = SQL_NUMERIC;
    target->precision = 10;
    target->scale = 0;
    // 21 bytes hold a sign, 19 digits and the terminator.
    const int length = std::snprintf(reinterpret_cast<char*>(text), 21, "%" PRId64, static_cast<int64_t>(value));
    target->value.text = reinterpret_cast<char*>(text);
    return length;
}

// Reduces each mix of types to one of two cases, both NUMERIC or both held as doubles, by calling
// itself with a converted or exchanged operand. Two NUMERIC texts are compared as decimals,
// without rounding through a double. The truth goes to `result`; the return value is 0 or a code.
int NumericCompare(SQLNODE* result, SQLNODE* left, opTLVX op, SQLNODE* right) {
    for (const SQLNODE* n : {left, right})
        if (!isNumber(n->valueType))
            return isKnownOther(n->valueType) ? TLVX_ERR_WRONG_KIND : TLVX_ERR_NOT_SUPPORTED;
    const int lt = left->valueType, rt = right->valueType;
    if (lt == TLVX_NUMERIC && rt == TLVX_NUMERIC) {
        if (!isOrderOp(op)) return TLVX_ERR_WRONG_KIND;
        bool truth = holds(op, bcd::compare(textOf(left), textOf(right)));
        setTruth(result, truth);
        return 0;
    }
    if (lt == TLVX_NUMERIC) {
        if (!isOrderOp(op)) return TLVX_ERR_WRONG_KIND;
        // Exchanging the operands leaves only NUMERIC on the right to handle: '2.50' < 3 is worked
        // out as 3 > '2.50'.
        return NumericCompare(result, right, static_cast<opTLVX>(mirror(op)), left);
    }
    if (rt == TLVX_NUMERIC) {
        SQLNODE temporary;
        if (lt == TLVX_INTEGER) {
            unsigned char text[32];
            if (promoteToNumeric(left, &temporary, text) < 0) {
                // Beyond any decimal of the columns: compare as doubles.
                SQLNODE parsed;
                const int rc = parsedDouble(right, parsed);
                if (rc) return rc;
                return NumericCompare(result, left, op, &parsed);
            }
            // An integer is turned into decimal text, not the decimal into a double, so the digits
            // of the column are all compared.
            return NumericCompare(result, &temporary, op, right);
        }
        // The left side is a DOUBLE here, so the decimal text is read as a double too.
        const int rc = parsedDouble(right, temporary);
        if (rc) return rc;
        return NumericCompare(result, left, op, &temporary);
    }
    if (!isOrderOp(op)) return TLVX_ERR_WRONG_KIND;
    const double a = left->value.number, b = right->value.number;
    // A NaN differs from everything, itself included: OP_NE is true and the other five are false.
    if (std::isnan(a) || std::isnan(b)) {
        setTruth(result, op == OP_NE);
        return 0;
    }
    // The order is passed as -1, 0 or 1, since holds() takes an integer: the difference of 1.5 and
    // 1.2 would be cut to 0 and look equal.
    setTruth(result, holds(op, a < b ? -1 : (a > b ? 1 : 0)));
    return 0;
}

// Chooses the comparison by the type of the left operand and writes the truth to `result`. The
// null flags of the operands are not looked at. A return value other than 0 means that no truth
// was written.
int ValueCompare(STMT* stmt, SQLNODE* result, SQLNODE* left, opTLVX op, SQLNODE* right, char escape) {
    result->isNull = 0;
    if (answeredByService(stmt, result)) {
        // The node's own operator decides here, not the `op` passed in: NOT IN and NOT BETWEEN
        // give 0, everything else gives 1.
        const int nodeOp = result->comparison.op;
        setTruth(result, !(nodeOp == OP_NOT_IN || nodeOp == OP_NOT_BETWEEN));
        return 0;
    }
    switch (left->valueType) {
    case TLVX_BINARY: {
        // Binary values have no order here, only equality.
        if (op != OP_EQ && op != OP_NE) return TLVX_ERR_WRONG_KIND;
        if (right->valueType != TLVX_BINARY) return TLVX_ERR_WRONG_KIND;
        const int64_t la = binaryLength(left), lb = binaryLength(right);
        // The data starts after the 8-byte length. Two empty values are equal without reading the
        // data, as their pointers may be null.
        bool equal = la == lb && (la == 0 || std::memcmp(left->value.binary + 8, right->value.binary + 8,
                                                         static_cast<size_t>(la)) == 0);
        setTruth(result, op == OP_EQ ? equal : !equal);
        return 0;
    }
    case TLVX_CHAR: {
        if (right->valueType != TLVX_CHAR)
            return isNumber(right->valueType) || isKnownOther(right->valueType) ? TLVX_ERR_WRONG_KIND
                                                                                : TLVX_ERR_NOT_SUPPORTED;
        const char* a = textOf(left);
        const char* b = textOf(right);
        if (isOrderOp(op)) {
            // Ordering ignores trailing blanks and LIKE does not: 'ab ' = 'ab' is true, 'ab ' LIKE
            // 'ab' is false.
            setTruth(result, holds(op, lstrcmp_pad(reinterpret_cast<const unsigned char*>(a),
                                                   reinterpret_cast<const unsigned char*>(b))));
        } else if (op == OP_LIKE || op == OP_NOT_LIKE) {
            // A line break is one character whether written CR LF, CR or LF.
            const bool breaks = std::strchr(a, '\r') || (escape != '\r' && std::strchr(b, '\r'));
            // A pattern whose escape is CR is passed on as written, because converting its line
            // breaks would destroy the escape.
            const bool match = breaks ? likeMatch(withLineFeeds(a), escape != '\r' ? withLineFeeds(b) : b, escape,
                                                  false)
                                      : likeMatch(a, b, escape, false);
            setTruth(result, op == OP_LIKE ? match : !match);
        } else if (op == OP_ISIN || op == OP_NOT_ISIN) {
            // A ISIN B looks for A in B.
            const bool match = isinMatch(b, a, false);
            setTruth(result, op == OP_ISIN ? match : !match);
        } else {
            return TLVX_ERR_WRONG_KIND;
        }
        return 0;
    }
    case TLVX_NUMERIC:
    case TLVX_INTEGER:
    case TLVX_DOUBLE: return NumericCompare(result, left, op, right);
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: {
        if (!isOrderOp(op)) return TLVX_ERR_WRONG_KIND;
        // There is no conversion among DATE, TIME and TIMESTAMP; both sides must have the same
        // type.
        if (right->valueType != left->valueType)
            return isNumber(right->valueType) || isKnownOther(right->valueType) ? TLVX_ERR_WRONG_KIND
                                                                                : TLVX_ERR_NOT_SUPPORTED;
        int32_t d = left->valueType == TLVX_DATE ? DateCompare(left->value.date, right->value.date)
                    : left->valueType == TLVX_TIME
                        ? TimeCompare(left->value.time, right->value.time)
                        : TimestampCompare(left->value.timestamp, right->value.timestamp);
        setTruth(result, holds(op, d));
        return 0;
    }
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}

namespace {

// Works on two doubles; OP_NEGATE ignores b. On an error `result` keeps its old value.
[[nodiscard]] int doubleAlgebra(SQLNODE* result, double a, opTLVX op, double b) {
    double value = 0;
    switch (op) {
    case OP_NEGATE: value = -a; break;
    case OP_ADD: value = a + b; break;
    case OP_SUBTRACT: value = a - b; break;
    case OP_MULTIPLY: value = a * b; break;
    case OP_DIVIDE:
        // Tested before dividing, so that 1/0 is reported as a division by zero and not as the
        // overflow found below.
        if (b == 0.0) return CONV_DIVIDE_BY_ZERO;
        value = a / b;
        break;
    default: return TLVX_ERR_WRONG_KIND;
    }
    // A result beyond the range of a double overflows, as a literal beyond it does.
    if (!std::isfinite(value)) return CONV_OUT_OF_RANGE;
    result->value.number = value;
    return 0;
}

// Moves a date by a number of days, backward if `back` is set. A fraction of a day is cut off:
// adding 1.9 moves one day. ToInteger keeps the count under 2147483648 either way, so neither the
// negation nor the sum in DateAdd can overflow.
[[nodiscard]] int moveDate(SQLNODE* result, DATE_STRUCT date, SQLNODE* count, bool back) {
    int64_t days = 0;
    if (isNumber(count->valueType) && !ToInteger(count, days)) return CONV_OUT_OF_RANGE;
    return DateAdd(date, back ? -days : days, &result->value.date);
}

}  // namespace

// Computes left op right into `result`, choosing by the left type and then by the other one. The
// result's type is not set here: decimal work goes to BCDAlgebra with the three work buffers,
// double work and date differences fill value.number, and moved dates fill value.date. `right` may
// be null only for OP_NEGATE.
int NumericAlgebra(SQLNODE* result, SQLNODE* left, opTLVX op, SQLNODE* right, unsigned char* work1,
                   unsigned char* work2, unsigned char* work3) {
    if (!left) return TLVX_ERR_WRONG_KIND;
    if (!right && op != OP_NEGATE) return TLVX_ERR_WRONG_KIND;
    // For a negation the operand stands in for the missing right side, so the type tests below
    // need no null test. Where the two types differ, `right` is known to be present.
    SQLNODE* other = right ? right : left;
    char* w1 = reinterpret_cast<char*>(work1);
    char* w2 = reinterpret_cast<char*>(work2);
    char* w3 = reinterpret_cast<char*>(work3);
    switch (left->valueType) {
    case TLVX_BINARY:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: return TLVX_ERR_WRONG_KIND;
    case TLVX_CHAR: {
        if (op != OP_ADD || other->valueType != TLVX_CHAR) return TLVX_ERR_WRONG_KIND;
        const size_t la = std::strlen(textOf(left)), lb = std::strlen(textOf(right));
        // The precision of the result is its capacity in bytes, without the terminator: 'ab' +
        // 'cd' fits a precision of 4 and fails at 3.
        if (la + lb > static_cast<size_t>(std::max<int32_t>(result->precision, 0))) return CODE_TEXT_TOO_LONG;
        // The result may share storage with an operand: join in a copy first.
        std::string joined = std::string(textOf(left)) + textOf(right);
        std::memcpy(result->value.text, joined.c_str(), joined.size() + 1);
        return 0;
    }
    case TLVX_NUMERIC: {
        if (other->valueType == TLVX_NUMERIC) return BCDAlgebra(result, left, op, right, w1, w2, w3);
        if (other->valueType == TLVX_INTEGER) {
            SQLNODE promoted;
            unsigned char text[32];
            // An integer too large for the decimal text is an error here, whereas NumericCompare
            // falls back to doubles for it.
            if (promoteToNumeric(right, &promoted, text) < 0) return CONV_OUT_OF_RANGE;
            return BCDAlgebra(result, left, op, &promoted, w1, w2, w3);
        }
        if (other->valueType == TLVX_DOUBLE) {
            SQLNODE parsed;
            const int rc = parsedDouble(left, parsed);
            if (rc) return rc;
            // Once a DOUBLE takes part, the whole operation is done in doubles.
            return doubleAlgebra(result, parsed.value.number, op, right->value.number);
        }
        return isKnownOther(other->valueType) ? TLVX_ERR_WRONG_KIND : TLVX_ERR_NOT_SUPPORTED;
    }
    case TLVX_INTEGER:
    case TLVX_DOUBLE: {
        if (other->valueType == TLVX_NUMERIC) {
            if (left->valueType == TLVX_INTEGER) {
                SQLNODE promoted;
                unsigned char text[32];
                if (promoteToNumeric(left, &promoted, text) < 0) return CONV_OUT_OF_RANGE;
                // `promoted` points into the local `text`, so both have to stay in scope until
                // BCDAlgebra returns.
                return BCDAlgebra(result, &promoted, op, right, w1, w2, w3);
            }
            SQLNODE parsed;
            const int rc = parsedDouble(right, parsed);
            if (rc) return rc;
            return doubleAlgebra(result, left->value.number, op, parsed.value.number);
        }
        // INTEGER values are held as doubles as well, so 7 / 2 gives 3.5 here. The 0.0 only fills
        // the place of the operand that a negation lacks.
        if (other->valueType == TLVX_INTEGER || other->valueType == TLVX_DOUBLE)
            return doubleAlgebra(result, left->value.number, op, right ? right->value.number : 0.0);
        if (other->valueType == TLVX_DATE) {
            // A number plus a date is the same as the date plus the number; a number minus a date
            // has no meaning.
            if (op != OP_ADD) return TLVX_ERR_WRONG_KIND;
            return moveDate(result, right->value.date, left, false);
        }
        return isKnownOther(other->valueType) ? TLVX_ERR_WRONG_KIND : TLVX_ERR_NOT_SUPPORTED;
    }
    case TLVX_DATE: {
        if (op == OP_ADD) return moveDate(result, left->value.date, other, false);
        if (op != OP_SUBTRACT) return TLVX_ERR_WRONG_KIND;
        // Subtraction has two forms: a date less a number is an earlier date, a date less a date
        // is a count of days.
        if (isNumber(other->valueType)) return moveDate(result, left->value.date, other, true);
        if (other->valueType == TLVX_DATE) {
            result->value.number = static_cast<double>(DateDifference(left->value.date, right->value.date));
            return 0;
        }
        return isKnownOther(other->valueType) ? TLVX_ERR_WRONG_KIND : TLVX_ERR_NOT_SUPPORTED;
    }
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}
