// SQL values to C types, stored cell texts to C values, and C values to
// QuickBase text: any source value, C type or form and buffer length. The
// application's buffer is allocated to exactly the length the driver is given
// (for fixed-size C types, their size), so a byte written past it is an
// AddressSanitizer report. Character and binary reads are repeated piece by
// piece as an application does. A number's plain reading agrees with the
// general one bit for bit, and a number text is its double's text where it is
// said to be. A stored millisecond text is written as the text of its date,
// time or timestamp value, byte for byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/c_to_qb_text.h"
#include "convert/cell_conversion.h"
#include "convert/clock.h"
#include "convert/qb_datetime.h"
#include "convert/text_to_values.h"
#include "convert/to_c_types.h"
#include "convert/values_to_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const SQLSMALLINT sqlTypes[] = {SQL_CHAR,      SQL_VARCHAR,   SQL_LONGVARCHAR,    SQL_BINARY,
                                SQL_VARBINARY, SQL_BIT,       SQL_TINYINT,        SQL_SMALLINT,
                                SQL_INTEGER,   SQL_REAL,      SQL_FLOAT,          SQL_DOUBLE,
                                SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_NUMERIC};
const SQLSMALLINT cTypes[] = {
    SQL_C_CHAR,      SQL_C_WCHAR,          SQL_C_BINARY,   SQL_C_DEFAULT, SQL_C_BIT,
    SQL_C_TINYINT,   SQL_C_STINYINT,       SQL_C_UTINYINT, SQL_C_SHORT,   SQL_C_SSHORT,
    SQL_C_USHORT,    SQL_C_LONG,           SQL_C_SLONG,    SQL_C_ULONG,   SQL_C_FLOAT,
    SQL_C_DOUBLE,    SQL_C_SBIGINT,        SQL_C_UBIGINT,  SQL_C_NUMERIC, SQL_C_TYPE_DATE,
    SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, SQL_C_DATE,     SQL_C_TIME,    SQL_C_TIMESTAMP};

SQLLEN fixedSourceSize(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT: return 1;
    case SQL_SMALLINT: return 2;
    case SQL_INTEGER:
    case SQL_REAL: return 4;
    case SQL_FLOAT:
    case SQL_DOUBLE: return 8;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: return 6;
    case SQL_TYPE_TIMESTAMP: return 16;
    default: return 0;
    }
}

bool variableTarget(SQLSMALLINT cType) {
    return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

void sqlToC(FuzzedDataProvider& in) {
    const SQLSMALLINT sqlType = in.PickValueInArray(sqlTypes);
    const SQLSMALLINT cType = in.PickValueInArray(cTypes);
    const bool isUnsigned = in.ConsumeBool();
    const SQLLEN bufferLength = in.ConsumeIntegralInRange<SQLLEN>(0, 300);
    const SQLLEN fixed = fixedSourceSize(sqlType);
    std::vector<unsigned char> source = in.ConsumeBytes<unsigned char>(fixed ? static_cast<size_t>(fixed) : 4096);
    if (fixed) source.resize(static_cast<size_t>(fixed));
    SQLLEN sourceLength = static_cast<SQLLEN>(source.size());
    if (sqlType == SQL_NUMERIC) return;  // numeric sources are texts of their own kind; not a source here
    // A fixed-size C type fills its own size whatever BufferLength says.
    const SQLSMALLINT effective = cType == SQL_C_DEFAULT ? DefaultCTypeOfSqlType(sqlType) : cType;
    SQLLEN room = bufferLength;
    if (!variableTarget(effective)) {
        const SQLLEN size = CTypeSize(effective);
        room = size > 0 ? size : 64;
    }
    SQLLEN offset = 0;
    for (int piece = 0; piece < 8; ++piece) {
        std::vector<unsigned char> target(static_cast<size_t>(room));
        SQLLEN length = 0;
        const int rc = ConvertSqlToC(
            sqlType, isUnsigned, source.empty() ? "" : static_cast<const void*>(source.data()), sourceLength,
            &offset, cType, target.empty() ? nullptr : target.data(), bufferLength, &length);
        if (rc != TLVX_ERR_TRUNCATED || !variableTarget(effective)) break;
    }
}

const CellForm cellForms[] = {CellForm::Text,        CellForm::Bytes,  CellForm::Numeric,
                              CellForm::WholeNumber, CellForm::BigInt, CellForm::Double,
                              CellForm::Date,        CellForm::Time,   CellForm::Timestamp};

SQLLEN cellValueSize(CellForm form) {
    switch (form) {
    case CellForm::Numeric: return sizeof(SQL_NUMERIC_STRUCT);
    case CellForm::WholeNumber:
    case CellForm::BigInt:
    case CellForm::Double: return 8;
    case CellForm::Date:
    case CellForm::Time: return 6;
    case CellForm::Timestamp: return 16;
    default: return 0;
    }
}

// The leading integer of a text read digit by digit: blanks, one sign, then
// the digits up to the first other character; 0 when it does not fit.
int64_t slowMilliseconds(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    unsigned __int128 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > INT64_MAX) return 0;
    }
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// A stored date, time or timestamp text: its leading integer as the slow
// reading gives it, and its text written straight as the value's text is.
void millisecondTexts(const std::string& text) {
    FUZZ_CHECK(parseMilliseconds(text) == slowMilliseconds(text));
    char want[32], got[32];
    TIMESTAMP_STRUCT ts{};
    strMilliSecondsToTimestamp(text, &ts);
    TimestampToChar(ts, want);
    tlvxclock::ZoneMark mark;
    FUZZ_CHECK(strMilliSecondsToTimestampText(text, got, mark) == static_cast<int>(std::strlen(want)));
    FUZZ_CHECK(std::strcmp(got, want) == 0);
    DATE_STRUCT date{};
    strMilliSecondsToDate(text, &date);
    DateToChar(date, want);
    FUZZ_CHECK(strMilliSecondsToDateText(text, got) == static_cast<int>(std::strlen(want)));
    FUZZ_CHECK(std::strcmp(got, want) == 0);
    TIME_STRUCT time{};
    strMilliSecondsToTime(text, &time);
    TimeToChar(time, want);
    FUZZ_CHECK(strMilliSecondsToTimeText(text, got) == static_cast<int>(std::strlen(want)));
    FUZZ_CHECK(std::strcmp(got, want) == 0);
}

// A number text said to be its double's text is that text again, and the
// whole numbers' short way writes the general form's text.
void numberTexts(const std::string& text) {
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    for (bool whole : {false, true}) {
        if (IsDoubleText(text, whole)) {
            FUZZ_CHECK(read.ec == std::errc() && read.ptr == end);
            FUZZ_CHECK(DoubleText(value) == text);
        }
    }
    if (read.ec != std::errc()) return;
    char digits[24], general[64];
    if (const size_t n = WholeDoubleText(value, digits)) {
        const auto res = std::to_chars(general, general + sizeof general, value, std::chars_format::general, 15);
        FUZZ_CHECK(std::string_view(digits, n) == std::string_view(general, res.ptr));
    }
}

// A stored cell text as every form; text and bytes are read on from the
// offset each read reached, until the value ends.
void cellToC(FuzzedDataProvider& in) {
    const CellForm form = in.PickValueInArray(cellForms);
    CellColumn column;
    column.emptyIsNull = in.ConsumeBool();
    column.number = in.ConsumeBool();
    column.scale = in.ConsumeIntegralInRange<int32_t>(-2, 20);
    const SQLLEN bufferLength = in.ConsumeIntegralInRange<SQLLEN>(0, 64);
    const std::string text = in.ConsumeRemainingBytesAsString();
    const SQLLEN fixed = cellValueSize(form);
    const SQLLEN room = fixed ? fixed : bufferLength;
    if (form == CellForm::Date || form == CellForm::Time || form == CellForm::Timestamp) millisecondTexts(text);
    // The plain reading of a number gives the general reading's very double.
    if (form == CellForm::Double || form == CellForm::WholeNumber) {
        numberTexts(text);
        double plain = 0.0, general = 0.0;
        int64_t length = 0;
        const int read = PlainCellDouble(text, form == CellForm::WholeNumber, plain);
        FUZZ_CHECK((read == 1) == text.empty());
        if (read == 0) {
            FUZZ_CHECK(convertCell(text, form, column, {&general, 8, &length, nullptr}, 0) == CellResult::Done);
            FUZZ_CHECK(std::memcmp(&plain, &general, sizeof plain) == 0);
        }
    }
    int64_t offset = 0;
    for (int piece = 0; piece < 64; ++piece) {
        std::vector<unsigned char> target(static_cast<size_t>(room));
        int64_t length = -7, remaining = -7;
        const CellResult result = convertCell(
            text, form, column, {target.empty() ? nullptr : target.data(), room, &length, &remaining}, offset);
        if (fixed || result == CellResult::NotConverted || result == CellResult::NoData) break;
        FUZZ_CHECK(length == SQL_NULL_DATA || (length >= 0 && length <= static_cast<int64_t>(text.size())));
        if (result != CellResult::Truncated || column.number || length == SQL_NULL_DATA) break;
        const int64_t step = room - (form == CellForm::Text ? 1 : 0);
        if (step <= 0) break;
        offset += step;
    }
}

void cToText(FuzzedDataProvider& in) {
    SQLSMALLINT cType = in.PickValueInArray(cTypes);
    const bool nts = in.ConsumeBool();
    std::vector<unsigned char> bytes = in.ConsumeRemainingBytes<unsigned char>();
    SQLLEN length = static_cast<SQLLEN>(bytes.size());
    if (!variableTarget(cType)) {
        const SQLLEN size = CTypeSize(cType);
        if (size <= 0) return;
        bytes.resize(static_cast<size_t>(size));
    } else if (nts) {
        // A wide text ends in a whole zero character.
        if (cType == SQL_C_WCHAR && bytes.size() % 2) bytes.push_back(1);
        bytes.push_back(0);
        bytes.push_back(0);
        length = SQL_NTS;
    }
    void* value = bytes.data();
    std::string text = convertSQLCTypeToString(&cType, &value, &length, true, 0);
    // The text reads back as a value of a character parameter.
    int64_t integer = 0;
    (void)CharToSignedBigInt(text.c_str(), static_cast<SQLLEN>(text.size()), &integer);
    double real = 0;
    (void)CharToDouble(text.c_str(), static_cast<SQLLEN>(text.size()), false, -1.7E308, 1.7E308, &real);
    TIMESTAMP_STRUCT stamp{};
    (void)CharToTimestamp(text.c_str(), static_cast<SQLLEN>(text.size()), &stamp);
    SQL_NUMERIC_STRUCT numeric{};
    (void)CharToNumeric(text.c_str(), static_cast<SQLLEN>(text.size()), &numeric);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: sqlToC(in); break;
    case 1: cellToC(in); break;
    default: cToText(in); break;
    }
    return 0;
}
