// SetParameterValue: one application parameter value (an ODBC C type in the
// application's buffer) stored into a parse-tree parameter node as the node's own
// value type. Execution, SQLPutData pieces and positioned writes all come here.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

struct STMT;
struct SQLNODE;

// Bytes of a statement parameter's own buffer, made at prepare time.
inline constexpr SQLLEN PARAM_CHAR_BUFFER = 1048576;  // 1,048,575 characters and a NUL
inline constexpr SQLLEN PARAM_BINARY_BYTES = 255;     // after the 8-byte count

// offset: the running SQLPutData offset (null: the value is written from the start).
// 0, 1002, or an error code (999 after a date/time text failed; the connection's
// service error then holds the text).
[[nodiscard]] int SetParameterValue(STMT* stmt, SQLNODE* node, SQLLEN* offset, SQLSMALLINT cType, void* data,
                                    SQLLEN length, uint32_t rowIndex, SQLLEN bufferLength);

// The C type that SQL_C_DEFAULT stands for with an SQL type; 0 when there is none.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType);
// SQL_C_TINYINT, SQL_C_SHORT and SQL_C_LONG made signed or unsigned as the
// connection's type table says; other C types unchanged.
SQLSMALLINT SignedCType(STMT* stmt, SQLSMALLINT cType);
