// The cells of a query row: a character or binary column asked for as
// SQL_C_CHAR or SQL_C_BINARY is read straight from the record cache, piece by
// piece; every other value is evaluated and converted.
#include "base/internal_codes.h"
#include "convert/bcd.h"
#include "convert/clock.h"
#include "convert/qb_datetime.h"
#include "convert/to_c_types.h"
#include "convert/values_to_text.h"
#include "qdb/qdb.h"
#include "qdb/record_reading.h"
#include "results/cells.h"
#include "results/seams.h"
#include "sql/node.h"
#include "sql/sqltype.h"
#include "sql/statement_record.h"
#include "sql/check/column_resolution.h"
#include "sql/type_adjust.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// A cell that cannot be delivered fails its call whatever the code (a read
// code such as 100 or 4 too).
[[nodiscard]] SQLRETURN fail(STMT* s, int code) {
    (void)s->error.set(code);
    return SQL_ERROR;
}

SQLNODE* selectOf(STMT* s) {
    if (!s->parseTree || s->parseTree->empty() || !s->parseTree->front()) return nullptr;
    SQLNODE* node = s->parseTree->front()->root.statement;
    return node && node->nodeKind == NODE_SELECT ? node : nullptr;
}

// Which cell a conversion failed or was cut on: its code alone does not say.
void nameCell(STMT* s, const SQLNODE* expr, const CellTarget& t) {
    s->error.setDetail("result column " + std::to_string(t.column));
    if (expr->nodeKind == NODE_COLUMN && expr->column.columnName)
        s->error.appendDetail(std::string(" (") + expr->column.columnName + ")");
}

[[nodiscard]] SQLRETURN directRead(STMT* s, SQLNODE* expr, const CellTarget& t) {
    SQLNODE* tableNode = expr->column.tableNode;
    const int valueType = expr->valueType;
    SQLLEN valueLength = 0;
    if (tableNode && tableNode->table.nullRow) {
        if (t.cType == SQL_C_CHAR && t.buffer && t.bufferLength > 0) *static_cast<char*>(t.buffer) = '\0';
        valueLength = SQL_NULL_DATA;
    } else {
        QDBTABLEDEF* table = tableNode ? tableNode->table.tableDef : nullptr;
        const CellRead read = QDBGetData(
            table, static_cast<unsigned short>(expr->column.columnIndex), s->fetch.getDataOffset,
            t.cType == SQL_C_BINARY ? CellForm::Bytes : CellForm::Text, t.buffer, t.bufferLength, &valueLength);
        if (read == CellRead::Done || read == CellRead::Truncated) s->inTransaction = true;
        if (read == CellRead::Truncated) {
            (void)s->error.set(TLVX_ERR_TRUNCATED);  // returned once the piece is counted
            nameCell(s, expr, t);
        } else if (read == CellRead::NoData &&
                   ((valueType == TLVX_CHAR && (t.cType == SQL_C_CHAR || t.cType == SQL_C_BINARY)) ||
                    (valueType == TLVX_BINARY && t.cType == SQL_C_BINARY))) {
            return s->error.set(RES_NO_DATA);
        } else if (read != CellRead::Done) {
            if (s->dbc->qdb) QDBGetErrorMessage(s->dbc->qdb, s->error);
            return fail(s, readCode(read));
        }
    }
    if (valueLength == SQL_NULL_DATA) {
        if (!t.indicator) return fail(s, RES_NULL_NO_INDICATOR);
        *t.indicator = SQL_NULL_DATA;
        endPiece(s, t, 0);
        return SQL_SUCCESS;
    }
    if (t.indicator) *t.indicator = 0;
    if (t.length)
        *t.length = t.getDataCall && s->error.code() == TLVX_ERR_TRUNCATED ? s->fetch.getDataRemaining
                                                                           : valueLength;
    if (valueLength < t.bufferLength) {
        if (valueLength > 0) s->fetch.getDataOffset += valueLength;
    } else if (t.cType == SQL_C_CHAR) {
        if (t.bufferLength > 0) s->fetch.getDataOffset += t.bufferLength - 1;
    } else {
        s->fetch.getDataOffset += t.bufferLength;
    }
    if (s->error.code() == TLVX_ERR_TRUNCATED) return sqlReturnOf(TLVX_ERR_TRUNCATED);
    endPiece(s, t, 0);
    return SQL_SUCCESS;
}

// A number column read as SQL_C_CHAR whose stored text is the text the
// evaluation would write and fits the buffer whole: copied as it is stored,
// with the result that path gives. False: nothing done, take that path (a
// record that cannot be read is an error there as here).
bool storedNumberText(STMT* s, SQLNODE* expr, const CellTarget& t, SQLRETURN& result) {
    SQLNODE* tableNode = expr->column.tableNode;
    if (!tableNode || tableNode->nodeKind != NODE_TABLE || tableNode->table.nullRow ||
        !tableNode->table.tableDef || expr->column.columnIndex < 0)
        return false;
    std::string_view text;
    CellRead read = CellRead::Done;
    if (!QDBNumberText(tableNode->table.tableDef, static_cast<unsigned short>(expr->column.columnIndex),
                       expr->valueType == TLVX_INTEGER, text, read)) {
        if (read == CellRead::Done) return false;
        if (s->dbc->qdb) QDBGetErrorMessage(s->dbc->qdb, s->error);
        result = fail(s, readCode(read));
        return true;
    }
    const SQLLEN n = static_cast<SQLLEN>(text.size());
    // A cut number keeps to the evaluated path's rules.
    if (t.buffer && t.bufferLength <= n) return false;
    s->inTransaction = true;
    if (t.indicator) *t.indicator = 0;
    if (t.buffer) {
        std::memcpy(t.buffer, text.data(), text.size());
        static_cast<char*>(t.buffer)[n] = '\0';
    }
    if (t.length) *t.length = n;
    s->error.clearCode();
    endPiece(s, t, 0);
    result = SQL_SUCCESS;
    return true;
}

// The C type a number is delivered as when SQL_C_DEFAULT or SQL_C_BINARY is asked.
[[nodiscard]] int defaultNumberCType(STMT* s, SQLNODE* node, SQLSMALLINT& cType) {
    const SQLTYPEINFO* row = FindSQLTypeForStmt(s, node->sqlType);
    if (!row) return TLVX_ERR_NO_TYPE_ROW;
    const bool isUnsigned = row->UNSIGNED_ATTRIBUTE == 1;
    switch (AdjustSqlType(s, node->sqlType)) {
    case SQL_BIT: cType = SQL_C_BIT; return 0;
    case SQL_TINYINT: cType = isUnsigned ? SQL_C_UTINYINT : SQL_C_STINYINT; return 0;
    case SQL_SMALLINT: cType = isUnsigned ? SQL_C_USHORT : SQL_C_SSHORT; return 0;
    case SQL_INTEGER: cType = isUnsigned ? SQL_C_ULONG : SQL_C_SLONG; return 0;
    case SQL_REAL: cType = SQL_C_FLOAT; return 0;
    case SQL_FLOAT:
    case SQL_DOUBLE: cType = SQL_C_DOUBLE; return 0;
    case SQL_BIGINT:
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL: cType = SQL_C_CHAR; return 0;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: cType = SQL_C_BINARY; return 0;
    default: return TLVX_ERR_NOT_SUPPORTED;
    }
}

// A number as SQL_C_BINARY: the bytes of its default C type, only into a
// buffer that holds them all (part of a number is no value: 22003).
[[nodiscard]] int numberAsBinary(STMT* s, SQLNODE* expr, double number, const CellTarget& t) {
    SQLSMALLINT native = SQL_C_DEFAULT;
    if (int rc = defaultNumberCType(s, expr, native)) return rc;
    alignas(8) unsigned char bytes[32] = {};
    SQLLEN size = 0;
    int rc = ConvertSqlToC(SQL_DOUBLE, false, &number, 8, nullptr, native, bytes, sizeof bytes, &size);
    if (rc != 0) return rc;
    if (size < 0 || size > static_cast<SQLLEN>(sizeof bytes)) return TLVX_ERR_INVALID_OPERATION;
    if (t.buffer && t.bufferLength < size) return CONV_OUT_OF_RANGE;
    if (t.buffer) std::memcpy(t.buffer, bytes, static_cast<size_t>(size));
    if (t.length) *t.length = size;
    return 0;
}

// A value of `expr`'s type, not NULL, at `data` (the node's own value, or a
// cell read straight from the record cache) into the target. `evaluation`:
// 0, or 1002 when the value was cut on its way here.
[[nodiscard]] SQLRETURN deliver(STMT* s, SQLNODE* expr, const CellTarget& t, const void* data, int evaluation) {
    if (t.indicator) *t.indicator = 0;
    SQLSMALLINT cType = t.cType;
    SQLSMALLINT sourceType = SQL_CHAR;
    SQLLEN length = 0;
    static const char ZERO[] = "0";
    switch (expr->valueType) {
    case TLVX_CHAR:
        data = data ? data : "";
        length = static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data)));
        break;
    case TLVX_NUMERIC:
        data = data && *static_cast<const char*>(data) ? data : ZERO;
        length = static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data)));
        break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        sourceType = SQL_DOUBLE;
        length = 8;
        break;
    case TLVX_DATE:
    case TLVX_TIME:
    case TLVX_TIMESTAMP:
        sourceType = expr->sqlType;
        length = expr->valueType == TLVX_TIMESTAMP ? 16 : 6;
        break;
    case TLVX_BINARY: {
        sourceType = SQL_BINARY;
        const auto* binary = static_cast<const unsigned char*>(data);
        int64_t count = 0;
        if (binary) std::memcpy(&count, binary, 8);
        data = binary ? binary + 8 : nullptr;
        length = static_cast<SQLLEN>(count);
        break;
    }
    default: return fail(s, TLVX_ERR_NOT_SUPPORTED);
    }
    const bool number = expr->valueType == TLVX_INTEGER || expr->valueType == TLVX_DOUBLE;
    if ((number || expr->valueType == TLVX_NUMERIC) && cType == SQL_C_DEFAULT) {
        int rc = defaultNumberCType(s, expr, cType);
        if (rc) return fail(s, rc);
    }
    const bool firstPiece = s->fetch.getDataOffset <= 0;
    // No source here is an integer SQL type, the one kind the unsigned flag
    // changes, so the per-cell type look-up is not made.
    int rc = number && cType == SQL_C_BINARY
                 ? numberAsBinary(s, expr, *static_cast<const double*>(data), t)
                 : ConvertSqlToC(sourceType, false, data, length, &s->fetch.getDataOffset, cType, t.buffer,
                                 t.bufferLength, t.length);
    if (rc != 0) nameCell(s, expr, t);
    if (rc != 0 && rc != TLVX_ERR_TRUNCATED) return fail(s, rc);
    // The pieces follow the value as evaluated; a value the evaluation had to
    // cut warns once, on its first piece, and still ends.
    endPiece(s, t, rc);
    if (rc == 0 && evaluation == TLVX_ERR_TRUNCATED && firstPiece) rc = TLVX_ERR_TRUNCATED;
    return s->error.set(rc);
}

[[nodiscard]] SQLRETURN nullCell(STMT* s, const CellTarget& t) {
    if (!t.indicator) return fail(s, RES_NULL_NO_INDICATOR);
    *t.indicator = SQL_NULL_DATA;
    endPiece(s, t, 0);
    return SQL_SUCCESS;
}

[[nodiscard]] SQLRETURN evaluated(STMT* s, SQLNODE* expr, const CellTarget& t, bool literal) {
    // 1002 from the evaluation: the value is there, cut to its buffer.
    const int evaluation = literal ? 0 : EvaluateExpression(s, expr);
    if (evaluation != 0 && evaluation != TLVX_ERR_TRUNCATED) return fail(s, evaluation);
    if (expr->isNull) return nullCell(s, t);
    const void* data = nullptr;
    switch (expr->valueType) {
    case TLVX_CHAR:
    case TLVX_NUMERIC: data = expr->value.text; break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE: data = &expr->value.number; break;
    case TLVX_BINARY: data = expr->value.binary; break;
    default: data = expr->value.bytes; break;
    }
    return deliver(s, expr, t, data, evaluation);
}

// A value's text of n characters, which the SQL_C_CHAR buffer holds with its
// terminator, delivered whole as the conversion would deliver it.
void wholeText(STMT* s, const CellTarget& t, const char* text, SQLLEN n) {
    std::memcpy(t.buffer, text, static_cast<size_t>(n) + 1);
    if (t.indicator) *t.indicator = 0;
    if (t.length) *t.length = n;
    s->fetch.getDataOffset += n;
    s->error.clearCode();
    endPiece(s, t, 0);
}

// A date or time value as SQL_C_CHAR into a buffer that holds it whole: its
// text written straight there, with what the conversion would set. False:
// nothing done, take deliver's way.
bool dateText(STMT* s, const CellTarget& t, CellForm form, const void* value) {
    if (t.cType != SQL_C_CHAR || !t.buffer || s->fetch.getDataOffset != 0) return false;
    char text[32];
    if (form == CellForm::Date) DateToChar(*static_cast<const DATE_STRUCT*>(value), text);
    else if (form == CellForm::Time)
        TimeToChar(*static_cast<const TIME_STRUCT*>(value), text);
    else
        TimestampToChar(*static_cast<const TIMESTAMP_STRUCT*>(value), text);
    const SQLLEN n = static_cast<SQLLEN>(std::strlen(text));
    if (n >= t.bufferLength) return false;
    wholeText(s, t, text, n);
    return true;
}

// A number, date or time column of the table's current record, read from
// the record cache's storage in the form the evaluator reads it and delivered
// as an evaluated value is, without evaluating the node. False: nothing
// done, take the evaluated path.
bool storedValue(STMT* s, SQLNODE* expr, const CellTarget& t, SQLRETURN& result) {
    SQLNODE* tableNode = expr->column.tableNode;
    if (!tableNode || tableNode->nodeKind != NODE_TABLE || tableNode->table.nullRow ||
        !tableNode->table.tableDef || expr->column.columnIndex < 0)
        return false;
    CellForm form = CellForm::Double;
    switch (expr->valueType) {
    case TLVX_INTEGER: form = CellForm::WholeNumber; break;
    case TLVX_DOUBLE: break;
    case TLVX_DATE: form = CellForm::Date; break;
    case TLVX_TIME: form = CellForm::Time; break;
    case TLVX_TIMESTAMP: form = CellForm::Timestamp; break;
    default: return false;
    }
    union {
        double number;
        DATE_STRUCT date;
        TIME_STRUCT time;
        TIMESTAMP_STRUCT timestamp;
    } value{};
    const int64_t size = form == CellForm::Date        ? sizeof value.date
                         : form == CellForm::Time      ? sizeof value.time
                         : form == CellForm::Timestamp ? sizeof value.timestamp
                                                       : sizeof value.number;
    int64_t indicator = 0;
    // A timestamp is local time: the row's look at TZ stands for it (inside a
    // fetch call, that call's).
    std::optional<tlvxclock::ZoneHold> zone;
    if (form == CellForm::Timestamp) zone.emplace(getDataZone(s->fetch));
    const CellRead read = QDBGetData(tableNode->table.tableDef,
                                     static_cast<unsigned short>(expr->column.columnIndex), 0, form, &value, size,
                                     &indicator);
    // A whole number with a fraction dropped is kept and said, as the
    // evaluation says it.
    if (read != CellRead::Done && read != CellRead::Truncated) {
        if (s->dbc->qdb) QDBGetErrorMessage(s->dbc->qdb, s->error);
        result = fail(s, CellReadCode(read, form));
        return true;
    }
    s->inTransaction = true;
    if (indicator == SQL_NULL_DATA) result = nullCell(s, t);
    else if (form != CellForm::Double && form != CellForm::WholeNumber && dateText(s, t, form, &value))
        result = SQL_SUCCESS;
    else
        result = deliver(s, expr, t, &value, read == CellRead::Truncated ? TLVX_ERR_TRUNCATED : 0);
    return true;
}

// A NUMERIC cell as SQL_C_CHAR whose stored text BCDFitPlain fits and whose
// fitted form the buffer holds whole: written there as the general way
// would deliver it. False: nothing done (an unreadable record included,
// which the general way reports).
// The text of a NUMERIC column's stored number as the column delivers it
// (BCDFitPlain's fit; `cutScale`: the field's decimal places), into `fitted`;
// false when that fit does not take it. The one place both ways fit a
// stored number.
bool fitStoredNumeric(std::string_view stored, const SQLNODE* expr, int32_t cutScale, long size,
                      char (&fitted)[64], long& n) {
    return BCDFitPlain(stored, expr->precision, expr->scale, cutScale, fitted,
                       std::min<long>(size, static_cast<long>(sizeof fitted)), n);
}

bool plainNumeric(STMT* s, SQLNODE* expr, QDBTABLEDEF* table, long size, const CellTarget& t, SQLRETURN& result) {
    std::string_view stored;
    int32_t cutScale = 0;
    CellRead read = CellRead::Done;
    if (!QDBStoredNumber(table, static_cast<unsigned short>(expr->column.columnIndex), stored, cutScale, read))
        return false;
    long n = 0;
    char fitted[64];
    if (!fitStoredNumeric(stored, expr, cutScale, size, fitted, n) || n >= t.bufferLength) return false;
    s->inTransaction = true;
    wholeText(s, t, fitted, n);
    result = SQL_SUCCESS;
    return true;
}

// A NUMERIC column of the table's current record: its stored text fitted to
// the column into the node's own value buffer, as the evaluator reads it, and
// delivered as the evaluated value is. False: nothing done.
bool storedNumeric(STMT* s, SQLNODE* expr, const CellTarget& t, SQLRETURN& result) {
    SQLNODE* tableNode = expr->column.tableNode;
    char* text = expr->column.valueText;
    if (!tableNode || tableNode->nodeKind != NODE_TABLE || tableNode->table.nullRow ||
        !tableNode->table.tableDef || expr->column.columnIndex < 0 || !text)
        return false;
    const long size = ValueBufferSize(expr);
    if (size <= 0) return false;
    if (t.cType == SQL_C_CHAR && t.buffer && s->fetch.getDataOffset == 0 &&
        plainNumeric(s, expr, tableNode->table.tableDef, size, t, result))
        return true;
    int64_t indicator = 0;
    const CellRead read = QDBGetData(tableNode->table.tableDef,
                                     static_cast<unsigned short>(expr->column.columnIndex), 0, CellForm::Text,
                                     text, size, &indicator);
    if (read != CellRead::Done && read != CellRead::Truncated) {
        if (s->dbc->qdb) QDBGetErrorMessage(s->dbc->qdb, s->error);
        result = fail(s, CellReadCode(read, CellForm::Text));
        return true;
    }
    s->inTransaction = true;
    expr->value.text = text;
    if (indicator == SQL_NULL_DATA) {
        expr->isNull = 1;
        text[0] = '\0';
        result = nullCell(s, t);
        return true;
    }
    expr->isNull = 0;
    // A text that does not fit stays as read.
    (void)BCDNormalizeStored(text, static_cast<long>(std::strlen(text)), text, size, expr->precision, expr->scale);
    result = deliver(s, expr, t, text, read == CellRead::Truncated ? TLVX_ERR_TRUNCATED : 0);
    return true;
}

// Column 0: the row number as the bookmark. Apart from the cells of the
// select list, whose every read would otherwise clear a whole node.
[[nodiscard]] SQLRETURN bookmarkCell(STMT* s, const CellTarget& t) {
    if (s->useBookmarks == SQL_UB_OFF) return fail(s, TLVX_ERR_BAD_COLUMN);
    SQLNODE bookmark{};
    bookmark.nodeKind = NODE_NUMBER;
    bookmark.valueType = TLVX_INTEGER;
    bookmark.sqlType = SQL_INTEGER;
    bookmark.precision = 10;
    bookmark.scale = 0;
    bookmark.isNull = 0;
    bookmark.value.number = static_cast<double>(s->fetch.rowNumber);
    if (!startPiece(s, t)) return SQL_NO_DATA;
    return evaluated(s, &bookmark, t, true);
}

// The routes a column's cells take straight from the stored text, decided
// once per statement and column for the C type asked.
enum : uint8_t {
    ROUTE_UNDECIDED = 0,
    ROUTE_GENERAL,   // the general way below, chosen anew per cell
    ROUTE_TEXT,      // a character column's text, copied
    ROUTE_WIDE,      // a character column's text as SQL_C_WCHAR, converted as the evaluated value is
    ROUTE_NUMBER,    // a DOUBLE or INTEGER column's stored text, as storedNumberText copies it
    ROUTE_DOUBLE,    // a DOUBLE or INTEGER column into another C type, as storedValue reads it
    ROUTE_NUMERIC,   // a NUMERIC column's text fitted as plainNumeric fits it
    ROUTE_USER,      // a user column's id as its name, as getCellString names it
    ROUTE_DURATION,  // a duration column's milliseconds in the connection's unit, as QDBGetData reads it
    ROUTE_DATE,      // a date, time or timestamp column, as storedValue reads it
    ROUTE_TIME,
    ROUTE_TIMESTAMP,
};

// `zoneOffset`: the connection's TIMEZONEOFFSET; a timestamp under one takes
// the general way, which takes the offset off.
CellRoute decideRoute(SQLNODE* expr, SQLSMALLINT cType, bool distinct, int32_t zoneOffset) {
    CellRoute route;
    route.cType = cType;
    route.kind = ROUTE_GENERAL;
    if (expr->nodeKind != NODE_COLUMN || expr->column.fromRow || distinct) return route;
    // Dates and numbers go by route into any C type (the conversion after
    // the read is the general one); the other routes deliver SQL_C_CHAR.
    const bool text = cType == SQL_C_CHAR;
    const int valueType = expr->valueType;
    const bool anyType = valueType == TLVX_DATE || valueType == TLVX_TIME || valueType == TLVX_TIMESTAMP ||
                         valueType == TLVX_INTEGER || valueType == TLVX_DOUBLE;
    const bool wide = cType == SQL_C_WCHAR && valueType == TLVX_CHAR;
    if (!text && !wide && (!anyType || cType == SQL_C_BINARY || cType == SQL_C_DEFAULT)) return route;
    SQLNODE* tableNode = expr->column.tableNode;
    if (!tableNode || tableNode->nodeKind != NODE_TABLE || !tableNode->table.tableDef ||
        expr->column.columnIndex < 0 ||
        !QDBRuledColumn(tableNode->table.tableDef, static_cast<unsigned short>(expr->column.columnIndex),
                        route.stored))
        return route;
    const StoredColumn::Rule rule = route.stored.rule;
    if (rule == StoredColumn::Rule::UserName) {
        if (expr->valueType == TLVX_CHAR && text && !route.stored.traits.number) route.kind = ROUTE_USER;
        return route;
    }
    if (rule == StoredColumn::Rule::Duration) {
        if (expr->valueType == TLVX_INTEGER || expr->valueType == TLVX_DOUBLE) route.kind = ROUTE_DURATION;
        return route;
    }
    switch (expr->valueType) {
    case TLVX_CHAR:
        if (!route.stored.traits.number) route.kind = wide ? ROUTE_WIDE : ROUTE_TEXT;
        break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE: route.kind = text ? ROUTE_NUMBER : ROUTE_DOUBLE; break;
    case TLVX_NUMERIC:
        route.valueSize = ValueBufferSize(expr);
        if (expr->column.valueText && route.valueSize > 0) route.kind = ROUTE_NUMERIC;
        break;
    case TLVX_DATE: route.kind = ROUTE_DATE; break;
    case TLVX_TIME: route.kind = ROUTE_TIME; break;
    case TLVX_TIMESTAMP:
        if (zoneOffset == 0) route.kind = ROUTE_TIMESTAMP;
        break;
    default: break;
    }
    return route;
}

// A whole text of n characters copied as directRead copies it.
void copiedText(STMT* s, const CellTarget& t, std::string_view text) {
    const SQLLEN n = static_cast<SQLLEN>(text.size());
    if (n) std::memcpy(t.buffer, text.data(), text.size());
    static_cast<char*>(t.buffer)[n] = '\0';
    if (QDB* qdb = s->dbc->qdb; qdb && qdb->currentStatement) qdb->currentStatement->fetch.getDataRemaining = n;
    s->inTransaction = true;
    if (t.indicator) *t.indicator = 0;
    if (t.length) *t.length = n;
    if (n > 0) s->fetch.getDataOffset += n;
    endPiece(s, t, 0);
}

// The text of a routed column from the record's texts read at once (read
// anew on a record new to them). False: read it alone.
inline bool rowText(SelectColumns& c, QDBTABLEDEF* table, int index, std::string_view& text) {
    if (!QDBStoredRowHolds(table, c.rowStamp) &&
        (table != c.rowTable ||
         QDBStoredRowTexts(table, c.rowFields, c.rowTexts.data(), c.rowStamp) != CellRead::Done))
        return false;
    text = c.rowTexts[static_cast<size_t>(index)];
    return true;
}

// A new route of a column of the table whose texts are read at once (the
// table of the first routed column) joins those texts.
void joinRowTexts(SelectColumns& c, CellRoute& route, int16_t before) {
    if (route.kind <= ROUTE_GENERAL || route.stored.rule == StoredColumn::Rule::RecordId) return;
    if (before >= 0) {
        route.rowIndex = before;
        return;
    }
    QDBTABLEDEF* table = const_cast<QDBTABLEDEF*>(route.stored.table);
    if (!c.rowTable) c.rowTable = table;
    std::vector<int32_t>& fids = c.rowFields.fids;
    if (table != c.rowTable || fids.size() >= 0x7fff) return;
    route.rowIndex = static_cast<int16_t>(fids.size());
    fids.push_back(route.stored.fid);
    c.rowTexts.resize(fids.size());
    c.rowStamp = {};
}

// The first piece of a cell by its column's route, when it holds: the cell
// delivered whole, with what the general way would give. False: nothing
// done (the stored text could not be had, or the value takes the general
// way), the general way answers.
[[gnu::always_inline]] inline bool routedCell(STMT* s, SQLNODE* expr, const CellRoute& route, const CellTarget& t,
                                              SQLRETURN& result) {
    if (!t.buffer || s->fetch.getDataOffset != 0 || t.bufferLength <= 0) return false;
    SQLNODE* tableNode = expr->column.tableNode;
    if (tableNode->table.nullRow) return false;
    QDBTABLEDEF* table = tableNode->table.tableDef;
    if (!table || table != route.stored.table) return false;
    std::string_view text;
    if (route.rowIndex < 0 || !rowText(s->cellColumns, table, route.rowIndex, text)) {
        if (QDBStoredText(table, route.stored, text) != CellRead::Done) return false;
    }
    switch (route.kind) {
    case ROUTE_USER:
        // A list of users takes the general way, which names each.
        if (text.empty() || text.find(';') != std::string_view::npos) return false;
        if (text[0] == '-' || (text[0] >= '1' && text[0] <= '9')) text = QDBUserName(table, text);
        [[fallthrough]];
    case ROUTE_TEXT:
        if (static_cast<SQLLEN>(text.size()) >= t.bufferLength ||
            (text.empty() && route.stored.traits.emptyIsNull))
            return false;
        copiedText(s, t, text);
        result = SQL_SUCCESS;
        return true;
    case ROUTE_WIDE: {
        s->inTransaction = true;
        if (text.empty() && route.stored.traits.emptyIsNull) {
            result = nullCell(s, t);
            return true;
        }
        // The evaluated value is the text up to a NUL, as its strlen gives.
        if (const void* nul = std::memchr(text.data(), '\0', text.size()))
            text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
        if (t.indicator) *t.indicator = 0;
        const int rc = ConvertSqlToC(SQL_CHAR, false, text.data(), static_cast<SQLLEN>(text.size()),
                                     &s->fetch.getDataOffset, t.cType, t.buffer, t.bufferLength, t.length);
        if (rc != 0) nameCell(s, expr, t);
        if (rc != 0 && rc != TLVX_ERR_TRUNCATED) {
            result = fail(s, rc);
            return true;
        }
        endPiece(s, t, rc);
        result = s->error.set(rc);
        return true;
    }
    case ROUTE_NUMBER:
        if (static_cast<SQLLEN>(text.size()) >= t.bufferLength ||
            !IsDoubleText(text, expr->valueType == TLVX_INTEGER))
            return false;
        s->inTransaction = true;
        if (t.indicator) *t.indicator = 0;
        std::memcpy(t.buffer, text.data(), text.size());
        static_cast<char*>(t.buffer)[text.size()] = '\0';
        if (t.length) *t.length = static_cast<SQLLEN>(text.size());
        s->error.clearCode();
        endPiece(s, t, 0);
        result = SQL_SUCCESS;
        return true;
    case ROUTE_DOUBLE:
    case ROUTE_DURATION: {
        double number = 0;
        int64_t indicator = 0;
        const bool whole = expr->valueType == TLVX_INTEGER;
        // A plain number text reads without the general parse, to the same
        // double; a whole number with a fraction dropped is kept and said, as
        // the evaluation says it; a text that is no number takes the general way.
        const int plain = PlainCellDouble(text, whole, number);
        const CellResult read = plain == 0   ? CellResult::Done
                                : plain == 1 ? (indicator = SQL_NULL_DATA, CellResult::Done)
                                             : convertCell(text, whole ? CellForm::WholeNumber : CellForm::Double,
                                                           route.stored.traits,
                                                           {&number, sizeof number, &indicator, nullptr}, 0);
        if (read != CellResult::Done && read != CellResult::Truncated) return false;
        // The service counts durations in milliseconds.
        if (route.kind == ROUTE_DURATION && read == CellResult::Done && indicator != SQL_NULL_DATA &&
            s->dbc->durationUnitMs > 0)
            number /= static_cast<double>(s->dbc->durationUnitMs);
        s->inTransaction = true;
        // A whole number as text that the buffer holds: its digits, as the
        // conversion writes them.
        char digits[24];
        SQLLEN n = 0;
        if (indicator != SQL_NULL_DATA && read == CellResult::Done && t.cType == SQL_C_CHAR &&
            (n = static_cast<SQLLEN>(WholeDoubleText(number, digits))) > 0 && n < t.bufferLength) {
            digits[n] = '\0';
            wholeText(s, t, digits, n);
            result = SQL_SUCCESS;
            return true;
        }
        result = indicator == SQL_NULL_DATA
                     ? nullCell(s, t)
                     : deliver(s, expr, t, &number, read == CellResult::Truncated ? TLVX_ERR_TRUNCATED : 0);
        return true;
    }
    case ROUTE_NUMERIC: {
        long n = 0;
        char fitted[64];
        if (!fitStoredNumeric(text, expr, route.stored.traits.scale, route.valueSize, fitted, n) ||
            n >= t.bufferLength)
            return false;
        s->inTransaction = true;
        wholeText(s, t, fitted, n);
        result = SQL_SUCCESS;
        return true;
    }
    case ROUTE_DATE:
    case ROUTE_TIME:
    case ROUTE_TIMESTAMP: {
        s->inTransaction = true;
        if (text.empty()) {
            result = nullCell(s, t);
            return true;
        }
        // A timestamp is local time: the row's look at TZ stands for it.
        if (t.cType == SQL_C_CHAR) {
            char whole[32];
            int n = 0;
            if (route.kind == ROUTE_DATE) n = strMilliSecondsToDateText(text, whole);
            else if (route.kind == ROUTE_TIME)
                n = strMilliSecondsToTimeText(text, whole);
            else
                n = strMilliSecondsToTimestampText(text, whole, *getDataZone(s->fetch));
            if (n < t.bufferLength) {
                wholeText(s, t, whole, n);
                result = SQL_SUCCESS;
                return true;
            }
        }
        union {
            DATE_STRUCT date;
            TIME_STRUCT time;
            TIMESTAMP_STRUCT timestamp;
        } value{};
        if (route.kind == ROUTE_DATE) strMilliSecondsToDate(text, &value.date);
        else if (route.kind == ROUTE_TIME)
            strMilliSecondsToTime(text, &value.time);
        else
            strMilliSecondsToTimestamp(text, &value.timestamp, *getDataZone(s->fetch));
        result = deliver(s, expr, t, &value, 0);
        return true;
    }
    default: return false;
    }
}

// The way of a cell that no route delivered: the stored text copied or
// converted where the column allows, else the value evaluated. Apart from
// queryCell, whose every call would otherwise pay for this one's frame.
[[gnu::noinline]] SQLRETURN generalCell(STMT* s, SQLNODE* expr, const SQLNODE* first, const CellTarget& t) {
    const bool direct = expr->nodeKind == NODE_COLUMN &&
                        (expr->valueType == TLVX_CHAR || expr->valueType == TLVX_BINARY) &&
                        (t.cType == SQL_C_CHAR || t.cType == SQL_C_BINARY) && !expr->column.fromRow &&
                        !first->select.distinctRows;
    if (direct) return directRead(s, expr, t);
    SQLRETURN result = SQL_SUCCESS;
    if (expr->nodeKind == NODE_COLUMN && !expr->column.fromRow && !first->select.distinctRows) {
        if ((expr->valueType == TLVX_DOUBLE || expr->valueType == TLVX_INTEGER) && t.cType == SQL_C_CHAR &&
            storedNumberText(s, expr, t, result))
            return result;
        if (expr->valueType == TLVX_NUMERIC ? storedNumeric(s, expr, t, result) : storedValue(s, expr, t, result))
            return result;
    }
    return evaluated(s, expr, t, false);
}

// The select list of the statement's query as columns (false: there is no
// query), looked up once per row.
[[gnu::noinline]] bool buildColumns(STMT* s, SelectColumns& columns) {
    SQLNODE* select = selectOf(s);
    if (!select) return false;
    columns.expressions.clear();
    for (SQLNODE* item = select->select.selectList; item; item = item->valueItem.nextValue)
        columns.expressions.push_back(item->valueItem.expression);
    columns.select = select;
    columns.first = select->select.firstUnion ? select->select.firstUnion : select;
    columns.call = s->fetch.calls;
    columns.built = true;
    columns.readyCall = 0;
    if (columns.routesFor != select || columns.routes.size() != columns.expressions.size()) {
        columns.routes.assign(columns.expressions.size(), CellRoute{});
        columns.routesFor = select;
        columns.rowTable = nullptr;
        columns.rowFields = {};
        columns.rowTexts.clear();
        columns.rowStamp = {};
    }
    return true;
}

}  // namespace

SQLRETURN queryCell(STMT* s, const CellTarget& t) {
    // Looked up once per row: good while no call but SQLGetData came on the
    // statement since (each other call counts in fetch.calls).
    SelectColumns& columns = s->cellColumns;
    if ((!columns.built || columns.call != s->fetch.calls) && !buildColumns(s, columns))
        return fail(s, TLVX_ERR_SEQUENCE);
    const SQLNODE* first = columns.first;
    const bool readable = first->select.currentRow != -1 && first->select.currentRow != -2;
    columns.readyCall = readable ? s->fetch.calls + 1 : 0;
    if (!readable) return fail(s, TLVX_ERR_SEQUENCE);
    if (t.column == 0) return bookmarkCell(s, t);
    SQLNODE* expr = t.column <= columns.expressions.size() ? columns.expressions[t.column - 1] : nullptr;
    if (!expr) return fail(s, TLVX_ERR_BAD_COLUMN);
    if (!startPiece(s, t)) return SQL_NO_DATA;
    CellRoute& route = columns.routes[t.column - 1];
    if (route.kind == ROUTE_UNDECIDED || route.cType != t.cType) {
        const int16_t before = route.rowIndex;
        route = decideRoute(expr, t.cType, first->select.distinctRows, s->dbc->timeZoneOffset);
        joinRowTexts(columns, route, before);
    }
    if (route.kind != ROUTE_GENERAL) {
        SQLRETURN routed = SQL_SUCCESS;
        if (routedCell(s, expr, route, t, routed)) return routed;
    }
    return generalCell(s, expr, first, t);
}

SQLRETURN queryGetData(STMT* s, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
                       SQLLEN* lengthIndicator) {
    s->error.clearCode();
    CellTarget t;
    t.column = column;
    t.buffer = data;
    t.bufferLength = bufferLength;
    t.length = lengthIndicator;
    t.indicator = lengthIndicator;
    t.getDataCall = true;
    // A column of a row whose columns are looked up, read by the route its
    // earlier cells took, for its first piece: queryCell's checks hold.
    SelectColumns& columns = s->cellColumns;
    if (columns.readyCall == s->fetch.calls + 1 && column != 0 && column <= columns.expressions.size() &&
        column != s->fetch.getDataColumn && data && bufferLength > 0) {
        const CellRoute& route = columns.routes[column - 1];
        if (route.kind > ROUTE_GENERAL && route.asked == cType) {
            s->fetch.getDataColumn = column;
            s->fetch.getDataOffset = 0;
            t.cType = route.cType;
            SQLNODE* expr = columns.expressions[column - 1];
            SQLRETURN routed = SQL_SUCCESS;
            if (routedCell(s, expr, route, t, routed)) return routed;
            return generalCell(s, expr, columns.first, t);
        }
    }
    t.cType = AdjustCType(s->dbc, cType);
    const SQLRETURN rc = queryCell(s, t);
    // The type asked, for the route's next cells above.
    if (column != 0 && column <= columns.routes.size() && columns.routes[column - 1].cType == t.cType)
        columns.routes[column - 1].asked = cType;
    return rc;
}
