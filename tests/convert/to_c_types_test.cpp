// SQL values into ODBC C types: range and truncation outcomes per source family,
// piecewise character, wide and hexadecimal reads, NULLs, and the string helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/clock.h"
#include "convert/return_string.h"
#include "convert/text_to_values.h"
#include "convert/to_c_types.h"

namespace {

// One conversion with an 8-byte-aligned target.
struct Out {
    union {
        // Both helpers pass 64 as the default targetLength, so this array must stay at least that
        // long or a conversion may write past it.
        unsigned char bytes[64];
        int64_t i64;
        double d;
    };
    // -99 is neither a real length nor SQL_NULL_DATA (-1), so a conversion that leaves the length
    // unset fails the checks on it.
    SQLLEN length = -99;
    int rc = -1;
};

// The source length is sizeof value, so T must have the exact layout of sqlType: int32_t for
// SQL_INTEGER, uint8_t for SQL_BIT, DATE_STRUCT for SQL_DATE.
template <typename T>
Out convert(SQLSMALLINT sqlType, T value, SQLSMALLINT cType, bool isUnsigned = false, SQLLEN targetLength = 64) {
    Out o;
    // The nonzero fill makes a missing terminator or a half-written integer show up, where a
    // zeroed buffer would hide it.
    std::memset(o.bytes, 0x55, sizeof o.bytes);
    // A fresh offset makes each call a first read. Tests that read on in pieces call ConvertSqlToC
    // themselves and keep the offset.
    SQLLEN offset = 0;
    o.rc = ConvertSqlToC(sqlType, isUnsigned, &value, sizeof value, &offset, cType, o.bytes, targetLength,
                         &o.length);
    return o;
}

Out convertText(const char* text, SQLSMALLINT cType, SQLLEN targetLength = 64) {
    Out o;
    std::memset(o.bytes, 0x55, sizeof o.bytes);
    SQLLEN offset = 0;
    o.rc = ConvertSqlToC(SQL_VARCHAR, false, text, SQL_NTS, &offset, cType, o.bytes, targetLength, &o.length);
    return o;
}

// Copying the bytes out avoids reading the union through a member that was not written, and serves
// structs it does not name. T must be trivially copyable and no larger than the buffer.
template <typename T>
T as(const Out& o) {
    T v;
    std::memcpy(&v, o.bytes, sizeof v);
    return v;
}

TEST(ConvertSqlToCTest, IntegerSourcesUnderTheRangeRule) {
    EXPECT_EQ(convert<int32_t>(SQL_INTEGER, 70000, SQL_C_SHORT).rc, CONV_OUT_OF_RANGE);
    Out slong = convert<int32_t>(SQL_INTEGER, 70000, SQL_C_SLONG);
    EXPECT_EQ(slong.rc, 0);
    EXPECT_EQ(as<int32_t>(slong), 70000);
    EXPECT_EQ(slong.length, 4);
    // The isUnsigned flag describes the source, not the target: here the byte 0xC8 is 200, above
    // the signed limit of 127. The next line reads the same byte as signed.
    EXPECT_EQ(convert<uint8_t>(SQL_TINYINT, 200, SQL_C_STINYINT, true).rc, CONV_OUT_OF_RANGE);
    EXPECT_EQ(convert<uint8_t>(SQL_TINYINT, 200, SQL_C_UTINYINT, false).rc, CONV_OUT_OF_RANGE);  // -56 signed
    EXPECT_EQ(convert<int32_t>(SQL_INTEGER, -1, SQL_C_ULONG).rc, CONV_OUT_OF_RANGE);
    // A bit target takes no integer 2, while a bit source is normalised: the byte 7 further down
    // reads as "1".
    EXPECT_EQ(convert<int32_t>(SQL_INTEGER, 2, SQL_C_BIT).rc, CONV_OUT_OF_RANGE);
    Out big = convert<int32_t>(SQL_INTEGER, -123, SQL_C_SBIGINT);
    EXPECT_EQ(big.rc, 0);
    EXPECT_EQ(big.i64, -123);
    EXPECT_EQ(big.length, 8);
    // With isUnsigned false the same 32 bits would be -1. The reported length of 10 leaves out the
    // terminator.
    Out text = convert<uint32_t>(SQL_INTEGER, 4294967295u, SQL_C_CHAR, true);
    EXPECT_STREQ(reinterpret_cast<char*>(text.bytes), "4294967295");
    EXPECT_EQ(text.length, 10);
    Out bit = convert<uint8_t>(SQL_BIT, 7, SQL_C_CHAR);
    EXPECT_STREQ(reinterpret_cast<char*>(bit.bytes), "1");
    // SQL_C_DEFAULT takes the target type from the SQL type, here a 2-byte short.
    Out dflt = convert<int16_t>(SQL_SMALLINT, -2, SQL_C_DEFAULT);
    EXPECT_EQ(as<int16_t>(dflt), -2);
    EXPECT_EQ(dflt.length, 2);
    Out dbl = convert<uint16_t>(SQL_SMALLINT, 65535, SQL_C_DOUBLE, true);
    EXPECT_EQ(dbl.d, 65535.0);
    // Pairs that are not converted.
    EXPECT_EQ(convert<uint8_t>(SQL_BIT, 1, SQL_C_DATE).rc, 1156);
    EXPECT_EQ(convert<int32_t>(SQL_INTEGER, 1, SQL_C_TYPE_TIMESTAMP).rc, 1121);
    // Here the source type is refused, not the pair: BIGINT fails even for a 64-bit target, with
    // the same 1010 that NUMERIC gets for text.
    EXPECT_EQ(convert<int64_t>(SQL_BIGINT, 1, SQL_C_SBIGINT).rc, 1010);
    EXPECT_EQ(convert<int64_t>(SQL_NUMERIC, 1, SQL_C_CHAR).rc, 1010);
}

TEST(ConvertSqlToCTest, FloatingSources) {
    // A lost fraction is a warning, not a refusal: 2 is still written. The 64-bit target below
    // drops the same .5 and returns 0.
    Out s = convert<double>(SQL_DOUBLE, 2.5, SQL_C_SHORT);
    EXPECT_EQ(s.rc, TLVX_ERR_TRUNCATED);
    EXPECT_EQ(as<int16_t>(s), 2);
    Out b = convert<double>(SQL_DOUBLE, 2.5, SQL_C_SBIGINT);
    EXPECT_EQ(b.rc, 0);
    EXPECT_EQ(b.i64, 2);
    EXPECT_EQ(convert<double>(SQL_DOUBLE, 4294967296.0, SQL_C_ULONG).rc, CONV_OUT_OF_RANGE);
    // This is 2^63, one past INT64_MAX. INT64_MAX itself rounds up to 2^63 as a double, so a plain
    // "greater than" test against it would let this value through.
    EXPECT_EQ(convert<double>(SQL_DOUBLE, 9223372036854775808.0, SQL_C_SBIGINT).rc, CONV_OUT_OF_RANGE);
    EXPECT_EQ(convert<double>(SQL_DOUBLE, -1.0, SQL_C_UBIGINT).rc, CONV_OUT_OF_RANGE);
    EXPECT_EQ(convert<double>(SQL_DOUBLE, 1e39, SQL_C_FLOAT).rc, CONV_OUT_OF_RANGE);
    // 0.1f widened to double is 0.10000000149011612, and the text keeps 15 significant digits of
    // that, not the shortest form of the float.
    Out f = convert<float>(SQL_REAL, 0.1f, SQL_C_CHAR);
    EXPECT_STREQ(reinterpret_cast<char*>(f.bytes), "0.100000001490116");
    Out n = convert<double>(SQL_DOUBLE, 2.5, SQL_C_NUMERIC);
    EXPECT_EQ(n.rc, 0);
    EXPECT_EQ(as<SQL_NUMERIC_STRUCT>(n).scale, 6);
    // 19 is the whole SQL_NUMERIC_STRUCT: one byte each for precision, scale and sign, then 16 for
    // the value.
    EXPECT_EQ(n.length, 19);
    Out real = convert<float>(SQL_REAL, 1.5f, SQL_C_DEFAULT);
    EXPECT_EQ(as<float>(real), 1.5f);
    EXPECT_EQ(real.length, 4);
    EXPECT_EQ(convert<double>(SQL_DOUBLE, 1.0, SQL_C_DATE).rc, 1115);
    EXPECT_EQ(convert<float>(SQL_REAL, 1.0f, SQL_C_GUID).rc, 1147);
}

TEST(ConvertSqlToCTest, FloatToCharCutsOnlyFractionDigits) {
    // 12.5 into 3 bytes: the fraction goes (01004) and the full length is reported.
    Out cut = convert<double>(SQL_DOUBLE, 12.5, SQL_C_CHAR, false, 3);
    EXPECT_EQ(cut.rc, TLVX_ERR_TRUNCATED);
    EXPECT_STREQ(reinterpret_cast<char*>(cut.bytes), "12");
    EXPECT_EQ(cut.length, 4);
    // Five bytes hold four characters and the terminator, so "3.14159" is cut to "3.14" without
    // rounding.
    Out some = convert<double>(SQL_DOUBLE, 3.14159, SQL_C_CHAR, false, 5);
    EXPECT_EQ(some.rc, TLVX_ERR_TRUNCATED);
    EXPECT_STREQ(reinterpret_cast<char*>(some.bytes), "3.14");
    // Integer digits or an exponent that do not fit: 22003, never a shorter number.
    EXPECT_EQ(convert<double>(SQL_DOUBLE, 12345.0, SQL_C_CHAR, false, 4).rc, CONV_OUT_OF_RANGE);
    // The text is "1.5e+20", seven characters. Cutting it to five would leave "1.5e+", so having a
    // fraction does not make a number cuttable once it has an exponent.
    EXPECT_EQ(convert<double>(SQL_DOUBLE, 1.5e20, SQL_C_CHAR, false, 6).rc, CONV_OUT_OF_RANGE);
    // A target length of 0 serves as a length probe: it returns the truncation code and the length
    // of the full text.
    Out probe = convert<double>(SQL_DOUBLE, 12.5, SQL_C_CHAR, false, 0);
    EXPECT_EQ(probe.rc, TLVX_ERR_TRUNCATED);
    EXPECT_EQ(probe.length, 4);
}

TEST(ConvertSqlToCTest, CharacterSourcesParse) {
    Out l = convertText("12.75", SQL_C_LONG);
    EXPECT_EQ(l.rc, TLVX_ERR_TRUNCATED);
    EXPECT_EQ(as<int32_t>(l), 12);
    // Blanks at both ends and an exponent are accepted. 1e3 is the whole number 1000, so nothing
    // counts as truncated.
    Out s = convertText(" 1e3 ", SQL_C_SHORT);
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(as<int16_t>(s), 1000);
    EXPECT_EQ(convertText("4294967296", SQL_C_ULONG).rc, CONV_OUT_OF_RANGE);
    EXPECT_EQ(convertText("abc", SQL_C_DOUBLE).rc, CONV_BAD_CHARACTER);
    EXPECT_EQ(convertText("1e-1", SQL_C_LONG).rc, TLVX_ERR_TRUNCATED);  // the value had a fraction
    // UINT64_MAX needs 64 significant bits and a double has 53, so parsing by way of a double
    // would round it to 2^64 and lose the value.
    Out u = convertText("18446744073709551615", SQL_C_UBIGINT);
    EXPECT_EQ(u.rc, 0);
    EXPECT_EQ(as<uint64_t>(u), 18446744073709551615u);
    // Twenty nines exceed even the unsigned 64-bit range, so the digits must be checked for
    // overflow while they are read, not only against the target's limits afterwards.
    EXPECT_EQ(convertText("99999999999999999999", SQL_C_SBIGINT).rc, CONV_OUT_OF_RANGE);
    Out d = convertText("{d '1850-07-04'}", SQL_C_TYPE_DATE);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(as<DATE_STRUCT>(d).year, 1850);
    EXPECT_EQ(d.length, 6);
    // The shape is right but month 13 does not exist, which gives a different code from a text
    // that is no date or time at all, as on the next line.
    EXPECT_EQ(convertText("2024-13-01", SQL_C_DATE).rc, CONV_INVALID_DATE);
    EXPECT_EQ(convertText("x", SQL_C_TIME).rc, CONV_BAD_DATETIME);
    EXPECT_EQ(convertText("x", SQL_C_GUID).rc, 1130);
}

TEST(ConvertSqlToCTest, PiecewiseCharacterReads) {
    const char* text = "abcdef";
    SQLLEN offset = 0, length = 0;
    char buf[4];
    const struct {
        const char* piece;
        SQLLEN length;
        int rc;
    } steps[] = {{"abc", 6, TLVX_ERR_TRUNCATED}, {"def", 3, 0}, {"", 0, 0}};
    // Four bytes take three characters and the terminator, so the offset goes 0, 3, 6. The length
    // is what was left before each read: 6, 3, then 0. A read at the end returns 0 with an empty
    // text.
    for (const auto& step : steps) {
        EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, text, 6, &offset, SQL_C_CHAR, buf, 4, &length), step.rc);
        EXPECT_STREQ(buf, step.piece);
        EXPECT_EQ(length, step.length);
    }
    // No room for the terminator: nothing written, the offset stays.
    offset = 0;
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, text, 6, &offset, SQL_C_CHAR, buf, 0, &length),
              TLVX_ERR_TRUNCATED);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 6);
}

TEST(ConvertSqlToCTest, WideReadsDecodeUtf8) {
    SQLLEN offset = 0, length = 0;
    SQLWCHAR buf[4];
    // Buffer length and reported length are in bytes: 8 bytes hold three units and the terminator,
    // and the six characters left count as 12. The second call goes on from the offset this one
    // stored.
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, "abcdef", 6, &offset, SQL_C_WCHAR, buf, 8, &length),
              TLVX_ERR_TRUNCATED);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[2], 'c');
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, "abcdef", 6, &offset, SQL_C_WCHAR, buf, 8, &length), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(buf[0], 'd');
    // "é€😀" is 2 + 3 + 4 bytes of UTF-8: one, one and two UTF-16 units.
    const char* utf8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    SQLWCHAR wide[8];
    offset = 0;
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, utf8, SQL_NTS, &offset, SQL_C_WCHAR, wide, 16, &length), 0);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(wide[0], 0x00E9);
    EXPECT_EQ(wide[1], 0x20AC);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(wide[2], 0xD83D);
    EXPECT_EQ(wide[3], 0xDE00);
    // A surrogate pair is not split across pieces: a buffer with room for
    // one unit cannot take it, and says so instead of "truncated" for ever.
    offset = 5;
    // The offset counts bytes of the UTF-8 source, so 5 stands just before the last character. Its
    // two units and the terminator need 6 bytes, and the buffer has 4.
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, utf8, 9, &offset, SQL_C_WCHAR, wide, 4, &length),
              CONV_OUT_OF_RANGE);
    EXPECT_EQ(offset, 5);
}

TEST(ConvertSqlToCTest, BinarySources) {
    const unsigned char bytes[] = {0x1F, 0xA0};
    SQLLEN offset = 0, length = 0;
    char hex[4];
    // The text is "1FA0" and three digits fit, so the cut falls inside the second byte. The offset
    // therefore has to count hex digits: the next read gives the "0" that is left.
    EXPECT_EQ(ConvertSqlToC(SQL_BINARY, false, bytes, 2, &offset, SQL_C_CHAR, hex, 4, &length),
              TLVX_ERR_TRUNCATED);
    EXPECT_STREQ(hex, "1FA");
    EXPECT_EQ(length, 4);
    EXPECT_EQ(ConvertSqlToC(SQL_BINARY, false, bytes, 2, &offset, SQL_C_CHAR, hex, 4, &length), 0);
    EXPECT_STREQ(hex, "0");
    EXPECT_EQ(length, 1);
    unsigned char out[8];
    offset = 0;
    // Binary targets have no terminator, so a one-byte buffer takes a whole byte and the offset
    // moves by one.
    EXPECT_EQ(ConvertSqlToC(SQL_VARBINARY, false, bytes, 2, &offset, SQL_C_BINARY, out, 1, &length),
              TLVX_ERR_TRUNCATED);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(offset, 1);
    const int32_t value = 0x01020304;
    int32_t target = 0;
    // The four bytes are taken in the host's own order, so the expected value holds on either byte
    // order.
    EXPECT_EQ(ConvertSqlToC(SQL_BINARY, false, &value, 4, nullptr, SQL_C_SLONG, &target, 4, &length), 0);
    EXPECT_EQ(target, value);
    // Two bytes cannot fill a 4-byte integer.
    EXPECT_EQ(ConvertSqlToC(SQL_BINARY, false, bytes, 2, nullptr, SQL_C_SLONG, &target, 4, &length),
              CONV_OUT_OF_RANGE);
}

// One value of each fixed-size SQL type.
struct Source {
    SQLSMALLINT sqlType;
    // Not owned: what it points to must outlive every use of the Source, and copying a Source
    // copies only the pointer.
    const void* source;
    SQLLEN size;
};

// The values are function statics, so the pointers stay valid after the return. The sizes are
// written by hand and must match the types: 6 is three 16-bit fields, 16 is six of them and a
// 32-bit fraction.
const std::vector<Source>& fixedSizeSources() {
    static const uint8_t bit = 1;
    static const int32_t integer = 7;
    static const int16_t small = -7;
    static const float real = 1.5f;
    static const double dbl = 2.5;
    static const DATE_STRUCT date{2024, 1, 31};
    static const TIME_STRUCT time{12, 30, 15};
    static const TIMESTAMP_STRUCT stamp{2024, 1, 31, 12, 30, 15, 0};
    static const std::vector<Source> sources = {
        {SQL_BIT, &bit, 1},        {SQL_INTEGER, &integer, 4},
        {SQL_SMALLINT, &small, 2}, {SQL_REAL, &real, 4},
        {SQL_DOUBLE, &dbl, 8},     {SQL_TYPE_DATE, &date, 6},
        {SQL_TYPE_TIME, &time, 6}, {SQL_TYPE_TIMESTAMP, &stamp, 16},
    };
    return sources;
}

// Fixed-size values read as binary: a buffer smaller than the value gets 22003
// and not a byte; one that fits gets the value.
TEST(ConvertSqlToCTest, FixedSizeValuesAsBinaryKeepToTheBuffer) {
    for (const Source& c : fixedSizeSources()) {
        if (c.sqlType == SQL_BIT) continue;
        // Larger than the largest value, 16 bytes, so the guard byte at buffer[c.size] is still
        // inside the array.
        unsigned char buffer[20];
        std::memset(buffer, 0xAB, sizeof buffer);
        SQLLEN length = -7;
        EXPECT_EQ(
            ConvertSqlToC(c.sqlType, false, c.source, c.size, nullptr, SQL_C_BINARY, buffer, c.size - 1, &length),
            CONV_OUT_OF_RANGE)
            << c.sqlType;
        // A refused read leaves the length alone too, unlike a truncated text read, which reports
        // the full length.
        EXPECT_EQ(length, -7) << c.sqlType;
        for (unsigned char b : buffer) ASSERT_EQ(b, 0xAB) << c.sqlType;
        EXPECT_EQ(
            ConvertSqlToC(c.sqlType, false, c.source, c.size, nullptr, SQL_C_BINARY, buffer, c.size, &length), 0)
            << c.sqlType;
        EXPECT_EQ(length, c.size);
        EXPECT_EQ(std::memcmp(buffer, c.source, static_cast<size_t>(c.size)), 0) << c.sqlType;
        EXPECT_EQ(buffer[c.size], 0xAB) << c.sqlType;
    }
}

// An odd buffer length holds whole characters and the terminator, no more;
// an empty text is just the terminator.
TEST(ConvertSqlToCTest, WideReadsKeepToOddBuffers) {
    // "ab" needs 6 bytes with its terminator. One byte holds nothing, 3 hold the terminator, 5
    // hold "a" and the terminator, and 7 hold it all.
    for (SQLLEN bufferLength : {1, 3, 5, 7}) {
        unsigned char buffer[12];
        std::memset(buffer, 0xAB, sizeof buffer);
        SQLLEN offset = 0, length = 0;
        EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, "ab", 2, &offset, SQL_C_WCHAR, buffer, bufferLength, &length),
                  bufferLength > 5 ? 0 : TLVX_ERR_TRUNCATED)
            << bufferLength;
        EXPECT_EQ(length, 4);
        // The first byte that must stay untouched is the length rounded down to a whole unit: byte
        // 4 for a length of 5.
        for (SQLLEN i = bufferLength - bufferLength % 2; i < 12; ++i)
            ASSERT_EQ(buffer[i], 0xAB) << bufferLength << " byte " << i;
        if (bufferLength >= 2) {
            SQLWCHAR last;
            // The last whole unit in the buffer must be the terminator; for a length of 5 it
            // starts at byte 2.
            std::memcpy(&last, buffer + (bufferLength - bufferLength % 2) - 2, 2);
            EXPECT_EQ(last, 0) << bufferLength;
        }
    }
    SQLWCHAR wide[2] = {0x41, 0x41};
    SQLLEN offset = 0, length = -1;
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, "", 0, &offset, SQL_C_WCHAR, wide, 4, &length), 0);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(length, 0);
}

// Every SQL type reads as SQL_C_WCHAR: the UTF-16 form of its SQL_C_CHAR text,
// cut by the same rules, and read in pieces with the same offsets.
TEST(ConvertSqlToCTest, EveryTypeReadsAsWideTheTextItReadsAsChar) {
    const unsigned char bytes[] = {0x1F, 0xA0};
    // A copy, so that the binary case can be added without changing the shared static list.
    std::vector<Source> cases = fixedSizeSources();
    cases.push_back({SQL_BINARY, bytes, 2});
    for (const Source& c : cases) {
        SCOPED_TRACE(c.sqlType);
        char narrow[64];
        SQLLEN narrowLength = 0;
        ASSERT_EQ(ConvertSqlToC(c.sqlType, false, c.source, c.size, nullptr, SQL_C_CHAR, narrow, sizeof narrow,
                                &narrowLength),
                  0);
        SQLWCHAR wide[64];
        SQLLEN wideLength = 0;
        ASSERT_EQ(ConvertSqlToC(c.sqlType, false, c.source, c.size, nullptr, SQL_C_WCHAR, wide, sizeof wide,
                                &wideLength),
                  0);
        // These texts are all ASCII, one unit per character, which also makes the narrowing casts
        // below lossless.
        EXPECT_EQ(wideLength, 2 * narrowLength);
        std::string back;
        for (const SQLWCHAR* p = wide; *p; ++p) back += static_cast<char>(*p);
        EXPECT_EQ(back, narrow);
        // Pieces of three units (two characters and the terminator) to the end.
        std::string pieces;
        SQLLEN offset = 0;
        // The bound stops a conversion that never advances its offset from looping for ever.
        // "2024-01-31" takes five pieces of two characters.
        for (int i = 0; i < 20; ++i) {
            SQLWCHAR piece[3] = {0x55, 0x55, 0x55};
            SQLLEN remaining = 0;
            const int rc = ConvertSqlToC(c.sqlType, false, c.source, c.size, &offset, SQL_C_WCHAR, piece,
                                         sizeof piece, &remaining);
            if (c.sqlType == SQL_DOUBLE || c.sqlType == SQL_REAL) {  // cut in its fraction only, not read on
                EXPECT_EQ(rc, TLVX_ERR_TRUNCATED);
                EXPECT_EQ(piece[0], static_cast<SQLWCHAR>(narrow[0]));
                // Two characters would fit, but "2.5" is cut to "2" and not "2.", so no bare
                // decimal point is left at the end.
                EXPECT_EQ(piece[1], 0);
                // Number texts are not read on, so this only satisfies the comparison after the
                // loop.
                pieces = narrow;
                break;
            }
            ASSERT_TRUE(rc == 0 || rc == TLVX_ERR_TRUNCATED) << rc;
            // The pieces gathered so far give the expected remainder, so this check has to come
            // before the new piece is appended.
            EXPECT_EQ(remaining, 2 * (narrowLength - static_cast<SQLLEN>(pieces.size())));
            for (const SQLWCHAR* p = piece; *p; ++p) pieces += static_cast<char>(*p);
            if (rc == 0) break;
        }
        EXPECT_EQ(pieces, narrow);
    }
    // Too small for anything but the terminator, and a NULL.
    SQLWCHAR one[1] = {0x55};
    SQLLEN length = 0;
    const int32_t integer = 2147483647;
    // An integer read as text into too small a buffer is truncated to an empty string, not refused
    // as out of range. The ten digits are reported as 20 bytes.
    EXPECT_EQ(ConvertSqlToC(SQL_INTEGER, false, &integer, 4, nullptr, SQL_C_WCHAR, one, sizeof one, &length),
              TLVX_ERR_TRUNCATED);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(
        ConvertSqlToC(SQL_INTEGER, false, nullptr, SQL_NULL_DATA, nullptr, SQL_C_WCHAR, one, sizeof one, &length),
        0);
    EXPECT_EQ(length, SQL_NULL_DATA);
}

TEST(ConvertSqlToCTest, DateTimeSources) {
    const DATE_STRUCT date{2024, 1, 31};
    Out text = convert(SQL_TYPE_DATE, date, SQL_C_CHAR);
    EXPECT_STREQ(reinterpret_cast<char*>(text.bytes), "2024-01-31");
    Out ts = convert(SQL_DATE, date, SQL_C_TIMESTAMP);
    EXPECT_EQ(as<TIMESTAMP_STRUCT>(ts).day, 31);
    EXPECT_EQ(as<TIMESTAMP_STRUCT>(ts).hour, 0);
    EXPECT_EQ(convert(SQL_DATE, date, SQL_C_TIME).rc, 1113);
    EXPECT_EQ(convert(SQL_DATE, date, SQL_C_LONG).rc, 1112);
    const TIMESTAMP_STRUCT stamp{2024, 1, 31, 7, 5, 9, 123000000};
    // The 123 milliseconds are dropped without a truncation code, since TIME_STRUCT has no field
    // for them.
    Out t = convert(SQL_TYPE_TIMESTAMP, stamp, SQL_C_TYPE_TIME);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(as<TIME_STRUCT>(t).second, 9);
    // The fraction is in nanoseconds, so 123000000 prints as ".123".
    Out st = convert(SQL_TIMESTAMP, stamp, SQL_C_CHAR);
    EXPECT_STREQ(reinterpret_cast<char*>(st.bytes), "2024-01-31 07:05:09.123");
    EXPECT_EQ(convert(SQL_TIMESTAMP, stamp, SQL_C_DOUBLE).rc, 1140);
    // A time as a timestamp takes today's local date.
    tlvxclock::setClockForTesting(1706684709);  // 2024-01-31 07:05:09 UTC
    const TIME_STRUCT time{10, 20, 30};
    Out today = convert(SQL_TIME, time, SQL_C_TYPE_TIMESTAMP);
    // The pin is lifted right after the one conversion that needs it, so the fixed time does not
    // carry over into later ones.
    tlvxclock::unpinClock();
    const TIMESTAMP_STRUCT got = as<TIMESTAMP_STRUCT>(today);
    EXPECT_EQ(got.year, 2024);
    EXPECT_EQ(got.day, 31);
    EXPECT_EQ(got.hour, 10);
    EXPECT_EQ(got.fraction, 0u);
    EXPECT_EQ(convert(SQL_TIME, time, SQL_C_DATE).rc, 1132);
}

TEST(ConvertSqlToCTest, NullValues) {
    int32_t target = 99;
    SQLLEN length = 0;
    // SQL_NULL_DATA as the source length marks the NULL, even though the source pointer is valid.
    // The fixed-size target is zeroed rather than left with its old 99.
    EXPECT_EQ(
        ConvertSqlToC(SQL_INTEGER, false, &target, SQL_NULL_DATA, nullptr, SQL_C_DEFAULT, &target, 4, &length), 0);
    EXPECT_EQ(target, 0);
    EXPECT_EQ(length, SQL_NULL_DATA);
    char c = 'x';
    // With no room in the buffer a NULL writes no terminator either; only the length tells the
    // caller.
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, nullptr, SQL_NULL_DATA, nullptr, SQL_C_CHAR, &c, 0, &length), 0);
    EXPECT_EQ(c, 'x');
    SQL_NUMERIC_STRUCT n;
    std::memset(&n, 0x55, sizeof n);
    EXPECT_EQ(ConvertSqlToC(SQL_NUMERIC, false, nullptr, SQL_NULL_DATA, nullptr, SQL_C_DEFAULT, &n, 19, &length),
              0);
    // A NULL numeric is not all zero bytes: it gets precision 1 and the positive sign, 1.
    EXPECT_EQ(n.precision, 1);
    EXPECT_EQ(n.sign, 1);
    // The types are checked for a NULL as well, so an unsupported pair fails whatever the value.
    // The GUID target below gives 1165, where a text that was not NULL gave 1130.
    EXPECT_EQ(ConvertSqlToC(SQL_GUID, false, nullptr, SQL_NULL_DATA, nullptr, SQL_C_DEFAULT, &n, 19, &length),
              1010);
    EXPECT_EQ(ConvertSqlToC(SQL_VARCHAR, false, nullptr, SQL_NULL_DATA, nullptr, SQL_C_GUID, &n, 19, &length),
              1165);
}

TEST(ReturnStringTest, TruncationRule) {
    char buf[8];
    SQLSMALLINT len = 0;
    // 1002 reports the cut, and the length is that of the whole string, so a caller can size its
    // next buffer from it.
    EXPECT_EQ(ReturnString(buf, 3, &len, "hello"), 1002);
    EXPECT_STREQ(buf, "he");
    EXPECT_EQ(len, 5);
    EXPECT_EQ(ReturnString(buf, 6, &len, "hello"), 0);
    EXPECT_STREQ(buf, "hello");
    // Without a buffer only the length is stored, and this is not counted as truncation.
    EXPECT_EQ(ReturnString(nullptr, 6, &len, "hello"), 0);
    EXPECT_EQ(len, 5);
    // A size of 0 writes nothing at all (the 32-bit form too).
    std::memcpy(buf, "keepme", 7);
    SQLINTEGER len32 = 0;
    EXPECT_EQ(ReturnStringD(buf, 0, &len32, "hello"), 1002);
    EXPECT_EQ(len32, 5);
    EXPECT_STREQ(buf, "keepme");
    // A negative size acts like 0, and the length pointer may be null.
    EXPECT_EQ(ReturnStringD(buf, -4, nullptr, "hello"), 1002);
    EXPECT_STREQ(buf, "keepme");
    const std::string long200(200, 'x');
    // SQL_NTS measures the string and then caps it: 200 becomes 127.
    EXPECT_EQ(TrueSize(long200.c_str(), SQL_NTS, 127), 127);
    // Negative lengths other than SQL_NTS (-3) count as empty, as does a null pointer whatever its
    // stated length.
    EXPECT_EQ(TrueSize("abc", -5, 127), 0);
    EXPECT_EQ(TrueSize(nullptr, 10, 127), 0);
    EXPECT_EQ(TrueSize("abc", 2, 127), 2);
}

}  // namespace
