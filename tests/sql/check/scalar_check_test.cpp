// Choosing and typing scalar-function rows: overloads without conversion,
// keyword arguments, refusals with their details, CONVERT and IFNULL typing.
#include "tests/sql/engine_fixture.h"

namespace {

using sqltest::Nodes;

// Names match without regard to case, and the argument types then pick the row: ABS of an integer,
// a decimal and a double gives 26, 25 and 24. The number of arguments counts too, as LOCATE moves
// from row 11 to row 12 when a third one is added.
TEST(ScalarCheckTest, OverloadsByArgumentType) {
    Nodes t;
    struct Case {
        SQLNODE* call;
        // Position of the chosen row, compared with scalarIndex. These are plain positions, so
        // adding or removing a row ahead of them shifts the expected numbers.
        int row;
        // clang-format off
    } cases[] = {
        {t.call("ABS", {t.integer(1)}), 26},
        {t.call("abs", {t.decimal("1.5")}), 25},
        {t.call("Abs", {t.real(1.5)}), 24},
        {t.call("LOCATE", {t.text("a"), t.text("b")}), 11},
        {t.call("LOCATE", {t.text("a"), t.text("b"), t.integer(2)}), 12},
        {t.call("curdate", {}), 74},
        {t.call("CurDate", {}), 74},
        {t.call("YEAR", {t.timestamp(2024, 1, 1, 0, 0, 0)}), 107},
    };
    // clang-format on
    for (auto& c : cases) {
        EXPECT_EQ(t.check(c.call), 0) << c.call->scalar.functionName;
        EXPECT_EQ(c.call->scalar.scalarIndex, c.row) << c.call->scalar.functionName;
    }
}

TEST(ScalarCheckTest, ResultTypes) {
    Nodes t;
    SQLNODE* u = t.call("UCASE", {t.text("abc", SQL_CHAR, 20)});
    ASSERT_EQ(t.check(u), 0);
    EXPECT_EQ(u->valueType, TLVX_CHAR);
    EXPECT_EQ(u->sqlType, SQL_CHAR);
    // The length comes from the argument's declared precision, 20, and not from the three
    // characters of the literal.
    EXPECT_EQ(u->precision, 20);
    SQLNODE* concat = t.call("CONCAT", {t.text("a", SQL_VARCHAR, 200), t.text("b", SQL_VARCHAR, 200)});
    ASSERT_EQ(t.check(concat), 0);
    // The two lengths add up to 200 + 200 = 400, but the result is held at 255.
    EXPECT_EQ(concat->precision, 255);
    SQLNODE* now = t.call("NOW", {});
    ASSERT_EQ(t.check(now), 0);
    EXPECT_EQ(now->sqlType, SQL_TYPE_TIMESTAMP);
    // The version lives in the shared context, so every call checked from here on is typed for
    // ODBC 2. NOW has to be checked before this line to get its ODBC 3 code, while CURDATE after
    // it gets SQL_DATE instead of SQL_TYPE_DATE.
    t.context.odbcVersion = 2;
    SQLNODE* today = t.call("CURDATE", {});
    ASSERT_EQ(t.check(today), 0);
    EXPECT_EQ(today->sqlType, SQL_DATE);
}

struct Refusal {
    const char* what;
    int code;
    std::string detail;
};

TEST(ScalarCheckTest, Refusals) {
    Nodes t;
    // The node carries a CHAR type, yet SQRT refuses it with 1023: the type stored on a marker is
    // not taken as the argument's type.
    SQLNODE* parameter = t.node(NODE_PARAMETER, TLVX_CHAR, SQL_VARCHAR, 10);
    SQLNODE* nullLiteral = t.node(NODE_NULL, TLVX_UNTYPED, 0, 0);
    SQLNODE* longBinary = t.binary("ab", SQL_LONGVARBINARY);
    struct Case {
        SQLNODE* call;
        int code;
        // Left empty where only the code matters; the loop then does not look at the context's
        // detail at all.
        std::string detail;
        // clang-format off
    } cases[] = {
        {t.call("NOSUCH", {}), 1058, "unknown scalar function NOSUCH"},
        {t.call("MOD", {t.real(7), t.integer(2)}), 1059, "Argument number 1 is of the wrong type for MOD"},
        {t.call("LOCATE", {t.text("a")}), 1059, "LOCATE does not take 1 argument of these types"},
        {t.call("SQRT", {nullLiteral}), 1059, "SQRT Argument number 1 cannot be null."},
        {t.call("SQRT", {parameter}), 1023, "SQRT Argument number 1 is a parameter marker, whose type nothing here gives."},
        {t.call("UCASE", {longBinary}), 1059, "UCASE Argument number 1 cannot be binary."},
        {t.call("TIMESTAMPADD", {}), 1059, "TIMESTAMPADD is missing all arguments."},
        {t.call("TIMESTAMPADD", {t.word("SQL_TSI_FRAC_SECOND"), t.integer(1), t.date(2024, 1, 1)}), 1003, ""},
        {t.call("TIMESTAMPADD", {t.word("SQL_TSI_DAY", "t"), t.integer(1), t.date(2024, 1, 1)}), 1059,
         "TIMESTAMPADD second argument should not have a table alias."},
        {t.call("TIMESTAMPADD", {t.integer(4), t.integer(1), t.date(2024, 1, 1)}), 1059,
         "TIMESTAMPADD second argument is not of sqlNode::COLUMN."},
        {t.call("TIMESTAMPADD", {t.word("SQL_TSI_DAYS"), t.integer(1), t.date(2024, 1, 1)}), 1059,
         "TIMESTAMPADD first argument (SQL_TSI_DAYS) is not a recognized interval."},
        {t.call("TIMESTAMPADD", {t.word("SQL_TSI_DAY"), t.integer(1), t.real(2)}), 1059,
         "TIMESTAMPADD third argument is double. Should be char, date, time or timestamp."},
        {t.call("TIMESTAMPADD", {t.word("SQL_TSI_DAY"), t.integer(1), t.integer(2)}), 1059,
         "TIMESTAMPADD third argument is integer. Should be char, date, time or timestamp."},
        {t.call("EXTRACT", {t.word("CENTURY"), t.date(2024, 1, 1)}), 1059,
         "EXTRACT: the first argument must be YEAR, MONTH, DAY, HOUR, MINUTE or SECOND"},
        {t.call("DAYNAME", {t.integer(3)}), 1059, "DAYNAME: the argument must be a date, a timestamp or text"},
        {t.call("EXTRACT", {t.word("HOUR"), t.real(3)}), 1059, "EXTRACT: the argument must be a date, a time, a timestamp or text"},
        {t.call("CONVERT", {t.integer(1)}), 1059, "CONVERT: takes a value and a type keyword such as SQL_VARCHAR"},
        {t.call("CONVERT", {t.integer(1), t.word("SQL_WHATEVER")}), 1059, "CONVERT: unknown target type SQL_WHATEVER"},
        {t.call("CONVERT", {t.integer(1), t.word("SQL_LONGVARCHAR")}), 1003, ""},
        {t.call("CONVERT", {t.date(2024, 1, 1), t.word("SQL_NUMERIC")}), 1149, ""},
        {t.call("IFNULL", {t.integer(1), t.text("x")}), 1059, "IFNULL: its two arguments have no common type"},
    };
    // clang-format on
    for (auto& c : cases) {
        // All calls are checked against the same context, so the detail must be compared right
        // after its own check, before the next call can replace it.
        EXPECT_EQ(t.check(c.call), c.code) << c.call->scalar.functionName << " / " << c.detail;
        if (!c.detail.empty()) {
            EXPECT_EQ(t.context.detail, c.detail);
        }
    }
}

TEST(ScalarCheckTest, KeywordArgumentsAreTakenOff) {
    Nodes t;
    SQLNODE* add = t.call("TIMESTAMPADD", {t.word("sql_tsi_quarter"), t.integer(1), t.date(2024, 1, 1)});
    ASSERT_EQ(t.check(add), 0);
    EXPECT_EQ(add->scalar.interval, 7);
    // The interval keyword has been unlinked, so the list now starts with the count. Code that
    // runs after the check must take argument 0 as the integer and read the unit from
    // scalar.interval.
    EXPECT_EQ(add->scalar.arguments->valueItem.expression->valueType, TLVX_INTEGER);
    SQLNODE* extract = t.call("EXTRACT", {t.word("minute"), t.time(1, 2, 3)});
    ASSERT_EQ(t.check(extract), 0);
    // Minutes are coded 'N', not 'M', so code that branches on datePart must not use the keyword's
    // first letter.
    EXPECT_EQ(extract->scalar.datePart, 'N');
}

TEST(ScalarCheckTest, ConvertTyping) {
    Nodes t;
    struct Case {
        SQLNODE* value;
        const char* keyword;
        // The internal type can be wider than the SQL type: SQL_BIGINT is carried as TLVX_NUMERIC
        // with precision 20 while sqlType stays SQL_BIGINT.
        int valueType;
        int sqlType;
        // Derived from the source where the target has no fixed size. INTEGER to SQL_VARCHAR needs
        // 11 characters, ten digits and a sign as in -2147483648, and 200 binary bytes are held at
        // 255. A timestamp takes 23: 19 up to the seconds, a point and three fraction digits.
        int precision;
        // Text, binary and SQL_REAL targets have -1 here, while whole numbers have 0.
        int scale;
        // clang-format off
    } cases[] = {
        {t.integer(1), "SQL_VARCHAR", TLVX_CHAR, SQL_VARCHAR, 11, -1},
        {t.binary(std::string(200, 'x'), SQL_BINARY), "SQL_VARCHAR", TLVX_CHAR, SQL_VARCHAR, 255, -1},
        {t.date(2024, 1, 1), "SQL_INTEGER", TLVX_INTEGER, SQL_INTEGER, 10, 0},
        {t.text("12"), "SQL_BIGINT", TLVX_NUMERIC, SQL_BIGINT, 20, 0},
        {t.text("12"), "SQL_DECIMAL", TLVX_NUMERIC, SQL_DECIMAL, 19, 3},
        {t.real(1), "SQL_NUMERIC", TLVX_NUMERIC, SQL_NUMERIC, 15, 3},
        {t.decimal("1.5", 8, 2), "SQL_VARBINARY", TLVX_BINARY, SQL_VARBINARY, 9, -1},
        {t.text("x"), "sql_type_timestamp", TLVX_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3},
        {t.text("x"), "SQL_REAL", TLVX_DOUBLE, SQL_REAL, 7, -1},
    };
    // clang-format on
    for (auto& c : cases) {
        SQLNODE* call = t.call("CONVERT", {c.value, t.word(c.keyword)});
        ASSERT_EQ(t.check(call), 0) << c.keyword;
        EXPECT_EQ(call->valueType, c.valueType) << c.keyword;
        EXPECT_EQ(call->sqlType, c.sqlType) << c.keyword;
        EXPECT_EQ(call->precision, c.precision) << c.keyword;
        EXPECT_EQ(call->scale, c.scale) << c.keyword;
        // Only the value is left as an argument; the type keyword is consumed by the check, as
        // with TIMESTAMPADD's interval.
        EXPECT_EQ(call->scalar.arguments->valueItem.nextValue, nullptr);
    }
}

TEST(ScalarCheckTest, IfNullTyping) {
    Nodes t;
    SQLNODE* mixed = t.call("IFNULL", {t.integer(1), t.real(1.5)});
    ASSERT_EQ(t.check(mixed), 0);
    // An exact and an approximate number meet in DOUBLE, whichever of them the row returns.
    EXPECT_EQ(mixed->valueType, TLVX_DOUBLE);
    EXPECT_EQ(mixed->sqlType, SQL_DOUBLE);
    SQLNODE* exact = t.call("IFNULL", {t.integer(1), t.decimal("1.25", 6, 2)});
    ASSERT_EQ(t.check(exact), 0);
    EXPECT_EQ(exact->valueType, TLVX_NUMERIC);
    EXPECT_EQ(exact->sqlType, SQL_NUMERIC);
    EXPECT_EQ(exact->scale, 2);
    // The decimal has only 6 - 2 = 4 integer digits, so the INTEGER side sets the integer part and
    // the decimal side sets the scale.
    EXPECT_EQ(exact->precision, 12);  // 10 integer digits + 2
    SQLNODE* texts = t.call("IFNULL", {t.text("ab", SQL_CHAR, 5), t.text("abc", SQL_VARCHAR, 9)});
    ASSERT_EQ(t.check(texts), 0);
    // CHAR(5) with VARCHAR(9) gives the varying type and the longer length, so either value fits.
    EXPECT_EQ(texts->sqlType, SQL_VARCHAR);
    EXPECT_EQ(texts->precision, 9);
    SQLNODE* dates = t.call("IFNULL", {t.date(2024, 1, 1), t.date(2024, 1, 2)});
    ASSERT_EQ(t.check(dates), 0);
    EXPECT_EQ(dates->valueType, TLVX_DATE);
}

}  // namespace
