// odbc/wide_text: the application's UTF-16 as the workers' UTF-8 (lengths,
// null texts, unpaired surrogates), and a worker's answer delivered as UTF-16
// under the ANSI forms' truncation rule, never half of a surrogate pair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/return_string.h"
#include "odbc/wide_text.h"

namespace {

// "aħ😀b": five UTF-16 units, eight bytes of UTF-8.
const std::vector<SQLWCHAR> TEXT = {'a', 0x0127, 0xD83D, 0xDE00, 'b', 0};
const char* const TEXT_UTF8 =
    "a\xC4\xA7\xF0\x9F\x98\x80"
    "b";

TEST(WideIn, LengthsAndNullTexts) {
    WideIn nts(TEXT.data(), SQL_NTS);
    ASSERT_TRUE(nts.valid());
    EXPECT_STREQ(TEXT_UTF8, reinterpret_cast<const char*>(nts.text()));
    EXPECT_EQ(SQL_NTS, nts.length());
    EXPECT_EQ(SQL_NTS, nts.shortLength());

    // A length in characters becomes one in bytes.
    WideIn counted(TEXT.data(), 4);
    EXPECT_STREQ("a\xC4\xA7\xF0\x9F\x98\x80", reinterpret_cast<const char*>(counted.text()));
    EXPECT_EQ(7, counted.length());
    EXPECT_EQ(7, counted.shortLength());

    WideIn none(nullptr, SQL_NTS);
    EXPECT_TRUE(none.valid());
    EXPECT_EQ(nullptr, none.text());
    EXPECT_EQ(SQL_NTS, none.length());

    // Another negative length goes on as it is, with no text read.
    WideIn negative(TEXT.data(), -7);
    EXPECT_STREQ("", reinterpret_cast<const char*>(negative.text()));
    EXPECT_EQ(-7, negative.length());

    WideIn empty(TEXT.data(), 0);
    EXPECT_STREQ("", reinterpret_cast<const char*>(empty.text()));
    EXPECT_EQ(0, empty.length());

    // Attribute values count bytes.
    WideIn bytes = WideIn::ofBytes(const_cast<SQLWCHAR*>(TEXT.data()), 4);
    EXPECT_STREQ("a\xC4\xA7", reinterpret_cast<const char*>(bytes.text()));
    EXPECT_EQ(3, bytes.length());
    EXPECT_EQ(SQL_NTS, WideIn::ofBytes(const_cast<SQLWCHAR*>(TEXT.data()), SQL_NTS).length());
}

TEST(WideIn, ATextBeyondAShortLengthEndsAtItsNul) {
    std::vector<SQLWCHAR> long_(20000, 0x65E5);  // 60,000 bytes of UTF-8
    WideIn text(long_.data(), static_cast<SQLLEN>(long_.size()));
    EXPECT_EQ(60000, text.length());
    EXPECT_EQ(SQL_NTS, text.shortLength());
}

TEST(WideIn, UnpairedSurrogatesAreRefused) {
    struct Case {
        std::vector<SQLWCHAR> text;
        const char* problem;
    } cases[] = {
        {{'a', 0xD800, 'b', 0},
         "SQLPrepareW: the text is not valid UTF-16: an unpaired surrogate (U+D800) at character 2"},
        {{0xDE00, 0}, "SQLPrepareW: the text is not valid UTF-16: an unpaired surrogate (U+DE00) at character 1"},
        {{'x', 0xD83D, 0xDE00, 0xD83D, 0},
         "SQLPrepareW: the text is not valid UTF-16: an unpaired surrogate (U+D83D) at character 4"},
    };
    for (const Case& c : cases) {
        WideIn text(c.text.data(), SQL_NTS);
        EXPECT_FALSE(text.valid());
        EXPECT_EQ(c.problem, text.problem("SQLPrepareW"));
    }
    // A pair cut by the given length leaves its high half alone.
    EXPECT_FALSE(WideIn(TEXT.data(), 3).valid());
    WideIn a(TEXT.data(), 1), b(TEXT.data(), 3), c(TEXT.data(), 5);
    EXPECT_EQ(&b, firstInvalid({&a, &b, &c}));
    EXPECT_EQ(nullptr, firstInvalid({&a, &c}));
}

// A worker's answer as ReturnString writes it into the room.
WideOut answered(const char* text) {
    WideOut out(16);
    EXPECT_EQ(0, ReturnString(out.buffer(), out.shortRoom(), out.shortFull(), text));
    return out;
}

TEST(WideOut, DeliversByTheTruncationRule) {
    const WideOut out = answered(TEXT_UTF8);
    struct Case {
        SQLLEN capacity;
        int result;
        std::vector<SQLWCHAR> written;  // then the NUL; empty: nothing written
    } cases[] = {
        {10, 0, {'a', 0x0127, 0xD83D, 0xDE00, 'b', 0}},
        {6, 0, {'a', 0x0127, 0xD83D, 0xDE00, 'b', 0}},
        {5, TLVX_ERR_TRUNCATED, {'a', 0x0127, 0xD83D, 0xDE00, 0}},
        {4, TLVX_ERR_TRUNCATED, {'a', 0x0127, 0}},  // never half a pair
        {3, TLVX_ERR_TRUNCATED, {'a', 0x0127, 0}},
        {2, TLVX_ERR_TRUNCATED, {'a', 0}},
        {1, TLVX_ERR_TRUNCATED, {0}},
        {0, TLVX_ERR_TRUNCATED, {}},
    };
    for (const Case& c : cases) {
        std::vector<SQLWCHAR> target(12, 0x7777);
        SQLLEN units = -1;
        EXPECT_EQ(c.result, out.deliver(target.data(), c.capacity, &units)) << c.capacity;
        EXPECT_EQ(5, units) << c.capacity;
        for (std::size_t i = 0; i < c.written.size(); ++i) EXPECT_EQ(c.written[i], target[i]) << c.capacity;
        EXPECT_EQ(0x7777, target[c.written.size()]) << c.capacity;
    }
    // A null target learns the length only, and is no cut.
    SQLLEN units = 0;
    EXPECT_EQ(0, out.deliver(nullptr, 0, &units));
    EXPECT_EQ(5, units);
}

TEST(WideOut, AnAnswerLongerThanTheRoomIsAskedAgainWithRoomForAll) {
    const std::string text(300, 'q');
    WideOut out(8);
    int calls = 0;
    const SQLRETURN rc = out.run([&] {
        ++calls;
        return ReturnString(out.buffer(), out.shortRoom(), out.shortFull(), text.c_str()) == TLVX_ERR_TRUNCATED
                   ? SQL_SUCCESS_WITH_INFO
                   : SQL_SUCCESS;
    });
    EXPECT_EQ(SQL_SUCCESS, rc);
    EXPECT_EQ(2, calls);
    std::vector<SQLWCHAR> target(400);
    SQLLEN units = 0;
    EXPECT_EQ(0, out.deliver(target.data(), 400, &units));
    EXPECT_EQ(300, units);

    // A failure is not asked again.
    WideOut failing(8);
    calls = 0;
    EXPECT_EQ(SQL_ERROR, failing.run([&] {
        ++calls;
        *failing.shortFull() = 500;
        return static_cast<SQLRETURN>(SQL_ERROR);
    }));
    EXPECT_EQ(1, calls);
}

TEST(WideOut, InvalidUtf8BecomesReplacementCharacters) {
    // A message cut inside a character (the diagnostic limit counts bytes).
    const WideOut out = answered("ab\xE6\x97");
    std::vector<SQLWCHAR> target(8);
    SQLLEN units = 0;
    EXPECT_EQ(0, out.deliver(target.data(), 8, &units));
    EXPECT_EQ(4, units);
    EXPECT_EQ(0xFFFD, target[2]);
}

TEST(WideLengths, UnitsAndBytesClipToTheirTypes) {
    SQLSMALLINT s = 0;
    SQLINTEGER i = 0;
    putUnits(&s, 7);
    EXPECT_EQ(7, s);
    putBytes(&s, 7);
    EXPECT_EQ(14, s);
    putBytes(&s, 20000);
    EXPECT_EQ(32767, s);
    putUnits(&i, 70000);
    EXPECT_EQ(70000, i);
    putBytes(&i, 70000);
    EXPECT_EQ(140000, i);
    putUnits(static_cast<SQLSMALLINT*>(nullptr), 3);
}

TEST(WideIdentifiers, TextFieldsAndAttributes) {
    for (SQLUSMALLINT f : {SQL_COLUMN_NAME, SQL_DESC_NAME, SQL_DESC_LABEL, SQL_DESC_TYPE_NAME, SQL_DESC_TABLE_NAME,
                           SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_LITERAL_PREFIX, SQL_DESC_LOCAL_TYPE_NAME})
        EXPECT_TRUE(isTextColumnField(f)) << f;
    for (SQLUSMALLINT f : {SQL_DESC_COUNT, SQL_DESC_TYPE, SQL_DESC_LENGTH, SQL_DESC_DISPLAY_SIZE, SQL_COLUMN_TYPE,
                           SQL_DESC_OCTET_LENGTH, SQL_DESC_NULLABLE, SQL_DESC_UNNAMED})
        EXPECT_FALSE(isTextColumnField(f)) << f;
    for (SQLINTEGER a : {SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_TRACEFILE, SQL_ATTR_TRANSLATE_LIB})
        EXPECT_TRUE(isTextConnectAttribute(a)) << a;
    for (SQLINTEGER a :
         {SQL_ATTR_AUTOCOMMIT, SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_TXN_ISOLATION, SQL_ATTR_METADATA_ID})
        EXPECT_FALSE(isTextConnectAttribute(a)) << a;
}

}  // namespace
