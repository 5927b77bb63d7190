// Positioned calls on the current row of a query result: SQLSetPos's worker,
// and the pieces that SQLBulkOperations shares with it (the checks on the
// result, preparing the bound values of a write, running the write, row
// statuses). SetPos (results/results.h) writes the prepared values back.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

struct STMT;
struct SQLNODE;
struct QDBTABLEDEF;
struct DESC;

[[nodiscard]] SQLRETURN qdbSQLSetPos(STMT* stmt, SQLULEN rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType);

// Before SQLGetData: the cursor goes back to ODBC's current row when a fetch
// of several rows or SQLSetPos left it on another row of the rowset. 0, 1003
// when the result cannot go back (neither scrollable nor held whole), or the
// fetch's code.
[[nodiscard]] int goToCurrentRow(STMT* stmt);
// The result must be a query over one SELECT, without data at execution under
// way, grouping, aggregates or DISTINCT rows: 0 with the SELECT, else 1003,
// 1007 or 1019.
[[nodiscard]] int checkPositionedResult(STMT* stmt, SQLNODE*& select);
// The select-list item `column` (from 1) as a plain column reference: 0, 1008
// when the list is shorter, 1076 when the item is an expression.
[[nodiscard]] int boundColumnReference(SQLNODE* select, unsigned column, SQLNODE*& reference);
// The SELECT reads exactly one table (no join, no UNION).
bool readsOneTable(SQLNODE* select);
// The opened table of the SELECT's first FROM item (null when there is none).
QDBTABLEDEF* writtenTable(SQLNODE* select);
// Row `row` (from 0) of both row-status arrays: the IRD's and the one that
// SQLExtendedFetch registered; unset arrays are passed over.
void setRowStatus(STMT* stmt, int64_t row, SQLUSMALLINT status);
// Writes `count` behind the rows-fetched pointer when one is set.
void setRowsFetched(STMT* stmt, SQLULEN count);
// Some bound column of bound-array row `row` (from 1) gives its value at execution.
bool wantsDataAtExecution(STMT* stmt, int64_t row);
// Prepares every bound column's value of bound-array row `row` (from 1) into
// its record's parameter node. Columns marked SQL_COLUMN_IGNORE and the
// bookmark take no part; one marked for data at execution sets needData. 0
// (with `truncated` set when a value was cut), or the failure's code, after
// which no write is pending.
[[nodiscard]] int preparePositionedValues(STMT* stmt, SQLNODE* select, int64_t row, bool& truncated);
// Under autocommit, sends the write just made (the cursor stays open). The
// row's status becomes SQL_ROW_ERROR and the call SQL_ERROR when sending fails;
// what was not sent stays pending. `rc` is passed through otherwise.
[[nodiscard]] SQLRETURN commitPositionedWrite(STMT* stmt, int64_t statusRow, SQLRETURN rc);
// Address of row `row` (from 0) of a bound array whose elements are `width`
// bytes (column-wise), or of one bound row (row-wise), the bind offset added.
// Null for a null base.
void* boundAddress(const DESC* ard, void* base, int64_t row, int64_t width);
// The write-back step of SetPos without the autocommit send: the row of the
// write's status is the add's row, or rowsetIndex for an update.
[[nodiscard]] SQLRETURN writePositionedRow(STMT* stmt);
// After an added row was sent (autocommit), its row in the materialised rows
// and in the table's result names the stored record instead of the temporary
// one, so that its bookmark still fetches it. Only the newest added row is
// known by its stored id (the service's last record id).
void followSentRecord(STMT* stmt);
// With the values prepared and none waiting for data: writes the row (sent at
// once under autocommit when `send`) and reports a cut value (1002) as
// SQL_SUCCESS_WITH_INFO when the write succeeded.
[[nodiscard]] SQLRETURN runPositionedWrite(STMT* stmt, bool truncated, bool send);
