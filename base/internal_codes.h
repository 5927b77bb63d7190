// The driver's own diagnostic codes, one table: 999 marks a failed service
// request (the handle's message then holds the service's text); codes above
// 1000 are the driver's own and read as "S0000 ErrCode:<n>" with the handle's
// detail. One name per code; the text says what the code means.
#pragma once

#define TLVX_INTERNAL_CODES(X)                                                                        \
    X(TLVX_ERR_SERVICE, 999, "a QuickBase or HTTP request failed; the message holds the service's text") \
    X(TLVX_ERR_NO_MEMORY, 1001, "memory exhausted")                                                   \
    X(TLVX_ERR_TRUNCATED, 1002, "a value was cut to its buffer (success with information)")           \
    X(TLVX_ERR_NOT_SUPPORTED, 1003, "not supported")                                                  \
    X(ERR_CONNECTION_IN_USE, 1006, "the connection is already connected")                          \
    X(TLVX_ERR_SEQUENCE, 1007, "function sequence: a result is open, none is, or data is awaited")    \
    X(TLVX_ERR_BAD_COLUMN, 1008, "no such column or record number")                                   \
    X(CONV_BAD_DATETIME, 1009, "invalid date, time or timestamp text")                                \
    X(TLVX_ERR_INVALID_OPERATION, 1010, "option, operation or conversion not offered here")           \
    X(CONV_OUT_OF_RANGE, 1011, "value outside the target's range")                                    \
    X(CONV_BAD_CHARACTER, 1012, "invalid character value for the target")                             \
    X(PARSE_TEXT_ENDED, 1013, "the SQL text ended inside a literal, or too early")                    \
    X(PARSE_TOKEN_TOO_LONG, 1014, "a token longer than the token buffer")                             \
    X(PARSE_SYNTAX, 1015, "SQL syntax error")                                                         \
    X(TLVX_ERR_BAD_NUMBER, 1016, "invalid number text")                                               \
    X(PARSE_TEXT_AFTER, 1017, "text after a complete statement")                                      \
    X(PARSE_NOT_LITERAL, 1018, "an escape group that is no date, time or timestamp")                  \
    X(TLVX_ERR_WRONG_KIND, 1019, "wrong kind of statement, node or descriptor")                       \
    X(TLVX_ERR_NO_TYPE_ROW, 1020, "no row of the type table for the type")                            \
    X(RES_NO_DATA, 1038, "no (further) row")                                                          \
    X(TLVX_ERR_CONNECTION_STRING, 1039, "a connection string that does not follow its grammar")       \
    X(CONV_DIVIDE_BY_ZERO, 1053, "division by zero")                                                  \
    X(TLVX_ERR_IN_TRANSACTION, 1061, "a transaction is active")                                       \
    X(TLVX_ERR_VALUE_CHANGED, 1069, "option value changed (warning)")                                 \
    X(RES_NOT_SCROLLABLE, 1071, "fetch type not allowed on a forward-only cursor")                    \
    X(RES_NO_BOOKMARK, 1072, "no bookmark to fetch by, or a bookmark out of range")                   \
    X(RES_ROW_RANGE, 1073, "row number outside the rowset")                                           \
    X(RES_ROW_DELETED, 1074, "the row's record no longer exists")                                     \
    X(RES_READ_ONLY, 1075, "writing through a read-only cursor")                                      \
    X(RES_NOT_COLUMN, 1076, "a bound column whose select item is not a plain column")                 \
    X(TLVX_OPTION_NOSCAN_ASYNC, 1077, "asynchronous or no-scan option refused")                       \
    X(DESC_ERR_COPY_NO_RESULT, 1078, "descriptor copy from an implementation row descriptor without a result") \
    X(TLVX_OPTION_ODBC_VERSION, 1079, "ODBC version set while connections exist")                     \
    X(DESC_ERR_COPY_ONTO_IRD, 1080, "descriptor copy onto an implementation row descriptor")          \
    X(TLVX_OPTION_FOREIGN_DESC, 1081, "descriptor of another connection")                             \
    X(TLVX_OPTION_SCROLLABLE, 1082, "cursor scrollability not offered")                               \
    X(DESC_ERR_UNKNOWN_FIELD, 1083, "unknown descriptor field")                                       \
    X(TLVX_OPTION_UNKNOWN, 1084, "attribute, operation or handle type not taken by the call")         \
    X(TLVX_OPTION_BAD_VALUE, 1085, "invalid attribute value")                                         \
    X(RES_NULL_NO_INDICATOR, 1086, "NULL value without an indicator")                                 \
    X(DESC_ERR_RECORD_RANGE, 1087, "record number above the highest")                                 \
    X(RES_UNKNOWN_ROW, 1088, "invalid bookmark or unknown current row")                               \
    X(TLVX_ERR_EXCEPTION, 1091, "an exception reached an entry point")                                \
    X(PARSE_TOO_DEEP, 1094, "nesting deeper than the evaluation limit")                               \
    X(CONV_INVALID_TIMESTAMP, 1143, "invalid timestamp value")                                        \
    X(CONV_BAD_HEX, 1154, "invalid hexadecimal text")                                                 \
    X(CONV_INVALID_DATE, 1155, "invalid date value")                                                  \
    X(CONV_INVALID_TIME, 1161, "invalid time value")                                                  \
    X(CONV_NULL_NO_CLEARED_FORM, 1165, "NULL value with no cleared form for the target")

#define TLVX_DEFINE_CODE(name, code, text) inline constexpr int name = code;
TLVX_INTERNAL_CODES(TLVX_DEFINE_CODE)
#undef TLVX_DEFINE_CODE

// Success, as the code-returning functions give it.
inline constexpr int TLVX_OK = 0;
