// Cell texts to C values. Numbers are read with std::from_chars, so the host's
// locale never changes them, and a value that does not fit its type is
// reported instead of being altered.
#include "convert/cell_conversion.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "base/internal_codes.h"
#include "convert/digit_words.h"
#include "convert/qb_datetime.h"
#include "convert/qb_numeric.h"
#include "convert/text_to_values.h"

namespace {

void setLength(const CellBuffer& out, int64_t value) {
    if (out.lengthOrIndicator) *out.lengthOrIndicator = value;
}

void setRemaining(const CellBuffer& out, int64_t value) {
    if (out.remaining) *out.remaining = value;
}

// The number a cell holds: blanks around it and a leading "+" allowed, nothing
// else. False when the text is no number.
bool readDouble(std::string_view text, double& value) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    const size_t end = text.find_last_not_of(" \t");
    const char* first = text.data() + start + (text[start] == '+' ? 1 : 0);
    const char* last = text.data() + end + 1;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && std::isfinite(value);
}

template <typename Value>
CellResult put(const CellBuffer& out, const Value& value, CellResult result = CellResult::Done) {
    if (out.data) std::memcpy(out.data, &value, sizeof(value));
    setLength(out, sizeof(Value));
    return result;
}

// A plain number text ([-]digits[.digits]) rounded half away from zero to
// `decimals` fraction digits; empty for any other text.
std::string roundedNumber(std::string_view text, size_t decimals) {
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t point = text.find('.');
    const size_t integerEnd = point == std::string_view::npos ? text.size() : point;
    if (integerEnd == sign) return {};
    for (size_t i = sign; i < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && i != point) return {};
    std::string digits(text.substr(sign, integerEnd - sign));
    const std::string_view fraction = point == std::string_view::npos ? std::string_view()
                                                                      : text.substr(point + 1);
    digits.append(fraction.substr(0, decimals));
    digits.append(decimals > fraction.size() ? decimals - fraction.size() : 0, '0');
    if (fraction.size() > decimals && fraction[decimals] >= '5') {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    std::string rounded(sign ? "-" : "");
    rounded.append(digits, 0, digits.size() - decimals);
    if (decimals) rounded.append(".").append(digits, digits.size() - decimals, decimals);
    return rounded;
}

// A number field's text: every stored digit when the buffer holds them, else
// rounded to the decimals that fit and said (01004); refused when not even
// its integer digits fit.
CellResult numberText(std::string_view text, const CellColumn& column, const CellBuffer& out, int64_t terminator) {
    std::string_view fitted;
    int code = 0;
    if (text.empty() ||
        !formatStringForNumeric(fitted, text, static_cast<long>(out.length), column.scale, &code)) {
        setLength(out, SQL_NULL_DATA);
        return CellResult::Done;
    }
    if (code != 0 || out.length <= terminator) return CellResult::NotConverted;
    CellResult result = CellResult::Done;
    std::string rounded;
    const int64_t room = out.length - terminator;
    if (static_cast<int64_t>(fitted.size()) > room) {
        const size_t point = fitted.find('.');
        if (point == std::string_view::npos) return CellResult::NotConverted;
        // Fewer decimals until the rounded text fits (a carry may add a digit).
        for (size_t decimals = fitted.size() - point - 1; decimals-- > 0;) {
            rounded = roundedNumber(fitted, decimals);
            if (rounded.empty() || static_cast<int64_t>(rounded.size()) <= room) break;
            rounded.clear();
        }
        if (rounded.empty()) return CellResult::NotConverted;
        result = CellResult::Truncated;
    }
    const std::string_view piece = result == CellResult::Done ? fitted : std::string_view(rounded);
    if (out.data) {
        std::memcpy(out.data, piece.data(), piece.size());
        if (terminator) static_cast<char*>(out.data)[piece.size()] = '\0';
    }
    setLength(out, static_cast<int64_t>(fitted.size()));
    setRemaining(out, static_cast<int64_t>(fitted.size()));
    return result;
}

// Text or bytes from `offset` on, as much as the buffer holds.
CellResult copyAt(std::string_view text, const CellColumn& column, const CellBuffer& out, int64_t offset,
                  int64_t terminator) {
    if (column.emptyIsNull && text.empty()) {
        setLength(out, SQL_NULL_DATA);
        return CellResult::Done;
    }
    if (column.number) return numberText(text, column, out, terminator);
    const int64_t size = static_cast<int64_t>(text.size());
    if (offset < 0) offset = 0;
    CellResult result = CellResult::Done;
    std::string_view part;
    if (out.length <= terminator) {
        // Nothing fits but the terminator.
    } else if (size > offset) {
        part = text.substr(static_cast<size_t>(offset), static_cast<size_t>(out.length - terminator));
    } else if (offset > 0) {
        result = CellResult::NoData;
    }
    if (out.length > 0 && result == CellResult::Done && out.data) {
        if (!part.empty()) std::memcpy(out.data, part.data(), part.size());
        if (terminator) static_cast<char*>(out.data)[part.size()] = '\0';
    }
    const int64_t left = size > offset ? size - offset : 0;
    setLength(out, left);
    if (result == CellResult::Done && size > offset + out.length - terminator) result = CellResult::Truncated;
    setRemaining(out, left);
    return result;
}

}  // namespace

CellResult convertCell(std::string_view text, CellForm form, const CellColumn& column, const CellBuffer& out,
                       int64_t offset) {
    if (form == CellForm::Text) return copyAt(text, column, out, offset, 1);
    if (text.empty()) {
        setLength(out, SQL_NULL_DATA);
        return CellResult::Done;
    }
    switch (form) {
    case CellForm::Bytes: return copyAt(text, column, out, offset, 0);
    case CellForm::Numeric: {
        SQL_NUMERIC_STRUCT value{};
        if (CharToNumeric(text.data(), static_cast<SQLLEN>(text.size()), &value) != 0)
            return CellResult::NotConverted;
        return put(out, value);
    }
    case CellForm::WholeNumber: {
        double value = 0;
        if (!readDouble(text, value) || std::fabs(value) >= 9223372036854775808.0) return CellResult::NotConverted;
        const double whole = std::trunc(value);
        return put(out, whole, whole == value ? CellResult::Done : CellResult::Truncated);
    }
    case CellForm::BigInt: {
        int64_t value = 0;
        const int code = CharToSignedBigInt(text.data(), static_cast<SQLLEN>(text.size()), &value);
        if (code != 0 && code != TLVX_ERR_TRUNCATED) return CellResult::NotConverted;
        return put(out, value, code == TLVX_ERR_TRUNCATED ? CellResult::Truncated : CellResult::Done);
    }
    case CellForm::Double: {
        double value = 0;
        if (!readDouble(text, value)) return CellResult::NotConverted;
        return put(out, value);
    }
    case CellForm::Date: {
        DATE_STRUCT value{};
        strMilliSecondsToDate(text, &value);
        return put(out, value);
    }
    case CellForm::Time: {
        TIME_STRUCT value{};
        strMilliSecondsToTime(text, &value);
        return put(out, value);
    }
    case CellForm::Timestamp: {
        TIMESTAMP_STRUCT value{};
        strMilliSecondsToTimestamp(text, &value);
        return put(out, value);
    }
    case CellForm::Text: break;
    }
    return CellResult::NotConverted;
}

// Below 2^53 the digits are exact, and so are the powers of ten up to
// 10^22: one correctly rounded division gives the correctly rounded value
// std::from_chars reads.
int PlainCellDouble(std::string_view text, bool whole, double& value) {
    if (text.empty()) return 1;
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (negative) ++p;
    // A whole number (a duration, a count) read at once.
    uint64_t digits = 0;
    if (end - p <= 15 && digitwords::readDigits(p, static_cast<size_t>(end - p), digits)) {
        const double v = static_cast<double>(digits);
        value = negative ? -v : v;
        return 0;
    }
    // The integer digits, then a point and at least one decimal: at most 15
    // digits in all.
    const char* const first = p;
    p = AddDigitRun(p, end, digits);
    const size_t integer = static_cast<size_t>(p - first);
    if (integer == 0 || integer > 15) return -1;
    size_t decimals = 0;
    if (p < end) {
        if (whole || *p != '.') return -1;
        const char* const fraction = ++p;
        p = AddDigitRun(p, end, digits);
        decimals = static_cast<size_t>(p - fraction);
        if (p != end || decimals == 0 || integer + decimals > 15) return -1;
    }
    static constexpr double tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double v = static_cast<double>(digits);
    if (decimals > 0) v /= tens[decimals];
    value = negative ? -v : v;
    return 0;
}
