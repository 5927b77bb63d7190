// Block fetches of catalog and query results, shared by SQLFetch,
// SQLExtendedFetch and SQLFetchScroll, and the transfer of the current row's
// bound columns that fetches, refreshes and fetches by bookmark make.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct STMT;
struct SQLNODE;
struct SelectNode;
struct DescriptorRow;

// Where a block fetch reports. SQLExtendedFetch (ODBC 2) registers its status
// array for later positioned calls and reports a deleted or unreadable row as
// a warning; SQLFetchScroll reports both as errors.
struct RowsetReport {
    SQLULEN* rowsFetched = nullptr;    // null: not written
    SQLUSMALLINT* statuses = nullptr;  // one per row of the rowset; null: not written
    bool odbc2 = false;
};

// The first SELECT of the statement's UNION chain (the SELECT itself when
// alone), which carries the cursor: row position and materialised rows.
SelectNode& cursorOf(SQLNODE* select);
// NEXT only; SQL_NO_DATA when no row is left.
[[nodiscard]] SQLRETURN fetchCatalogRowset(STMT* stmt, SQLUSMALLINT orientation, const RowsetReport& report);
// Any orientation on a scrollable cursor. Over a materialised result the
// rowset is placed as ODBC places it for the rowset size; a streamed result
// moves forward only. SQL_FETCH_BOOKMARK takes `offset` as the bookmark.
[[nodiscard]] SQLRETURN fetchQueryRowset(STMT* stmt, SQLUSMALLINT orientation, SQLLEN offset,
                                         const RowsetReport& report);
// An ARD record with no buffer at all (set up for SQLGetData with
// SQL_ARD_TYPE, say) binds nothing, whatever column it names.
bool bindsNothing(const DescriptorRow* r);

// Every bound column of the ARD (the bookmark included) from the current row
// into row rowsetIndex of the bound arrays. SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
// with the last warning's code in `warning`, or SQL_ERROR at the first failure.
// The get-data position is reset before and after.
[[nodiscard]] SQLRETURN transferBoundColumns(STMT* stmt, int& warning);
