// Descriptor fields and records (SQLGetDescField, SQLSetDescField, SQLGetDescRec,
// SQLSetDescRec), SQLCopyDesc and the ODBC 3 column attributes. Application
// descriptors hold their records; a statement's IRD and IPD are computed at
// every read from its result columns and its parameters.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "base/internal_codes.h"

struct DESC;
struct DescriptorRow;
struct STMT;


// The record of that number; with `create` a missing one is made (null and 1001
// when memory runs out). Without `create`: EmptyDescriptorRow for a number not
// above the highest present, else null with 1087 on the descriptor.
DescriptorRow* FindDescriptorRow(DESC* desc, SQLSMALLINT recordNumber, bool create);

[[nodiscard]] SQLRETURN qdbSQLGetDescField(DESC* desc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER bufferLength, SQLINTEGER* lengthOut);
[[nodiscard]] SQLRETURN qdbSQLSetDescField(DESC* desc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER bufferLength);
[[nodiscard]] SQLRETURN qdbSQLGetDescRec(DESC* desc, SQLSMALLINT record, SQLCHAR* name, SQLSMALLINT nameLength,
                                         SQLSMALLINT* nameLengthOut, SQLSMALLINT* type, SQLSMALLINT* subType,
                                         SQLLEN* length, SQLSMALLINT* precision, SQLSMALLINT* scale,
                                         SQLSMALLINT* nullable);
[[nodiscard]] SQLRETURN qdbSQLSetDescRec(DESC* desc, SQLSMALLINT record, SQLSMALLINT type, SQLSMALLINT subType,
                                         SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                                         SQLLEN* octetLengthPtr, SQLLEN* indicatorPtr);
[[nodiscard]] SQLRETURN qdbSQLCopyDesc(DESC* source, DESC* target);
[[nodiscard]] SQLRETURN qdbSQLColAttribute(STMT* stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                           SQLSMALLINT textLength, SQLSMALLINT* textLengthOut, SQLLEN* number);
