// convertSQLCTypeToString: an ODBC C value rendered as the text QuickBase
// receives in records and criteria (numbers in decimal, dates and timestamps as
// millisecond texts, times as hh:mm:ss). Used by the record cache and write-back.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

// The empty text for NULL. unsupported (optional) is set to true when the C type
// has no QuickBase text, so callers can refuse instead of writing an empty value.
std::string convertSQLCTypeToString(SQLSMALLINT* cType, void** value, SQLLEN* length, bool utc,
                                    int32_t minuteOffset, bool* unsupported = nullptr);

// The "%.15g" text of a number with its exponent written out as digits
// (1e+20 as 100000000000000000000), the only form the service reads whole.
std::string PlainDoubleText(double value);
