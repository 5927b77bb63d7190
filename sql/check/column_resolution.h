// Binding column references to the columns of opened tables, and the scopes a
// reference may name (own FROM list, outer queries, DML targets, join sides).
#pragma once

#include <cstddef>

#include "sql/node.h"

struct STMT;

// Binds `column` to a column of the opened `table` node by name (after the
// FIELDNAMECHARACTERS rule) or as "fid<id>"; registers its field for fetching
// and types the node. 0, 1021 (not in this table) or 1003 (untypable SQL type).
[[nodiscard]] int FindColumn(STMT* stmt, bool caseSensitive, SQLNODE* column, SQLNODE* table);

// Value type, precision and scale of a node from its ODBC SQL type and the
// column's size and scale; false for an SQL type that has no value type.
bool TypeFromSqlType(SQLNODE* node, SQLSMALLINT sqlType, uint32_t size, int16_t scale);

// Bytes of the buffer that receives a value of the node's type (BINARY with its
// 8-byte length word, CHAR capped at 1 MB + 1, NUMERIC with sign and point); 0
// when the value lives in the node; -1 for an unknown value type. Readers must
// pass this size, not one computed again from the precision.
long ValueBufferSize(const SQLNODE* node);

// The column-reference case of the semantic check: chooses the tables in
// scope, binds the reference, applies the grouping rule and allocates its
// value buffer.
[[nodiscard]] int CheckColumnReference(STMT* stmt, SQLNODELIST** nodes, SQLNODE* column, bool aggregatesAllowed,
                                       bool caseSensitive, SQLNODE* joinScope, SQLNODE* parent);
