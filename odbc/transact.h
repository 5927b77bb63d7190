// Transaction end: commit or roll back one connection or every connection of an
// environment. Closing statements and switching autocommit commit through here.
#pragma once

#include <sql.h>
#include <sqlext.h>

// Worker of SQLTransact/SQLEndTran: env may be null when dbc is given.
SQLRETURN qdbSQLTransact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT completionType);
