// Parameter values into parameter nodes: NULLs, SQL_C_DEFAULT, NUMERIC fitting
// and validation, texts and bytes sent in pieces, hexadecimal text, date/time
// nodes and their failures, and the 264-byte area of positioned writes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "convert/clock.h"
#include "convert/text_to_values.h"
#include "odbc/handles.h"
#include "qdb/qdb.h"
#include "sql/node.h"
#include "sql/exec/parameter_values.h"
#include "tests/convert/comma_locale.h"

namespace {

// Stores application values in parameter nodes through SetParameterValue and checks the return
// code together with what the node then holds. The fixture sets up the connection, statement,
// descriptors and node tree; param() makes a node with the buffer its type needs, and set() passes
// it one value as array element 0. Several tests reuse a node on purpose, because a NULL flag, an
// enlarged buffer or a piece offset from one call affects the next. Tests that pin the clock,
// attach a QDB or mark a pending operation undo that before they end.
class ParameterTest : public ::testing::Test {
protected:
    ENV env;
    DBC* dbc = nullptr;
    STMT* stmt = nullptr;
    SQLNODELIST* tree = new SQLNODELIST;

    void SetUp() override {
        dbc = new DBC(&env);
        stmt = new STMT(dbc);
        dbc->statements = stmt;
        // The descriptors must exist before a value is set; one of the tests switches the binding
        // mode through stmt->apd.
        setUpImplicitDescriptors(stmt);
        AllocateNode(&tree, NODE_ROOT);
    }
    void TearDown() override {
        // The tree and the statement go before the connection they were made under.
        FreeTree(tree);
        delete stmt;
        delete dbc;
        // env is a member and outlives the connection just deleted, so its list must not go on
        // pointing there.
        env.connections = nullptr;
    }

    // A parameter node of the given type with the own buffer preparation gives it.
    SQLNODE* param(int valueType, SQLSMALLINT sqlType, int precision = 0, int scale = 0) {
        // Types without a size below, such as integers, doubles and dates, keep their value in the
        // node itself and get no buffer.
        SQLNODE* n = AllocateNode(&tree, NODE_PARAMETER);
        n->valueType = valueType;
        n->sqlType = sqlType;
        n->precision = precision;
        n->scale = static_cast<int16_t>(scale);
        n->parameter.dataBuffer = nullptr;
        n->parameter.dataBufferSize = 0;
        size_t size = 0;
        if (valueType == TLVX_CHAR) size = PARAM_CHAR_BUFFER;
        // Binary values begin with an 8-byte count, and the bytes follow from index 8.
        if (valueType == TLVX_BINARY) size = 8 + PARAM_BINARY_BYTES;
        // Three bytes beyond the digits: sign, point and terminator. With precision 5 and scale 2,
        // "-999.99" and its terminator fill exactly 8.
        if (valueType == TLVX_NUMERIC) size = static_cast<size_t>(precision) + 3;
        n->parameter.valueText = size ? AllocateSpace(&tree, size) : nullptr;
        return n;
    }
    // Without an offset the value arrives whole in one call. With one, the call appends a piece
    // and moves the offset on. The two zeros are the array index and the element length, which the
    // array test passes itself.
    int set(SQLNODE* n, SQLSMALLINT cType, const void* data, SQLLEN length, SQLLEN* offset = nullptr) {
        return SetParameterValue(stmt, n, offset, cType, const_cast<void*>(data), length, 0, 0);
    }
    // Reads the byte count at the front of a binary value; memcpy avoids any demand on the
    // buffer's alignment.
    static int64_t count(const SQLNODE* n) {
        int64_t c;
        std::memcpy(&c, n->value.binary, 8);
        return c;
    }
};

TEST_F(ParameterTest, NullThenValue) {
    SQLNODE* n = param(TLVX_CHAR, SQL_VARCHAR);
    // The length alone makes the value NULL. The "x" behind the pointer is ignored, and the text
    // becomes empty.
    EXPECT_EQ(set(n, SQL_C_CHAR, "x", SQL_NULL_DATA), 0);
    EXPECT_EQ(n->isNull, 1);
    EXPECT_STREQ(n->value.text, "");
    EXPECT_EQ(set(n, SQL_C_CHAR, "hello", SQL_NTS), 0);
    // A later value has to clear the NULL flag, as the same node serves one execution after
    // another.
    EXPECT_EQ(n->isNull, 0);
    EXPECT_STREQ(n->value.text, "hello");
    EXPECT_EQ(set(n, SQL_C_CHAR, "x", SQL_DEFAULT_PARAM), TLVX_ERR_NOT_SUPPORTED);
}

TEST_F(ParameterTest, DefaultCTypeAndNumbersIntoTextAndDoubles) {
    SQLNODE* i = param(TLVX_INTEGER, SQL_INTEGER);
    const int32_t minus = -7;
    // SQL_C_DEFAULT leaves the C type to be derived from the node's SQL type.
    EXPECT_EQ(set(i, SQL_C_DEFAULT, &minus, 4), 0);
    EXPECT_EQ(i->value.number, -7.0);  // signed: the type table does not mark INTEGER unsigned
    EXPECT_EQ(set(i, SQL_C_CHAR, "2.5", SQL_NTS), 0);
    // The fraction survives in an INTEGER node: the node holds a double, and the text is not
    // rounded on its way in.
    EXPECT_EQ(i->value.number, 2.5);
    const DATE_STRUCT date{2024, 1, 31};
    EXPECT_EQ(set(i, SQL_C_DATE, &date, 6), 1133);
    const int32_t raw = 42;
    // Binary data for a number is taken as the integer's raw bytes, so it needs the full 4; the
    // 2-byte call below is refused.
    EXPECT_EQ(set(i, SQL_C_BINARY, &raw, 4), 0);
    EXPECT_EQ(i->value.number, 42.0);
    EXPECT_EQ(set(i, SQL_C_BINARY, &raw, 2), CONV_OUT_OF_RANGE);  // too short to read as an integer
    SQLNODE* c = param(TLVX_CHAR, SQL_VARCHAR);
    // 2^64 - 1 has no exact double. A detour through one would end in ...616 instead of ...615.
    const uint64_t big = 18446744073709551615u;
    EXPECT_EQ(set(c, SQL_C_UBIGINT, &big, 8), 0);
    EXPECT_STREQ(c->value.text, "18446744073709551615");
    const double d = 0.1;
    EXPECT_EQ(set(c, SQL_C_DOUBLE, &d, 8), 0);
    EXPECT_STREQ(c->value.text, "0.1");
    EXPECT_EQ(set(c, SQL_C_DATE, &date, 6), 0);
    EXPECT_STREQ(c->value.text, "2024-01-31");
    EXPECT_EQ(set(param(TLVX_CHAR, SQL_GUID), SQL_C_DEFAULT, "x", 1), TLVX_ERR_NOT_SUPPORTED);
}

TEST_F(ParameterTest, NumericNodesAreFittedAndValidated) {
    // Precision 5 with scale 2 leaves three digits before the point. "12.345" loses its last digit
    // and is still stored, though the code reports it; "123456" has too many whole digits and is
    // refused. Outer blanks are accepted, a plus sign or an exponent is not, and an empty text
    // counts as zero.
    const struct {
        const char* text;
        int code;
        const char* stored;
    } cases[] = {
        {"12.345", TLVX_ERR_TRUNCATED, "12.34"},
        {"123456", CONV_OUT_OF_RANGE, nullptr},
        {"1e5", TLVX_ERR_BAD_NUMBER, nullptr},
        {"+5", TLVX_ERR_BAD_NUMBER, nullptr},
        {"  -7 ", 0, "-7.00"},
        {"", 0, ".00"},
    };
    for (const auto& c : cases) {
        SQLNODE* n = param(TLVX_NUMERIC, SQL_NUMERIC, 5, 2);
        EXPECT_EQ(set(n, SQL_C_CHAR, c.text, SQL_NTS), c.code) << c.text;
        if (c.stored) {
            EXPECT_STREQ(n->value.text, c.stored) << c.text;
        }
    }
    // "+5" is the last case refused for its text; the two successful calls after it leave the
    // error detail in place.
    EXPECT_EQ(stmt->error.detail(), "+5");
    SQLNODE* whole = param(TLVX_NUMERIC, SQL_NUMERIC, 10, 0);
    const double three = 3.5;
    EXPECT_EQ(set(whole, SQL_C_DOUBLE, &three, 8), TLVX_ERR_TRUNCATED);
    // Digits beyond the scale are cut off, not rounded: 3.5 becomes 3, not 4.
    EXPECT_STREQ(whole->value.text, "3");
    // A double whose text has an exponent is written out in digits.
    SQLNODE* wide = param(TLVX_NUMERIC, SQL_NUMERIC, 30, 2);
    // The number has 21 digits before the point, within the 28 that precision 30 and scale 2
    // allow.
    const double huge = 1.5e20;
    EXPECT_EQ(set(wide, SQL_C_DOUBLE, &huge, 8), 0);
    EXPECT_STREQ(wide->value.text, "150000000000000000000.00");
    // Infinities and NaN have no decimal text: refused, not stored as letters.
    for (double odd : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(set(wide, SQL_C_DOUBLE, &odd, 8), CONV_OUT_OF_RANGE) << odd;
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(set(wide, SQL_C_FLOAT, &nanf, 4), CONV_OUT_OF_RANGE);
    // A 25-digit SQL_NUMERIC_STRUCT keeps every digit.
    SQL_NUMERIC_STRUCT n{};
    // In this ODBC structure a sign of 1 means positive and 0 negative.
    n.sign = 1;
    n.scale = 0;
    // The value is the 19-digit constant followed by 123456. Its 25 digits exceed 64 bits as well
    // as a double's precision, so a conversion through either would lose digits.
    unsigned __int128 m = static_cast<unsigned __int128>(1234567890123456789ull) * 1000000 + 123456;
    // val holds the number with its lowest byte first, whatever the machine's own byte order.
    for (int i = 0; i < 16; ++i) n.val[i] = static_cast<SQLCHAR>(m >> (8 * i));
    EXPECT_EQ(set(wide, SQL_C_NUMERIC, &n, 19), 0);
    EXPECT_STREQ(wide->value.text, "1234567890123456789123456.00");
    EXPECT_EQ(set(wide, SQL_C_TIMESTAMP, &n, 16), 1138);
}

TEST_F(ParameterTest, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    // Under this locale the C library would print 3.25 as "3,25" and stop reading "2.5" at the
    // point, giving 2. The test is skipped where the locale cannot be set.
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.why;
    const double value = 3.25;
    SQLNODE* numeric = param(TLVX_NUMERIC, SQL_NUMERIC, 10, 2);
    EXPECT_EQ(set(numeric, SQL_C_DOUBLE, &value, 8), 0);
    EXPECT_STREQ(numeric->value.text, "3.25");
    SQLNODE* text = param(TLVX_CHAR, SQL_VARCHAR);
    EXPECT_EQ(set(text, SQL_C_DOUBLE, &value, 8), 0);
    EXPECT_STREQ(text->value.text, "3.25");
    SQLNODE* number = param(TLVX_DOUBLE, SQL_DOUBLE);
    EXPECT_EQ(set(number, SQL_C_CHAR, "2.5", SQL_NTS), 0);
    EXPECT_EQ(number->value.number, 2.5);
}

TEST_F(ParameterTest, TextPiecesGrowIntoAnExpandedBuffer) {
    SQLNODE* n = param(TLVX_CHAR, SQL_LONGVARCHAR);
    std::string expected;
    // One offset serves all three calls and has to start at 0. It goes through 600000 and 1200000
    // to 1800000, and each piece lands where the last one ended.
    SQLLEN offset = 0;
    for (char fill : {'a', 'b', 'c'}) {
        const std::string p(600000, fill);
        EXPECT_EQ(set(n, SQL_C_CHAR, p.data(), static_cast<SQLLEN>(p.size()), &offset), 0);
        expected += p;
    }
    EXPECT_EQ(offset, 1800000);
    // Pieces grow the buffer geometrically: room for the value, at most twice over.
    EXPECT_GE(n->parameter.dataBufferSize, 1800000);
    EXPECT_LE(n->parameter.dataBufferSize, 3600000);
    // strlen finds the full length only if the terminator sits right behind the last piece and
    // none was left between two pieces.
    EXPECT_EQ(std::strlen(n->value.text), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 1.8 million characters.
    EXPECT_TRUE(std::string(n->value.text) == expected);
    // The next execution goes on using the expanded buffer.
    EXPECT_EQ(set(n, SQL_C_CHAR, "short", SQL_NTS), 0);
    // The node's text has to point at the expanded buffer itself, and the short value has to
    // replace the old one from its start.
    EXPECT_EQ(n->value.text, n->parameter.dataBuffer);
    EXPECT_STREQ(n->value.text, "short");
}

TEST_F(ParameterTest, BinaryNodes) {
    SQLNODE* n = param(TLVX_BINARY, SQL_VARBINARY);
    // Two hexadecimal digits make one byte, in either letter case, so four digits give a count of
    // 2.
    EXPECT_EQ(set(n, SQL_C_CHAR, "0A1b", SQL_NTS), 0);
    EXPECT_EQ(count(n), 2);
    EXPECT_EQ(n->value.binary[8], 0x0A);
    EXPECT_EQ(n->value.binary[9], 0x1B);
    // A last digit without a partner is dropped: "0A1" stores the single byte 0A.
    EXPECT_EQ(set(n, SQL_C_CHAR, "0A1", SQL_NTS), 0);
    EXPECT_EQ(count(n), 1);
    EXPECT_EQ(set(n, SQL_C_CHAR, "0G", SQL_NTS), CONV_BAD_HEX);
    const int32_t v = 0x01020304;
    // A number sent to a binary node is stored as its raw bytes, here the 4 of the integer.
    EXPECT_EQ(set(n, SQL_C_SLONG, &v, 4), 0);
    EXPECT_EQ(count(n), 4);
    // Bytes in pieces past the 255-byte own buffer.
    SQLLEN offset = 0;
    const std::string bytes(200, '\x7F');
    EXPECT_EQ(set(n, SQL_C_BINARY, bytes.data(), 200, &offset), 0);
    EXPECT_EQ(set(n, SQL_C_BINARY, bytes.data(), 200, &offset), 0);
    EXPECT_EQ(count(n), 400);
    // Index 399 is the last byte of the second piece. Index 150, checked next, belongs to the
    // first and shows that it was kept when the value outgrew its buffer.
    EXPECT_EQ(n->value.binary[8 + 399], 0x7F);
    EXPECT_EQ(n->value.binary[8 + 150], 0x7F);
}

TEST_F(ParameterTest, DateTimeNodes) {
    SQLNODE* d = param(TLVX_DATE, SQL_TYPE_DATE);
    EXPECT_EQ(set(d, SQL_C_CHAR, "{d '1850-07-04'}", SQL_NTS), 0);
    EXPECT_EQ(d->value.date.year, 1850);
    const TIME_STRUCT time{10, 20, 30};
    EXPECT_EQ(set(d, SQL_C_TIME, &time, 6), 1132);
    const int32_t number = 5;
    EXPECT_EQ(set(d, SQL_C_SLONG, &number, 4), 1122);
    SQLNODE* ts = param(TLVX_TIMESTAMP, SQL_TYPE_TIMESTAMP);
    // A time sent to a timestamp node takes the current date, so the clock is pinned to make that
    // date known. The pinned moment is 07:05:09 UTC, which shows that the expected hour 10 comes
    // from the value and not from the clock.
    tlvxclock::setClockForTesting(1706684709);  // 2024-01-31 in UTC
    EXPECT_EQ(set(ts, SQL_C_TIME, &time, 6), 0);
    // Released straight after the call, as the setting is global and would reach later tests.
    tlvxclock::unpinClock();
    EXPECT_EQ(ts->value.timestamp.year, 2024);
    EXPECT_EQ(ts->value.timestamp.day, 31);
    EXPECT_EQ(ts->value.timestamp.hour, 10);
    SQLNODE* t = param(TLVX_TIME, SQL_TYPE_TIME);
    const DATE_STRUCT date{2024, 1, 31};
    // A date has no time of day to give and is refused, unlike the time above, which a date could
    // complete.
    EXPECT_EQ(set(t, SQL_C_DATE, &date, 6), 1113);
    EXPECT_EQ(set(t, SQL_C_DOUBLE, &date, 8), 1124);
}

// The driver's own refusal: its conversion code, the text in the detail, and
// nothing recorded as a service error on the connection.
TEST_F(ParameterTest, BadDateTextIsTheDriversOwnError) {
    // A QDB is attached so that a service error, if one were recorded, would have a place to show
    // up; the checks below find its text and last result untouched.
    QDB qdb(dbc);
    qdb.dbc = dbc;
    dbc->qdb = &qdb;
    SQLNODE* d = param(TLVX_DATE, SQL_TYPE_DATE);
    const int code = set(d, SQL_C_CHAR, "abc", SQL_NTS);
    // Only the range is checked here: the code has to lie above 1000, where this driver's
    // conversion codes in these tests are found.
    EXPECT_GT(code, 1000);
    EXPECT_EQ(stmt->error.detail(), "Cannot convert 'abc' to a Date.");
    EXPECT_EQ(qdb.cache.client.state.errtext, "");
    EXPECT_EQ(qdb.lastResult, 0);
    // The local QDB ends with this function while the connection lives on until TearDown, so the
    // pointer must be cleared first.
    dbc->qdb = nullptr;
}

TEST_F(ParameterTest, PositionedWritesStayInsideTheRecordArea) {
    auto row = std::make_unique<DescriptorRow>();
    // The node lives inside the descriptor row rather than in the tree, and its text starts out in
    // the row's fixed valueBuffer.
    SQLNODE* n = &row->paramNode;
    n->valueType = TLVX_CHAR;
    n->sqlType = SQL_VARCHAR;
    n->value.text = reinterpret_cast<char*>(row->valueBuffer);
    // The pending operation tells SetParameterValue that this is a positioned write, where the
    // room is the record area and not the larger buffer of a prepared parameter.
    stmt->pendingOperation = SQL_UPDATE;
    EXPECT_EQ(set(n, SQL_C_CHAR, "fits", SQL_NTS), 0);
    EXPECT_EQ(n->value.text, reinterpret_cast<char*>(row->valueBuffer));
    const std::string longText(5000, 'z');
    EXPECT_EQ(set(n, SQL_C_CHAR, longText.c_str(), SQL_NTS), 0);
    // 5000 characters do not fit into the 264-byte area, so the text must move elsewhere and
    // arrive whole instead of overrunning the row.
    EXPECT_NE(n->value.text, reinterpret_cast<char*>(row->valueBuffer));
    EXPECT_TRUE(std::string(n->value.text) == longText);
    stmt->pendingOperation = PENDING_OPERATION_NONE;
}

TEST_F(ParameterTest, ColumnWiseArraysAreAddressedByIndex) {
    SQLNODE* n = param(TLVX_INTEGER, SQL_INTEGER);
    const int32_t values[] = {10, 20, 30};
    // Index 2 in an array of 4-byte integers is byte 8, which holds 30. The element length of 0
    // does no harm, as the C type fixes the size.
    EXPECT_EQ(SetParameterValue(stmt, n, nullptr, SQL_C_SLONG, const_cast<int32_t*>(values), 4, 2, 0), 0);
    EXPECT_EQ(n->value.number, 30.0);
    SQLNODE* c = param(TLVX_CHAR, SQL_VARCHAR);
    char texts[3][8] = {"one", "two", "three"};
    // Texts have no size of their own, so the element length of 8 gives the step: index 1 starts
    // at byte 8, at "two".
    EXPECT_EQ(SetParameterValue(stmt, c, nullptr, SQL_C_CHAR, texts, SQL_NTS, 1, 8), 0);
    EXPECT_STREQ(c->value.text, "two");
    stmt->apd->bindType = 64;  // row-wise: the caller has already moved the pointer
    EXPECT_EQ(SetParameterValue(stmt, n, nullptr, SQL_C_SLONG, const_cast<int32_t*>(values), 4, 2, 0), 0);
    // With a row-wise bind type the index is not applied again: the same call with index 2 now
    // reads the first element.
    EXPECT_EQ(n->value.number, 10.0);
}

TEST_F(ParameterTest, IntegersIntoTextAtTheirLimits) {
    // Each integer C type into a text node, at the type's ends; the smallest
    // 64-bit value has no positive twin to negate.
    const int8_t s8 = std::numeric_limits<int8_t>::min();
    // SQL_C_BIT is read from a single byte as well and gives "1" as a plain digit.
    const uint8_t u8 = std::numeric_limits<uint8_t>::max(), bit = 1;
    const int16_t s16 = std::numeric_limits<int16_t>::min();
    const uint16_t u16 = std::numeric_limits<uint16_t>::max();
    const int32_t s32 = std::numeric_limits<int32_t>::min();
    const uint32_t u32 = std::numeric_limits<uint32_t>::max();
    const int64_t s64min = std::numeric_limits<int64_t>::min(), s64max = std::numeric_limits<int64_t>::max();
    const uint64_t u64 = std::numeric_limits<uint64_t>::max();
    const struct {
        SQLSMALLINT cType;
        const void* value;
        SQLLEN length;
        const char* text;
    } cases[] = {
        {SQL_C_STINYINT, &s8, 1, "-128"},
        {SQL_C_UTINYINT, &u8, 1, "255"},
        {SQL_C_BIT, &bit, 1, "1"},
        {SQL_C_SSHORT, &s16, 2, "-32768"},
        {SQL_C_USHORT, &u16, 2, "65535"},
        {SQL_C_SLONG, &s32, 4, "-2147483648"},
        {SQL_C_ULONG, &u32, 4, "4294967295"},
        {SQL_C_SBIGINT, &s64min, 8, "-9223372036854775808"},
        {SQL_C_SBIGINT, &s64max, 8, "9223372036854775807"},
        {SQL_C_UBIGINT, &u64, 8, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        // A new node for each case, so that no text left by an earlier one can satisfy the check.
        SQLNODE* n = param(TLVX_CHAR, SQL_VARCHAR);
        EXPECT_EQ(set(n, c.cType, c.value, c.length), 0) << c.text;
        EXPECT_STREQ(n->value.text, c.text);
    }
}

}  // namespace
