// Transaction end: commit or roll back one connection or every connection of an
// environment. Executing a write and closing an updatable cursor under
// autocommit, and switching autocommit on, commit through here.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct DBC;

// Worker of SQLTransact/SQLEndTran: env may be null when dbc is given. Other
// completion types than SQL_COMMIT and SQL_ROLLBACK do nothing.
[[nodiscard]] SQLRETURN qdbSQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT completionType);

// Ends the connection's transaction. A commit carries out the deletions of
// system-table rows, closes every statement and sends what is pending; a
// rollback first discards what is pending (nothing is sent), then closes
// every statement. 0, or the failure's code with the connection's message set.
[[nodiscard]] short TxnEnd(DBC* dbc, bool commit);
