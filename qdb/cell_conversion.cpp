// Cell texts to C types. Numbers are read with std::from_chars, so the host's
// locale never changes them, and a value that does not fit its type is
// reported instead of being altered.
#include "qdb/cell_conversion.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "convert/qb_datetime.h"
#include "convert/qb_numeric.h"
#include "base/internal_codes.h"
#include "convert/text_to_values.h"
#include "qdb/qdb.h"
#include "qdb/table_def.h"
#include "sql/statement_record.h"

namespace {

void setLength(int64_t* lengthOrIndicator, int64_t value) {
    if (lengthOrIndicator) *lengthOrIndicator = value;
}

// The number a cell holds: blanks around it and a leading "+" allowed, nothing
// else. False when the text is no number.
bool readDouble(const std::string& text, double& value) {
    // Both searches fail only for a text that is empty or all blanks, so end is used only after
    // start has been checked.
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (start == std::string::npos) return false;
    // std::from_chars takes a leading "-" but no "+", so the plus is stepped over first.
    if (text[start] == '+') ++start;
    const char* first = text.data() + start;
    const char* last = text.data() + end + 1;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be used up, which refuses "12abc"; the finite check refuses "inf" and
    // "nan", which std::from_chars would accept.
    return ec == std::errc() && ptr == last && std::isfinite(value);
}

bool isNumericColumn(const QDBCOLUMNDEF& column) {
    return column.qbType == FT_NUMBER || column.qbType == FT_PERCENT || column.qbType == FT_REFERENCE;
}

// The count lives on the statement being fetched; without a connection or a current statement it
// is dropped.
void setRemaining(QDBTABLEDEF* table, int64_t remaining) {
    if (table->qdb && table->qdb->currentStatement) table->qdb->currentStatement->fetch.getDataRemaining = remaining;
}

}  // namespace

// Copies a cell as text or bytes, starting at offset. It returns 0 when done, 2 when the piece was
// cut, 4 when a number cannot be given, and 100 when earlier calls already took everything.
// table->qdb must not be null.
short convertStringToSQLChar(QDBTABLEDEF* table, unsigned short column, const std::string& text, short cType,
                             void* buffer, int64_t bufferLength, int64_t* lengthOrIndicator, int64_t offset) {
    const int64_t terminator = cType == SQL_C_BINARY ? 0 : 1;
    const QDBCOLUMNDEF* def = table->column(column);
    // With textNull set an empty cell is null for every column; otherwise an empty text column
    // gives a zero-length string.
    if (table->qdb->textNull && text.empty()) {
        setLength(lengthOrIndicator, SQL_NULL_DATA);
        return 0;
    }
    // An empty number is null whatever textNull says, and so is one the formatter refuses. The
    // offset plays no part, since a number is given whole or not at all: "12345" needs a
    // bufferLength of 6 as characters, but 5 as SQL_C_BINARY.
    if (def && isNumericColumn(*def)) {
        std::string fitted;
        int code = 0;
        if (text.empty() || !formatStringForNumeric(fitted, text, static_cast<long>(bufferLength), def->scale, &code)) {
            setLength(lengthOrIndicator, SQL_NULL_DATA);
            return 0;
        }
        // Digits are never cut: a number that does not fit is not converted.
        if (code != 0 || static_cast<int64_t>(fitted.size()) + terminator > bufferLength) return 4;
        if (buffer) {
            std::memcpy(buffer, fitted.data(), fitted.size());
            if (terminator) static_cast<char*>(buffer)[fitted.size()] = '\0';
        }
        setLength(lengthOrIndicator, static_cast<int64_t>(fitted.size()));
        setRemaining(table, static_cast<int64_t>(fitted.size()));
        return 0;
    }
    const int64_t size = static_cast<int64_t>(text.size());
    if (offset < 0) offset = 0;
    short result = 0;
    std::string_view piece;
    if (bufferLength <= terminator) {
        // Nothing fits but the terminator.
    } else if (size > offset) {
        // The offset is below size here, so substr cannot throw, and it shortens the last piece by
        // itself when less than a bufferful is left.
        piece = std::string_view(text).substr(static_cast<size_t>(offset), static_cast<size_t>(bufferLength - terminator));
    } else if (offset > 0) {
        // The offset has reached the end of the text. An empty text at offset 0 does not come here
        // and succeeds as an empty string.
        result = 100;
    }
    // After a result of 100 the buffer is left as it was.
    if (bufferLength > 0 && result == 0 && buffer) {
        if (!piece.empty()) std::memcpy(buffer, piece.data(), piece.size());
        if (terminator) static_cast<char*>(buffer)[piece.size()] = '\0';
    }
    // This is what was left before this piece, not the number of bytes copied: size 10 at offset 4
    // reports 6.
    setLength(lengthOrIndicator, size > offset ? size - offset : 0);
    // With size 10, offset 4 and a character buffer of 4, three bytes fit and 7 < 10 gives 2. The
    // next call, at offset 7, takes the last three and gives 0.
    if (result == 0 && size > offset + bufferLength - terminator) result = 2;
    setRemaining(table, size > offset ? size - offset : 0);
    return result;
}

short convertStringToSQLCType(QDBTABLEDEF* table, unsigned short column, const std::string& text, short cType,
                              void* buffer, int64_t bufferLength, int64_t* lengthOrIndicator, int64_t offset) {
    // The text types go first because their empty cells follow the rules of
    // convertStringToSQLChar; for the types below, an empty cell is null. SQL_C_BIT is also
    // delivered as text.
    switch (cType) {
    case SQL_C_BIT:
    case SQL_LONGVARCHAR:
    case SQL_C_CHAR:
    case SQL_VARCHAR:
        return convertStringToSQLChar(table, column, text, cType, buffer, bufferLength, lengthOrIndicator, offset);
    default:
        break;
    }
    if (text.empty()) {
        setLength(lengthOrIndicator, SQL_NULL_DATA);
        return 0;
    }
    // The fixed-size types do not look at bufferLength or offset, so the buffer must hold the
    // whole C type. A null buffer still gets the length and the result code.
    switch (cType) {
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT value{};
        // Any code but 0 refuses the value, unlike SQL_C_SBIGINT below, which keeps a truncated
        // one.
        if (CharToNumeric(text.data(), static_cast<SQLLEN>(text.size()), &value) != 0) return 4;
        if (buffer) std::memcpy(buffer, &value, sizeof(value));
        setLength(lengthOrIndicator, sizeof(SQL_NUMERIC_STRUCT));
        return 0;
    }
    case SQL_C_LONG: {
        // The evaluator's INTEGER slot: a whole number held as an 8-byte double.
        double value = 0;
        // The bound is 2^63, so the whole part stays within the range of a 64-bit integer.
        if (!readDouble(text, value) || std::fabs(value) >= 9223372036854775808.0) return 4;
        const double whole = std::trunc(value);
        if (buffer) std::memcpy(buffer, &whole, sizeof(whole));
        setLength(lengthOrIndicator, sizeof(double));
        // A lost fraction is reported, not refused: "2.75" stores 2.0 and returns 2, while "3"
        // returns 0.
        return whole == value ? 0 : 2;
    }
    case SQL_C_SBIGINT: {
        int64_t value = 0;
        const int code = CharToSignedBigInt(text.data(), static_cast<SQLLEN>(text.size()), &value);
        // A truncated value is still stored and returned with 2; other codes mean there is nothing
        // to store.
        if (code != 0 && code != TLVX_ERR_TRUNCATED) return 4;
        if (buffer) std::memcpy(buffer, &value, sizeof(value));
        setLength(lengthOrIndicator, sizeof(int64_t));
        return code == TLVX_ERR_TRUNCATED ? 2 : 0;
    }
    // Both types store an 8-byte double, so an SQL_C_FLOAT target needs eight bytes as well.
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: {
        double value = 0;
        if (!readDouble(text, value)) return 4;
        if (buffer) std::memcpy(buffer, &value, sizeof(value));
        setLength(lengthOrIndicator, sizeof(double));
        return 0;
    }
    case SQL_C_DATE: {
        // Zeroed first, here and for the time and timestamp, so a field the helper does not set
        // goes out as 0.
        DATE_STRUCT value{};
        strMilliSecondsToDate(text, &value);
        if (buffer) std::memcpy(buffer, &value, sizeof(value));
        setLength(lengthOrIndicator, sizeof(DATE_STRUCT));
        return 0;
    }
    case SQL_C_TIME: {
        TIME_STRUCT value{};
        strMilliSecondsToTime(text, &value);
        if (buffer) std::memcpy(buffer, &value, sizeof(value));
        setLength(lengthOrIndicator, sizeof(TIME_STRUCT));
        return 0;
    }
    case SQL_C_TIMESTAMP: {
        TIMESTAMP_STRUCT value{};
        strMilliSecondsToTimestamp(text, &value);
        if (buffer) std::memcpy(buffer, &value, sizeof(value));
        setLength(lengthOrIndicator, sizeof(TIMESTAMP_STRUCT));
        return 0;
    }
    case SQL_C_BINARY: {
        const QDBCOLUMNDEF* def = table->column(column);
        // Only an SQL_LONGVARBINARY column goes to readAttachment. In other columns, or an unknown
        // one, the cell's own bytes are copied without a NUL.
        if (!def || def->sqlType != SQL_LONGVARBINARY)
            return convertStringToSQLChar(table, column, text, cType, buffer, bufferLength, lengthOrIndicator, offset);
        return table->qdb->cache.readAttachment(table, column, text, buffer, bufferLength, lengthOrIndicator, offset);
    }
    // Reached only with a non-empty cell; an empty one has already been answered as null, even for
    // a type not listed here.
    default:
        return 4;
    }
}
