// Internal codes of the result side. They reach applications through the
// diagnostic functions' default text for codes above 1000.
#pragma once

inline constexpr int RES_NO_MEMORY = 1001;
inline constexpr int RES_TRUNCATED = 1002;
inline constexpr int RES_NOT_SUPPORTED = 1003;
inline constexpr int RES_NO_RESULT = 1007;        // no result, one already open, or data pending
inline constexpr int RES_BAD_COLUMN = 1008;       // column number out of range
inline constexpr int RES_BAD_ARGUMENT = 1010;
inline constexpr int RES_NOT_DESCRIBABLE = 1019;
inline constexpr int RES_NO_TYPE_ROW = 1020;
inline constexpr int RES_NO_DATA = 1038;
inline constexpr int RES_NOT_SCROLLABLE = 1071;
inline constexpr int RES_ROW_DELETED = 1074;
inline constexpr int RES_NULL_NO_INDICATOR = 1086;
inline constexpr int RES_UNKNOWN_ROW = 1088;
