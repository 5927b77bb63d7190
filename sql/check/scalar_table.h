// The scalar functions of the dialect: one row per overload, in the order the
// overloads are tried, and the check that picks a row for a call and types it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sql/node.h"
#include "sql/scalar_context.h"

struct SCALARFUNC {
    int16_t row;  // ScalarRow: the row's own index, checked when compiled
    const char* name;
    int32_t resultType;  // tlvxType; 0 only for CONVERT (from its type keyword)
    int16_t sqlType;     // 0: the first argument's
    int32_t precision;   // 0: the first argument's precision and scale
    int16_t scale;
    uint16_t argumentCount;
    int16_t argumentTypes[4];  // 0: any
};

// The rows of the table, by name: one per overload, in the order the table
// tries them. Overloads are named for the type of the argument that tells them
// apart (LOCATE_FROM takes a start position, *_PRECISION a precision).
enum ScalarRow : int16_t {
    ROW_ASCII = 0,
    ROW_BIT_LENGTH = 1,
    ROW_CHAR = 2,
    ROW_CHAR_LENGTH = 3,
    ROW_CHARACTER_LENGTH = 4,
    ROW_CONCAT = 5,
    ROW_DIFFERENCE = 6,
    ROW_INSERT = 7,
    ROW_LCASE = 8,
    ROW_LEFT = 9,
    ROW_LENGTH = 10,
    ROW_LOCATE = 11,
    ROW_LOCATE_FROM = 12,
    ROW_LTRIM = 13,
    ROW_OCTET_LENGTH = 14,
    ROW_POSITION = 15,
    ROW_REPEAT = 16,
    ROW_REPLACE = 17,
    ROW_RIGHT = 18,
    ROW_RTRIM = 19,
    ROW_SOUNDEX = 20,
    ROW_SPACE = 21,
    ROW_SUBSTRING = 22,
    ROW_UCASE = 23,
    ROW_ABS_DOUBLE = 24,
    ROW_ABS_NUMERIC = 25,
    ROW_ABS_INTEGER = 26,
    ROW_ACOS = 27,
    ROW_ASIN = 28,
    ROW_ATAN = 29,
    ROW_ATAN2 = 30,
    ROW_CEILING_DOUBLE = 31,
    ROW_CEILING_NUMERIC = 32,
    ROW_CEILING_INTEGER = 33,
    ROW_COS = 34,
    ROW_COT = 35,
    ROW_DEGREES_DOUBLE = 36,
    ROW_DEGREES_NUMERIC = 37,
    ROW_DEGREES_INTEGER = 38,
    ROW_EXP = 39,
    ROW_FLOOR_DOUBLE = 40,
    ROW_FLOOR_NUMERIC = 41,
    ROW_FLOOR_INTEGER = 42,
    ROW_LOG = 43,
    ROW_LOG10 = 44,
    ROW_MOD = 45,
    ROW_PI = 46,
    ROW_POWER_DOUBLE = 47,
    ROW_POWER_NUMERIC = 48,
    ROW_POWER_INTEGER = 49,
    ROW_RADIANS_DOUBLE = 50,
    ROW_RADIANS_NUMERIC = 51,
    ROW_RADIANS_INTEGER = 52,
    ROW_RAND = 53,
    ROW_RAND_DOUBLE = 54,
    ROW_RAND_NUMERIC = 55,
    ROW_RAND_INTEGER = 56,
    ROW_ROUND_DOUBLE = 57,
    ROW_ROUND_NUMERIC = 58,
    ROW_ROUND_INTEGER = 59,
    ROW_SIGN_DOUBLE = 60,
    ROW_SIGN_NUMERIC = 61,
    ROW_SIGN_INTEGER = 62,
    ROW_SIN = 63,
    ROW_SQRT = 64,
    ROW_TAN = 65,
    ROW_TRUNCATE_DOUBLE = 66,
    ROW_TRUNCATE_NUMERIC = 67,
    ROW_TRUNCATE_INTEGER = 68,
    ROW_CURRENT_DATE = 69,
    ROW_CURRENT_TIME = 70,
    ROW_CURRENT_TIME_PRECISION = 71,
    ROW_CURRENT_TIMESTAMP = 72,
    ROW_CURRENT_TIMESTAMP_PRECISION = 73,
    ROW_CURDATE = 74,
    ROW_CURTIME = 75,
    ROW_DAYNAME = 76,
    ROW_DAYOFMONTH_TEXT = 77,
    ROW_DAYOFMONTH_DATE = 78,
    ROW_DAYOFMONTH_TIMESTAMP = 79,
    ROW_DAYOFWEEK = 80,
    ROW_DAYOFYEAR = 81,
    ROW_EXTRACT = 82,
    ROW_HOUR_TEXT = 83,
    ROW_HOUR_TIME = 84,
    ROW_HOUR_TIMESTAMP = 85,
    ROW_MINUTE_TEXT = 86,
    ROW_MINUTE_TIME = 87,
    ROW_MINUTE_TIMESTAMP = 88,
    ROW_MONTH_TEXT = 89,
    ROW_MONTH_DATE = 90,
    ROW_MONTH_TIMESTAMP = 91,
    ROW_MONTHNAME_TEXT = 92,
    ROW_MONTHNAME_DATE = 93,
    ROW_MONTHNAME_TIMESTAMP = 94,
    ROW_NOW = 95,
    ROW_QUARTER_TEXT = 96,
    ROW_QUARTER_DATE = 97,
    ROW_QUARTER_TIMESTAMP = 98,
    ROW_SECOND_TEXT = 99,
    ROW_SECOND_TIME = 100,
    ROW_SECOND_TIMESTAMP = 101,
    ROW_TIMESTAMPADD = 102,
    ROW_TIMESTAMPDIFF = 103,
    ROW_WEEK = 104,
    ROW_YEAR_TEXT = 105,
    ROW_YEAR_DATE = 106,
    ROW_YEAR_TIMESTAMP = 107,
    ROW_DATABASE = 108,
    ROW_IFNULL = 109,
    ROW_USER = 110,
    ROW_CONVERT = 111,
    ROW_IDENTITY = 112,
    ROW_LASTERROR = 113,
    ROW_NULL = 114,
    SCALAR_ROWS = 115,
    // The first row of each family of functions.
    ROW_FIRST_STRING = ROW_ASCII,
    ROW_FIRST_NUMERIC = ROW_ABS_DOUBLE,
    ROW_FIRST_DATETIME = ROW_CURRENT_DATE,
    ROW_FIRST_SYSTEM = ROW_DATABASE,
};

// The interval of TIMESTAMPADD and TIMESTAMPDIFF (ScalarNode::interval), in
// the order of the SQL_TSI_ keywords that name them.
enum ScalarInterval : int16_t {
    INTERVAL_SECOND = 1,
    INTERVAL_MINUTE = 2,
    INTERVAL_HOUR = 3,
    INTERVAL_DAY = 4,
    INTERVAL_WEEK = 5,
    INTERVAL_MONTH = 6,
    INTERVAL_QUARTER = 7,
    INTERVAL_YEAR = 8,
};

extern const SCALARFUNC scalarFuncs[SCALAR_ROWS + 1];

// Finds the row for a call (node kind 32), takes off its keyword argument,
// has the rest checked by context.checkArguments, and types the call. 0 or
// 1058 (unknown name), 1059 (arguments that fit no row, with the detail),
// 1023 (a parameter marker), 1003, 1149, 1019, or the argument check's code.
[[nodiscard]] int ScalarCheck(ScalarContext& context, SQLNODE* call);
// Types an IFNULL call from its two arguments: 0, 1003, 1019 or 1059.
[[nodiscard]] int ScalarIfNullType(SQLNODE* first, SQLNODE* second, SQLNODE* result);
// The bytes the call's value buffer must hold (text, decimal or binary
// results); 0 for results held in the node itself.
size_t ScalarBufferSize(const SQLNODE* call);
