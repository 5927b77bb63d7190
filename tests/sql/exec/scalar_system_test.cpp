// The connection-state functions, IFNULL and the CONVERT matrix: ranges that
// refuse rather than wrap, binary images, padding, and texts longer than the
// fixed results cut with a warning.
#include <cstring>
#include <string>

#include "tests/sql/engine_fixture.h"

namespace {

using sqltest::Nodes;

// Runs scalar functions of the SQL engine through call nodes built by the Nodes fixture, and
// checks first the returned code and then the value left in the node. Code 0 means success; other
// codes stand for refusals, or for a warning that still leaves a result. The session-backed
// functions read what they report from a fake session hung on the fixture's context, so a test
// changes its fields between runs to steer them. Each test makes its own fixture, and node types
// or precisions adjusted by hand have to be set before the evaluation that depends on them.
struct FakeSession : ScalarSession {
    std::string database = "www.quickbase.com";
    std::string user = "12345.ab1c";
    std::string statementMessage;
    std::string environmentText = "environment says";
    std::string databaseName() override { return database; }
    std::string userId() override { return user; }
    double lastRecordId() override { return 42; }
    // A statement message takes precedence and stays in place, so repeated calls return it again.
    // The environment text is handed out once and then cleared.
    std::string lastError() override {
        if (!statementMessage.empty()) return statementMessage;
        std::string text = environmentText;
        environmentText.clear();
        return text;
    }
};

TEST(ScalarSystemTest, ConnectionState) {
    Nodes t;
    FakeSession session;
    t.context.session = &session;
    SQLNODE* database = t.call("DATABASE", {});
    SQLNODE* user = t.call("USER", {});
    SQLNODE* identity = t.call("IDENTITY", {});
    ASSERT_EQ(t.run(database), 0);
    ASSERT_EQ(t.run(user), 0);
    ASSERT_EQ(t.run(identity), 0);
    EXPECT_EQ(t.resultText(database), "www.quickbase.com");
    EXPECT_EQ(t.resultText(user), "12345.ab1c");
    EXPECT_EQ(identity->value.number, 42);
    // An empty user id comes back as "-", not as an empty text.
    session.user = "";
    SQLNODE* failed = t.call("USER", {});
    ASSERT_EQ(t.run(failed), 0);
    EXPECT_EQ(t.resultText(failed), "-");

    // Two separate calls are needed to show that reading consumes the environment text: the first
    // run drains it, so the second finds nothing. Swapping the runs would swap the results.
    SQLNODE* first = t.call("LASTERROR", {});
    SQLNODE* second = t.call("LASTERROR", {});
    ASSERT_EQ(t.run(first), 0);
    ASSERT_EQ(t.run(second), 0);
    EXPECT_EQ(t.resultText(first), "environment says");
    EXPECT_EQ(t.resultText(second), "");

    // Texts longer than the fixed results are cut, with the warning code.
    session.database = std::string(500, 'd');
    // From here on LASTERROR takes the statement message; the environment text is already used up.
    session.statementMessage = std::string(2000, 'm');
    SQLNODE* longName = t.call("DATABASE", {});
    SQLNODE* longError = t.call("LASTERROR", {});
    // 1002 is a warning, so the results are still filled in and their cut lengths can be checked
    // below: 500 characters become 127, and 2000 become 511.
    EXPECT_EQ(t.run(longName), 1002);
    EXPECT_EQ(t.run(longError), 1002);
    EXPECT_EQ(t.resultText(longName).size(), 127u);
    EXPECT_EQ(t.resultText(longError).size(), 511u);

    SQLNODE* null = t.call("NULL", {});
    ASSERT_EQ(t.run(null), 0);
    EXPECT_EQ(null->isNull, 1);
}

TEST(ScalarSystemTest, IfNull) {
    Nodes t;
    SQLNODE* padded = t.call("IFNULL", {t.nullValue(), t.text("ab", SQL_CHAR, 2)});
    // The NULL first argument is made a CHAR(5), and the result follows its type even though the
    // value comes from the second argument: "ab" gains three blanks.
    padded->scalar.arguments->valueItem.expression->sqlType = SQL_CHAR;
    padded->scalar.arguments->valueItem.expression->precision = 5;
    ASSERT_EQ(t.run(padded), 0);
    EXPECT_EQ(t.resultText(padded), "ab   ");
    SQLNODE* first = t.call("IFNULL", {t.text("x"), t.text("y")});
    ASSERT_EQ(t.run(first), 0);
    EXPECT_EQ(t.resultText(first), "x");
    SQLNODE* both = t.call("IFNULL", {t.nullValue(), t.nullValue()});
    ASSERT_EQ(t.run(both), 0);
    EXPECT_EQ(both->isNull, 1);
    // An integer first argument must not force the replacement to an integer: 1.5 arrives with its
    // fraction.
    SQLNODE* mixed = t.call("IFNULL", {t.nullValue(TLVX_INTEGER), t.real(1.5)});
    mixed->scalar.arguments->valueItem.expression->valueType = TLVX_INTEGER;
    ASSERT_EQ(t.run(mixed), 0);
    EXPECT_EQ(mixed->value.number, 1.5);
    // Four bytes are given although the value is NULL, because its length still sets that of the
    // result: the two replacement bytes are filled up with two zero bytes.
    SQLNODE* nullBinary = t.binary("\x01\x02\x03\x04", SQL_BINARY);
    nullBinary->isNull = 1;
    SQLNODE* bytes = t.call("IFNULL", {nullBinary, t.binary("\x0A\x0B", SQL_BINARY)});
    ASSERT_EQ(t.run(bytes), 0);
    EXPECT_EQ(t.resultBytes(bytes), std::string("\x0A\x0B\0\0", 4));
}

// One conversion and its outcome; expected counts only where code is 0, so refused rows just carry
// 0 there.
struct NumberCase {
    SQLNODE* value;
    const char* target;
    int code;
    double expected;
};

// Limits are tested on both sides: 127 fits a TINYINT and 128 gives 1011. A binary source is read
// as the target's own image, so its length must match: three bytes for an INTEGER give 1104, while
// the single byte FF reads as the signed TINYINT -1. The text "1.0" is refused for an INTEGER, yet
// the double 2.5 passes and keeps its fraction.
TEST(ScalarSystemTest, ConvertToNumbers) {
    Nodes t;
    int32_t minusFive = -5;
    // The four bytes of -5 in the host's own byte order.
    std::string image(reinterpret_cast<char*>(&minusFive), 4);
    // clang-format off
    const NumberCase cases[] = {
        {t.text("127"), "SQL_TINYINT", 0, 127},
        {t.text("128"), "SQL_TINYINT", 1011, 0},
        {t.text("abc"), "SQL_TINYINT", 1153, 0},
        {t.text("1.0"), "SQL_INTEGER", 1146, 0},
        {t.integer(-128), "SQL_TINYINT", 0, -128},
        {t.integer(2), "SQL_BIT", 1011, 0},
        {t.integer(1), "SQL_BIT", 0, 1},
        {t.integer(40000), "SQL_SMALLINT", 1011, 0},
        {t.real(3e9), "SQL_INTEGER", 1011, 0},
        {t.real(2.5), "SQL_INTEGER", 0, 2.5},
        {t.real(1e39), "SQL_REAL", 1011, 0},
        {t.binary(image), "SQL_INTEGER", 0, -5},
        {t.binary("abc"), "SQL_INTEGER", 1104, 0},
        {t.binary("\xFF"), "SQL_TINYINT", 0, -1},
        {t.date(2024, 1, 1), "SQL_INTEGER", 1134, 0},
        {t.decimal("12.50"), "SQL_DOUBLE", 0, 12.5},
    };
    // clang-format on
    for (const auto& c : cases) {
        SQLNODE* call = t.call("CONVERT", {c.value, t.word(c.target)});
        EXPECT_EQ(t.run(call), c.code) << c.target;
        if (c.code == 0) {
            EXPECT_EQ(call->value.number, c.expected) << c.target;
        }
    }
}

TEST(ScalarSystemTest, ConvertToTextAndBinary) {
    Nodes t;
    SQLNODE* hex = t.call("CONVERT", {t.binary("\x0A\xFF"), t.word("SQL_CHAR")});
    // Checked and evaluated in separate steps, so that the width and the buffer can be set in
    // between.
    ASSERT_EQ(t.check(hex), 0);
    hex->precision = 6;  // a CHAR(6) target
    // Six characters and the terminator.
    std::string buffer(7, '\0');
    hex->value.text = buffer.data();
    ASSERT_EQ(EvaluateScalar(t.context, hex), 0);
    EXPECT_STREQ(hex->value.text, "0AFF  ");
    // Two bytes need four hex digits, so a width of 3 is refused rather than cut.
    hex->precision = 3;
    EXPECT_EQ(EvaluateScalar(t.context, hex), 1097);

    // Padding of a CHAR source is dropped when the target is a VARCHAR.
    SQLNODE* trimmed = t.call("CONVERT", {t.text("ab   ", SQL_CHAR), t.word("SQL_VARCHAR")});
    ASSERT_EQ(t.run(trimmed), 0);
    EXPECT_EQ(t.resultText(trimmed), "ab");
    SQLNODE* number = t.call("CONVERT", {t.integer(-12), t.word("SQL_VARCHAR")});
    ASSERT_EQ(t.run(number), 0);
    EXPECT_EQ(t.resultText(number), "-12");
    SQLNODE* day = t.call("CONVERT", {t.date(2024, 2, 29), t.word("SQL_VARCHAR")});
    ASSERT_EQ(t.run(day), 0);
    EXPECT_EQ(t.resultText(day), "2024-02-29");
    SQLNODE* bytes = t.call("CONVERT", {t.text("abc"), t.word("SQL_VARBINARY")});
    ASSERT_EQ(t.run(bytes), 0);
    EXPECT_EQ(t.resultBytes(bytes), "abc");
    SQLNODE* word = t.call("CONVERT", {t.integer(258), t.word("SQL_BINARY")});
    // As a SMALLINT the number has a two-byte image: 258 is 0x0102, expected low byte first as 02
    // 01.
    word->scalar.arguments->valueItem.expression->sqlType = SQL_SMALLINT;
    ASSERT_EQ(t.run(word), 0);
    EXPECT_EQ(t.resultBytes(word), std::string("\x02\x01", 2));
    SQLNODE* decimal = t.call("CONVERT", {t.text("12.3456"), t.word("SQL_DECIMAL")});
    ASSERT_EQ(t.run(decimal), 0);
    // Surplus decimals are cut, not rounded, which would give 12.346.
    EXPECT_STREQ(decimal->value.text, "12.345");
    SQLNODE* notNumber = t.call("CONVERT", {t.text("x1"), t.word("SQL_NUMERIC")});
    EXPECT_EQ(t.run(notNumber), 1123);
}

// The text width of each source type holds its widest value whole; SQL_CHAR
// pads to it.
TEST(ScalarSystemTest, ConvertToTextKeepsEveryCharacter) {
    Nodes t;
    // Builds a numeric source of a given SQL type. REAL and DOUBLE are held as doubles and pass -1
    // as the last argument, the whole-number types 0.
    auto number = [&](int16_t sqlType, int32_t precision, double v) {
        SQLNODE* n = t.node(NODE_NUMBER, sqlType == SQL_DOUBLE || sqlType == SQL_REAL ? TLVX_DOUBLE : TLVX_INTEGER,
                            sqlType, precision, sqlType == SQL_DOUBLE || sqlType == SQL_REAL ? -1 : 0);
        n->value.number = v;
        return n;
    };
    // The width has to leave room for more than the digits: a TINYINT of precision 3 still needs
    // four characters for "-128". The padded INTEGER shows that width directly, as 7 is followed
    // by ten blanks to match the 11 characters of -2147483648.
    const struct Case {
        SQLNODE* value;
        const char* target;
        std::string expected;
        // clang-format off
    } cases[] = {
        {number(SQL_BIT, 1, 1), "SQL_VARCHAR", "1"},
        {number(SQL_BIT, 1, 0), "SQL_CHAR", "0"},
        {number(SQL_TINYINT, 3, -128), "SQL_VARCHAR", "-128"},
        {number(SQL_SMALLINT, 5, -32768), "SQL_VARCHAR", "-32768"},
        {number(SQL_INTEGER, 10, -2147483648.0), "SQL_VARCHAR", "-2147483648"},
        {number(SQL_INTEGER, 10, 7), "SQL_CHAR", "7          "},
        {number(SQL_DOUBLE, 15, -1.7976931348623157e308), "SQL_VARCHAR", "-1.79769313486232e+308"},
        {number(SQL_DOUBLE, 15, -2.2250738585072014e-308), "SQL_VARCHAR", "-2.2250738585072e-308"},
        {number(SQL_REAL, 7, -3.4028234663852886e38), "SQL_VARCHAR", "-3.402823E+38"},
        {t.decimal("-9999999999999999999", 19, 0), "SQL_VARCHAR", "-9999999999999999999"},
        {t.decimal("-99999999999999999.99", 19, 2), "SQL_VARCHAR", "-99999999999999999.99"},
        {t.decimal("-0.25", 2, 2), "SQL_CHAR", "-0.25"},
        // Decimals below 1 are held without the zero before the point; their text has it.
        {t.decimal("-.25", 2, 2), "SQL_VARCHAR", "-0.25"},
        {t.decimal(".01", 19, 2), "SQL_VARCHAR", "0.01"},
        {t.timestamp(2024, 12, 31, 23, 59, 59, 999000000), "SQL_VARCHAR", "2024-12-31 23:59:59.999"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SQLNODE* call = t.call("CONVERT", {c.value, t.word(c.target)});
        ASSERT_EQ(t.run(call), 0) << c.expected;
        EXPECT_EQ(t.resultText(call), c.expected);
        // The node's precision must cover the whole text, so the result never claims to be
        // narrower than what it holds.
        EXPECT_LE(static_cast<int32_t>(c.expected.size()), call->precision) << c.expected;
    }
}

TEST(ScalarSystemTest, ConvertToDatesAndTimes) {
    Nodes t;
    // A date has no time of day, so the timestamp starts at midnight.
    SQLNODE* midnight = t.call("CONVERT", {t.date(2024, 2, 29), t.word("SQL_TIMESTAMP")});
    ASSERT_EQ(t.run(midnight), 0);
    EXPECT_EQ(midnight->value.timestamp.day, 29);
    EXPECT_EQ(midnight->value.timestamp.hour, 0);
    // A time holds no date and a date no time, so both directions are refused, each with its own
    // code.
    SQLNODE* timeToDate = t.call("CONVERT", {t.time(1, 2, 3), t.word("SQL_DATE")});
    EXPECT_EQ(t.run(timeToDate), 1132);
    SQLNODE* dateToTime = t.call("CONVERT", {t.date(2024, 1, 1), t.word("SQL_TIME")});
    EXPECT_EQ(t.run(dateToTime), 1113);
    // A timestamp holds both parts, so its time can be taken out: 07:08:09 gives minute 8.
    SQLNODE* part = t.call("CONVERT", {t.timestamp(2024, 5, 6, 7, 8, 9), t.word("SQL_TYPE_TIME")});
    ASSERT_EQ(t.run(part), 0);
    EXPECT_EQ(part->value.time.minute, 8);
    SQLNODE* parsed = t.call("CONVERT", {t.text("2024-05-06"), t.word("SQL_DATE")});
    ASSERT_EQ(t.run(parsed), 0);
    EXPECT_EQ(parsed->value.date.month, 5);
    // Numbers are not taken as day counts; the conversion is refused.
    SQLNODE* number = t.call("CONVERT", {t.integer(3), t.word("SQL_DATE")});
    EXPECT_EQ(t.run(number), 1122);
}

}  // namespace
