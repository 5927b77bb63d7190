// Statement preparation (SQLPrepare) and cursor names: the text is parsed and
// looked at by the service layer, checked, given parameter buffers and, for a
// SELECT, a cursor name. Direct execution prepares each statement of a batch here.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string_view>

struct STMT;

[[nodiscard]] SQLRETURN qdbSQLPrepare(STMT* stmt, const unsigned char* text, int length);

// Prepares the statement that starts `text`, the rest of a batch held by the
// caller: sqlText becomes that statement's own text (up to its ";"), and the
// rest after it is left on the statement (its parse context's batch rest, a place in `text`).
// `wholeBatch`: `text` is the whole of the direct execution's text; when the
// parse finds it to be the select of the catalogs (stmt->parse.form), nothing
// is prepared and the caller lists them.
[[nodiscard]] SQLRETURN qdbPrepareBatchStatement(STMT* stmt, std::string_view text, bool wholeBatch);

[[nodiscard]] SQLRETURN qdbSQLSetCursorName(STMT* stmt, const unsigned char* name, short length);
// The statement's cursor name (one is made when it has none).
[[nodiscard]] SQLRETURN qdbSQLGetCursorName(STMT* stmt, SQLCHAR* buffer, SQLSMALLINT bufferLength,
                                            SQLSMALLINT* nameLength);
