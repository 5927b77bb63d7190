// Recognising, from a statement's parse tree, what the service layer answers
// or steers itself (qdb/service_statement.h), and the push-down flags it sets.
#pragma once

#include <string>

#include "qdb/service_statement.h"

struct QDB;
struct SQLNODE;
struct STMT;

// Looks at the statement, which the caller has parsed from the statement's
// text (or the rest of a batch from that statement on) after clearing its
// push-down flags: `parsed` is the parse's code and the tree, when the parse
// succeeded, is in its parseTree. Sets the one-table and ids-only flags and
// recognises what the service layer answers itself. NotHere for ordinary SQL
// (the parse's code stands), Done when a service statement was stored through
// `statement`, NoMemory when memory ran out. For a system variable or a bare
// number (the form the parse found) `tableText` receives the pseudo table,
// whose select (ParseSelectAllFrom) the caller reads instead of the text.
// `*parameterCount` is set to 0.
[[nodiscard]] ServiceAnswer QDBPrepare(QDB* qdb, STMT* stmt, int parsed, std::string& tableText,
                                       QDBSTATEMENT** statement, unsigned short* parameterCount);

// For an INSERT, UPDATE or DELETE on a table named "dbid~word": stores a service
// statement with target dbid and kind word (as written) and returns true; the
// connection's code is then that of Done, or of NoMemory when it could not be made. False
// (nothing changed) for any other name.
bool getSchemaNameFromTableName(QDB* qdb, QDBSTATEMENT** out, SQLNODE* tableNode);

// Runs the statement's service statement (QDBExecute, qdb/system_tables.h)
// after taking from its tree what a record count reads. No service
// statement: 0, nothing done.
[[nodiscard]] short executeServiceStatement(STMT* stmt, int* rowCount, int* dynamicFunctionCode);
