// The scalar-function table and the check of a call against it.
#include "sql/check/scalar_table.h"

#include "base/internal_codes.h"

#include <algorithm>
#include <string>

#include "base/helpers.h"
#include "sql/type_adjust.h"

namespace {
// Types a scalar function call by matching its name and arguments against a constant table with
// one row per overload. ScalarCheck drives the path: it finds the name's first row, cuts a keyword
// argument off the list, has the remaining arguments checked, picks an overload, then fills the
// call's value type, SQL type, precision and scale from the row, the arguments or the CONVERT
// keyword. Failures come back as codes, often with a message in cx.detail. The chosen row stays in
// scalar.scalarIndex, which ScalarBufferSize reads along with the type fields, so sizing has to
// follow checking.
constexpr int32_t C = TLVX_CHAR, I = TLVX_INTEGER, D = TLVX_DOUBLE, N = TLVX_NUMERIC, DT = TLVX_DATE,
                  TM = TLVX_TIME, TS = TLVX_TIMESTAMP;
// These are SQL types for a row's sqlType column; the aliases above are value types for its result
// and argument columns. The two number spaces must not be mixed within a row.
constexpr int16_t TINY = SQL_TINYINT, SMALL = SQL_SMALLINT, INT = SQL_INTEGER, CHR = SQL_CHAR, VCHR = SQL_VARCHAR,
                  FLT = SQL_FLOAT, SDATE = SQL_DATE, STIME = SQL_TIME, STS = SQL_TIMESTAMP;
}  // namespace

// Overloads of one name must stay adjacent, because the searches walk forward until the name
// changes. Their order matters too: the first exact fit wins, and the first of equally cheap
// promotions. Argument counts leave out a keyword argument, so TIMESTAMPADD has 2 here though it
// is written with three. The last row, with an empty name, stops both the name search and the walk
// over overloads.
constexpr SCALARFUNC scalarFuncs[SCALAR_ROWS + 1] = {
    {ROW_ASCII, "ASCII", I, TINY, 3, 0, 1, {C}},
    {ROW_BIT_LENGTH, "BIT_LENGTH", I, SMALL, 5, 0, 1, {C}},
    {ROW_CHAR, "CHAR", C, CHR, 1, 0, 1, {I}},
    {ROW_CHAR_LENGTH, "CHAR_LENGTH", I, SMALL, 5, 0, 1, {C}},
    {ROW_CHARACTER_LENGTH, "CHARACTER_LENGTH", I, SMALL, 5, 0, 1, {C}},
    {ROW_CONCAT, "CONCAT", C, VCHR, 0, 0, 2, {C, C}},
    {ROW_DIFFERENCE, "DIFFERENCE", I, INT, 10, 0, 2, {C, C}},
    {ROW_INSERT, "INSERT", C, VCHR, 255, 0, 4, {C, I, I, C}},
    {ROW_LCASE, "LCASE", C, 0, 0, 0, 1, {C}},
    {ROW_LEFT, "LEFT", C, VCHR, 0, 0, 2, {C, I}},
    {ROW_LENGTH, "LENGTH", I, SMALL, 5, 0, 1, {C}},
    {ROW_LOCATE, "LOCATE", I, SMALL, 5, 0, 2, {C, C}},
    {ROW_LOCATE_FROM, "LOCATE", I, SMALL, 5, 0, 3, {C, C, I}},
    {ROW_LTRIM, "LTRIM", C, VCHR, 0, 0, 1, {C}},
    {ROW_OCTET_LENGTH, "OCTET_LENGTH", I, SMALL, 5, 0, 1, {C}},
    {ROW_POSITION, "POSITION", I, SMALL, 5, 0, 2, {C, C}},
    {ROW_REPEAT, "REPEAT", C, VCHR, 255, 0, 2, {C, I}},
    {ROW_REPLACE, "REPLACE", C, VCHR, 0, 0, 3, {C, C, C}},
    {ROW_RIGHT, "RIGHT", C, VCHR, 0, 0, 2, {C, I}},
    {ROW_RTRIM, "RTRIM", C, VCHR, 0, 0, 1, {C}},
    {ROW_SOUNDEX, "SOUNDEX", C, VCHR, 255, 0, 1, {C}},
    {ROW_SPACE, "SPACE", C, VCHR, 255, 0, 1, {I}},
    {ROW_SUBSTRING, "SUBSTRING", C, VCHR, 0, 0, 3, {C, I, I}},
    {ROW_UCASE, "UCASE", C, 0, 0, 0, 1, {C}},
    {ROW_ABS_DOUBLE, "ABS", D, 0, 0, 0, 1, {D}},
    {ROW_ABS_NUMERIC, "ABS", N, 0, 0, 0, 1, {N}},
    {ROW_ABS_INTEGER, "ABS", I, 0, 0, 0, 1, {I}},
    {ROW_ACOS, "ACOS", D, FLT, 15, -1, 1, {D}},
    {ROW_ASIN, "ASIN", D, FLT, 15, -1, 1, {D}},
    {ROW_ATAN, "ATAN", D, FLT, 15, -1, 1, {D}},
    {ROW_ATAN2, "ATAN2", D, FLT, 15, -1, 2, {D, D}},
    {ROW_CEILING_DOUBLE, "CEILING", D, 0, 0, 0, 1, {D}},
    {ROW_CEILING_NUMERIC, "CEILING", N, 0, 0, 0, 1, {N}},
    {ROW_CEILING_INTEGER, "CEILING", I, 0, 0, 0, 1, {I}},
    {ROW_COS, "COS", D, FLT, 15, -1, 1, {D}},
    {ROW_COT, "COT", D, FLT, 15, -1, 1, {D}},
    {ROW_DEGREES_DOUBLE, "DEGREES", D, FLT, 15, -1, 1, {D}},
    {ROW_DEGREES_NUMERIC, "DEGREES", D, FLT, 15, -1, 1, {N}},
    {ROW_DEGREES_INTEGER, "DEGREES", D, FLT, 15, -1, 1, {I}},
    {ROW_EXP, "EXP", D, FLT, 15, -1, 1, {D}},
    {ROW_FLOOR_DOUBLE, "FLOOR", D, 0, 0, 0, 1, {D}},
    {ROW_FLOOR_NUMERIC, "FLOOR", N, 0, 0, 0, 1, {N}},
    {ROW_FLOOR_INTEGER, "FLOOR", I, 0, 0, 0, 1, {I}},
    {ROW_LOG, "LOG", D, FLT, 15, -1, 1, {D}},
    {ROW_LOG10, "LOG10", D, FLT, 15, -1, 1, {D}},
    {ROW_MOD, "MOD", I, 0, 0, 0, 2, {I, I}},
    {ROW_PI, "PI", D, FLT, 15, -1, 0, {}},
    // The exponent may have a fraction: POWER(2, 0.5) is the square root.
    {ROW_POWER_DOUBLE, "POWER", D, FLT, 15, -1, 2, {D, D}},
    {ROW_POWER_NUMERIC, "POWER", D, FLT, 15, -1, 2, {N, D}},
    {ROW_POWER_INTEGER, "POWER", D, FLT, 15, -1, 2, {I, D}},
    {ROW_RADIANS_DOUBLE, "RADIANS", D, FLT, 15, -1, 1, {D}},
    {ROW_RADIANS_NUMERIC, "RADIANS", D, FLT, 15, -1, 1, {N}},
    {ROW_RADIANS_INTEGER, "RADIANS", D, FLT, 15, -1, 1, {I}},
    {ROW_RAND, "RAND", D, FLT, 15, -1, 0, {}},
    {ROW_RAND_DOUBLE, "RAND", D, FLT, 15, -1, 1, {D}},
    {ROW_RAND_NUMERIC, "RAND", D, FLT, 15, -1, 1, {N}},
    {ROW_RAND_INTEGER, "RAND", D, FLT, 15, -1, 1, {I}},
    {ROW_ROUND_DOUBLE, "ROUND", D, 0, 0, 0, 2, {D, I}},
    {ROW_ROUND_NUMERIC, "ROUND", N, 0, 0, 0, 2, {N, I}},
    {ROW_ROUND_INTEGER, "ROUND", I, 0, 0, 0, 2, {I, I}},
    {ROW_SIGN_DOUBLE, "SIGN", I, TINY, 3, 0, 1, {D}},
    {ROW_SIGN_NUMERIC, "SIGN", I, TINY, 3, 0, 1, {N}},
    {ROW_SIGN_INTEGER, "SIGN", I, TINY, 3, 0, 1, {I}},
    {ROW_SIN, "SIN", D, FLT, 15, -1, 1, {D}},
    {ROW_SQRT, "SQRT", D, FLT, 15, -1, 1, {D}},
    {ROW_TAN, "TAN", D, FLT, 15, -1, 1, {D}},
    {ROW_TRUNCATE_DOUBLE, "TRUNCATE", D, 0, 0, 0, 2, {D, I}},
    {ROW_TRUNCATE_NUMERIC, "TRUNCATE", N, 0, 0, 0, 2, {N, I}},
    {ROW_TRUNCATE_INTEGER, "TRUNCATE", I, 0, 0, 0, 2, {I, I}},
    {ROW_CURRENT_DATE, "CURRENT_DATE", DT, SDATE, 10, -1, 0, {}},
    {ROW_CURRENT_TIME, "CURRENT_TIME", TM, STIME, 8, -1, 0, {}},
    {ROW_CURRENT_TIME_PRECISION, "CURRENT_TIME", TM, STIME, 8, -1, 1, {I}},
    {ROW_CURRENT_TIMESTAMP, "CURRENT_TIMESTAMP", TS, STS, 23, 3, 0, {}},
    {ROW_CURRENT_TIMESTAMP_PRECISION, "CURRENT_TIMESTAMP", TS, STS, 23, 3, 1, {I}},
    {ROW_CURDATE, "CURDATE", DT, SDATE, 10, -1, 0, {}},
    {ROW_CURTIME, "CURTIME", TM, STIME, 8, -1, 0, {}},
    {ROW_DAYNAME, "DAYNAME", C, VCHR, 255, 0, 1, {0}},
    {ROW_DAYOFMONTH_TEXT, "DAYOFMONTH", I, TINY, 3, 0, 1, {C}},
    {ROW_DAYOFMONTH_DATE, "DAYOFMONTH", I, TINY, 3, 0, 1, {DT}},
    {ROW_DAYOFMONTH_TIMESTAMP, "DAYOFMONTH", I, TINY, 3, 0, 1, {TS}},
    {ROW_DAYOFWEEK, "DAYOFWEEK", I, TINY, 3, 0, 1, {0}},
    {ROW_DAYOFYEAR, "DAYOFYEAR", I, SMALL, 5, 0, 1, {0}},
    {ROW_EXTRACT, "EXTRACT", I, SMALL, 5, 0, 1, {0}},
    {ROW_HOUR_TEXT, "HOUR", I, TINY, 3, 0, 1, {C}},
    {ROW_HOUR_TIME, "HOUR", I, TINY, 3, 0, 1, {TM}},
    {ROW_HOUR_TIMESTAMP, "HOUR", I, TINY, 3, 0, 1, {TS}},
    {ROW_MINUTE_TEXT, "MINUTE", I, TINY, 3, 0, 1, {C}},
    {ROW_MINUTE_TIME, "MINUTE", I, TINY, 3, 0, 1, {TM}},
    {ROW_MINUTE_TIMESTAMP, "MINUTE", I, TINY, 3, 0, 1, {TS}},
    {ROW_MONTH_TEXT, "MONTH", I, TINY, 3, 0, 1, {C}},
    {ROW_MONTH_DATE, "MONTH", I, TINY, 3, 0, 1, {DT}},
    {ROW_MONTH_TIMESTAMP, "MONTH", I, TINY, 3, 0, 1, {TS}},
    {ROW_MONTHNAME_TEXT, "MONTHNAME", C, VCHR, 255, 0, 1, {C}},
    {ROW_MONTHNAME_DATE, "MONTHNAME", C, VCHR, 255, 0, 1, {DT}},
    {ROW_MONTHNAME_TIMESTAMP, "MONTHNAME", C, VCHR, 255, 0, 1, {TS}},
    {ROW_NOW, "NOW", TS, STS, 23, 3, 0, {}},
    {ROW_QUARTER_TEXT, "QUARTER", I, TINY, 3, 0, 1, {C}},
    {ROW_QUARTER_DATE, "QUARTER", I, TINY, 3, 0, 1, {DT}},
    {ROW_QUARTER_TIMESTAMP, "QUARTER", I, TINY, 3, 0, 1, {TS}},
    {ROW_SECOND_TEXT, "SECOND", I, TINY, 3, 0, 1, {C}},
    {ROW_SECOND_TIME, "SECOND", I, TINY, 3, 0, 1, {TM}},
    {ROW_SECOND_TIMESTAMP, "SECOND", I, TINY, 3, 0, 1, {TS}},
    {ROW_TIMESTAMPADD, "TIMESTAMPADD", TS, STS, 23, 3, 2, {0, 0}},
    {ROW_TIMESTAMPDIFF, "TIMESTAMPDIFF", I, INT, 10, 0, 2, {0, 0}},
    {ROW_WEEK, "WEEK", I, TINY, 3, 0, 1, {0}},
    {ROW_YEAR_TEXT, "YEAR", I, INT, 10, 0, 1, {C}},
    {ROW_YEAR_DATE, "YEAR", I, INT, 10, 0, 1, {DT}},
    {ROW_YEAR_TIMESTAMP, "YEAR", I, INT, 10, 0, 1, {TS}},
    {ROW_DATABASE, "DATABASE", C, VCHR, 127, 0, 0, {}},
    {ROW_IFNULL, "IFNULL", C, 0, 0, 0, 2, {0, 0}},
    {ROW_USER, "USER", C, VCHR, 63, 0, 0, {}},
    {ROW_CONVERT, "CONVERT", 0, 0, 0, 0, 1, {0}},
    {ROW_IDENTITY, "IDENTITY", I, INT, 10, 0, 0, {}},
    {ROW_LASTERROR, "LASTERROR", C, VCHR, 511, 0, 0, {}},
    {ROW_NULL, "NULL", D, FLT, 15, -1, 0, {}},
    {SCALAR_ROWS, "", 0, 0, 0, 0, 0, {}},
};

namespace {
// The names in scalar_table.h stand for these rows: each row says which it is.
constexpr bool rowsNamedInOrder() {
    // The bound is inclusive so that the closing row is checked as well.
    for (int i = 0; i <= SCALAR_ROWS; ++i)
        if (scalarFuncs[i].row != i) return false;
    return true;
}
// Code here compares rows with the ROW_ names and stores them as indexes, so a row inserted
// without renumbering the enum stops the build instead of shifting the functions behind it.
static_assert(rowsNamedInOrder(), "a row of the scalar-function table is out of its named place");
}  // namespace

namespace {

// Function names and keywords match in either letter case, so "ucase" finds UCASE.
bool sameName(const char* a, const char* b) { return strcmpi(a, b) == 0; }

// Takes the older codes (SQL_DATE) and the ODBC 3 ones (SQL_TYPE_DATE) alike, since a node may
// carry either form.
bool isDateSql(int t) {
    return t == SQL_DATE || t == SQL_TIME || t == SQL_TIMESTAMP || t == SQL_TYPE_DATE || t == SQL_TYPE_TIME ||
           t == SQL_TYPE_TIMESTAMP;
}
// SQL_BIT counts as an exact number here. The set must stay the same as the order list in
// ScalarIfNullType, which ranks these types.
bool isExactSql(int t) {
    return t == SQL_BIT || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_NUMERIC || t == SQL_DECIMAL ||
           t == SQL_INTEGER || t == SQL_SMALLINT;
}
bool isApproxSql(int t) { return t == SQL_FLOAT || t == SQL_REAL || t == SQL_DOUBLE; }
// The long type is included here and in isBinarySql, so a caller that treats long values
// differently has to test for them itself.
bool isCharSql(int t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR; }
bool isBinarySql(int t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

// A keyword argument: an unqualified column reference; its name, or null.
const char* keywordOf(SQLNODE* item) {
    // A keyword such as YEAR arrives as a column reference without a qualifier. An absent item,
    // another node kind or a qualified name gives null; a column without a name gives an empty
    // string, so null keeps the one meaning "not a bare word".
    SQLNODE* e = item ? item->valueItem.expression : nullptr;
    if (!e || e->nodeKind != NODE_COLUMN || e->column.qualifier) return nullptr;
    return e->column.columnName ? e->column.columnName : "";
}

// Moves the interval keyword from the argument list into scalar.interval.
// TIMESTAMPADD(SQL_TSI_DAY, 3, d) leaves the list (3, d) and the interval INTERVAL_DAY. Later code
// therefore counts arguments without the keyword.
[[nodiscard]] int takeInterval(ScalarContext& cx, SQLNODE* call, const std::string& name) {
    SQLNODE* first = call->scalar.arguments;
    if (!first) {
        cx.detail = name + " is missing all arguments.";
        return CODE_FUNCTION_ARGUMENTS;
    }
    SQLNODE* e = first->valueItem.expression;
    if (!e || e->nodeKind != NODE_COLUMN) {
        cx.detail = name + " second argument is not of sqlNode::COLUMN.";
        return CODE_FUNCTION_ARGUMENTS;
    }
    if (e->column.qualifier) {
        cx.detail = name + " second argument should not have a table alias.";
        return CODE_FUNCTION_ARGUMENTS;
    }
    // The keyword has to leave the list before the argument check runs, or it would be handed over
    // there as an ordinary column reference.
    call->scalar.arguments = first->valueItem.nextValue;
    const char* word = e->column.columnName ? e->column.columnName : "";
    // This interval is known but refused, with a different code from the one for a word that is
    // not in the list below.
    if (sameName(word, "SQL_TSI_FRAC_SECOND")) return TLVX_ERR_NOT_SUPPORTED;
    static const struct {
        const char* keyword;
        ScalarInterval interval;
    } intervals[] = {{"SQL_TSI_SECOND", INTERVAL_SECOND},   {"SQL_TSI_MINUTE", INTERVAL_MINUTE},
                     {"SQL_TSI_HOUR", INTERVAL_HOUR},       {"SQL_TSI_DAY", INTERVAL_DAY},
                     {"SQL_TSI_WEEK", INTERVAL_WEEK},       {"SQL_TSI_MONTH", INTERVAL_MONTH},
                     {"SQL_TSI_QUARTER", INTERVAL_QUARTER}, {"SQL_TSI_YEAR", INTERVAL_YEAR}};
    for (const auto& i : intervals)
        if (sameName(word, i.keyword)) {
            call->scalar.interval = i.interval;
            return 0;
        }
    cx.detail = name + " first argument (" + word + ") is not a recognized interval.";
    return CODE_FUNCTION_ARGUMENTS;
}

// Moves the part keyword of EXTRACT from the list into scalar.datePart as one letter, leaving the
// date value as the first argument.
[[nodiscard]] int takeDatePart(ScalarContext& cx, SQLNODE* call, const std::string& name) {
    SQLNODE* first = call->scalar.arguments;
    const char* word = keywordOf(first);
    // The message is set before the tests so that both failing returns share it; success clears it
    // again.
    cx.detail = name + ": the first argument must be YEAR, MONTH, DAY, HOUR, MINUTE or SECOND";
    if (!word) return CODE_FUNCTION_ARGUMENTS;
    call->scalar.arguments = first->valueItem.nextValue;
    // MINUTE is stored as N because M already stands for MONTH.
    static const char* const parts[][2] = {{"YEAR", "Y"}, {"MONTH", "M"},  {"DAY", "D"},
                                           {"HOUR", "H"}, {"MINUTE", "N"}, {"SECOND", "S"}};
    for (const auto& p : parts)
        if (sameName(word, p[0])) {
            call->scalar.datePart = static_cast<uint8_t>(p[1][0]);
            cx.detail.clear();
            return 0;
        }
    return CODE_FUNCTION_ARGUMENTS;
}

// The second item of CONVERT, cut off the list: its type keyword.
[[nodiscard]] int takeTargetType(ScalarContext& cx, SQLNODE* call, const std::string& name, std::string& keyword) {
    // Leaves the value as the sole argument, which is what the one-argument CONVERT row expects,
    // and copies the keyword out for typeConvert.
    SQLNODE* first = call->scalar.arguments;
    SQLNODE* second = first ? first->valueItem.nextValue : nullptr;
    cx.detail = name + ": takes a value and a type keyword such as SQL_VARCHAR";
    // Exactly two items are accepted: a missing second one and a third one both fail.
    if (!second || second->valueItem.nextValue) return CODE_FUNCTION_ARGUMENTS;
    const char* word = keywordOf(second);
    if (!word) return CODE_FUNCTION_ARGUMENTS;
    first->valueItem.nextValue = nullptr;
    keyword = word;
    cx.detail.clear();
    return 0;
}

// Gives a CONVERT to a decimal type its precision and scale from the source value. Numbers lend
// their own precision; text has no digit count to lend, so it gets a fixed one. Dates and times
// are refused with a code of their own.
int decimalPrecision(SQLNODE* call, const SQLNODE* value, bool bigint) {
    switch (value->valueType) {
    case TLVX_NUMERIC:
    case TLVX_INTEGER:
        call->precision = value->precision;
        call->scale = value->scale;
        break;
    case TLVX_DOUBLE:
    case TLVX_BINARY:
        call->precision = value->precision;
        // DOUBLE and BINARY sources get three decimals whatever scale they carry.
        call->scale = 3;
        break;
    case TLVX_CHAR:
        call->precision = bigint ? 20 : 19;
        call->scale = 3;
        break;
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP: return CODE_CONVERT_NUMBER_TIME;
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
    // BIGINT drops the decimals but keeps the precision: a NUMERIC(10,2) source gives precision
    // 10, scale 0.
    if (bigint) call->scale = 0;
    return 0;
}

// The byte and text widths of a source SQL type; -1 when it has none.
int32_t convertedWidth(const SQLNODE* value, bool text) {
    // Goes by the SQL type, not the value type, because types that share a value type differ in
    // width: SMALLINT and INTEGER take 6 and 11 characters as text.
    const int t = value->sqlType;
    switch (t) {
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // As text: a sign, then with decimals a point, and a zero before it
        // when every digit is a decimal (-0.25 for NUMERIC(2,2)).
        if (!text || value->scale <= 0) return value->precision + (value->scale == 0 ? 2 : 1);
        // NUMERIC(5,2) gives 7, enough for -123.45; NUMERIC(2,2) gives 2 + 2 + 1 = 5, enough for
        // -0.25.
        return value->precision + 2 + (value->scale >= value->precision ? 1 : 0);
    // The text widths of the integer types hold their longest values with the sign: -128, -32768
    // and -2147483648.
    case SQL_TINYINT: return text ? 4 : 1;
    case SQL_SMALLINT: return text ? 6 : 2;
    case SQL_INTEGER: return text ? 11 : 4;
    case SQL_BIT: return 1;
    case SQL_REAL: return text ? 13 : 4;
    case SQL_FLOAT:
    case SQL_DOUBLE: return text ? 22 : 8;
    case SQL_CHAR:
    case SQL_VARCHAR: return value->precision;
    case SQL_BINARY:
    // As text a byte takes two characters, capped at 255: 100 bytes give 200, 200 bytes give 255.
    case SQL_VARBINARY: return text ? std::min<int32_t>(2 * value->precision, 255) : value->precision;
    case SQL_DATE:
    case SQL_TYPE_DATE: return text ? 10 : 6;
    case SQL_TIME:
    case SQL_TYPE_TIME: return text ? 8 : 6;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return text ? 23 : 16;
    // The long types end up here, as does an unknown type; typeConvert turns the -1 into an error.
    default: return -1;
    }
}

// Sets the four type fields together, so that no precision or scale from an earlier typing stays
// behind next to a new type.
void typeAs(SQLNODE* call, int32_t valueType, int16_t sqlType, int32_t precision, int16_t scale) {
    call->valueType = valueType;
    call->sqlType = sqlType;
    call->precision = precision;
    call->scale = scale;
}

// Types a CONVERT call from its keyword, as the table row holds no result type. It relies on
// takeTargetType having left one argument and on that argument being typed already, since the
// widths and precisions below are read from it.
[[nodiscard]] int typeConvert(ScalarContext& cx, SQLNODE* call, const std::string& name,
                              const std::string& keyword) {
    SQLNODE* value = call->scalar.arguments->valueItem.expression;
    auto is = [&](const char* k) { return sameName(keyword.c_str(), k); };
    if (is("SQL_BIGINT")) {
        // The zero precision and scale are placeholders that decimalPrecision replaces from the
        // source value.
        typeAs(call, TLVX_NUMERIC, SQL_BIGINT, 0, 0);
        return decimalPrecision(call, value, true);
    }
    if (is("SQL_DECIMAL") || is("SQL_NUMERIC")) {
        typeAs(call, TLVX_NUMERIC, is("SQL_DECIMAL") ? SQL_DECIMAL : SQL_NUMERIC, 0, 0);
        return decimalPrecision(call, value, false);
    }
    if (is("SQL_BINARY") || is("SQL_VARBINARY") || is("SQL_CHAR") || is("SQL_VARCHAR")) {
        const bool text = is("SQL_CHAR") || is("SQL_VARCHAR");
        // The width depends on the source: an INTEGER converted to SQL_VARCHAR gets precision 11,
        // converted to SQL_VARBINARY it gets 4.
        const int32_t width = convertedWidth(value, text);
        if (width < 0) {
            cx.detail = name + " to " + keyword +
                        ": a long text or binary value (SQL_LONGVARCHAR, SQL_LONGVARBINARY) has no conversion to "
                        "it; select the value itself";
            return TLVX_ERR_NOT_SUPPORTED;
        }
        const int16_t sqlType = is("SQL_BINARY")      ? SQL_BINARY
                                : is("SQL_VARBINARY") ? SQL_VARBINARY
                                : is("SQL_CHAR")      ? SQL_CHAR
                                                      : SQL_VARCHAR;
        typeAs(call, text ? TLVX_CHAR : TLVX_BINARY, sqlType, width, -1);
        return 0;
    }
    // Targets whose precision and scale do not depend on the source value.
    struct Fixed {
        const char* keyword;
        int32_t valueType;
        int16_t sqlType;
        int32_t precision;
        int16_t scale;
        // True for date and time targets, whose SQL type code depends on the ODBC version in the
        // context.
        bool adjust;
    };
    // clang-format off
    static const Fixed fixed[] = {
        {"SQL_BIT", TLVX_INTEGER, SQL_BIT, 1, 0, false},
        {"SQL_DATE", TLVX_DATE, SQL_DATE, 10, -1, true},
        {"SQL_TYPE_DATE", TLVX_DATE, SQL_TYPE_DATE, 10, -1, true},
        {"SQL_DOUBLE", TLVX_DOUBLE, SQL_DOUBLE, 15, -1, false},
        {"SQL_FLOAT", TLVX_DOUBLE, SQL_FLOAT, 15, -1, false},
        {"SQL_INTEGER", TLVX_INTEGER, SQL_INTEGER, 10, 0, false},
        {"SQL_REAL", TLVX_DOUBLE, SQL_REAL, 7, -1, false},
        {"SQL_SMALLINT", TLVX_INTEGER, SQL_SMALLINT, 5, 0, false},
        {"SQL_TIME", TLVX_TIME, SQL_TIME, 6, -1, true},
        {"SQL_TYPE_TIME", TLVX_TIME, SQL_TYPE_TIME, 6, -1, true},
        {"SQL_TIMESTAMP", TLVX_TIMESTAMP, SQL_TIMESTAMP, 23, 3, true},
        {"SQL_TYPE_TIMESTAMP", TLVX_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, true},
        {"SQL_TINYINT", TLVX_INTEGER, SQL_TINYINT, 3, 0, false},
    };
    // clang-format on
    for (const auto& f : fixed)
        if (is(f.keyword)) {
            typeAs(call, f.valueType, f.adjust ? AdjustDateTimeType(cx.odbcVersion, f.sqlType) : f.sqlType,
                   f.precision, f.scale);
            return 0;
        }
    // Known types that cannot be a target get a message naming the alternative; a word that is no
    // known type falls through to the error below.
    if (is("SQL_LONGVARBINARY") || is("SQL_LONGVARCHAR")) {
        const bool text = is("SQL_LONGVARCHAR");
        cx.detail = name + " to " + keyword + ": no long type is a target of CONVERT; convert to " +
                    (text ? "SQL_VARCHAR" : "SQL_VARBINARY");
        return TLVX_ERR_NOT_SUPPORTED;
    }
    cx.detail = name + ": unknown target type " + keyword;
    return CODE_FUNCTION_ARGUMENTS;
}

// The value types a date function takes after typing; 0, 1059 or 1003.
[[nodiscard]] int checkDateArgument(ScalarContext& cx, const SQLNODE* arg, const std::string& name, bool timeToo) {
    // Needed for rows whose argument type is 0: they accept any type during overload selection, so
    // the restriction to dates, times and text is applied afterwards.
    const int t = arg->valueType;
    if (t == TLVX_CHAR || t == TLVX_DATE || t == TLVX_TIMESTAMP || (timeToo && t == TLVX_TIME)) return 0;
    // TIME reaches this test when timeToo is false, and is then reported like a number or binary
    // value. A value type outside both lists gets the unsupported code instead.
    if (t == TLVX_BINARY || t == TLVX_NUMERIC || t == TLVX_INTEGER || t == TLVX_DOUBLE || t == TLVX_TIME) {
        cx.detail = name + ": the argument must be a date" + (timeToo ? ", a time" : "") + ", a timestamp or text";
        return CODE_FUNCTION_ARGUMENTS;
    }
    return TLVX_ERR_NOT_SUPPORTED;
}

// What it takes for an argument to fit a row's argument type: 0 as it is, a
// higher number for a longer promotion, -1 when it cannot. INTEGER widens to
// NUMERIC, then DOUBLE; a NUMERIC without decimals stands for an INTEGER.
int promotionCost(const SQLNODE* e, int16_t want) {
    // A row type of 0 takes anything at no cost.
    if (want == 0 || want == e->valueType) return 0;
    switch (e->valueType) {
    case TLVX_INTEGER: return want == TLVX_NUMERIC ? 1 : want == TLVX_DOUBLE ? 2 : -1;
    // NUMERIC(5,0) may stand for an INTEGER, NUMERIC(5,2) may not, as its decimals would be lost.
    // DOUBLE and text fall to the default and are not promoted.
    case TLVX_NUMERIC: return want == TLVX_DOUBLE || (want == TLVX_INTEGER && e->scale <= 0) ? 1 : -1;
    default: return -1;
    }
}

// The overload of the function starting at `first` that the arguments fit with
// the least promotion (the first of equals), or -1.
int chooseByPromotion(SQLNODE* call, int first) {
    // Adds up the promotion costs for each overload. POWER(2, 2) with two INTEGERs costs 2 + 2 = 4
    // on the DOUBLE row, 1 + 2 = 3 on the NUMERIC row and 0 + 2 = 2 on the INTEGER row, so
    // ROW_POWER_INTEGER is chosen.
    int best = -1, bestCost = 0;
    for (int row = first; sameName(scalarFuncs[row].name, scalarFuncs[first].name); ++row) {
        const SCALARFUNC& f = scalarFuncs[row];
        SQLNODE* item = call->scalar.arguments;
        int cost = 0;
        for (int n = 0; n < f.argumentCount; ++n, item = item->valueItem.nextValue) {
            // A missing argument counts as a misfit, and the break then leaves the loop before its
            // step would follow a null item.
            const int c = item ? promotionCost(item->valueItem.expression, f.argumentTypes[n]) : -1;
            if (c < 0) {
                cost = -1;
                break;
            }
            cost += c;
        }
        // A leftover item means the call has more arguments than the row takes. The strict
        // comparison keeps the earlier row when costs are equal.
        if (cost >= 0 && !item && (best < 0 || cost < bestCost)) {
            best = row;
            bestCost = cost;
        }
    }
    return best;
}

// Counts from 0 in the list as it stands after a keyword was cut off; gives null past the end.
SQLNODE* argument(SQLNODE* call, int index) {
    SQLNODE* item = call->scalar.arguments;
    for (int i = 0; item && i < index; ++i) item = item->valueItem.nextValue;
    return item ? item->valueItem.expression : nullptr;
}

}  // namespace

// Works in a fixed order: name, keyword, argument check, overload, result type. Each step uses
// what the one before left in the node, so the steps cannot be swapped.
int ScalarCheck(ScalarContext& cx, SQLNODE* call) {
    // A nonzero index marks a call that already has its row. Running again would look for a
    // keyword that is no longer in the list. Row 0, ASCII, does pass through again, but it has no
    // keyword to lose.
    if (call->scalar.scalarIndex != 0) return 0;
    const std::string name = call->scalar.functionName ? call->scalar.functionName : "";
    // The search stops at the first row of the name, where the overload walk has to start.
    int row = 0;
    while (scalarFuncs[row].name[0] && !sameName(scalarFuncs[row].name, name.c_str())) ++row;
    if (!scalarFuncs[row].name[0]) {
        cx.detail = "unknown scalar function " + name;
        return CODE_UNKNOWN_FUNCTION;
    }

    int rc = 0;
    // Holds the CONVERT keyword until a row is chosen, because its item is cut off the list long
    // before typeConvert needs it.
    std::string targetType;
    if (row == ROW_TIMESTAMPADD || row == ROW_TIMESTAMPDIFF) rc = takeInterval(cx, call, name);
    else if (row == ROW_EXTRACT)
        rc = takeDatePart(cx, call, name);
    else if (row == ROW_CONVERT)
        rc = takeTargetType(cx, call, name, targetType);
    if (rc) return rc;

    // The overload walk compares value types, so the arguments must be checked first. The list may
    // be empty, as for PI().
    if (call->scalar.arguments && cx.checkArguments) {
        rc = cx.checkArguments(call->scalar.arguments);
        if (rc) return rc;
    }

    // Overloads in row order, first as the arguments are; then, when none fits
    // so, with number arguments promoted (chooseByPromotion).
    std::string detail;
    // The walk below moves row forward; promotion has to start again from the first overload.
    const int firstRow = row;
    for (;;) {
        const SCALARFUNC& f = scalarFuncs[row];
        SQLNODE* item = call->scalar.arguments;
        bool fits = true;
        // Walks the row's argument types and the call's list side by side. When it runs to its
        // end, item is the first argument beyond the row's count, or null. n starts at 1 because
        // the messages use it.
        for (int n = 1; n <= f.argumentCount; ++n, item = item->valueItem.nextValue) {
            if (!item) {
                fits = false;
                break;
            }
            SQLNODE* e = item->valueItem.expression;
            // Fails at once instead of trying the next overload, even where the row takes any
            // type: CONVERT(?, SQL_INTEGER) ends here.
            if (e->nodeKind == NODE_PARAMETER) {
                cx.detail = name + " Argument number " + std::to_string(n) +
                            " is a parameter marker, whose type nothing here gives.";
                return CODE_UNTYPED_OPERAND;
            }
            // A literal NULL is refused in the same way, so IFNULL(NULL, 1) is an error.
            if (e->nodeKind == NODE_NULL) {
                cx.detail = name + " Argument number " + std::to_string(n) + " cannot be null.";
                return CODE_FUNCTION_ARGUMENTS;
            }
            // Tested before the type comparison, so that rows taking any type refuse long binary
            // values too.
            if (e->sqlType == SQL_LONGVARBINARY) {
                cx.detail = name + " Argument number " + std::to_string(n) + " cannot be binary.";
                return CODE_FUNCTION_ARGUMENTS;
            }
            // Only noted, not returned, because a later overload may still fit. If none does, the
            // last such note becomes the message.
            if (f.argumentTypes[n - 1] != 0 && f.argumentTypes[n - 1] != e->valueType) {
                detail = "Argument number " + std::to_string(n) + " is of the wrong type for ";
                fits = false;
                break;
            }
        }
        // A leftover argument rejects the row as well: LOCATE with three arguments passes over the
        // two-argument row and stops at ROW_LOCATE_FROM.
        if (fits && !item) break;
        ++row;
        // A different name means the overloads are used up. The closing row's empty name makes
        // this hold for the last function too.
        if (!sameName(scalarFuncs[row].name, name.c_str())) {
            // Promotion is tried after every exact match has failed, so an overload that fits as
            // it is wins over one that needs widening.
            row = chooseByPromotion(call, firstRow);
            if (row >= 0) break;
            int given = 0;
            // Counts for the message, without a keyword that was taken off earlier.
            for (SQLNODE* a = call->scalar.arguments; a; a = a->valueItem.nextValue) ++given;
            cx.detail = !detail.empty() ? detail + name
                                        : name + " does not take " + std::to_string(given) +
                                              (given == 1 ? " argument" : " arguments") + " of these types";
            return CODE_FUNCTION_ARGUMENTS;
        }
    }
    // Marks the call as checked and tells ScalarBufferSize which function it is.
    call->scalar.scalarIndex = static_cast<int16_t>(row);
    const SCALARFUNC& f = scalarFuncs[row];

    if (row == ROW_CONVERT) return typeConvert(cx, call, name, targetType);
    SQLNODE* first = argument(call, 0);
    // Zeros from the row are put in first and replaced from the first argument below.
    typeAs(call, f.resultType, f.sqlType, f.precision, f.scale);
    // A promoted first argument lends the type it is promoted to (MOD of a
    // NUMERIC without decimals is an INTEGER).
    SQLNODE promoted;
    // Null for calls without arguments; their rows give SQL type and precision themselves, so
    // nothing has to be lent.
    const SQLNODE* lender = first;
    if (first && f.argumentCount && promotionCost(first, f.argumentTypes[0]) > 0) {
        // Works on a copy, so that the argument node keeps its real type.
        promoted = *first;
        // MOD(n, 5) with n a NUMERIC(12,0) thus becomes SQL_INTEGER with precision 10, not 12.
        if (f.argumentTypes[0] == TLVX_INTEGER) typeAs(&promoted, TLVX_INTEGER, SQL_INTEGER, 10, 0);
        else if (f.argumentTypes[0] == TLVX_DOUBLE)
            typeAs(&promoted, TLVX_DOUBLE, SQL_DOUBLE, 15, -1);
        else
            typeAs(&promoted, TLVX_NUMERIC, SQL_NUMERIC, first->precision, 0);
        lender = &promoted;
    }
    // UCASE of a CHAR(20) stays SQL_CHAR with length 20; LTRIM of it names its own type and
    // becomes SQL_VARCHAR, taking just the length.
    if (lender && f.sqlType == 0) call->sqlType = lender->sqlType;
    if (lender && f.precision == 0) {
        call->precision = lender->precision;
        call->scale = lender->scale;
    }
    // Comes after the lending, so that a type taken from an argument is adjusted to the ODBC
    // version like one from the row.
    call->sqlType = AdjustDateTimeType(cx.odbcVersion, call->sqlType);

    switch (row) {
    case ROW_CONCAT:
        // Replaces the length lent by the first argument with the sum of both, capped at 255: 20
        // and 30 give 50, 100 and 200 give 255.
        call->precision = std::min<int32_t>(first->precision + argument(call, 1)->precision, 255);
        break;
    case ROW_DAYNAME:
    case ROW_DAYOFWEEK:
    case ROW_DAYOFYEAR:
    // These functions need a calendar date, so TIME is refused; EXTRACT and TIMESTAMPDIFF below
    // allow it.
    case ROW_WEEK: return checkDateArgument(cx, first, name, false);
    case ROW_EXTRACT: return checkDateArgument(cx, first, name, true);
    case ROW_TIMESTAMPDIFF:
        rc = checkDateArgument(cx, first, name, true);
        return rc ? rc : checkDateArgument(cx, argument(call, 1), name, true);
    case ROW_TIMESTAMPADD: {
        // Index 1 is the third argument as written, since the interval keyword has left the list.
        const int t = argument(call, 1)->valueType;
        const char* word = t == TLVX_DOUBLE    ? "double"
                           : t == TLVX_NUMERIC ? "numeric"
                           : t == TLVX_INTEGER ? "integer"
                           : t == TLVX_BINARY  ? "binary"
                                               : nullptr;
        if (word) {
            cx.detail = name + " third argument is " + word + ". Should be char, date, time or timestamp.";
            return CODE_FUNCTION_ARGUMENTS;
        }
        if (t != TLVX_CHAR && t != TLVX_DATE && t != TLVX_TIME && t != TLVX_TIMESTAMP)
            return TLVX_ERR_NOT_SUPPORTED;
        break;
    }
    case ROW_IFNULL:
        // Overwrites the CHAR type that the row gave with the common type of the two arguments.
        rc = ScalarIfNullType(first, argument(call, 1), call);
        if (rc == CODE_FUNCTION_ARGUMENTS) cx.detail = name + ": its two arguments have no common type";
        return rc;
    default: break;
    }
    return 0;
}

// Finds the common type in two passes, first the value type and then the SQL type with its
// precision and scale. The result node is written at the very end, so a failure leaves it as it
// was.
int ScalarIfNullType(SQLNODE* first, SQLNODE* second, SQLNODE* result) {
    auto numeric = [](int t) { return t == TLVX_DOUBLE || t == TLVX_NUMERIC || t == TLVX_INTEGER; };
    const int a = first->valueType, b = second->valueType;
    // Different value types are accepted when both are numbers; text with a date, for instance,
    // has no common type.
    if (a != b && !(numeric(a) && numeric(b))) return CODE_FUNCTION_ARGUMENTS;
    // Starts from the first argument and changes when the second is wider: INTEGER with NUMERIC
    // gives NUMERIC, and either of them with DOUBLE gives DOUBLE.
    int valueType = a;
    if ((a == TLVX_NUMERIC || a == TLVX_INTEGER) && b == TLVX_DOUBLE) valueType = TLVX_DOUBLE;
    else if (a == TLVX_INTEGER && b == TLVX_NUMERIC)
        valueType = TLVX_NUMERIC;

    const int s1 = first->sqlType, s2 = second->sqlType;
    int16_t sqlType;
    int32_t precision;
    int16_t scale = -1;
    if (isExactSql(s1)) {
        if (isExactSql(s2)) {
            // Ranked from the widest down; the first type that either argument has wins, so
            // SMALLINT with INTEGER gives INTEGER.
            static const int16_t order[] = {SQL_DECIMAL,  SQL_NUMERIC, SQL_BIGINT, SQL_INTEGER,
                                            SQL_SMALLINT, SQL_TINYINT, SQL_BIT};
            sqlType = SQL_BIT;
            for (int16_t t : order)
                if (s1 == t || s2 == t) {
                    sqlType = t;
                    break;
                }
            // A negative scale means no decimals and counts as 0, or it would add a digit in the
            // next step.
            const int16_t sc1 = std::max<int16_t>(first->scale, 0), sc2 = std::max<int16_t>(second->scale, 0);
            scale = std::max(sc1, sc2);
            // Keeps the longer whole part and the longer fraction: NUMERIC(10,2) with NUMERIC(8,4)
            // has max(8, 4) = 8 whole digits and 4 decimals, giving precision 12, scale 4.
            precision = scale + std::max(first->precision - sc1, second->precision - sc2);
        } else if (isApproxSql(s2)) {
            // Beside an exact number the approximate side gives both type and precision, and the
            // scale stays -1.
            sqlType = static_cast<int16_t>(s2);
            precision = second->precision;
        } else if (isBinarySql(s2) || isCharSql(s2) || isDateSql(s2)) {
            return TLVX_ERR_WRONG_KIND;
        } else {
            return TLVX_ERR_NOT_SUPPORTED;
        }
    } else if (s1 == SQL_LONGVARBINARY || s1 == SQL_LONGVARCHAR) {
        return TLVX_ERR_WRONG_KIND;
    } else if (s1 == SQL_BINARY || s1 == SQL_VARBINARY || s1 == SQL_CHAR || s1 == SQL_VARCHAR) {
        const bool binary = s1 == SQL_BINARY || s1 == SQL_VARBINARY;
        const int16_t var = binary ? SQL_VARBINARY : SQL_VARCHAR;
        // One variable-length side makes the result variable: CHAR(5) with VARCHAR(20) gives
        // VARCHAR(20).
        sqlType = (s1 == var || s2 == var) ? var : (binary ? SQL_BINARY : SQL_CHAR);
        precision = std::max(first->precision, second->precision);
    } else if (s1 == SQL_FLOAT) {
        sqlType = s2 == SQL_DOUBLE ? SQL_DOUBLE : SQL_FLOAT;
        precision = 15;
    } else if (s1 == SQL_REAL) {
        // REAL and its 7 digits remain unless the second argument is FLOAT or DOUBLE, which raise
        // the precision to 15.
        sqlType = s2 == SQL_DOUBLE ? SQL_DOUBLE : s2 == SQL_FLOAT ? SQL_FLOAT : SQL_REAL;
        precision = sqlType == SQL_REAL ? 7 : 15;
    } else if (s1 == SQL_DOUBLE) {
        sqlType = SQL_DOUBLE;
        precision = 15;
    } else if (isDateSql(s1)) {
        // The value types are equal at this point, so the first argument's date or time type
        // serves for both.
        sqlType = static_cast<int16_t>(s1);
        precision = first->precision;
        scale = first->scale;
    } else {
        return TLVX_ERR_NOT_SUPPORTED;
    }
    typeAs(result, valueType, sqlType, precision, scale);
    return 0;
}

size_t ScalarBufferSize(const SQLNODE* call) {
    // A negative precision counts as 0; cast directly to size_t it would become a huge size.
    const size_t precision = static_cast<size_t>(std::max<int32_t>(call->precision, 0));
    switch (call->valueType) {
    case TLVX_CHAR:
        // REPLACE may grow a text up to 1 MB whatever its column's width; other
        // texts hold their precision in characters of up to 4 UTF-8 bytes.
        return call->scalar.scalarIndex == ROW_REPLACE ? 1048577 : 4 * precision + 1;
    // NUMERIC(10,2) takes 13 bytes: its ten digits and three more, for the sign and point among
    // others.
    case TLVX_NUMERIC: return precision + 3;
    // Eight bytes for the length word and then the data, so 20 bytes of BINARY need 28.
    case TLVX_BINARY: return 8 + precision;
    default: return 0;
    }
}
