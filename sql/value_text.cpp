/*
 * Turns an evaluated node into service-query text by describing its value as an ODBC C type, a
 * data pointer and a length, then leaving the formatting to convertSQLCTypeToString. The switch
 * picks the three from valueType without copying the value, so the node must outlive the call. A
 * type outside the switch gives an empty text.
 */
#include "sql/value_text.h"

#include <algorithm>
#include <cstring>

#include "convert/c_to_qb_text.h"

std::string sqlValueNodeToString(SQLNODE* node, int32_t minuteOffset) {
    SQLSMALLINT cType = SQL_C_CHAR;
    void* data = nullptr;
    SQLLEN length = 0;
    switch (node->valueType) {
    case TLVX_BINARY: {
        int64_t count = 0;
        // A binary value starts with its 8-byte count, and the bytes follow it. It is copied out
        // because the byte pointer need not be aligned for an int64_t.
        if (node->value.binary) std::memcpy(&count, node->value.binary, sizeof count);
        cType = SQL_C_BINARY;
        data = node->value.binary ? node->value.binary + sizeof(int64_t) : nullptr;
        length = static_cast<SQLLEN>(std::max<int64_t>(count, 0));
        break;
    }
    case TLVX_CHAR:
    case TLVX_NUMERIC:
        data = node->value.text;
        length = node->value.text ? static_cast<SQLLEN>(std::strlen(node->value.text)) : 0;
        break;
    case TLVX_INTEGER:
    case TLVX_DOUBLE:
        cType = SQL_C_DOUBLE;
        data = &node->value.number;
        length = sizeof(double);
        break;
    case TLVX_DATE:
        cType = SQL_C_DATE;
        data = &node->value.date;
        length = sizeof(DATE_STRUCT);
        break;
    case TLVX_TIME:
        cType = SQL_C_TIME;
        data = &node->value.time;
        length = sizeof(TIME_STRUCT);
        break;
    case TLVX_TIMESTAMP:
        cType = SQL_C_TIMESTAMP;
        data = &node->value.timestamp;
        length = sizeof(TIMESTAMP_STRUCT);
        break;
    default: return std::string();
    }
    // Applied last so that NULL overrides the length of whichever type was chosen.
    if (node->isNull) length = SQL_NULL_DATA;
    return convertSQLCTypeToString(&cType, &data, &length, false, minuteOffset);
}
