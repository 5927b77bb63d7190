// Criteria terms: which comparisons the service evaluates exactly as the
// driver does, and their terms. The service compares text without regard to
// case (beyond ASCII too), never counts an empty value in LT/GT, and treats an
// empty value as a value; the driver reads empty numbers and dates (and, with
// TEXTNULL, texts) as NULL and compares text folding ASCII letters only. So:
// - texts are sent only when they are printable ASCII, and, for =, <> and the
//   orderings, end in no blank (the driver ignores trailing blanks there);
// - a stored text may end in blanks the service compares and the driver does
//   not: = and <= also ask for the value and a blank first, and those, <>, >
//   and NOT IN select more records than the comparison holds for, so the
//   driver tests them again (they are not exact);
// - where the driver's NULL takes no part, an X operator also excludes the
//   empty value ("XEX ''"); where the driver's empty text is less than every
//   other, < and <= also take the empty value;
// - IS NULL is "EX ''" only where an empty value reads as NULL;
// - fields whose values the driver reads differently from how the service
//   compares them (users, percents, durations, times of day, multiple choice,
//   files, links) are not sent at all.
// Anything not sent is evaluated by the driver.
#include "sql/plan/criteria_terms.h"

#include <cmath>
#include <optional>
#include <vector>

#include "base/constants.h"
#include "client/query_string.h"
#include "client/schema.h"
#include "convert/qb_datetime.h"
#include "convert/text_to_values.h"
#include "convert/values_to_text.h"
#include "qdb/connection_record.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/table_def.h"
#include "sql/value_text.h"
#include "sql/plan/like_pushdown.h"
#include "sql/statement_record.h"
#include "sql/node_access.h"

namespace {

// A value through the executor's evaluator (the statement hands it in).
[[nodiscard]] int evaluateValue(STMT* stmt, SQLNODE* node) {
    auto evaluate = stmt->execution.evaluateValue;
    return evaluate ? evaluate(stmt, node) : TLVX_ERR_WRONG_KIND;
}

enum class fieldClass { NONE, TEXT, NUMBER, DATE, TIMESTAMP, CHECKBOX };

// The service's own type name of a field ("text", "timeofday", ...), from the
// table's schema; empty when the schema does not list the field.
std::string serviceFieldType(QDBTABLEDEF* table, int fieldId) {
    if (!table || !table->qdb) return std::string();
    const auto& schemas = table->qdb->cache.client.schemaCache;
    auto schema = schemas.find(table->dbid);
    if (schema == schemas.end()) return std::string();
    auto field = schema->second.fields.find(fieldId);
    return field == schema->second.fields.end() ? std::string() : schemaText(field->second, "@field_type");
}

bool isNumberType(int32_t type) { return type == TLVX_INTEGER || type == TLVX_DOUBLE || type == TLVX_NUMERIC; }

fieldClass classOf(QDBTABLEDEF* def, const QDBCOLUMNDEF& column, const SQLNODE* reference) {
    const std::string type = serviceFieldType(def, column.fid);
    switch (column.qbType) {
    case FT_TEXT:
    case FT_EMAIL:
    case FT_PHONE:
    case FT_URL:
        return reference->valueType == TLVX_CHAR &&
                       (type == "text" || type == "email" || type == "phone" || type == "url")
                   ? fieldClass::TEXT
                   : fieldClass::NONE;
    case FT_NUMBER:
    case FT_RECORD_ID:
    case FT_REFERENCE: return isNumberType(reference->valueType) ? fieldClass::NUMBER : fieldClass::NONE;
    case FT_DATE: return reference->valueType == TLVX_DATE && type == "date" ? fieldClass::DATE : fieldClass::NONE;
    case FT_TIMESTAMP:
        return reference->valueType == TLVX_TIMESTAMP && type == "timestamp" ? fieldClass::TIMESTAMP
                                                                             : fieldClass::NONE;
    case FT_CHECKBOX: return fieldClass::CHECKBOX;
    default: return fieldClass::NONE;
    }
}

bool orderOperator(opQDB op) { return op == opQDB::LT || op == opQDB::LE || op == opQDB::GT || op == opQDB::GE; }

// What one comparison is about: the field, its class, and whether an empty
// value of it reads as NULL in the driver.
struct target {
    int fid = 0;
    fieldClass kind = fieldClass::NONE;
    bool emptyIsNull = true;
    int32_t minuteOffset = 0;  // TIMEZONEOFFSET, which written timestamps carry too
    int places = -1;           // a number the service gives rounded to these decimal places
};

// The value text of an evaluated, non-NULL value for the field, when the
// service compares it as the driver does. `fromLike`: a text LIKE left as it
// is (LIKE neither folds nor ignores trailing blanks).
std::optional<std::string> valueFor(const target& t, SQLNODE* value, opQDB op, bool fromLike) {
    switch (t.kind) {
    case fieldClass::TEXT: {
        if (value->valueType != TLVX_CHAR) return std::nullopt;
        std::string text = value->value.text ? value->value.text : "";
        for (unsigned char ch : text)
            if (ch < 0x20 || ch > 0x7E) return std::nullopt;
        if (!fromLike && !text.empty() && text.back() == ' ') return std::nullopt;
        return text;
    }
    case fieldClass::NUMBER: {
        if (!isNumberType(value->valueType)) return std::nullopt;
        if (value->valueType != TLVX_NUMERIC && !std::isfinite(value->value.number)) return std::nullopt;
        std::string text = sqlValueNodeToString(value);
        if (text.empty()) return std::nullopt;
        for (char ch : text)
            if (!(ch >= '0' && ch <= '9') && ch != '.' && ch != '-' && ch != '+' && ch != 'e' && ch != 'E')
                return std::nullopt;
        return text;
    }
    case fieldClass::DATE:
        if (value->valueType != TLVX_DATE) return std::nullopt;
        return sqlValueNodeToString(value);
    case fieldClass::TIMESTAMP:
        // The service keeps milliseconds.
        if (value->valueType != TLVX_TIMESTAMP || value->value.timestamp.fraction % 1000000 != 0)
            return std::nullopt;
        return sqlValueNodeToString(value, t.minuteOffset);
    case fieldClass::CHECKBOX:
        if (op != opQDB::EQ && op != opQDB::NE) return std::nullopt;
        if (value->valueType != TLVX_INTEGER && value->valueType != TLVX_DOUBLE) return std::nullopt;
        if (value->value.number == 0.0) return std::string("0");
        if (value->value.number == 1.0) return std::string("1");
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool negative(opQDB op) { return op == opQDB::NE || op == opQDB::XCT || op == opQDB::XSW; }

// Whether the service's answer for a text with trailing blanks differs from
// the driver's: "v " is not EX, LTE nor XEX 'v' for the service, nor GT for the driver.
bool blanksMatter(const target& t, opQDB op) {
    return t.kind == fieldClass::TEXT &&
           (op == opQDB::EQ || op == opQDB::NE || op == opQDB::LE || op == opQDB::GT);
}

// One value under one operator, added to `out`; false when it cannot be.
// `fromLike`: as valueFor's.
bool addComparison(queryCriteria& out, const target& t, opQDB op, const std::string& value, bool fromLike) {
    // Users are never sent, so EQ and NE are EX and XEX here.
    const std::string name = getQuickBaseOperator(op, FT_TEXT);
    if (name == QDB_RESTRICT_ERROR) return false;
    if (orderOperator(op) && value.empty()) return false;
    // Where the driver reads an empty value as NULL, = '' holds for nothing.
    if (t.emptyIsNull && value.empty() && (op == opQDB::EQ || op == opQDB::NE)) return false;
    std::vector<queryTerm> any{queryTerm{t.fid, name, value}};
    if (!fromLike && blanksMatter(t, op) && (op == opQDB::EQ || op == opQDB::LE))
        any.push_back(TrailingBlanksTerm(t.fid, value));
    // The driver's empty text is not NULL and is less than any other.
    if ((op == opQDB::LT || op == opQDB::LE) && !t.emptyIsNull) any.push_back(queryTerm{t.fid, "EX", ""});
    if (!out.addAnyOf(any)) return false;
    return !(negative(op) && t.emptyIsNull) || out.add(t.fid, "XEX", "");
}

// Whether a number text has no more decimals than `places` (so that a value
// the service rounds to them can equal it).
bool onGrid(const std::string& value, int places) {
    if (value.find_first_of("eE") != std::string::npos) return false;
    const size_t point = value.find('.');
    if (point == std::string::npos) return true;
    const size_t last = value.find_last_not_of('0');
    return last == point || last - point <= static_cast<size_t>(places);
}

// A number field shown with decimal places: the service compares the value it
// stores, which may hold more digits than the one it gives (rounded), so each
// comparison goes as terms that hold for at least every stored value whose
// rounded value meets it, and the driver tests the values it reads. = becomes
// a range; <= and >= reach half a place further, and so do < and > against a
// value with more decimals than the field shows; <> only against a value the
// rounded ones can equal. False: nothing is sent.
bool addRoundedComparison(queryCriteria& out, const target& t, opQDB op, const std::string& value) {
    const bool grid = onGrid(value, t.places);
    if (((op == opQDB::LT || op == opQDB::GT) && grid) || (op == opQDB::NE && grid))
        return addComparison(out, t, op, value, false);
    if (op == opQDB::LT) op = opQDB::LE;
    if (op == opQDB::GT) op = opQDB::GE;
    if (op != opQDB::EQ && op != opQDB::LE && op != opQDB::GE) return false;
    double v = 0;
    if (CharToDouble(value.c_str(), SQL_NTS, false, -1.7e308, 1.7e308, &v) != 0) return false;
    const double half = 0.5000001 * std::pow(10.0, -t.places);
    const std::string low = DoubleText(v - half), high = DoubleText(v + half);
    const bool below = op == opQDB::EQ || op == opQDB::LE;
    const bool above = op == opQDB::EQ || op == opQDB::GE;
    return (!above || out.add(t.fid, "GTE", low)) && (!below || out.add(t.fid, "LTE", high));
}

// An IN or NOT IN list: separate terms, one per item.
bool addList(STMT* stmt, queryCriteria& out, const target& t, SQLNODE* first, opQDB op, bool& failed) {
    std::vector<std::string> values;
    for (SQLNODE* item = first; item; item = AsValueItem(item).nextValue) {
        SQLNODE* value = AsValueItem(item).expression;
        if (!value || evaluateValue(stmt, value) != 0) {
            failed = true;
            return false;
        }
        // A NULL item makes the answer unknown where no other item holds: no
        // row for IN, which then says what its other items say; none at all
        // for NOT IN.
        if (value->isNull) {
            if (op != opQDB::EQ) return false;
            continue;
        }
        std::optional<std::string> text = valueFor(t, value, op, false);
        if (!text || (t.emptyIsNull && text->empty())) return false;
        values.push_back(*text);
    }
    if (values.empty()) return false;
    if (op == opQDB::EQ) {
        std::vector<queryTerm> any;
        for (const std::string& value : values) {
            any.push_back(queryTerm{t.fid, "EX", value});
            if (blanksMatter(t, op)) any.push_back(TrailingBlanksTerm(t.fid, value));
        }
        return out.addAnyOf(any);
    }
    for (const std::string& value : values)
        if (!out.add(t.fid, "XEX", value)) return false;
    return !t.emptyIsNull || out.add(t.fid, "XEX", "");
}

}  // namespace

queryTerm TrailingBlanksTerm(int32_t fid, const std::string& value) { return queryTerm{fid, "SW", value + ' '}; }

std::string createQDBCriteria(STMT* stmt, SQLNODE* table, SQLNODE* column, SQLNODE* value, opQDB op, bool& exact) {
    exact = true;
    if (!table || !column || !value || column->nodeKind != NODE_COLUMN) return std::string();
    QDBTABLEDEF* def = AsTable(table).tableDef;
    if (!def) return std::string();
    const QDBCOLUMNDEF* columnDef = def->column(static_cast<unsigned>(AsColumn(column).columnIndex));
    if (!columnDef) return std::string();
    target t;
    t.fid = columnDef->fid;
    t.kind = classOf(def, *columnDef, column);
    t.emptyIsNull = t.kind != fieldClass::TEXT || (def->qdb && def->qdb->textNull);
    if (def->qdb && def->qdb->dbc) t.minuteOffset = def->qdb->dbc->timeZoneOffset;
    if (t.kind == fieldClass::NUMBER && columnDef->sqlType == SQL_NUMERIC && columnDef->qbType == FT_NUMBER)
        t.places = columnDef->scale;
    if (t.kind == fieldClass::NONE || op == opQDB::ERR || op == opQDB::NONE) return std::string();
    exact = !blanksMatter(t, op) && t.places < 0;

    queryCriteria out;
    if (value->nodeKind == NODE_VALUE_ITEM) {
        bool failed = false;
        if (op != opQDB::EQ && op != opQDB::NE) return std::string();
        if (t.places >= 0 && op == opQDB::EQ) {
            // IN as one range per item.
            std::vector<std::string> ranges;
            size_t terms = 0;
            for (SQLNODE* item = value; item; item = AsValueItem(item).nextValue) {
                SQLNODE* one = AsValueItem(item).expression;
                if (!one || evaluateValue(stmt, one) != 0) return QDB_RESTRICT_ERROR;
                if (one->isNull) continue;
                std::optional<std::string> text = valueFor(t, one, op, false);
                queryCriteria range;
                if (!text || !addRoundedComparison(range, t, op, *text)) return std::string();
                terms += range.termCount();
                ranges.push_back(range.text());
            }
            if (ranges.empty()) return std::string();
            def->pushDown.termCount += static_cast<int32_t>(terms);
            return ranges.size() == 1 ? ranges[0] : queryCriteria::eitherOf(ranges);
        }
        if (!addList(stmt, out, t, value, op, failed)) return failed ? QDB_RESTRICT_ERROR : std::string();
        // NOT IN of values the rounded ones can equal: XEX holds for at least those.
        if (t.places >= 0) {
            for (SQLNODE* item = value; item; item = AsValueItem(item).nextValue)
                if (std::optional<std::string> text = valueFor(t, AsValueItem(item).expression, op, false);
                    text && !onGrid(*text, t.places))
                    return std::string();
        }
    } else {
        if (evaluateValue(stmt, value) != 0) return QDB_RESTRICT_ERROR;
        std::optional<std::string> text;
        bool fromLike = false;
        if (value->isNull) {
            // = and <> against the NULL literal or a NULL parameter test for
            // NULL; against anything else NULL holds for no row.
            const bool test = value->nodeKind == NODE_NULL || value->nodeKind == NODE_PARAMETER;
            if (!test || (op != opQDB::EQ && op != opQDB::NE) || !t.emptyIsNull) return std::string();
            exact = true;
            if (!out.add(t.fid, op == opQDB::EQ ? "EX" : "XEX", "")) return std::string();
        } else {
            if (op == opQDB::CT || op == opQDB::XCT) {
                if (t.kind != fieldClass::TEXT || value->valueType != TLVX_CHAR) return std::string();
                std::string pattern = value->value.text ? value->value.text : "";
                getLikePattern(stmt, op, pattern);
                // Nothing to restrict, or nothing the service can say.
                if (pattern.empty() || op == opQDB::NONE) return std::string();
                SQLNODE plain = *value;
                plain.value.text = pattern.data();
                // LIKE's equality and prefix count trailing blanks in the driver too.
                fromLike = exact = true;
                text = valueFor(t, &plain, op, fromLike);
            } else {
                text = valueFor(t, value, op, false);
            }
            if (!text) return std::string();
            if (t.places >= 0 ? !addRoundedComparison(out, t, op, *text)
                              : !addComparison(out, t, op, *text, fromLike))
                return std::string();
        }
    }
    def->pushDown.termCount += static_cast<int32_t>(out.termCount());
    return out.text();
}

std::string cachedStringToQueryCriteria(QDBTABLEDEF* table, int fieldId, const std::string& text) {
    if (!text.empty() && serviceFieldType(table, fieldId) == "timeofday") return strMilliSecondsToStrTime(text);
    return text;
}
