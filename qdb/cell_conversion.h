// One cached cell text as an ODBC C value: text copied piecewise with ODBC's
// length and truncation rules, numbers parsed whole and without the host's
// locale, dates and times from the service's millisecond texts.
#pragma once

#include <cstdint>
#include <string>

struct QDBTABLEDEF;

// Results: 0 converted (NULL included); 2 truncated (more at a larger offset,
// or a fraction dropped); 4 cannot be converted (not a number, or out of the
// type's range); 100 nothing left at this offset.
[[nodiscard]] short convertStringToSQLCType(QDBTABLEDEF* table, unsigned short column, const std::string& text, short cType,
                              void* buffer, int64_t bufferLength, int64_t* lengthOrIndicator, int64_t offset);
// The text and binary copies of convertStringToSQLCType: 0, 2, 4 or 100.
[[nodiscard]] short convertStringToSQLChar(QDBTABLEDEF* table, unsigned short column, const std::string& text, short cType,
                             void* buffer, int64_t bufferLength, int64_t* lengthOrIndicator, int64_t offset);
