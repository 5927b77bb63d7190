// Table names (label identifier, one separator, the dbid unchanged) and column
// names (field label, with its parent's label for parts of composite fields),
// and the last-word helpers that take a dbid back out of a table name.
#pragma once

#include <string>

struct qdbSchema;

// `text` is a label, one separator byte and an id (dbid, optionally "~" and a
// report number or a system-table suffix). With `noId` the whole text is a label.
// `reservedLength` bytes are taken off both length budgets (127 and 63).
std::string makeTableName(const std::string& text, bool msAccessCaller, const std::string& rule,
                          bool colonsAllowed, int reservedLength, bool noId);

std::string makeColumnName(qdbSchema& schema, const int& fieldId, bool msAccessCaller, const std::string& rule);

// The part of `text` after its last byte that occurs in `delimiters`; with the
// delimiters exactly " " a later underscore counts too. The whole text when none.
std::string getLastWord(const std::string& text, const std::string& delimiters);
// The part of `text` before its last delimiter (no underscore rule).
std::string trimLastWord(const std::string& text, const std::string& delimiters);
