// Descriptor fields: FindDescriptorRow, the field and record reads and writes.
// Application descriptors answer from their records; the IRD is computed from
// the statement's result columns (the ODBC 2 attribute worker) and the IPD from
// its "?" parameters, at every read.
#include "odbc/descriptors.h"

#include <cstring>
#include <new>
#include <string>

#include "base/internal_codes.h"
#include "convert/return_string.h"
#include "odbc/handles.h"
#include "results/results.h"
#include "sql/node.h"
#include "sql/sqltype.h"
#include "sql/type_adjust.h"

namespace {


// Reads and writes descriptor fields for three kinds of descriptor, told apart by address within
// the owning statement. A read tries the shared header fields first, then goes to the reader of
// its kind, which builds an Answer from a fixed table, a stored record, a result column or a
// parameter; write() then copies it out in the field's own width. Writes change the stored records
// and header, which the IRD and IPD readers do not consult for record fields. The record calls at
// the end are sequences of single field calls, so their order matters.
enum class Kind { App, Ird, Ipd, Other };

// A descriptor without an owning statement is an application descriptor. Otherwise its address
// must be that of the owner's IRD or IPD; anything else is Other, which qdbSQLGetDescField
// refuses.
Kind kindOf(DESC* d) {
    if (!d->ownerStmt) return Kind::App;
    if (d == &d->ownerStmt->ird) return Kind::Ird;
    if (d == &d->ownerStmt->ipd) return Kind::Ipd;
    return Kind::Other;
}

// One answer before it is written: its width decides how.
struct Answer {
    // The width has to match the type the caller's buffer has for the field, since write() copies
    // exactly that many bytes.
    enum Width { I16, I32, I64, PTR, TEXT } width = I16;
    // Holds a number of whichever width until write() narrows it.
    int64_t number = 0;
    void* pointer = nullptr;
    std::string text;
    SQLINTEGER reported = 0;  // length reported for a number; 0: by width
    bool lengthOnly = false;  // a text whose value is not asked
};

Answer number(Answer::Width w, int64_t v, SQLINTEGER reported = 0) {
    Answer a;
    a.width = w;
    a.number = v;
    a.reported = reported;
    return a;
}

Answer pointer(void* p) {
    Answer a;
    a.width = Answer::PTR;
    a.pointer = p;
    return a;
}

Answer text(std::string t) {
    Answer a;
    a.width = Answer::TEXT;
    a.text = std::move(t);
    return a;
}

// Both output pointers are optional: a null `value` asks for the length alone, and a null
// `lengthOut` skips the length.
SQLRETURN write(DESC* d, const Answer& a, SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* lengthOut) {
    switch (a.width) {
    case Answer::I16:
        if (value) {
            auto v = static_cast<SQLSMALLINT>(a.number);
            // Copied by bytes, so the caller's buffer needs no particular alignment and nothing
            // beyond the field's width is touched.
            std::memcpy(value, &v, sizeof v);
        }
        if (lengthOut) *lengthOut = a.reported ? a.reported : 2;
        return SQL_SUCCESS;
    case Answer::I32:
        if (value) {
            auto v = static_cast<SQLINTEGER>(a.number);
            std::memcpy(value, &v, sizeof v);
        }
        if (lengthOut) *lengthOut = a.reported ? a.reported : 4;
        return SQL_SUCCESS;
    case Answer::I64:
        if (value) {
            auto v = static_cast<SQLLEN>(a.number);
            std::memcpy(value, &v, sizeof v);
        }
        if (lengthOut) *lengthOut = 4;
        return SQL_SUCCESS;
    case Answer::PTR:
        if (value) std::memcpy(value, &a.pointer, sizeof a.pointer);
        // A pointer reports the ODBC marker SQL_IS_POINTER, which is negative, instead of a byte
        // count.
        if (lengthOut) *lengthOut = SQL_IS_POINTER;
        return SQL_SUCCESS;
    case Answer::TEXT:
        if (!value) {
            // Without a buffer the full text length is told, so a caller can size its buffer and
            // ask again.
            if (lengthOut) *lengthOut = static_cast<SQLINTEGER>(a.text.size());
            return SQL_SUCCESS;
        }
        // Truncation is the one outcome turned into a diagnostic here, and it lands on the
        // descriptor that was read.
        if (ReturnStringD(value, bufferLength, lengthOut, a.text.c_str()) == TLVX_ERR_TRUNCATED)
            return d->error.set(TLVX_ERR_TRUNCATED);
        return SQL_SUCCESS;
    }
    return SQL_SUCCESS;
}

// Every field the driver knows, header and record: the readers and the setter
// refuse any other (1083).
// clang-format off
constexpr SQLSMALLINT kKnownFields[] = {
    SQL_DESC_ALLOC_TYPE, SQL_DESC_ARRAY_SIZE, SQL_DESC_ARRAY_STATUS_PTR, SQL_DESC_BIND_OFFSET_PTR,
    SQL_DESC_BIND_TYPE, SQL_DESC_COUNT, SQL_DESC_ROWS_PROCESSED_PTR,
    SQL_DESC_AUTO_UNIQUE_VALUE, SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME,
    SQL_DESC_CASE_SENSITIVE, SQL_DESC_CATALOG_NAME, SQL_DESC_CONCISE_TYPE, SQL_DESC_DATA_PTR,
    SQL_DESC_DATETIME_INTERVAL_CODE, SQL_DESC_DATETIME_INTERVAL_PRECISION, SQL_DESC_DISPLAY_SIZE,
    SQL_DESC_FIXED_PREC_SCALE, SQL_DESC_INDICATOR_PTR, SQL_DESC_LABEL, SQL_DESC_LENGTH,
    SQL_DESC_LITERAL_PREFIX, SQL_DESC_LITERAL_SUFFIX, SQL_DESC_LOCAL_TYPE_NAME, SQL_DESC_NAME,
    SQL_DESC_NULLABLE, SQL_DESC_NUM_PREC_RADIX, SQL_DESC_OCTET_LENGTH, SQL_DESC_OCTET_LENGTH_PTR,
    SQL_DESC_PARAMETER_TYPE, SQL_DESC_PRECISION, SQL_DESC_SCALE, SQL_DESC_SCHEMA_NAME,
    SQL_DESC_SEARCHABLE, SQL_DESC_TABLE_NAME, SQL_DESC_TYPE, SQL_DESC_TYPE_NAME, SQL_DESC_UNNAMED,
    SQL_DESC_UNSIGNED, SQL_DESC_UPDATABLE,
};
// clang-format on

bool isKnownField(SQLSMALLINT field) {
    for (SQLSMALLINT f : kKnownFields)
        if (f == field) return true;
    return false;
}

// A field that a kind of descriptor answers with one value whatever the
// record: a number of its width, an empty text or a null pointer.
struct FixedField {
    SQLSMALLINT field;
    // Decides which member of the answer is filled; for TEXT and PTR the `value` beside it is
    // ignored.
    Answer::Width width;
    int64_t value;
    SQLINTEGER reported;  // length reported for a number; 0: by width
};

constexpr FixedField kHeaderFixed[] = {
    {SQL_DESC_ARRAY_SIZE, Answer::I64, 1, 0},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, Answer::I32, 0, 0},
    {SQL_DESC_PARAMETER_TYPE, Answer::I16, SQL_PARAM_INPUT, 0},
    {SQL_DESC_UNNAMED, Answer::I16, SQL_UNNAMED, 0},
};

// Application descriptors (the header rows above come first).
// clang-format off
constexpr FixedField kAppFixed[] = {
    {SQL_DESC_DISPLAY_SIZE, Answer::I64, 0, 0},
    {SQL_DESC_UNSIGNED, Answer::I16, 0, 0},
    {SQL_DESC_FIXED_PREC_SCALE, Answer::I16, 0, 4},
    {SQL_DESC_UPDATABLE, Answer::I16, 2, 0},
    {SQL_DESC_AUTO_UNIQUE_VALUE, Answer::I32, 0, 0},
    {SQL_DESC_CASE_SENSITIVE, Answer::I32, 0, 0},
    {SQL_DESC_SEARCHABLE, Answer::I16, 0, 0},
    {SQL_DESC_NULLABLE, Answer::I16, 0, 0},
    {SQL_DESC_LENGTH, Answer::I64, 0, 0},
    {SQL_DESC_TYPE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_TABLE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_SCHEMA_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_CATALOG_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_LABEL, Answer::TEXT, 0, 0},
    {SQL_DESC_BASE_TABLE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_LITERAL_PREFIX, Answer::TEXT, 0, 0},
    {SQL_DESC_LITERAL_SUFFIX, Answer::TEXT, 0, 0},
    {SQL_DESC_LOCAL_TYPE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_NAME, Answer::TEXT, 0, 0},
};
// clang-format on

// The IPD's fields that no parameter decides.
// clang-format off
constexpr FixedField kIpdFixed[] = {
    {SQL_DESC_DISPLAY_SIZE, Answer::I64, 0, 0},
    {SQL_DESC_UPDATABLE, Answer::I16, 2, 0},
    {SQL_DESC_AUTO_UNIQUE_VALUE, Answer::I32, 0, 0},
    {SQL_DESC_SEARCHABLE, Answer::I16, 0, 0},
    {SQL_DESC_NULLABLE, Answer::I16, SQL_NULLABLE, 0},
    {SQL_DESC_TABLE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_SCHEMA_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_CATALOG_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_LABEL, Answer::TEXT, 0, 0},
    {SQL_DESC_BASE_COLUMN_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_BASE_TABLE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_LITERAL_PREFIX, Answer::TEXT, 0, 0},
    {SQL_DESC_LITERAL_SUFFIX, Answer::TEXT, 0, 0},
    {SQL_DESC_LOCAL_TYPE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_OCTET_LENGTH_PTR, Answer::PTR, 0, 0},
    {SQL_DESC_INDICATOR_PTR, Answer::PTR, 0, 0},
    {SQL_DESC_DATA_PTR, Answer::PTR, 0, 0},
};
// clang-format on

// The IRD's fields that no result column decides.
// clang-format off
constexpr FixedField kIrdFixed[] = {
    {SQL_DESC_SCHEMA_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_LOCAL_TYPE_NAME, Answer::TEXT, 0, 0},
    {SQL_DESC_OCTET_LENGTH_PTR, Answer::PTR, 0, 0},
    {SQL_DESC_INDICATOR_PTR, Answer::PTR, 0, 0},
    {SQL_DESC_DATA_PTR, Answer::PTR, 0, 0},
};
// clang-format on

// The IRD's fields that are one attribute of the result column, as the ODBC 2
// attribute worker answers it; TEXT asks for its text.
struct ColumnAttributeField {
    SQLSMALLINT field;
    // Several fields may share an attribute: the length and the display size both ask for
    // SQL_COLUMN_DISPLAY_SIZE, and both name fields ask for SQL_COLUMN_NAME.
    SQLUSMALLINT attribute;
    Answer::Width width;
};

// clang-format off
constexpr ColumnAttributeField kIrdAttributes[] = {
    {SQL_DESC_CONCISE_TYPE, SQL_COLUMN_TYPE, Answer::I16},
    {SQL_DESC_DISPLAY_SIZE, SQL_COLUMN_DISPLAY_SIZE, Answer::I64},
    {SQL_DESC_UPDATABLE, SQL_COLUMN_UPDATABLE, Answer::I16},
    {SQL_DESC_AUTO_UNIQUE_VALUE, SQL_COLUMN_AUTO_INCREMENT, Answer::I32},
    {SQL_DESC_CASE_SENSITIVE, SQL_COLUMN_CASE_SENSITIVE, Answer::I32},
    {SQL_DESC_LENGTH, SQL_COLUMN_DISPLAY_SIZE, Answer::I64},
    {SQL_DESC_SCALE, SQL_COLUMN_SCALE, Answer::I16},
    {SQL_DESC_NULLABLE, SQL_COLUMN_NULLABLE, Answer::I16},
    {SQL_DESC_OCTET_LENGTH, SQL_COLUMN_LENGTH, Answer::I64},
    {SQL_DESC_TYPE_NAME, SQL_COLUMN_TYPE_NAME, Answer::TEXT},
    {SQL_DESC_CATALOG_NAME, SQL_COLUMN_OWNER_NAME, Answer::TEXT},
    {SQL_DESC_LABEL, SQL_COLUMN_LABEL, Answer::TEXT},
    {SQL_DESC_BASE_COLUMN_NAME, SQL_COLUMN_NAME, Answer::TEXT},
    {SQL_DESC_NAME, SQL_COLUMN_NAME, Answer::TEXT},
    {SQL_DESC_BASE_TABLE_NAME, SQL_COLUMN_QUALIFIER_NAME, Answer::TEXT},
};
// clang-format on

// The row of `field` in one of the tables above.
template <class Row, std::size_t N>
const Row* findField(const Row (&table)[N], SQLSMALLINT field) {
    // The first match wins, and null means that this table does not decide the field, so the
    // reader goes on to its other sources.
    for (const Row& r : table)
        if (r.field == field) return &r;
    return nullptr;
}

Answer fixedAnswer(const FixedField& f) {
    // An empty string still counts as a text, so its reported length is 0 and the caller's buffer
    // is handled by the string routine.
    if (f.width == Answer::TEXT) return text("");
    if (f.width == Answer::PTR) return pointer(nullptr);
    return number(f.width, f.value, f.reported);
}

// These tests accept both numberings, since a type may be stored with its ODBC 2 code (9, 10, 11)
// or its ODBC 3 code (91, 92, 93).
bool isDate(int t) { return t == 9 || t == 91; }
bool isTime(int t) { return t == 10 || t == 92; }
bool isTimestamp(int t) { return t == 11 || t == 93; }
bool isDateTime(int t) { return isDate(t) || isTime(t) || isTimestamp(t); }

// Gives 1 for a date, 2 for a time, 3 for a timestamp and 0 for the rest. It is the inverse of the
// setter's 8 + code: 3 is written as type 11, and type 11 reads as 3 again.
int intervalCode(int t) { return isDate(t) ? 1 : isTime(t) ? 2 : isTimestamp(t) ? 3 : 0; }

// The radix says how to read the precision: 2 for the approximate types, whose precision (53 or
// 24) counts bits, 10 for decimal digits and 0 for types without a numeric precision.
int sqlRadix(int t) {
    switch (t) {
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return 2;
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT: return 10;
    default: return 0;
    }
}

// The SQL precision rule; `size` answers the sized types.
int64_t sqlPrecision(int t, int64_t size) {
    // Fixed types ignore the given size: an INTEGER is 10 even if `size` says 4, while a VARCHAR
    // of 20 answers 20. A timestamp answers its three fraction digits; dates and times fall to 0.
    switch (t) {
    case SQL_FLOAT:
    case SQL_DOUBLE: return 53;
    case SQL_REAL: return 24;
    case SQL_INTEGER: return 10;
    case SQL_SMALLINT: return 5;
    case SQL_TINYINT: return 3;
    case SQL_BIT: return 1;
    case SQL_BIGINT:
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY:
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR: return size;
    default: return isTimestamp(t) ? 3 : 0;
    }
}

int searchable(int t) {
    // Character types of bounded length can be used in LIKE and comparisons alike.
    if (t == SQL_CHAR || t == SQL_VARCHAR) return SQL_SEARCHABLE;
    // The range from SQL_NUMERIC (2) to 11 takes in the numeric types and the ODBC 2 date and time
    // codes; 91 to 93 are their ODBC 3 codes. Long text and long binary match neither test and end
    // as SQL_PRED_NONE.
    if (t == SQL_BIT || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_VARBINARY || t == SQL_BINARY ||
        (t >= SQL_NUMERIC && t <= 11) || (t >= 91 && t <= 93))
        return SQL_PRED_BASIC;
    return SQL_PRED_NONE;
}

// Wide character types are not included, so code that must handle them, such as the octet length
// of a parameter, names them itself.
bool isText(int t) { return t == SQL_LONGVARCHAR || t == SQL_CHAR || t == SQL_VARCHAR; }
bool isBinary(int t) { return t == SQL_LONGVARBINARY || t == SQL_VARBINARY || t == SQL_BINARY; }

// The precision an application stored counts just for the C types listed with r.precision. For the
// others the C type decides: a record of type SQL_C_LONG with a stored precision of 4 reads as 10.
int cPrecision(const DescriptorRow& r) {
    switch (r.cType) {
    case SQL_C_FLOAT: return 24;
    case SQL_C_DOUBLE: return 53;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_NUMERIC:
    case SQL_C_BINARY:
    case SQL_C_CHAR: return r.precision;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 5;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG: return 10;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return 3;
    case SQL_C_BIT: return 1;
    // A timestamp is recognised by either code, 11 or 93; dates, times and unlisted C types have
    // no precision.
    default: return isTimestamp(r.cType) ? 3 : 0;
    }
}

// The counterpart of sqlRadix for C types; character, binary, bit and date or time types have
// none.
int cRadix(int c) {
    switch (c) {
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: return 2;
    case SQL_C_UTINYINT:
    case SQL_C_UBIGINT:
    case SQL_C_STINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_SSHORT:
    case SQL_C_TINYINT:
    case SQL_C_NUMERIC:
    case SQL_C_LONG:
    case SQL_C_SHORT: return 10;
    default: return 0;
    }
}

// The statement's "?" parameters in order.
SQLNODE* parameter(STMT* s, int number) {
    // Without a parsed statement there are no parameters, and the count becomes 0.
    if (!s->parseTree || s->parseTree->empty() || !s->parseTree->front()) return nullptr;
    SQLNODE* p = s->parseTree->front()->root.firstParameter;
    // Numbers start at 1, so the first node needs no step. A number past the end stops the walk on
    // null, which is the answer.
    for (int i = 1; p && i < number; ++i) p = p->parameter.nextParameter;
    // With 0 or a negative number the loop takes no step and `p` is still the first parameter, so
    // such numbers are turned away here.
    return number >= 1 ? p : nullptr;
}

// Counts by asking for 1, 2, 3 and so on until null comes back: three markers take four lookups,
// each starting at the head of the list.
int parameterCount(STMT* s) {
    int n = 0;
    while (parameter(s, n + 1)) ++n;
    return n;
}

// A call of the statement's attribute worker whose failure lands on the descriptor.
struct IrdReader {
    // The descriptor the application asked, which must hold the diagnostic afterwards; `s` is
    // merely questioned on its behalf.
    DESC* d;
    STMT* s;
    // Result of the latest call, which readIrd returns when a question fails.
    SQLRETURN rc = SQL_SUCCESS;

    // Reads one numeric attribute of a column. The attribute worker reports on the statement, so
    // the statement's code is saved first, the new one is moved to the descriptor and the old one
    // put back; reading a descriptor thus leaves the statement's own error in place.
    bool ask(SQLSMALLINT column, SQLUSMALLINT attribute, SQLLEN& value) {
        const int32_t saved = s->error.code();
        value = 0;
        rc = qdbSQLColAttributes(s, static_cast<SQLUSMALLINT>(column), attribute, nullptr, 0, nullptr, &value);
        (void)d->error.set(s->error.code());  // rc is the call's answer
        (void)s->error.set(saved);
        return SQL_SUCCEEDED(rc);
    }

    bool askText(SQLSMALLINT column, SQLUSMALLINT attribute, std::string& out) {
        const int32_t saved = s->error.code();
        // Filled with zeros, so the conversion to a string below finds a terminator even when the
        // worker writes nothing.
        char buffer[1024] = {};
        SQLSMALLINT length = 0;
        rc = qdbSQLColAttributes(s, static_cast<SQLUSMALLINT>(column), attribute, buffer, sizeof buffer, &length,
                                 nullptr);
        (void)d->error.set(s->error.code());  // rc is the call's answer
        (void)s->error.set(saved);
        // The string ends at the first zero byte; the length the worker returned is not used.
        out = buffer;
        return SQL_SUCCEEDED(rc);
    }
};

// Looks the type up among those known for the statement; without a row the call fails and `out` is
// not set.
[[nodiscard]] SQLRETURN unsignedRule(DESC* d, STMT* s, int type, int64_t& out) {
    const SQLTYPEINFO* row = FindSQLTypeForStmt(s, static_cast<SQLSMALLINT>(type));
    if (!row) return d->error.set(TLVX_ERR_NO_TYPE_ROW);
    // A type that is no number (text, dates, bytes) is unsigned, as
    // SQLColAttribute says; a number keeps its row's attribute.
    switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_FLOAT:
    // A row's -1 means that the attribute does not apply and is reported as 0, signed; 0 and 1
    // pass unchanged.
    case SQL_DOUBLE: out = row->UNSIGNED_ATTRIBUTE == -1 ? 0 : row->UNSIGNED_ATTRIBUTE; break;
    default: out = 1; break;
    }
    return SQL_SUCCESS;
}

// Answers from the stored records. The fixed fields come first and succeed whatever the record
// number, even where no record exists.
[[nodiscard]] SQLRETURN readApp(DESC* d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                SQLINTEGER bufferLength, SQLINTEGER* lengthOut) {
    const DescriptorRow* r = nullptr;
    auto row = [&]() -> bool {
        // Lookup without creating: a gap below the highest record yields the shared empty row,
        // whose defaults are then read, and a number out of range yields null.
        r = FindDescriptorRow(d, record, false);
        return r != nullptr;
    };
    // Only the concise type and the data pointer look the record up without a value.
    auto needsRow = [&](bool always) { return always || value; };
    if (const FixedField* f = findField(kAppFixed, field))
        return write(d, fixedAnswer(*f), value, bufferLength, lengthOut);
    Answer a;
    switch (field) {
    case SQL_DESC_CONCISE_TYPE:
        // A missing record is SQL_NO_DATA here, not SQL_ERROR, so an application can walk the
        // records until they run out.
        if (!row()) return SQL_NO_DATA;
        a = number(Answer::I16, r->cType);
        break;
    case SQL_DESC_DATA_PTR:
        if (!row()) return SQL_NO_DATA;
        a = pointer(r->dataPtr);
        break;
    case SQL_DESC_BASE_COLUMN_NAME:
        a = text("");
        if (lengthOut) *lengthOut = 0;
        // Written just when there is room for the terminator, so a zero-length buffer stays
        // untouched and is no truncation.
        if (value && bufferLength > 0) *static_cast<char*>(value) = '\0';
        return SQL_SUCCESS;
    case SQL_DESC_TYPE:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_OCTET_LENGTH_PTR:
    case SQL_DESC_INDICATOR_PTR: {
        // The width is worked out before the record is looked up, because a call without a value
        // buffer needs nothing else to report the length.
        const Answer::Width w = field == SQL_DESC_NUM_PREC_RADIX ? Answer::I32
                                : field == SQL_DESC_OCTET_LENGTH ? Answer::I64
                                : field == SQL_DESC_OCTET_LENGTH_PTR || field == SQL_DESC_INDICATOR_PTR
                                    ? Answer::PTR
                                    : Answer::I16;
        // No buffer means no lookup, so asking for the length succeeds even for a record number
        // out of range.
        if (!needsRow(false)) return write(d, number(w, 0), value, bufferLength, lengthOut);
        if (!row()) return SQL_NO_DATA;
        switch (field) {
        // Dates, times and timestamps share the verbose type SQL_DATETIME; the interval code tells
        // them apart. A C type of 93 reads as type SQL_DATETIME with code 3.
        case SQL_DESC_TYPE: a = number(w, isDateTime(r->cType) ? SQL_DATETIME : r->cType); break;
        case SQL_DESC_PRECISION: a = number(w, cPrecision(*r)); break;
        case SQL_DESC_SCALE: a = number(w, r->scale); break;
        case SQL_DESC_DATETIME_INTERVAL_CODE: a = number(w, intervalCode(r->cType)); break;
        case SQL_DESC_NUM_PREC_RADIX: a = number(w, cRadix(r->cType)); break;
        case SQL_DESC_OCTET_LENGTH: a = number(w, r->octetLength); break;
        case SQL_DESC_OCTET_LENGTH_PTR: a = pointer(r->octetLengthPtr); break;
        default: a = pointer(r->indicatorPtr); break;
        }
        break;
    }
    // The count is the highest record number, not the number of stored rows: records 1 and 5 alone
    // give 5.
    case SQL_DESC_COUNT: {
        int highest = 0;
        // The list is in no particular order, so it is scanned to its end. 65535 is left out
        // because it is how record -1 is stored and would otherwise swamp the count.
        for (DescriptorRow* x = d->rows; x; x = x->next)
            if (x->recordNumber > highest && x->recordNumber != 65535) highest = x->recordNumber;
        a = number(Answer::I16, highest);
        break;
    }
    default: return d->error.set(DESC_ERR_UNKNOWN_FIELD);
    }
    return write(d, a, value, bufferLength, lengthOut);
}

// Computes a field from the statement's result columns, with the record number as the column
// number. The order is fixed values, then fields that are a single attribute, then those derived
// from the column type by the rules above.
[[nodiscard]] SQLRETURN readIrd(DESC* d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                SQLINTEGER bufferLength, SQLINTEGER* lengthOut) {
    STMT* s = d->ownerStmt;
    IrdReader ird{d, s};
    SQLLEN v = 0;
    Answer a;
    // Asks one attribute and makes it the answer. On false `a` is unchanged and ird.rc holds the
    // reason.
    auto ca = [&](SQLUSMALLINT attribute, Answer::Width w) {
        if (!ird.ask(record, attribute, v)) return false;
        a = number(w, v);
        return true;
    };
    auto caText = [&](SQLUSMALLINT attribute) {
        std::string t;
        if (!ird.askText(record, attribute, t)) return false;
        a = text(t);
        return true;
    };
    SQLLEN type = 0;
    // Fetches the column's type for the derived fields; it must succeed before `type` is used.
    auto typeOf = [&]() { return ird.ask(record, SQL_COLUMN_TYPE, type); };
    if (const FixedField* f = findField(kIrdFixed, field))
        return write(d, fixedAnswer(*f), value, bufferLength, lengthOut);
    if (const ColumnAttributeField* c = findField(kIrdAttributes, field)) {
        const bool asked = c->width == Answer::TEXT ? caText(c->attribute) : ca(c->attribute, c->width);
        // A failed question returns the attribute worker's own code, and the caller's buffer is
        // not written.
        return asked ? write(d, a, value, bufferLength, lengthOut) : ird.rc;
    }
    // Cleared when a question to the statement fails, so that the end of the method returns ird.rc
    // in place of an answer.
    bool ok = true;
    switch (field) {
    case SQL_DESC_UNSIGNED: {
        int64_t u = 0;
        if (!typeOf()) {
            ok = false;
            break;
        }
        // Returned directly, because ird.rc still holds the success of the type question and would
        // hide this failure.
        if (const SQLRETURN rc = unsignedRule(d, s, static_cast<int>(type), u); rc != SQL_SUCCESS) return rc;
        a = number(Answer::I16, u);
        break;
    }
    case SQL_DESC_FIXED_PREC_SCALE: {
        SQLLEN scale = 0;
        if (!typeOf() || !ird.ask(record, SQL_COLUMN_SCALE, scale)) {
            ok = false;
            break;
        }
        // 1 for an exact numeric with a scale, otherwise 0: DECIMAL(10,2) gives 1, DECIMAL(10,0)
        // and INTEGER give 0. The value is 16 bits wide but is reported with length 4.
        a = number(Answer::I16, (type == SQL_NUMERIC || type == SQL_DECIMAL) && scale != 0, 4);
        break;
    }
    case SQL_DESC_SEARCHABLE:
        if (!typeOf()) {
            ok = false;
            break;
        }
        a = number(Answer::I16, searchable(static_cast<int>(type)));
        break;
    case SQL_DESC_TABLE_NAME:
        if (!value) {
            a = text("");
            break;
        }
        ok = caText(SQL_COLUMN_TABLE_NAME);
        break;
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
        if (!value) {
            a = text("");
            break;
        }
        if (!typeOf()) {
            ok = false;
            break;
        }
        // Text is quoted on both sides. Binary literals have a prefix and no suffix, so the suffix
        // request falls through to the empty text.
        a = text(isText(static_cast<int>(type))                                         ? "'"
                 : field == SQL_DESC_LITERAL_PREFIX && isBinary(static_cast<int>(type)) ? "0x"
                                                                                        : "");
        break;
    case SQL_DESC_NUM_PREC_RADIX:
        if (!typeOf()) {
            ok = false;
            break;
        }
        a = number(Answer::I32, sqlRadix(static_cast<int>(type)));
        break;
    case SQL_DESC_COUNT: {
        SQLSMALLINT count = 0;
        const int32_t saved = s->error.code();
        // The count belongs to the whole result and not to a column, so the record number plays no
        // part. The statement's code is saved and restored as in IrdReader::ask.
        ird.rc = qdbSQLNumResultCols(s, &count);
        (void)d->error.set(s->error.code());  // ird.rc is the call's answer
        (void)s->error.set(saved);
        if (!SQL_SUCCEEDED(ird.rc)) {
            ok = false;
            break;
        }
        a = number(Answer::I16, count);
        break;
    }
    case SQL_DESC_TYPE:
        if (!typeOf()) {
            ok = false;
            break;
        }
        a = number(Answer::I16, isDateTime(static_cast<int>(type)) ? SQL_DATETIME : type);
        break;
    case SQL_DESC_PRECISION: {
        SQLLEN precision = 0;
        // The size is asked even where the type alone decides, so a failure of either question
        // fails the field.
        if (!typeOf() || !ird.ask(record, SQL_COLUMN_PRECISION, precision)) {
            ok = false;
            break;
        }
        a = number(Answer::I16, sqlPrecision(static_cast<int>(type), precision));
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        if (!typeOf()) {
            ok = false;
            break;
        }
        a = number(Answer::I16, intervalCode(static_cast<int>(type)));
        break;
    default: return SQL_ERROR;  // not a record field of the IRD; caller handles headers
    }
    // The reason is already on the descriptor, moved there by the failed call.
    if (!ok) return ird.rc;
    return write(d, a, value, bufferLength, lengthOut);
}

// Computes a field from the parsed statement's parameters, with the record number as the
// parameter's position from 1.
[[nodiscard]] SQLRETURN readIpd(DESC* d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                SQLINTEGER bufferLength, SQLINTEGER* lengthOut) {
    STMT* s = d->ownerStmt;
    // The count and the fixed fields are settled before the parameter is looked up, so they answer
    // for record 0 and for a statement without parameters.
    if (field == SQL_DESC_COUNT)
        return write(d, number(Answer::I16, parameterCount(s)), value, bufferLength, lengthOut);
    if (const FixedField* f = findField(kIpdFixed, field))
        return write(d, fixedAnswer(*f), value, bufferLength, lengthOut);
    Answer a;
    SQLNODE* p = parameter(s, record);
    if (!p) return d->error.set(TLVX_ERR_BAD_COLUMN);
    // The type is adjusted for this statement first and the rules below see just the result, so
    // one parameter may answer with a different date or time code on another statement.
    const int type = AdjustSqlType(s, p->sqlType);
    const int64_t size = p->precision;
    // A negative scale is shown as 0, which also makes the fixed-scale test below false.
    const int digits = p->scale < 0 ? 0 : p->scale;
    switch (field) {
    case SQL_DESC_CONCISE_TYPE: a = number(Answer::I16, type); break;
    case SQL_DESC_UNSIGNED: {
        int64_t u = 0;
        if (const SQLRETURN rc = unsignedRule(d, s, type, u); rc != SQL_SUCCESS) return rc;
        a = number(Answer::I16, u);
        break;
    }
    case SQL_DESC_FIXED_PREC_SCALE:
        a = number(Answer::I16, (type == SQL_NUMERIC || type == SQL_DECIMAL) && digits != 0, 4);
        break;
    case SQL_DESC_CASE_SENSITIVE: a = number(Answer::I32, isText(type)); break;
    case SQL_DESC_TYPE_NAME: {
        const SQLTYPEINFO* row = FindSQLTypeForStmt(s, static_cast<SQLSMALLINT>(type));
        if (!row) return d->error.set(TLVX_ERR_NO_TYPE_ROW);
        a = text(row->TYPE_NAME);
        break;
    }
    case SQL_DESC_NUM_PREC_RADIX: a = number(Answer::I32, sqlRadix(type)); break;
    case SQL_DESC_TYPE: a = number(Answer::I16, isDateTime(type) ? SQL_DATETIME : type); break;
    case SQL_DESC_LENGTH:
        // Character positions of the value as text: 10 for yyyy-mm-dd, 8 for hh:mm:ss and 23 for a
        // timestamp with three fraction digits (10 + 1 + 8 + 1 + 3). Numbers and binary types
        // answer 0.
        a = number(Answer::I64, isText(type)        ? size
                                : isDate(type)      ? 10
                                : isTime(type)      ? 8
                                : isTimestamp(type) ? 23
                                                    : 0);
        break;
    case SQL_DESC_PRECISION: a = number(Answer::I16, sqlPrecision(type, size)); break;
    case SQL_DESC_SCALE: a = number(Answer::I16, digits); break;
    case SQL_DESC_DATETIME_INTERVAL_CODE: a = number(Answer::I16, intervalCode(type)); break;
    case SQL_DESC_OCTET_LENGTH: {
        int64_t n;
        // Bytes of the value as transferred: wide characters take two each, so a size of 20 gives
        // 40, and the constants are those of the C structures, 19 for a numeric, 6 for a date or
        // time and 16 for a timestamp. A type outside the list is refused rather than given a
        // guessed length.
        if (isText(type) || isBinary(type)) n = size;
        else if (type == SQL_WLONGVARCHAR || type == SQL_WVARCHAR || type == SQL_WCHAR)
            n = 2 * size;
        else if (type == SQL_NUMERIC || type == SQL_DECIMAL)
            n = 19;
        else if (type == SQL_BIT || type == SQL_TINYINT)
            n = 1;
        else if (type == SQL_SMALLINT)
            n = 2;
        else if (type == SQL_INTEGER || type == SQL_REAL)
            n = 4;
        else if (type == SQL_BIGINT || type == SQL_FLOAT || type == SQL_DOUBLE)
            n = 8;
        else if (isDate(type) || isTime(type))
            n = 6;
        else if (isTimestamp(type))
            n = 16;
        else
            return d->error.set(TLVX_ERR_NOT_SUPPORTED);
        a = number(Answer::I64, n);
        break;
    }
    default: return SQL_ERROR;
    }
    return write(d, a, value, bufferLength, lengthOut);
}

// Deletes the records whose number is above `count`. Walking by the address of the link lets the
// first record be removed like any other.
void unlinkAbove(DESC* d, unsigned count) {
    for (DescriptorRow** link = &d->rows; *link;) {
        DescriptorRow* r = *link;
        // After a removal `link` stays where it is, since it already leads to the next row; moving
        // on as well would skip that row.
        if (r->recordNumber > count) {
            *link = r->next;
            delete r;
        } else {
            link = &r->next;
        }
    }
}

}  // namespace

// Finds a record by number or, with `create`, adds it. Null means failure with the error already
// set on the descriptor.
DescriptorRow* FindDescriptorRow(DESC* d, SQLSMALLINT recordNumber, bool create) {
    uint16_t highest = 0;
    for (DescriptorRow* r = d->rows; r; r = r->next) {
        // Numbers are compared as unsigned 16-bit values, so record -1 matches the row stored as
        // 65535.
        if (r->recordNumber == static_cast<uint16_t>(recordNumber)) return r;
        // Gathered during the search, because the list has no order and the range test below needs
        // the highest number.
        if (r->recordNumber > highest) highest = r->recordNumber;
    }
    if (create) {
        // The empty parentheses give a fresh row its defaults, and nothrow turns lack of memory
        // into a null that can be reported as a diagnostic.
        DescriptorRow* r = new (std::nothrow) DescriptorRow();
        if (!r) {
            (void)d->error.set(TLVX_ERR_NO_MEMORY);  // the caller fails on the null row
            return nullptr;
        }
        r->recordNumber = static_cast<uint16_t>(recordNumber);
        // New rows go to the front, so callers must go by recordNumber and not by position in the
        // list. The descriptor owns the row until it is unlinked or freed.
        r->next = d->rows;
        d->rows = r;
        return r;
    }
    // With records 1 and 5 stored, 3 is a gap and passes on to the empty row, while 6 and negative
    // numbers without a row are out of range.
    if (recordNumber > static_cast<int>(highest) || recordNumber < 0) {
        (void)d->error.set(DESC_ERR_RECORD_RANGE);  // the caller fails on the null row
        return nullptr;
    }
    // One shared constant row stands for every gap. The cast merely fits the return type: writing
    // through it would change the defaults seen by other descriptors, so a caller that writes must
    // pass `create`.
    return const_cast<DescriptorRow*>(&EmptyDescriptorRow);
}

// Clears the old error, answers header fields from the descriptor itself and leaves record fields
// to the reader of its kind.
SQLRETURN qdbSQLGetDescField(DESC* d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                             SQLINTEGER bufferLength, SQLINTEGER* lengthOut) {
    d->error.clearCode();
    const Kind kind = kindOf(d);
    if (kind == Kind::Other) return d->error.set(TLVX_ERR_WRONG_KIND);
    // Header fields read alike on every kind.
    if (const FixedField* f = findField(kHeaderFixed, field))
        return write(d, fixedAnswer(*f), value, bufferLength, lengthOut);
    switch (field) {
    case SQL_DESC_ARRAY_STATUS_PTR: return write(d, pointer(d->arrayStatusPtr), value, bufferLength, lengthOut);
    case SQL_DESC_BIND_OFFSET_PTR:
        // The built-in offset is an internal default, so it is shown as null, the same value with
        // which an application selects it in the setter.
        return write(d, pointer(d->bindOffsetPtr == &d->bindOffset ? nullptr : d->bindOffsetPtr), value,
                     bufferLength, lengthOut);
    case SQL_DESC_BIND_TYPE:
        // The length reported is the ODBC marker SQL_IS_UINTEGER, not the four bytes written.
        return write(d, number(Answer::I32, d->bindType, SQL_IS_UINTEGER), value, bufferLength, lengthOut);
    case SQL_DESC_ROWS_PROCESSED_PTR:
        return write(d, pointer(d->rowsProcessedPtr), value, bufferLength, lengthOut);
    case SQL_DESC_ALLOC_TYPE: return write(d, number(Answer::I16, d->allocType), value, bufferLength, lengthOut);
    default: break;
    }
    // Tested before the kind is considered, so an unknown field gets the same error from the three
    // readers.
    if (!isKnownField(field)) return d->error.set(DESC_ERR_UNKNOWN_FIELD);
    switch (kind) {
    case Kind::App: return readApp(d, record, field, value, bufferLength, lengthOut);
    case Kind::Ird: return readIrd(d, record, field, value, bufferLength, lengthOut);
    // Other was refused above, so this is the IPD.
    default: return readIpd(d, record, field, value, bufferLength, lengthOut);
    }
}

// Stores one field. `value` is either a pointer to keep or an integer carried in the pointer
// itself, depending on the field; it is not dereferenced.
SQLRETURN qdbSQLSetDescField(DESC* d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER) {
    d->error.clearCode();
    const bool app = kindOf(d) == Kind::App;
    const auto integer = reinterpret_cast<intptr_t>(value);
    DBC* dbc = d->dbc;
    // Writing creates the record if needed, so an application may set record 3 before 1 and 2
    // exist.
    auto row = [&]() { return FindDescriptorRow(d, record, true); };
    switch (field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE: {
        // On a descriptor that is not the application's the write is ignored and still succeeds;
        // the same test guards the other binding fields.
        if (!app) break;
        DescriptorRow* r = row();
        if (!r) return SQL_ERROR;
        // SQL_DATETIME and SQL_INTERVAL as verbose types do not name a C type by themselves, so
        // the old one stays until the interval code is written.
        if (field == SQL_DESC_CONCISE_TYPE || (integer != SQL_DATETIME && integer != SQL_INTERVAL))
            r->cType = AdjustCType(dbc, static_cast<SQLSMALLINT>(integer));
        // The record is unbound until its data pointer is set again; the length
        // and indicator pointers stay, as applications setting a numeric
        // parameter's type, precision and scale after binding it rely on.
        r->dataPtr = nullptr;
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_CODE: {
        if (!app) break;
        DescriptorRow* r = row();
        if (!r) return SQL_ERROR;
        // 8 + code yields the ODBC 2 type: 1 gives 9 (date), 2 gives 10 (time), 3 gives 11
        // (timestamp). AdjustCType then picks the code for the connection, and values outside 1 to
        // 3 leave the type alone.
        if (integer >= 1 && integer <= 3) r->cType = AdjustCType(dbc, static_cast<SQLSMALLINT>(8 + integer));
        break;
    }
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE: {
        // There is no test of the kind here: on an IRD or IPD the value is stored in a record,
        // though reads there keep computing it from the column or parameter.
        DescriptorRow* r = row();
        if (!r) return SQL_ERROR;
        (field == SQL_DESC_PRECISION ? r->precision : r->scale) = static_cast<int16_t>(integer);
        break;
    }
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_OCTET_LENGTH_PTR:
    case SQL_DESC_INDICATOR_PTR:
    case SQL_DESC_DATA_PTR: {
        if (!app) break;
        DescriptorRow* r = row();
        if (!r) return SQL_ERROR;
        // The length is the one integer in this group; the others keep the application's address,
        // which must stay valid while the record is in use.
        if (field == SQL_DESC_OCTET_LENGTH) r->octetLength = integer;
        else if (field == SQL_DESC_OCTET_LENGTH_PTR)
            r->octetLengthPtr = static_cast<int64_t*>(value);
        else if (field == SQL_DESC_INDICATOR_PTR)
            r->indicatorPtr = static_cast<int64_t*>(value);
        else
            r->dataPtr = value;
        break;
    }
    case SQL_DESC_ARRAY_SIZE:
        // A single row is the one size supported, matching the fixed 1 that a read returns.
        if (integer != 1) return d->error.set(TLVX_ERR_VALUE_CHANGED);
        break;
    case SQL_DESC_ARRAY_STATUS_PTR: d->arrayStatusPtr = value; break;
    // Null selects the built-in offset, so bindOffsetPtr is not null after this write.
    case SQL_DESC_BIND_OFFSET_PTR: d->bindOffsetPtr = value ? static_cast<int64_t*>(value) : &d->bindOffset; break;
    case SQL_DESC_BIND_TYPE: d->bindType = integer; break;
    case SQL_DESC_ROWS_PROCESSED_PTR: d->rowsProcessedPtr = value; break;
    // Lowering the count drops the records above it, binding included: 2 removes records 3 and up.
    // Raising it creates nothing, so a later read still reports the highest stored record.
    case SQL_DESC_COUNT: unlinkAbove(d, static_cast<uint16_t>(integer)); break;
    default:  // the other known fields are read-only and ignored
        if (!isKnownField(field)) return d->error.set(DESC_ERR_UNKNOWN_FIELD);
        break;
    }
    return SQL_SUCCESS;
}

// Reads a record through single field calls, skipping outputs the caller left null.
SQLRETURN qdbSQLGetDescRec(DESC* d, SQLSMALLINT record, SQLCHAR* name, SQLSMALLINT nameLength,
                           SQLSMALLINT* nameLengthOut, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                           SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable) {
    struct Read {
        // Must point to a variable of the field's width: SQLLEN for the octet length, SQLSMALLINT
        // for the others.
        void* out;
        SQLSMALLINT field;
    };
    const Read reads[] = {{nullable, SQL_DESC_NULLABLE},
                          {scale, SQL_DESC_SCALE},
                          {precision, SQL_DESC_PRECISION},
                          {length, SQL_DESC_OCTET_LENGTH},
                          {subType, SQL_DESC_DATETIME_INTERVAL_CODE},
                          {type, SQL_DESC_TYPE}};
    for (const Read& r : reads) {
        if (!r.out) continue;
        SQLRETURN rc = qdbSQLGetDescField(d, record, r.field, r.out, 0, nullptr);
        // Stops at the first result other than plain success, as the next field call would clear
        // its error. Outputs handled earlier keep their new values.
        if (rc != SQL_SUCCESS) return rc;
    }
    if (name || nameLengthOut) {
        SQLINTEGER full = 0;
        // The name comes last because a truncated name is a result worth returning with the other
        // outputs already filled.
        SQLRETURN rc = qdbSQLGetDescField(d, record, SQL_DESC_NAME, name, nameLength, &full);
        // Set even when the name was cut, in which case the return code tells of the truncation.
        if (nameLengthOut) *nameLengthOut = static_cast<SQLSMALLINT>(full);
        return rc;
    }
    return SQL_SUCCESS;
}

// Writes a record as eight field writes in a fixed order. The type must precede the interval code,
// which refines a plain SQL_DATETIME, and must precede the data pointer, which setting a type
// clears. Type SQL_DATETIME with subtype 3 thus ends as the timestamp type, bound to `data`.
SQLRETURN qdbSQLSetDescRec(DESC* d, SQLSMALLINT record, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                           SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* octetLengthPtr,
                           SQLLEN* indicatorPtr) {
    struct Write {
        SQLSMALLINT field;
        // Integers travel inside the pointer, as the setter expects; the three addresses go in
        // unchanged.
        SQLPOINTER value;
    };
    // clang-format off
    const Write writes[] = {
        {SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(type))},
        {SQL_DESC_DATETIME_INTERVAL_CODE, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(subType))},
        {SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(length))},
        {SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(precision))},
        {SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(scale))},
        {SQL_DESC_DATA_PTR, data},
        {SQL_DESC_OCTET_LENGTH_PTR, octetLengthPtr},
        {SQL_DESC_INDICATOR_PTR, indicatorPtr},
    };
    // clang-format on
    int remembered = 0;
    for (const Write& w : writes) {
        SQLRETURN rc = qdbSQLSetDescField(d, record, w.field, w.value, 0);
        // The next write clears the descriptor's error, so the code is kept aside. A real failure
        // ends the loop at once and leaves the fields before it written.
        if (rc == SQL_SUCCESS_WITH_INFO) remembered = d->error.code();
        else if (rc != SQL_SUCCESS)
            return rc;
    }
    // A value changed on the way is told once every field is written.
    return d->error.set(remembered);
}
