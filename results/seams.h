// Services of layers above the result side that are not built yet: the query
// executor (positioning, running a SELECT, evaluating an expression), the
// record cache's direct column read, and opening a table by its SQL name.
// Until those layers land, each fails with code 1003 naming itself.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

struct STMT;
struct SQLNODE;
struct QDBTABLEDEF;

// Positions the SELECT's cursor; 0 on a row, 1 deleted row, 1038 past the end.
int FetchRow(STMT* stmt, SQLNODE*& select, unsigned short fetchType, long offset);
// Runs a statement node (the next SELECT of a UNION: nested true); 0 or a code.
int ExecuteQuery(STMT* stmt, SQLNODE* node, bool nested);
// Evaluates an expression for the current row into the node; 0 or a code.
int EvaluateExpression(STMT* stmt, SQLNODE* node);
// Clears the record cache's per-table prefetch flags (next SELECT of a UNION).
void clearPrefetchFlags(STMT* stmt);
// Copies a character or binary column of the table's current record from
// `offset`: 0, 2 truncated, 100 nothing left, or an error code. Writes the
// remaining length into the statement's getDataRemaining.
int QDBGetData(QDBTABLEDEF* table, unsigned short column, SQLLEN offset, SQLSMALLINT cType,
               void* buffer, SQLLEN bufferLength, SQLLEN* valueLength);

// Opens a table, report or system table by SQL name for a catalog call into
// `opened` (owned by the caller). 0, or the code recorded on the statement.
short openCatalogTable(STMT* stmt, const std::string& name, QDBTABLEDEF*& opened);
