// Statement parameters: SQLBindParameter, SQLNumParams, SQLDescribeParam,
// SQLParamOptions, and data at execution (SQLParamData, SQLPutData) for the
// statement's own parameters and for the columns of positioned writes.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

struct DESC;
struct DescriptorRow;
struct SQLNODE;
struct STMT;

// The record of the descriptor with that parameter (or column) number; null when none.
DescriptorRow* qdbParameterRecord(DESC* desc, uint16_t number);

// Puts the bound values of parameter set `set` into the tree's parameter nodes.
// A parameter whose length asks for data at execution is only marked (the
// statement's needData set). 0 or a driver code; `cut` is set when a value was cut.
[[nodiscard]] int qdbBindParameterSet(STMT* stmt, SQLNODE* root, int64_t set, bool& cut);

[[nodiscard]] SQLRETURN qdbSQLDescribeParam(STMT* stmt, SQLUSMALLINT number, SQLSMALLINT* sqlType, SQLULEN* size,
                                            SQLSMALLINT* digits, SQLSMALLINT* nullable);
[[nodiscard]] SQLRETURN qdbSQLNumParams(STMT* stmt, SQLSMALLINT* count);
[[nodiscard]] SQLRETURN qdbSQLParamOptions(STMT* stmt, SQLULEN sets, SQLULEN* processed);
