// The answers of service statements that QDBExecute (qdb/system_tables.cpp)
// dispatches to: the one-row answers and record counts, and the rows of the
// system tables. Each stores its rows in the record cache, lists their ids in
// the statement's recordIds and returns the connection's error code.
#pragma once

#include <string>
#include <string_view>

struct QDB;
struct QDBSTATEMENT;

// Record id and field id of the one cell of a one-row answer.
constexpr int QDB_RECORD_ID_FOR_SINGLE_ROW_RESULT = 0;
constexpr int QDB_FID_FOR_SINGLE_ROW_RESULT = 0;

// True when `text` equals `word` ignoring ASCII case.
bool sameWord(std::string_view text, std::string_view word);

// Stores `value` as the one row under the statement's target; 0, or the
// recorded failure when the client's request state holds one.
[[nodiscard]] short completeOneRow(QDBSTATEMENT* statement, const std::string& value, int* rowCount);

// A system variable or a bare number; false when `target` names neither.
bool answerSystemVariable(QDBSTATEMENT* statement, int* rowCount, short& result);
// The record count of the statement's one table (kind @@countall).
[[nodiscard]] short answerRecordCount(QDBSTATEMENT* statement, int* rowCount);

// The rows of a system table of `kind` (vars, tables, apps, usersroles,
// fields, aliases, pages); false for any other kind.
bool answerSystemTable(QDBSTATEMENT* statement, const std::string& kind, int* rowCount, short& result);
// The flush table: the target's cached records dropped, one row "Success!".
[[nodiscard]] short answerFlush(QDBSTATEMENT* statement, int* rowCount);

// The result name of a system table named by dbid: "dbid[~qid]~kind", lower-cased.
std::string systemTableResultName(const QDBSTATEMENT* statement);
