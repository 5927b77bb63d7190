// The exported descriptor entry points and SQLColAttribute.
#include "odbc/descriptors.h"
#include "odbc/entry_guard.h"
#include "odbc/handles.h"

namespace {

// Turns the opaque ODBC handles into typed pointers and runs the matching worker inside
// entryGuard, which gets the function's name, the object the call works on and the worker as a
// lambda. No field logic lives here: values and return codes pass through as they are.
DESC* D(SQLHDESC h) { return static_cast<DESC*>(h); }

}  // namespace

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT field,
                                                SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* lengthOut) {
    return entryGuard("SQLGetDescField", D(h),
                      [&] { return qdbSQLGetDescField(D(h), record, field, value, bufferLength, lengthOut); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT field,
                                                SQLPOINTER value, SQLINTEGER bufferLength) {
    // The buffer length is handed on for the sake of the signature; the worker leaves that
    // parameter unnamed and does not use it.
    return entryGuard("SQLSetDescField", D(h),
                      [&] { return qdbSQLSetDescField(D(h), record, field, value, bufferLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC h, SQLSMALLINT record, SQLCHAR* name,
                                              SQLSMALLINT nameLength, SQLSMALLINT* nameLengthOut,
                                              SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                              SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable) {
    return entryGuard("SQLGetDescRec", D(h), [&] {
        return qdbSQLGetDescRec(D(h), record, name, nameLength, nameLengthOut, type, subType, length, precision,
                                scale, nullable);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT type,
                                              SQLSMALLINT subType, SQLLEN length, SQLSMALLINT precision,
                                              SQLSMALLINT scale, SQLPOINTER data, SQLLEN* octetLengthPtr,
                                              SQLLEN* indicatorPtr) {
    // The worker splits this call into single field writes, so the order in which they happen is
    // decided there, not by the argument order.
    return entryGuard("SQLSetDescRec", D(h), [&] {
        return qdbSQLSetDescRec(D(h), record, type, subType, length, precision, scale, data, octetLengthPtr,
                                indicatorPtr);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source, SQLHDESC target) {
    // Guarded by the target, since the copy clears and sets the target's error and not the
    // source's.
    return entryGuard("SQLCopyDesc", D(target), [&] { return qdbSQLCopyDesc(D(source), D(target)); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field,
                                                SQLPOINTER text, SQLSMALLINT textLength,
                                                SQLSMALLINT* textLengthOut, SQLLEN* number) {
    STMT* s = static_cast<STMT*>(h);
    // Guarded by the statement although the values come from its IRD: the worker copies the IRD's
    // diagnostic back to the statement.
    return entryGuard("SQLColAttribute", s, [&] {
        return qdbSQLColAttribute(s, column, field, text, textLength, textLengthOut, number);
    });
}
