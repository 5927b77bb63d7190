// The scalar functions of the dialect: one row per overload, in the order the
// overloads are tried, and the check that picks a row for a call and types it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sql/node.h"
#include "sql/scalar_context.h"

struct SCALARFUNC {
    const char* name;
    int32_t resultType;  // tlvxType; 0 only for CONVERT (from its type keyword)
    int16_t sqlType;     // 0: the first argument's
    int32_t precision;   // 0: the first argument's precision and scale
    int16_t scale;
    uint16_t argumentCount;
    int16_t argumentTypes[4];  // 0: any
};

// Rows that the check and the evaluation name.
enum ScalarRow : int16_t {
    ROW_CONCAT = 5,
    ROW_REPLACE = 17,
    ROW_DAYNAME = 76,
    ROW_DAYOFWEEK = 80,
    ROW_DAYOFYEAR = 81,
    ROW_EXTRACT = 82,
    ROW_TIMESTAMPADD = 102,
    ROW_TIMESTAMPDIFF = 103,
    ROW_WEEK = 104,
    ROW_DATABASE = 108,
    ROW_IFNULL = 109,
    ROW_USER = 110,
    ROW_CONVERT = 111,
    ROW_IDENTITY = 112,
    ROW_LASTERROR = 113,
    ROW_NULL = 114,
    SCALAR_ROWS = 115,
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
