// One stored cell text as a C value: text copied in parts at an offset with
// ODBC's length and truncation rules, numbers parsed whole and without the
// host's locale, dates and times from the service's millisecond texts. What
// the cell's column decides comes in as plain values; the record cache
// supplies them.
#pragma once

#include <cstdint>
#include <string_view>

// What a cell is read as.
enum class CellForm : uint8_t {
    Text,         // characters from an offset on, with a terminator
    Bytes,        // the text's bytes from an offset on, without one
    Numeric,      // SQL_NUMERIC_STRUCT
    WholeNumber,  // a whole number held as an 8-byte double: a fraction is dropped, and said
    BigInt,       // int64_t
    Double,       // double
    Date,         // DATE_STRUCT
    Time,         // TIME_STRUCT
    Timestamp,    // TIMESTAMP_STRUCT
};

enum class CellResult : uint8_t {
    Done,          // converted (NULL included)
    Truncated,     // more at a larger offset, or a fraction dropped
    NotConverted,  // not a number, or outside the type's range
    NoData,        // nothing left at this offset
};

// What the cell's column says about its text.
struct CellColumn {
    bool emptyIsNull = false;  // an empty text reads as NULL (TEXTNULL)
    bool number = false;       // a number field: fitted to its scale, never cut
    int32_t scale = 0;
};

// Where the value goes. `remaining`, when given, receives the bytes left at
// this offset of a text or bytes read.
struct CellBuffer {
    void* data = nullptr;
    int64_t length = 0;
    int64_t* lengthOrIndicator = nullptr;
    int64_t* remaining = nullptr;
};

// The Double (`whole`: WholeNumber) form of a plain number text
// ([-]digits[.digits], at most 15 digits; no blank, "+" or exponent), read
// without the general parse: 1 for the empty text (NULL), 0 read into
// `value` (the same double convertCell gives), -1 for any other text.
int PlainCellDouble(std::string_view text, bool whole, double& value);

// `offset`: the bytes earlier calls handed out for this cell (Text and Bytes).
// An empty text is NULL, but as Text of a column that is no number field and
// not emptyIsNull, where it is the empty string.
CellResult convertCell(std::string_view text, CellForm form, const CellColumn& column, const CellBuffer& out,
                       int64_t offset);
