// QuickBase's millisecond texts (dates and timestamps since 1970 UTC, times of
// day since midnight) to and from ODBC date/time structures. Timestamps use the
// process's local zone (through convert/clock.h) and the connection's minute offset.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/clock.h"

// The leading integer of a text as 64 bits (blanks and a sign accepted, the rest
// ignored); 0 when there is none or it does not fit.
int64_t parseMilliseconds(std::string_view text);

void strMilliSecondsToDate(std::string_view text, DATE_STRUCT* out);
void strMilliSecondsToTime(std::string_view text, TIME_STRUCT* out);
std::string strMilliSecondsToStrTime(std::string_view text);
// minuteOffset: the connection's TIMEZONEOFFSET, removed again on reading so a
// timestamp written with it reads back unchanged.
void strMilliSecondsToTimestamp(std::string_view text, TIMESTAMP_STRUCT* out, int32_t minuteOffset = 0);
// The same without a minute offset, the local time as toLocalSeconds with
// `mark` gives it (a read outside a zone hold).
void strMilliSecondsToTimestamp(std::string_view text, TIMESTAMP_STRUCT* out, tlvxclock::ZoneMark& mark);

// The text DateToChar, TimeToChar and TimestampToChar write of the values
// above (no minute offset), written straight from the millisecond text into
// out (11, 9 and 24 bytes at least); its length. The timestamp's local time
// is as toLocalSeconds with `mark` gives it.
int strMilliSecondsToDateText(std::string_view text, char* out);
int strMilliSecondsToTimeText(std::string_view text, char* out);
int strMilliSecondsToTimestampText(std::string_view text, char* out, tlvxclock::ZoneMark& mark);

int64_t gday(const DATE_STRUCT& date);
int64_t hundredsOfSecondsFromDate(const DATE_STRUCT& date);
std::string DateToMilliseconds(const DATE_STRUCT& date);
std::string sqlTimeStampToMilliseconds(const TIMESTAMP_STRUCT& ts, bool utc, int32_t minuteOffset);

// Two helpers kept for the interface; nothing in the driver calls them.
// strDateToDate reads "mm-dd-yyyy": month from characters 0 and 1, day from 3
// and 4, year from 6 to 9, each through STOI (a part beyond the text reads as 0).
void strDateToDate(const std::string& text, DATE_STRUCT* out);
// The unpadded year-month-day text of a timestamp's date ("2024-1-31").
std::string sqlTimeStampToYYYYMMDD(const TIMESTAMP_STRUCT& ts);
