// Operator typing over hand-made operands: the result types of number, text,
// binary and date pairs, what an untyped operand takes from the other side,
// text literals read as dates and times, and the operator messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql/check/type_check.h"
#include "tests/sql/engine_fixture.h"

namespace {

// Checks how TypeCheck types an operator from its two operands, with SQLNODEs built by hand on the
// stack, so nothing is parsed and no session is opened. A Type row describes an operand; operand()
// or literal() turns it into a node, run() passes the nodes to TypeCheck, and show() flattens the
// resulting Type for comparison. The tests share one fixture statement, which serves to receive
// the error detail. TypeCheck can also rewrite its operands, typing a parameter or turning a text
// literal into a date, so the tables build new nodes for each row and inspect them afterwards.
struct Type {
    int32_t valueType;
    int16_t sqlType;
    int32_t precision;
    int16_t scale;
};

const Type INT{TLVX_INTEGER, SQL_INTEGER, 10, 0};
// Shares TLVX_INTEGER with INT; only the SQL type and precision tell them apart.
const Type SMALL{TLVX_INTEGER, SQL_SMALLINT, 5, 0};
const Type NUM10_2{TLVX_NUMERIC, SQL_NUMERIC, 10, 2};
const Type NUM18_4{TLVX_NUMERIC, SQL_NUMERIC, 18, 4};
const Type DEC5_1{TLVX_NUMERIC, SQL_DECIMAL, 5, 1};
// A big integer counts as TLVX_NUMERIC here, not TLVX_INTEGER, so it follows the exact-number
// rules with scale 0.
const Type BIG{TLVX_NUMERIC, SQL_BIGINT, 19, 0};
// Scale -1 marks a type without a fixed number of decimals, unlike 0, which means an exact number
// with none.
const Type DBL{TLVX_DOUBLE, SQL_DOUBLE, 15, -1};
const Type REAL{TLVX_DOUBLE, SQL_REAL, 7, -1};
const Type VC200{TLVX_CHAR, SQL_VARCHAR, 200, -1};
const Type VC100{TLVX_CHAR, SQL_VARCHAR, 100, -1};
const Type CH10{TLVX_CHAR, SQL_CHAR, 10, -1};
const Type LVC{TLVX_CHAR, SQL_LONGVARCHAR, 1048575, -1};
const Type VB16{TLVX_BINARY, SQL_VARBINARY, 16, -1};
const Type B8{TLVX_BINARY, SQL_BINARY, 8, -1};
const Type DATE{TLVX_DATE, SQL_TYPE_DATE, 10, -1};
const Type TIME{TLVX_TIME, SQL_TYPE_TIME, 8, -1};
// Precision is the printed length: 10 for yyyy-mm-dd, a separator, 8 for hh:mm:ss, then a point
// and 3 decimals make 23.
const Type STAMP{TLVX_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3};
// Serves three purposes: an operand without a type, the value run() puts in the result beforehand,
// and the filler for the right side of a negation row.
const Type NONE{TLVX_UNTYPED, 0, 0, -1};

class TypeCheckTest : public ::testing::Test {
protected:
    sqltest::Statement s;

    // A column of field `fid` (0: an expression) of the type.
    static SQLNODE operand(const Type& t, int fid = 0) {
        SQLNODE n{};
        n.nodeKind = fid ? NODE_COLUMN : NODE_ARITHMETIC;
        if (fid) n.column.fieldId = fid;
        n.valueType = t.valueType;
        n.sqlType = t.sqlType;
        n.precision = t.precision;
        n.scale = t.scale;
        return n;
    }
    // The node points at the caller's characters without copying them, so the text must outlive
    // it; the tests pass string constants. Precision is the text's length, 10 for "2020-01-31".
    static SQLNODE literal(const char* text) {
        SQLNODE n{};
        n.nodeKind = NODE_STRING;
        n.string.text = const_cast<char*>(text);
        n.valueType = TLVX_CHAR;
        n.sqlType = SQL_VARCHAR;
        n.precision = static_cast<int32_t>(std::strlen(text));
        n.scale = -1;
        return n;
    }
    // Clears the detail and resets the result first, so a value left by an earlier call can't
    // satisfy the next expectation. Returns TypeCheck's code, 0 for success.
    int run(SQLNODE* left, SQLNODE* right, int op, Type& out) {
        s.stmt.error.clearDetail();
        out = NONE;
        return TypeCheck(&s.stmt, left, right, op, &out.valueType, &out.sqlType, &out.precision, &out.scale);
    }
};

// Joins the four fields into one string, so a single comparison covers them all and a failure
// prints both types whole; INT ends in "/10/0".
std::string show(const Type& t) {
    return std::to_string(t.valueType) + "/" + std::to_string(t.sqlType) + "/" + std::to_string(t.precision) +
           "/" + std::to_string(t.scale);
}

}  // namespace

// The numeric rows can be worked by hand. NUM10_2 + INT needs 10 integer digits, 2 decimals and 1
// for the carry: 13,2. NUM18_4 squared would need 36 digits with scale 8, but NUMERIC stops at 19,
// while BIGINT may reach 20. Division adds both precisions and scales: 10+5 and 2+1 give 15,3.
// Comparing takes no carry digit, so NUM10_2 < INT stays 10,2. For texts, 200+100 is cut to 255
// while 100+10 gives 110.
TEST_F(TypeCheckTest, ResultTypesOfTypedPairs) {
    struct Case {
        Type left;
        int op;
        Type right;
        Type result;
        // clang-format off
    } cases[] = {
        // Exact numbers: ranking, digits by operator, precision by the result type.
        {NUM10_2, OP_ADD, INT, {TLVX_NUMERIC, SQL_NUMERIC, 13, 2}},
        {INT, OP_ADD, NUM10_2, {TLVX_NUMERIC, SQL_NUMERIC, 13, 2}},
        {NUM18_4, OP_MULTIPLY, NUM18_4, {TLVX_NUMERIC, SQL_NUMERIC, 19, 8}},
        {NUM10_2, OP_DIVIDE, DEC5_1, {TLVX_NUMERIC, SQL_DECIMAL, 15, 3}},
        {BIG, OP_ADD, BIG, {TLVX_NUMERIC, SQL_BIGINT, 20, 0}},
        {INT, OP_MULTIPLY, INT, INT},
        {SMALL, OP_ADD, INT, INT},
        {NUM10_2, OP_LT, INT, {TLVX_NUMERIC, SQL_NUMERIC, 10, 2}},
        {NUM10_2, OP_NEGATE, NONE, NUM10_2},
        // Exact with approximate: the approximate side's type.
        {INT, OP_ADD, DBL, DBL},
        {DBL, OP_MULTIPLY, NUM10_2, DBL},
        {REAL, OP_ADD, DBL, DBL},
        {DBL, OP_ADD, REAL, DBL},
        // Texts: concatenation adds the lengths up to 255.
        {VC200, OP_ADD, VC100, {TLVX_CHAR, SQL_VARCHAR, 255, -1}},
        {CH10, OP_ADD, CH10, {TLVX_CHAR, SQL_CHAR, 20, -1}},
        {VC100, OP_ADD, CH10, {TLVX_CHAR, SQL_VARCHAR, 110, -1}},
        {VC200, OP_EQ, VC100, VC100},
        {LVC, OP_LIKE, VC100, LVC},
        // Binaries.
        {VB16, OP_EQ, B8, VB16},
        {B8, OP_EQ, VB16, VB16},
        // Dates with days, and with dates.
        {DATE, OP_ADD, INT, DATE},
        {INT, OP_ADD, DATE, DATE},
        {DATE, OP_SUBTRACT, DBL, DATE},
        {DATE, OP_SUBTRACT, DATE, INT},
        {DATE, OP_GE, DATE, DATE},
        {TIME, OP_LT, TIME, TIME},
        {STAMP, OP_EQ, STAMP, STAMP},
    };
    // clang-format on
    for (const Case& c : cases) {
        SQLNODE l = operand(c.left), r = operand(c.right);
        Type out;
        // A negation passes no right operand at all, which is different from passing an untyped
        // one. The assertion ends the test on a failure, as the result would then hold nothing
        // worth comparing.
        ASSERT_EQ(run(&l, c.op == OP_NEGATE ? nullptr : &r, c.op, out), 0) << show(c.left) << " op " << c.op;
        EXPECT_EQ(show(out), show(c.result)) << show(c.left) << " op " << c.op << " " << show(c.right);
    }
}

// A pair that doesn't fit gives 1024 with a detail naming both types and the operator. An unknown
// SQL type (1003) and two untyped sides (1023) leave the detail empty. A negated text has no right
// side, yet the message repeats its own type there: "CHAR (in fid 7) - CHAR".
TEST_F(TypeCheckTest, OperatorsThatDoNotApply) {
    struct Case {
        Type left;
        int leftFid;
        int op;
        Type right;
        int rightFid;
        int code;
        const char* detail;
        // clang-format off
    } cases[] = {
        {DATE, 13, OP_MULTIPLY, INT, 0, 1024, "DATE (in fid 13) * INTEGER"},
        {VC100, 7, OP_NEGATE, NONE, 0, 1024, "CHAR (in fid 7) - CHAR"},
        {VC100, 7, OP_MULTIPLY, INT, 0, 1024, "CHAR (in fid 7) * INTEGER"},
        {INT, 0, OP_SUBTRACT, DATE, 13, 1024, "INTEGER - DATE (in fid 13)"},
        {DATE, 0, OP_ADD, DATE, 0, 1024, "DATE + DATE"},
        {DATE, 0, OP_LIKE, DATE, 0, 1024, "DATE LIKE DATE"},
        {VC100, 6, OP_EQ, INT, 0, 1024, "CHAR (in fid 6) = INTEGER"},
        {LVC, 0, OP_ADD, VC100, 0, 1024, "CHAR + CHAR"},
        {INT, 0, OP_LIKE, INT, 0, 1024, "INTEGER LIKE INTEGER"},
        {INT, 0, OP_AND, INT, 0, 1024, "INTEGER AND INTEGER"},
        {DATE, 0, OP_LT, STAMP, 0, 1024, "DATE < TIMESTAMP: a date/time is written {ts 'yyyy-mm-dd hh:mm:ss'}, a date {d 'yyyy-mm-dd'}"},
        {VB16, 0, OP_ASSIGN, VC100, 0, 1024, "BINARY <assignment> CHAR"},
        // An operand type the rules do not know.
        {{TLVX_INTEGER, 99, 10, 0}, 0, OP_ADD, INT, 0, 1003, ""},
        {NONE, 0, OP_EQ, NONE, 0, 1023, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SQLNODE l = operand(c.left, c.leftFid), r = operand(c.right, c.rightFid);
        Type out;
        EXPECT_EQ(run(&l, c.op == OP_NEGATE ? nullptr : &r, c.op, out), c.code) << c.detail;
        // Expecting an empty detail means something only because run() cleared the one from the
        // previous row.
        EXPECT_EQ(s.stmt.error.detail(), c.detail);
    }
    SQLNODE l = operand(INT);
    Type out;
    EXPECT_EQ(run(nullptr, &l, OP_ADD, out), 1019);
    EXPECT_EQ(run(&l, nullptr, OP_ADD, out), 1019);  // one operand for a two-operand operator
    // With a single operand there is no other side to take a type from, so this fails like two
    // untyped operands.
    SQLNODE untyped = operand(NONE);
    EXPECT_EQ(run(&untyped, nullptr, OP_NEGATE, out), 1023);
}

// The type given depends on the operator as well as the typed side: DATE + ? makes the parameter a
// day count (INT), DATE - ? makes it a DATE and the result days. Exact numbers keep their scale
// but widen to the largest precision, so NUM10_2 becomes 19,2 and BIG 20,0. A compared text keeps
// length 100, a concatenated one gets 255. The two DATE + ? rows differ in result scale: 0 with
// the date on the left, -1 on the right.
TEST_F(TypeCheckTest, AnUntypedOperandTakesItsTypeFromTheOtherSide) {
    struct Case {
        Type typed;
        int op;
        bool typedLeft;
        Type parameter;  // what the untyped side becomes
        Type result;
        // clang-format off
    } cases[] = {
        {DATE, OP_ADD, true, INT, {TLVX_DATE, SQL_TYPE_DATE, 10, 0}},
        {DATE, OP_ADD, false, INT, DATE},
        {DATE, OP_SUBTRACT, true, DATE, INT},
        {VC100, OP_EQ, true, VC100, VC100},
        {VC100, OP_ADD, false, {TLVX_CHAR, SQL_VARCHAR, 255, -1}, {TLVX_CHAR, SQL_VARCHAR, 255, -1}},
        {NUM10_2, OP_EQ, true, {TLVX_NUMERIC, SQL_NUMERIC, 19, 2}, {TLVX_NUMERIC, SQL_NUMERIC, 19, 2}},
        {BIG, OP_ASSIGN, true, {TLVX_NUMERIC, SQL_BIGINT, 20, 0}, {TLVX_NUMERIC, SQL_BIGINT, 20, 0}},
        {DBL, OP_LT, false, DBL, DBL},
    };
    // clang-format on
    for (const Case& c : cases) {
        SQLNODE typed = operand(c.typed), parameter = operand(NONE);
        // operand() makes an arithmetic node for field id 0, so the kind is set afterwards to make
        // it a real parameter.
        parameter.nodeKind = NODE_PARAMETER;
        Type out;
        // The side matters both for the operator and for the result, so the row says where the
        // typed operand stands.
        int rc = c.typedLeft ? run(&typed, &parameter, c.op, out) : run(&parameter, &typed, c.op, out);
        ASSERT_EQ(rc, 0) << show(c.typed) << " op " << c.op;
        Type got{parameter.valueType, parameter.sqlType, parameter.precision, parameter.scale};
        EXPECT_EQ(show(got), show(c.parameter)) << show(c.typed) << " op " << c.op;
        EXPECT_EQ(show(out), show(c.result)) << show(c.typed) << " op " << c.op;
    }
    // An untyped partner doesn't rescue an operator that text lacks. The negation is given a right
    // operand here too and still fails.
    for (int op : {OP_NEGATE, OP_SUBTRACT, OP_MULTIPLY}) {
        SQLNODE text = operand(VC100, 7), parameter = operand(NONE);
        Type out;
        EXPECT_EQ(run(&text, &parameter, op, out), 1024) << op;
    }
    SQLNODE date = operand(DATE), parameter = operand(NONE);
    Type out;
    EXPECT_EQ(run(&date, &parameter, OP_LIKE, out), 1024);
    EXPECT_EQ(parameter.valueType, TLVX_UNTYPED);  // left as it was
}

// Text is read according to the type it meets. "tomorrow" has no date form and gives the general
// 1024, while February 30 has the form but no such day, giving 1155 against a DATE and 1143
// against a TIMESTAMP. A date alone is enough for a TIMESTAMP. Against INTEGER even a well-formed
// date stays text. On each failure the literal remains a NODE_STRING.
TEST_F(TypeCheckTest, TextLiteralsMeetingDatesAndTimes) {
    struct Case {
        Type other;
        const char* text;
        int code;
        int32_t kind;  // of the literal afterwards
        // clang-format off
    } cases[] = {
        {DATE, "2020-01-31", 0, NODE_DATE},
        {DATE, "tomorrow", 1024, NODE_STRING},
        {DATE, "2020-02-30", 1155, NODE_STRING},
        {STAMP, "2020-02-30 10:00:00", 1143, NODE_STRING},
        {STAMP, "2020-01-31 10:20:30", 0, NODE_TIMESTAMP},
        {STAMP, "2020-01-31", 0, NODE_TIMESTAMP},
        {TIME, "10:20:30", 0, NODE_TIME},
        {INT, "2020-01-31", 1024, NODE_STRING},
    };
    // clang-format on
    for (const Case& c : cases) {
        SQLNODE column = operand(c.other, 13), text = literal(c.text);
        Type out;
        EXPECT_EQ(run(&column, &text, OP_EQ, out), c.code) << c.text;
        EXPECT_EQ(text.nodeKind, c.kind) << c.text;
        // A refused literal was not converted, so the type checks below apply to successful rows
        // only.
        if (c.code) continue;
        // The literal now carries the value and the column's own type.
        EXPECT_EQ(text.valueType, c.other.valueType) << c.text;
        EXPECT_EQ(text.sqlType, c.other.sqlType) << c.text;
        EXPECT_EQ(show(out), show(c.other)) << c.text;
    }
    // The literal may also stand on the left and under an arithmetic operator; it is converted
    // first, and the pair is then typed as two dates.
    SQLNODE date = operand(DATE), text = literal("2021-03-04");
    Type out;
    ASSERT_EQ(run(&text, &date, OP_SUBTRACT, out), 0);
    EXPECT_EQ(text.date.year, 2021);
    EXPECT_EQ(text.date.month, 3);
    EXPECT_EQ(text.date.day, 4);
    EXPECT_EQ(show(out), show(INT));  // date minus date: days

    // The other side must be a date or time type; a text there gives no type to convert to.
    SQLNODE a = literal("2020-01-01"), b = operand(VC100);
    EXPECT_EQ(coerceStringToTypeOfTime(&a, &b), 1019);
    SQLNODE column = operand(VC100, 6), d = operand(DATE);
    EXPECT_EQ(coerceStringToTypeOfTime(&column, &d), 1019);  // only a literal is read as a date
}

TEST_F(TypeCheckTest, TypeWords) {
    EXPECT_STREQ(tlvxTypeToString(TLVX_BINARY), "BINARY");
    EXPECT_STREQ(tlvxTypeToString(TLVX_TIMESTAMP), "TIMESTAMP");
    EXPECT_STREQ(tlvxTypeToString(TLVX_UNTYPED), "unknown type");
    // Called directly with null nodes, which leaves out the "(in fid n)" part; an operator code
    // outside the known ones still yields a readable message.
    ErrorOpCode(&s.stmt, 99, TLVX_CHAR, nullptr, TLVX_DATE, nullptr);
    EXPECT_EQ(s.stmt.error.detail(), "CHAR unknown operator DATE");
    // The detail isn't cleared in between, so the exact match below also shows that a new message
    // replaces the old one.
    ErrorOpCode(&s.stmt, OP_NOT_ISIN, TLVX_CHAR, nullptr, TLVX_CHAR, nullptr);
    EXPECT_EQ(s.stmt.error.detail(), "CHAR NOT IS IN CHAR");
}

// These functions take only the literal, with no other operand to copy from. They therefore change
// the node kind, value type and value but leave the SQL type as VARCHAR, whereas TypeCheck also
// gives the literal the column's SQL type. They return the conversion's own codes, and a failed
// reading leaves the node a text.
TEST_F(TypeCheckTest, OneLiteralReadAsADateTimeOrTimestamp) {
    using Coerce = int (*)(SQLNODE*);
    struct Case {
        Coerce coerce;
        const char* text;
        int code;
        int32_t kind, valueType;  // of the literal afterwards
        // clang-format off
    } cases[] = {
        {coerceStringToDate, "2020-01-31", 0, NODE_DATE, TLVX_DATE},
        {coerceStringToDate, "tomorrow", CONV_BAD_DATETIME, NODE_STRING, TLVX_CHAR},
        {coerceStringToDate, "2020-02-30", CONV_INVALID_DATE, NODE_STRING, TLVX_CHAR},
        {coerceStringToTime, "10:20:30", 0, NODE_TIME, TLVX_TIME},
        {coerceStringToTime, "25:00:00", CONV_INVALID_TIME, NODE_STRING, TLVX_CHAR},
        {coerceStringToTimeStamp, "2020-01-31 10:20:30", 0, NODE_TIMESTAMP, TLVX_TIMESTAMP},
        {coerceStringToTimeStamp, "2020-01-31", 0, NODE_TIMESTAMP, TLVX_TIMESTAMP},
        {coerceStringToTimeStamp, "noon", CONV_BAD_DATETIME, NODE_STRING, TLVX_CHAR},
    };
    // clang-format on
    for (const Case& c : cases) {
        SQLNODE text = literal(c.text);
        // Saved before the call, since the node is changed in place and the length differs from
        // row to row.
        const int32_t precision = text.precision;
        EXPECT_EQ(c.coerce(&text), c.code) << c.text;
        EXPECT_EQ(text.nodeKind, c.kind) << c.text;
        EXPECT_EQ(text.valueType, c.valueType) << c.text;
        // The SQL type, precision and scale stay as they were.
        EXPECT_EQ(text.sqlType, SQL_VARCHAR) << c.text;
        EXPECT_EQ(text.precision, precision) << c.text;
        EXPECT_EQ(text.scale, -1) << c.text;
    }
    SQLNODE date = literal("2021-03-04");
    ASSERT_EQ(coerceStringToDate(&date), 0);
    EXPECT_EQ(date.date.year, 2021);
    EXPECT_EQ(date.date.month, 3);
    EXPECT_EQ(date.date.day, 4);
    // The value is stored twice, in the literal's own date field and in the evaluated value, and
    // both must agree.
    EXPECT_EQ(date.value.date.day, 4);
    SQLNODE stamp = literal("2020-01-31 10:20:30");
    ASSERT_EQ(coerceStringToTimeStamp(&stamp), 0);
    EXPECT_EQ(stamp.timestamp.hour, 10);
    EXPECT_EQ(stamp.timestamp.second, 30);
    // Hour, minute and second all differ, so a mix-up between them would show.
    SQLNODE time = literal("07:08:09");
    ASSERT_EQ(coerceStringToTime(&time), 0);
    EXPECT_EQ(time.time.minute, 8);
    // Only a text literal is read: a column, or a literal read already, is not.
    SQLNODE column = operand(VC100, 6);
    EXPECT_EQ(coerceStringToDate(&column), TLVX_ERR_WRONG_KIND);
    // Relies on the successful conversion above: this node is a NODE_DATE by now, and a second
    // reading is refused.
    EXPECT_EQ(coerceStringToTime(&date), TLVX_ERR_WRONG_KIND);
    EXPECT_EQ(coerceStringToTimeStamp(nullptr), TLVX_ERR_WRONG_KIND);
}
