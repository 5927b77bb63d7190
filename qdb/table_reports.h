// Table reports opened as tables: a name holding "dbid~qid" opens the table
// restricted to the report's criteria, with its columns and sort.
#pragma once

#include <string>

struct QDB;
struct QDBTABLEDEF;

enum class reportStepResult { CONTINUE, FAILED };

// The report step of opening a table. Without "dbid~qid" in `dbid` nothing
// changes. Otherwise `dbid` becomes the table's dbid and, for a qid other than
// 0, the report's definition is recorded in `table` (and in the current
// statement's service statement). FAILED: the failure is recorded, `table` is
// destroyed and null, and the connection's error code is the result.
reportStepResult openReport(QDB* qdb, QDBTABLEDEF*& table, const std::string& name, std::string& dbid);
