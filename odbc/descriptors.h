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

SQLRETURN qdbSQLGetDescField(DESC* desc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                             SQLINTEGER bufferLength, SQLINTEGER* lengthOut);
SQLRETURN qdbSQLSetDescField(DESC* desc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                             SQLINTEGER bufferLength);
SQLRETURN qdbSQLGetDescRec(DESC* desc, SQLSMALLINT record, SQLCHAR* name, SQLSMALLINT nameLength,
                           SQLSMALLINT* nameLengthOut, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                           SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable);
SQLRETURN qdbSQLSetDescRec(DESC* desc, SQLSMALLINT record, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                           SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* octetLengthPtr,
                           SQLLEN* indicatorPtr);
SQLRETURN qdbSQLCopyDesc(DESC* source, DESC* target);
SQLRETURN qdbSQLColAttribute(STMT* stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                             SQLSMALLINT textLength, SQLSMALLINT* textLengthOut, SQLLEN* number);
