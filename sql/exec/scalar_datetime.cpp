// The date and time functions. Calendar work (weekdays, days of the year,
// adding days and months) is proleptic Gregorian arithmetic, so every year
// from 1 to 9999 works; the local zone (through the clock wrapper) gives the
// current date and time and the instants that TIMESTAMPDIFF subtracts.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/internal_codes.h"
#include "convert/clock.h"
#include "convert/text_to_values.h"
#include "sql/exec/scalar_functions.h"
#include "sql/check/scalar_table.h"

using scalar::textOf;

namespace {


// Indexed by Civil::weekday(), which counts from Sunday as 0, so the order of the names must not
// change.
const char* const dayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed by the month less one, so callers must have a month from 1 to 12 before they look here.
const char* const monthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// A broken-down value: the fields of a date or a timestamp.
struct Civil {
    // Wide and signed, so that a year computed outside 1 to 9999 is still held exactly until
    // putTimestamp refuses it. There is no field for fractions of a second.
    int64_t year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t days() const { return tlvxclock::daysFromCivil(year, month, day); }
    // Adding 4 makes day number 0 a Thursday, as January 1, 1970 was. floorMod keeps earlier days
    // in 0 to 6: day -5 gives -1, which becomes 6, Saturday.
    int weekday() const { return static_cast<int>(tlvxclock::floorMod(days() + 4, 7)); }  // Sunday 0
    // Counted from zero: January 1 gives 0, December 31 gives 364 or 365 in a leap year.
    int yearDay() const { return static_cast<int>(days() - tlvxclock::daysFromCivil(year, 1, 1)); }
};

Civil today() {
    std::tm now{};
    // The clock is read once, so the date and the time belong to the same instant even around
    // midnight.
    tlvxclock::toLocal(tlvxclock::nowSeconds(), now);
    Civil c;
    c.year = now.tm_year + 1900;
    c.month = static_cast<unsigned>(now.tm_mon + 1);
    c.day = static_cast<unsigned>(now.tm_mday);
    c.hour = static_cast<unsigned>(now.tm_hour);
    c.minute = static_cast<unsigned>(now.tm_min);
    // A tm may carry second 60 for a leap second; it is held at 59, the highest second
    // MakeTimestamp accepts.
    c.second = static_cast<unsigned>(std::min(now.tm_sec, 59));
    return c;
}

// Text is parsed and a timestamp loses its time of day. Known types that hold no date give the
// wrong-kind code, unknown ones the not-supported code. The output is written only on success.
[[nodiscard]] int MakeDate(const SQLNODE* v, Civil& out) {
    DATE_STRUCT d{};
    switch (v->valueType) {
    case TLVX_CHAR: {
        const int rc = CharToDate(textOf(v), SQL_NTS, &d);
        if (rc) return rc;
        break;
    }
    case TLVX_DATE: d = v->value.date; break;
    case TLVX_TIMESTAMP: d = {v->value.timestamp.year, v->value.timestamp.month, v->value.timestamp.day}; break;
    case TLVX_BINARY:
    case TLVX_NUMERIC:
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
    case TLVX_TIME: return TLVX_ERR_WRONG_KIND;
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
    // Applies to stored dates as well as parsed text, so weekday and day-of-year arithmetic runs
    // only on days that exist.
    if (!isValidDay(d.year, d.month, d.day)) return CODE_INVALID_DATE_VALUE;
    out = Civil{d.year, d.month, d.day, 0, 0, 0};
    return 0;
}

// Brings the arguments of TIMESTAMPADD, TIMESTAMPDIFF and EXTRACT to one form, so those functions
// need no cases for the argument's type.
[[nodiscard]] int MakeTimestamp(const SQLNODE* v, Civil& out) {
    TIMESTAMP_STRUCT t{};
    switch (v->valueType) {
    case TLVX_CHAR: {
        const int rc = CharToTimestamp(textOf(v), SQL_NTS, &t);
        if (rc) return rc;
        break;
    }
    // A date alone stands for its midnight.
    case TLVX_DATE: t = {v->value.date.year, v->value.date.month, v->value.date.day, 0, 0, 0, 0}; break;
    case TLVX_TIME: {
        // A time alone is placed on the current local day, so the result depends on when the
        // statement runs.
        const Civil now = today();
        t = {static_cast<SQLSMALLINT>(now.year),
             static_cast<SQLUSMALLINT>(now.month),
             static_cast<SQLUSMALLINT>(now.day),
             v->value.time.hour,
             v->value.time.minute,
             v->value.time.second,
             0};
        break;
    }
    case TLVX_TIMESTAMP: t = v->value.timestamp; break;
    case TLVX_BINARY:
    case TLVX_NUMERIC:
    case TLVX_INTEGER:
    case TLVX_DOUBLE: return TLVX_ERR_WRONG_KIND;
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
    if (!isValidDay(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return CODE_INVALID_TIMESTAMP_VALUE;
    // The fraction of a second is dropped here, and results built from this value carry a zero
    // fraction.
    out = Civil{t.year, t.month, t.day, t.hour, t.minute, t.second};
    return 0;
}

// The local instant of a wall-clock value.
bool localSeconds(const Civil& c, int64_t& seconds) {
    std::tm fields{};
    // A tm counts years from 1900 and months from 0, the reverse of the shifts made in today().
    fields.tm_year = static_cast<int>(c.year - 1900);
    fields.tm_mon = static_cast<int>(c.month) - 1;
    fields.tm_mday = static_cast<int>(c.day);
    fields.tm_hour = static_cast<int>(c.hour);
    fields.tm_min = static_cast<int>(c.minute);
    fields.tm_sec = static_cast<int>(c.second);
    return tlvxclock::fromLocal(fields, seconds);
}

[[nodiscard]] int putTimestamp(SQLNODE* call, const Civil& c) {
    // Must come before the casts: the year is 64 bits wide here and would be cut to 16. On failure
    // the node's value is left as it was.
    if (c.year < 1 || c.year > 9999) return CONV_OUT_OF_RANGE;
    call->value.timestamp = {static_cast<SQLSMALLINT>(c.year),
                             static_cast<SQLUSMALLINT>(c.month),
                             static_cast<SQLUSMALLINT>(c.day),
                             static_cast<SQLUSMALLINT>(c.hour),
                             static_cast<SQLUSMALLINT>(c.minute),
                             static_cast<SQLUSMALLINT>(c.second),
                             0};
    return 0;
}

Civil fromDaysAndSeconds(int64_t days, int64_t secondOfDay) {
    // The second count may be negative or longer than a day, and the whole days must be carried
    // before the next line reduces it. 86390 plus 20 seconds is 86410: one day forward and second
    // 10. 10 less 20 is -10: one day back and second 86390, which is 23:59:50.
    days += tlvxclock::floorDiv(secondOfDay, 86400);
    secondOfDay = tlvxclock::floorMod(secondOfDay, 86400);
    Civil c;
    tlvxclock::civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<unsigned>(secondOfDay / 3600);
    c.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
    c.second = static_cast<unsigned>(secondOfDay % 60);
    return c;
}

[[nodiscard]] int timestampAdd(SQLNODE* call, SQLNODE* countArg, SQLNODE* value) {
    double count = countArg->value.number;
    if (countArg->valueType == TLVX_CHAR || countArg->valueType == TLVX_NUMERIC) {
        // Text counts are parsed as a floating number first, so '1.5' is handled like the number
        // 1.5 and loses its fraction below.
        const int rc = CharToDouble(textOf(countArg), SQL_NTS, false, -1.7e308, 1.7e308, &count);
        if (rc) return rc;
    } else if (countArg->valueType != TLVX_INTEGER && countArg->valueType != TLVX_DOUBLE) {
        return TLVX_ERR_WRONG_KIND;
    }
    // Rounds toward zero: 1.9 adds 1 and -1.9 subtracts 1.
    count = std::trunc(count);
    // Written as a negated test so that NaN fails too. The bound makes the cast to an integer well
    // defined and keeps the products below, such as n * 3600, far inside 64 bits.
    if (!(std::fabs(count) < 2147483648.0)) return CONV_OUT_OF_RANGE;
    const int64_t n = static_cast<int64_t>(count);
    Civil c;
    int rc = MakeTimestamp(value, c);
    if (rc) return rc;
    const int64_t secondOfDay = c.hour * 3600 + c.minute * 60 + c.second;
    switch (call->scalar.interval) {
    // Units up to the hour are added to the second of the day, and the carry into days happens in
    // fromDaysAndSeconds. Days and weeks change the day number and keep the time of day.
    case INTERVAL_SECOND: return putTimestamp(call, fromDaysAndSeconds(c.days(), secondOfDay + n));
    case INTERVAL_MINUTE: return putTimestamp(call, fromDaysAndSeconds(c.days(), secondOfDay + n * 60));
    case INTERVAL_HOUR: return putTimestamp(call, fromDaysAndSeconds(c.days(), secondOfDay + n * 3600));
    case INTERVAL_DAY: return putTimestamp(call, fromDaysAndSeconds(c.days() + n, secondOfDay));
    case INTERVAL_WEEK: return putTimestamp(call, fromDaysAndSeconds(c.days() + 7 * n, secondOfDay));
    case INTERVAL_MONTH:
    case INTERVAL_QUARTER:
    case INTERVAL_YEAR: {
        const int16_t interval = call->scalar.interval;
        const int64_t months = interval == INTERVAL_MONTH ? n : interval == INTERVAL_QUARTER ? 3 * n : 12 * n;
        // Months are numbered from year 0 with January as 0, so one division settles the year
        // carry. January 2024 less one month is 24288 - 1 = 24287, which splits into year 2023 and
        // remainder 11, December. Floor division keeps the remainder in 0 to 11 for negative
        // totals too.
        const int64_t total = c.year * 12 + (c.month - 1) + months;
        const int64_t year = tlvxclock::floorDiv(total, 12);
        const unsigned month = static_cast<unsigned>(tlvxclock::floorMod(total, 12) + 1);
        if (year < 1 || year > 9999) return CONV_OUT_OF_RANGE;
        // A day past the month's end carries into the next month (January 31 plus
        // one month is early March).
        const int64_t days = tlvxclock::daysFromCivil(year, month, 1) + (c.day - 1);
        // January 31, 2023 plus one month starts at February 1 and goes 30 days on, to March 3,
        // with the time of day kept.
        return putTimestamp(call, fromDaysAndSeconds(days, secondOfDay));
    }
    default: return TLVX_ERR_WRONG_KIND;
    }
}

// The result is the second argument less the first, so it is negative when the second is earlier.
[[nodiscard]] int timestampDiff(SQLNODE* call, SQLNODE* from, SQLNODE* to) {
    Civil a, b;
    int rc = MakeTimestamp(from, a);
    if (!rc) rc = MakeTimestamp(to, b);
    if (rc) return rc;
    int64_t ta = 0, tb = 0;
    // Seconds to weeks are measured between local instants, so midnight to midnight over a 23-hour
    // day is 23 hours, not 24.
    if (!localSeconds(a, ta) || !localSeconds(b, tb)) return CODE_INVALID_TIMESTAMP_VALUE;
    const double seconds = static_cast<double>(tb - ta);
    // Only the month and year fields count: January 31 to February 1 is one month. The cast comes
    // first because subtracting unsigned months would wrap when the later date has the smaller
    // month.
    const int64_t months = (static_cast<int64_t>(b.month) - a.month) + 12 * (b.year - a.year);
    double& out = call->value.number;
    switch (call->scalar.interval) {
    case INTERVAL_SECOND: out = seconds; return 0;
    // Units from minutes to weeks keep their fraction: 90 seconds give 1.5 minutes.
    case INTERVAL_MINUTE: out = seconds / 60.0; return 0;
    case INTERVAL_HOUR: out = seconds / 3600.0; return 0;
    case INTERVAL_DAY: out = seconds / 86400.0; return 0;
    case INTERVAL_WEEK: out = seconds / 604800.0; return 0;
    case INTERVAL_MONTH: out = static_cast<double>(months); return 0;
    // Integer division drops part quarters toward zero: 5 months give 1, and -2 months give 0.
    case INTERVAL_QUARTER: out = static_cast<double>(months / 3); return 0;
    // Counts changes of the year number, so December 31 to January 1 is one year.
    case INTERVAL_YEAR: out = static_cast<double>(b.year - a.year); return 0;
    default: return TLVX_ERR_WRONG_KIND;
    }
}

// The time fields of a CHAR (parsed as a time), TIME or TIMESTAMP argument.
[[nodiscard]] int timeOf(const SQLNODE* v, TIME_STRUCT& t) {
    // A DATE is refused, whereas MakeTimestamp would take it as midnight.
    if (v->valueType == TLVX_CHAR) return CharToTime(textOf(v), SQL_NTS, &t);
    if (v->valueType == TLVX_TIME) t = v->value.time;
    else if (v->valueType == TLVX_TIMESTAMP)
        t = {v->value.timestamp.hour, v->value.timestamp.minute, v->value.timestamp.second};
    else
        return TLVX_ERR_WRONG_KIND;
    return 0;
}

// The date fields of a CHAR (parsed as a date), DATE or TIMESTAMP argument.
[[nodiscard]] int dateOf(const SQLNODE* v, DATE_STRUCT& d) {
    // Stored fields are passed on without the isValidDay test of MakeDate, which is why MONTHNAME
    // checks the month before it indexes the names.
    if (v->valueType == TLVX_CHAR) return CharToDate(textOf(v), SQL_NTS, &d);
    if (v->valueType == TLVX_DATE) d = v->value.date;
    else if (v->valueType == TLVX_TIMESTAMP)
        d = {v->value.timestamp.year, v->value.timestamp.month, v->value.timestamp.day};
    else
        return TLVX_ERR_WRONG_KIND;
    return 0;
}

}  // namespace

// The row picks the function, and the result goes into the member of the call's value that fits
// it: date, time, timestamp, number or text. A nonzero return is an error code.
int ComputeDateTimeScalar(ScalarContext&, SQLNODE* call, int row, SQLNODE** args) {
    double& out = call->value.number;
    switch (row) {
    case ROW_CURRENT_DATE:
    case ROW_CURDATE: {
        const Civil now = today();
        call->value.date = {static_cast<SQLSMALLINT>(now.year), static_cast<SQLUSMALLINT>(now.month),
                            static_cast<SQLUSMALLINT>(now.day)};
        return 0;
    }
    case ROW_CURRENT_TIME:
    case ROW_CURRENT_TIME_PRECISION:
    case ROW_CURTIME: {
        const Civil now = today();
        call->value.time = {static_cast<SQLUSMALLINT>(now.hour), static_cast<SQLUSMALLINT>(now.minute),
                            static_cast<SQLUSMALLINT>(now.second)};
        return 0;
    }
    case ROW_CURRENT_TIMESTAMP:
    case ROW_CURRENT_TIMESTAMP_PRECISION:
    case ROW_NOW: return putTimestamp(call, today());
    case ROW_DAYNAME:
    case ROW_DAYOFWEEK:
    case ROW_DAYOFYEAR:
    case ROW_WEEK: {
        Civil c;
        const int rc = MakeDate(args[0], c);
        if (rc) return rc;
        // Both are zero-based; DAYOFWEEK and DAYOFYEAR add 1, so Sunday is 1 and January 1 is 1.
        const int wday = c.weekday(), yday = c.yearDay();
        if (row == ROW_DAYNAME) return scalar::putText(call, dayNames[wday]);
        if (row == ROW_DAYOFWEEK) out = wday + 1;
        else if (row == ROW_DAYOFYEAR)
            out = yday + 1;
        else {
            // Back to the Sunday that starts the week, or to January 1.
            const int k = yday - std::min(yday, wday);
            // Rounding up counts a short first week as a full one. January 7, 2024 is a Sunday
            // with k = 6, so 6 / 7.0 rounds up to 1 and the week is 2; January 6 has k = 0 and
            // stays in week 1.
            out = 1 + std::ceil(k / 7.0);
        }
        return 0;
    }
    case ROW_EXTRACT: {
        Civil c;
        // Each part is read from a full timestamp, so the hour of a DATE is 0 and the year of a
        // TIME is the current one.
        const int rc = MakeTimestamp(args[0], c);
        if (rc) return rc;
        switch (call->scalar.datePart) {
        case 'D': out = c.day; return 0;
        case 'H': out = c.hour; return 0;
        case 'M': out = c.month; return 0;
        // Minutes use 'N' because 'M' is taken by the month.
        case 'N': out = c.minute; return 0;
        case 'S': out = c.second; return 0;
        case 'Y': out = static_cast<double>(c.year); return 0;
        default: return TLVX_ERR_WRONG_KIND;
        }
    }
    case ROW_HOUR_TEXT:
    case ROW_HOUR_TIME:
    case ROW_HOUR_TIMESTAMP:
    case ROW_MINUTE_TEXT:
    case ROW_MINUTE_TIME:
    case ROW_MINUTE_TIMESTAMP:
    case ROW_SECOND_TEXT:
    case ROW_SECOND_TIME:
    case ROW_SECOND_TIMESTAMP: {
        TIME_STRUCT t{};
        const int rc = timeOf(args[0], t);
        if (rc) return rc;
        // Relies on the numbering of the row constants: the hour rows, then the minute rows, then
        // the second rows. A constant added out of order would return the wrong field.
        out = row <= ROW_HOUR_TIMESTAMP ? t.hour : row <= ROW_MINUTE_TIMESTAMP ? t.minute : t.second;
        return 0;
    }
    case ROW_DAYOFMONTH_TEXT:
    case ROW_DAYOFMONTH_DATE:
    case ROW_DAYOFMONTH_TIMESTAMP:
    case ROW_MONTH_TEXT:
    case ROW_MONTH_DATE:
    case ROW_MONTH_TIMESTAMP:
    case ROW_MONTHNAME_TEXT:
    case ROW_MONTHNAME_DATE:
    case ROW_MONTHNAME_TIMESTAMP:
    case ROW_QUARTER_TEXT:
    case ROW_QUARTER_DATE:
    case ROW_QUARTER_TIMESTAMP:
    case ROW_YEAR_TEXT:
    case ROW_YEAR_DATE:
    case ROW_YEAR_TIMESTAMP: {
        DATE_STRUCT d{};
        const int rc = dateOf(args[0], d);
        if (rc) return rc;
        // The same dependence on row order: day of month, month, month name, quarter, year. For
        // the quarter, November gives (11 - 1) / 3 + 1 = 4.
        if (row <= ROW_DAYOFMONTH_TIMESTAMP) out = d.day;
        else if (row <= ROW_MONTH_TIMESTAMP)
            out = d.month;
        else if (row <= ROW_MONTHNAME_TIMESTAMP)
            return scalar::putText(call, d.month >= 1 && d.month <= 12 ? monthNames[d.month - 1] : "");
        else if (row <= ROW_QUARTER_TIMESTAMP)
            out = (d.month - 1) / 3 + 1;
        else
            out = d.year;
        return 0;
    }
    // The interval unit is not among the arguments but on the call node; here the count comes
    // first and the date or time second.
    case ROW_TIMESTAMPADD: return timestampAdd(call, args[0], args[1]);
    case ROW_TIMESTAMPDIFF: return timestampDiff(call, args[0], args[1]);
    default: return 0;
    }
}
