// The CSV write cache: the current record of a table written as one CSV line
// of the table's pending import (qdb/pending_changes.h), and the row writes of
// system tables dispatched to the service at once.
#pragma once

#include <set>
#include <string>

struct DBC;
struct QDB;
struct QDBTABLEDEF;
struct QuickBaseTableCache;

// Writes the table's current record (id `recordId`, a temporary id for a new
// record) with the columns `fids`. Rows of the "vars", "usersroles", "fields"
// and "pages" system tables go to writeSystemTableRow; rows of other pseudo
// tables are refused (999). 0 when the line was queued.
[[nodiscard]] short writeToCSVCache(QDBTABLEDEF* table, int recordId, const std::set<int>& fids);

// Gathers the table's user and duration columns, whose import form differs
// from their cached text, into its write state; once per table definition.
void classifyFields(QDBTABLEDEF* table);

// A written row of one of the system tables above, sent at once. Built with
// the system tables; `kind` is the service statement's kind, lower-cased.
[[nodiscard]] short writeSystemTableRow(QDBTABLEDEF* table, int recordId, const std::string& kind);

// Learns the names of the users of the table's application (one request per
// application and connection), so that a name written reads as its user.
void learnUserNames(QDB* qdb, const std::string& dbid);

// One CSV line: every value in double quotes (inner quotes doubled, nothing
// else changed), separated by commas, ended by CR LF; appended to `line`.
void appendCSVValue(std::string& line, const std::string& value, bool last);

// A user field's value in its import form: "<id>" for a user id, an e-mail
// address unchanged, a known user name as "<id>", anything else unchanged. In
// a list-user field each ";"-separated part is taken alone and a known name
// becomes its bare id, the form the service takes there.
std::string makeUserFieldReadyForImport(const QuickBaseTableCache& cache, const std::string& value,
                                        bool listUser = false);

// A duration cell (a number in the connection's unit) in its import form: the
// number and the unit's suffix. The service counts a number without a unit
// as days and the driver names no unit of milliseconds, so where the
// connection reads milliseconds (no DURATION setting) the number goes as
// seconds. A value that is no plain number keeps the connection's suffix.
std::string durationForImport(const DBC& dbc, const std::string& value);
// The cell again from its import form, in the connection's unit; a value
// without the suffix is returned unchanged.
std::string durationFromImport(const DBC& dbc, const std::string& value);
// A percent cell (the fraction the application wrote) in its import form: a
// percent under PERCENTTIMES100, whose import does not take fractions;
// unchanged otherwise. percentFromImport turns it back.
std::string percentForImport(const DBC& dbc, const std::string& value);
std::string percentFromImport(const DBC& dbc, const std::string& value);
