// What every catalog call shares: its start (statement reset, the 1007 check),
// the start of a catalog result, and turning an identifier into a literal
// LIKE pattern. Table listing, column, key and procedure calls build on it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

struct STMT;

// Clears the error and affected-row count, makes the statement its connection's
// current one, refuses (1007) a statement with a result or pending data, and
// frees a preparation the statement still holds. SQL_SUCCESS or SQL_ERROR; the
// caller closes a cursor left open by the refusal (qdbCatalogFinished).
[[nodiscard]] SQLRETURN startCatalogCall(STMT* stmt);

// A catalog call that failed after its start leaves no result: SQL_ERROR.
[[nodiscard]] SQLRETURN failCatalogCall(STMT* stmt);
// The same with the failure's code recorded: that code's SQLRETURN.
[[nodiscard]] SQLRETURN failCatalogCall(STMT* stmt, int code);

// The result is ready: before its first row, no row count, no positioned work.
void beginCatalogResult(STMT* stmt);

// An identifier as a pattern that matches only itself: bounded to limit - 1
// characters first, then '%', '_' and backslash escaped, so no escape is cut.
void ConvertMetadataId(std::string& text, short limit);

// An argument as a text bounded to 127 characters (null gives empty).
std::string boundedArgument(const SQLCHAR* text, SQLSMALLINT length);

// A name or pattern argument of SQLTables and SQLColumns: null gives "%" (the
// empty text under SQL_ATTR_METADATA_ID); otherwise bounded, and made literal
// under SQL_ATTR_METADATA_ID.
std::string patternArgument(STMT* stmt, const SQLCHAR* text, SQLSMALLINT length);

// Whether a LIKE pattern ends in an escape with nothing to escape; the catalog
// calls refuse such a pattern (1010) rather than match nothing.
bool hasDanglingEscape(const std::string& pattern);

// Whether `text` contains `word`, ignoring ASCII case (linear scan).
bool containsIgnoringCase(const std::string& text, const std::string& word);
