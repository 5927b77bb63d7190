// SQLCopyDesc (records built from an IRD's columns or an IPD's parameters, or
// copied from an application descriptor) and the ODBC 3 column attributes,
// which read the statement's IRD.
#include <cstring>

#include "base/internal_codes.h"
#include "odbc/descriptors.h"
#include "odbc/diagnostics.h"
#include "odbc/handles.h"
#include "results/results.h"
#include "sql/node.h"
#include "sql/sqltype.h"
#include "sql/type_adjust.h"

namespace {


// Fills one descriptor from another and answers column attributes in the ODBC 3 form. A copy
// empties the target, then either describes the source statement's columns or parameters through
// buildRecord, which takes C type, length and precision from copyRule, or duplicates an
// application descriptor's records; the header fields follow last. For an attribute,
// qdbSQLColAttribute reads the statement's IRD into a local of the field's own width, widens it
// for the caller and carries the diagnostic from the IRD to the statement.
struct CopyRule {
    SQLSMALLINT cType;
    // Bytes for one value in the application's buffer, which can exceed the column size: a VARCHAR
    // of 20 gives 21, one more for the terminator.
    int64_t octetLength;
    int16_t precision;
};

// Size matters just for the character, binary, BIGINT and exact numeric types; the other types
// have constants. On false no rule exists and `out` is untouched.
bool copyRule(DBC* dbc, int sqlType, bool isUnsigned, SQLULEN size, CopyRule& out) {
    const auto n = static_cast<int32_t>(size);
    const auto p = static_cast<int16_t>(size);
    switch (sqlType) {
    case SQL_BIT: out = {SQL_C_BIT, 1, 1}; return true;
    case SQL_TINYINT:
        out = {static_cast<SQLSMALLINT>(isUnsigned ? SQL_C_UTINYINT : SQL_C_STINYINT), 1, 3};
        return true;
    case SQL_BIGINT:
        out = {static_cast<SQLSMALLINT>(isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT), 8, p};
        return true;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY: out = {SQL_C_BINARY, int64_t(n) + 4, p}; return true;
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR: out = {SQL_C_CHAR, int64_t(n) + 1, p}; return true;
    case SQL_NUMERIC:
    // 19 bytes is the size of SQL_NUMERIC_STRUCT, whatever the precision.
    case SQL_DECIMAL: out = {SQL_C_NUMERIC, 19, p}; return true;
    case SQL_INTEGER: out = {static_cast<SQLSMALLINT>(isUnsigned ? SQL_C_ULONG : SQL_C_SLONG), 4, 10}; return true;
    case SQL_SMALLINT:
        out = {static_cast<SQLSMALLINT>(isUnsigned ? SQL_C_USHORT : SQL_C_SSHORT), 2, 5};
        return true;
    case SQL_FLOAT:
    case SQL_DOUBLE: out = {SQL_C_DOUBLE, 8, 53}; return true;
    case SQL_REAL: out = {SQL_C_FLOAT, 4, 24}; return true;
    // The ODBC 2 code and its ODBC 3 twin (9 and 91, 10 and 92, 11 and 93) share a rule:
    // AdjustCType gets the ODBC 2 code with the connection and decides which C type is stored.
    case 9:
    case 91: out = {AdjustCType(dbc, 9), 6, 0}; return true;
    case 10:
    case 92: out = {AdjustCType(dbc, 10), 6, 0}; return true;
    case 11:
    case 93: out = {AdjustCType(dbc, 11), 16, 3}; return true;
    default: return false;
    }
}

bool unsignedType(STMT* s, int sqlType) {
    const SQLTYPEINFO* row = FindSQLType(lpSQLTypes, NumTypes(), static_cast<SQLSMALLINT>(sqlType));
    (void)s;
    // A type with no row counts as signed, and so does a row whose attribute is anything but 1.
    return row && row->UNSIGNED_ATTRIBUTE == 1;
}

// Makes target record `number` with the copy rule of the type.
[[nodiscard]] SQLRETURN buildRecord(DESC* target, int number, int sqlType, bool isUnsigned, SQLULEN size,
                                    int16_t scale) {
    CopyRule rule{};
    // Tested before the record is looked up, so a type with no rule leaves no half-filled record
    // behind.
    if (!copyRule(target->dbc, sqlType, isUnsigned, size, rule)) return target->error.set(TLVX_ERR_WRONG_KIND);
    DescriptorRow* r = FindDescriptorRow(target, static_cast<SQLSMALLINT>(number), true);
    if (!r) return SQL_ERROR;
    r->cType = rule.cType;
    r->octetLength = rule.octetLength;
    r->precision = rule.precision;
    r->scale = scale;
    // The new record describes a buffer but is bound to none until the application sets these
    // pointers.
    r->dataPtr = nullptr;
    r->octetLengthPtr = nullptr;
    r->indicatorPtr = nullptr;
    return SQL_SUCCESS;
}

}  // namespace

SQLRETURN qdbSQLCopyDesc(DESC* source, DESC* target) {
    target->error.clearCode();
    STMT* owner = target->ownerStmt;
    if (target->allocType == SQL_DESC_ALLOC_AUTO && owner && target == &owner->ird)
        return target->error.set(DESC_ERR_COPY_ONTO_IRD);
    // The IPD is computed from the statement's parameters at each read, so copying onto it
    // succeeds without storing anything.
    if (target->allocType == SQL_DESC_ALLOC_AUTO && owner && target == &owner->ipd) return SQL_SUCCESS;
    // A copy onto itself changes nothing (freeing first would lose the records).
    if (source == target) return SQL_SUCCESS;
    // The old records go before the source is examined, so a copy that fails below leaves the
    // target empty or partly filled.
    target->freeRows();

    STMT* s = source->ownerStmt;
    if (source->allocType == SQL_DESC_ALLOC_AUTO && s && source == &s->ird) {
        // With neither a result nor a parsed statement there are no columns to describe.
        if (s->resultKind == RESULT_NONE && !s->parseTree) return target->error.set(DESC_ERR_COPY_NO_RESULT);
        SQLSMALLINT count = 0;
        SQLRETURN rc = qdbSQLNumResultCols(s, &count);
        if (!SQL_SUCCEEDED(rc)) return rc;
        // Record 0 is the bookmark column and is built just when bookmarks are on: two columns
        // give records 0, 1 and 2, or else 1 and 2.
        for (int column = s->useBookmarks != SQL_UB_OFF ? 0 : 1; column <= count; ++column) {
            SQLSMALLINT type = 0, digits = 0;
            SQLULEN size = 0;
            rc = qdbSQLDescribeCol(s, static_cast<SQLUSMALLINT>(column), nullptr, 0, nullptr, &type, &size,
                                   &digits, nullptr);
            if (!SQL_SUCCEEDED(rc)) return rc;
            rc = buildRecord(target, column, type, unsignedType(s, type), size, digits);
            if (rc != SQL_SUCCESS) return rc;
        }
    } else if (source->allocType == SQL_DESC_ALLOC_AUTO && s && source == &s->ipd) {
        // Parameters hang off the first statement of the parse tree; without one the loop below
        // does not run and the target gets no records.
        SQLNODE* p = s->parseTree && !s->parseTree->empty() && s->parseTree->front()
                         ? s->parseTree->front()->root.firstParameter
                         : nullptr;
        for (int number = 1; p; p = p->parameter.nextParameter, ++number) {
            // An untyped parameter is skipped but still counted, so record numbers keep matching
            // marker positions: if the first of two has no type, the target holds record 2 alone.
            if (p->sqlType == 0) continue;
            SQLRETURN rc = buildRecord(target, number, p->sqlType, unsignedType(s, p->sqlType),
                                       static_cast<SQLULEN>(p->precision), p->scale);
            if (rc != SQL_SUCCESS) return rc;
        }
    } else {
        for (DescriptorRow* r = source->rows; r; r = r->next) {
            // The cast is undone by FindDescriptorRow: record 65535 passes as -1 and is stored as
            // 65535 again.
            DescriptorRow* t = FindDescriptorRow(target, static_cast<SQLSMALLINT>(r->recordNumber), true);
            if (!t) return SQL_ERROR;
            t->cType = r->cType;
            t->precision = r->precision;
            t->scale = r->scale;
            // Addresses are copied, not data, so both descriptors now point at the same
            // application buffers.
            t->dataPtr = r->dataPtr;
            t->octetLength = r->octetLength;
            t->octetLengthPtr = r->octetLengthPtr;
            t->indicatorPtr = r->indicatorPtr;
        }
    }
    target->bindType = source->bindType;
    target->rowsProcessedPtr = source->rowsProcessedPtr;
    target->arrayStatusPtr = source->arrayStatusPtr;
    target->bindOffset = source->bindOffset;
    // A source using its own built-in offset must not lend out that address, or the target would
    // follow the source's offset and dangle once the source is freed; it gets its own instead.
    target->bindOffsetPtr = source->bindOffsetPtr == &source->bindOffset ? &target->bindOffset
                                                                         : source->bindOffsetPtr;
    return SQL_SUCCESS;
}

// The case groups follow the number of bytes qdbSQLGetDescField writes for a field, so a field put
// in the wrong group would be read at the wrong width.
SQLRETURN qdbSQLColAttribute(STMT* s, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                             SQLSMALLINT textLength, SQLSMALLINT* textLengthOut, SQLLEN* number) {
    s->error.clearCode();
    s->rowsAffected = 0;
    DESC* ird = &s->ird;
    SQLRETURN rc;
    switch (field) {
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
    // These ODBC 2 identifiers go straight to the older worker, past the IRD and the diagnostic
    // copy at the end.
    case SQL_COLUMN_SCALE: return qdbSQLColAttributes(s, column, field, text, textLength, textLengthOut, number);
    case SQL_COLUMN_COUNT:
    case SQL_DESC_COUNT: {
        SQLSMALLINT v = 0;
        // Both count identifiers are asked as SQL_DESC_COUNT, because the descriptor reader does
        // not know the ODBC 2 one.
        rc = qdbSQLGetDescField(ird, static_cast<SQLSMALLINT>(column), SQL_DESC_COUNT, &v, 0, nullptr);
        if (number && SQL_SUCCEEDED(rc)) *number = v;
        break;
    }
    // 16-bit fields.
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_UPDATABLE:
    case SQL_DESC_SEARCHABLE:
    case SQL_DESC_TYPE:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_NULLABLE:
    case SQL_DESC_UNNAMED: {
        // The reader copies exactly two bytes here; the value is then widened, so the caller's
        // SQLLEN is written whole.
        SQLSMALLINT v = 0;
        rc = qdbSQLGetDescField(ird, static_cast<SQLSMALLINT>(column), static_cast<SQLSMALLINT>(field), &v, 0,
                                nullptr);
        if (number && SQL_SUCCEEDED(rc)) *number = v;
        break;
    }
    // 32-bit fields.
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_NUM_PREC_RADIX: {
        SQLINTEGER v = 0;
        rc = qdbSQLGetDescField(ird, static_cast<SQLSMALLINT>(column), static_cast<SQLSMALLINT>(field), &v, 0,
                                nullptr);
        if (number && SQL_SUCCEEDED(rc)) *number = v;
        break;
    }
    // 64-bit fields.
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH: {
        SQLLEN v = 0;
        rc = qdbSQLGetDescField(ird, static_cast<SQLSMALLINT>(column), static_cast<SQLSMALLINT>(field), &v, 0,
                                nullptr);
        if (number && SQL_SUCCEEDED(rc)) *number = v;
        break;
    }
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME: {
        SQLINTEGER length = 0;
        rc = qdbSQLGetDescField(ird, static_cast<SQLSMALLINT>(column), static_cast<SQLSMALLINT>(field), text,
                                textLength, &length);
        // Set even when the read fails; the length is then whatever the reader reported, or 0.
        if (textLengthOut) *textLengthOut = static_cast<SQLSMALLINT>(length);
        break;
    }
    // The error is put on the IRD, not the statement, so that the copy below treats it like a
    // reader's failure.
    default: rc = ird->error.set(DESC_ERR_UNKNOWN_FIELD); break;
    }
    // The readers leave their diagnostic on the IRD, but the application will ask the statement
    // for it.
    copyDiagnostic(ird, s);
    return rc;
}
