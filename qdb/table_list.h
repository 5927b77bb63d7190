// The catalog functions' cursor over application and table lists (QDBTABLELIST,
// embedded in every STMT as `catalog.tableList`): QDBGetTableList prepares it, and
// QDBGetNextTableName walks it one matching row at a time.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "client/request_state.h"
#include "client/table_list_item.h"

struct QDB;
struct statementParts;

struct QDBTABLELIST {
    QDB* qdb = nullptr;                          // set by every preparation; not owned
    std::string pattern;                         // table-name pattern as given; "%" for empty
    uint32_t position = 0;                       // index of the next row to examine
    std::vector<tableListItem>* list = nullptr;  // rows walked; owned by the statement or the QDB
    requestState request;                        // the listing's own service requests
    statementParts* statement = nullptr;         // the statement that owns this cursor

    // The type filter of the last walk, compiled once per distinct filter text.
    std::string typeFilterText;
    std::regex typeFilter;

    QDBTABLELIST() = default;
    ~QDBTABLELIST() = default;
    QDBTABLELIST(const QDBTABLELIST&) = delete;
    QDBTABLELIST& operator=(const QDBTABLELIST&) = delete;
};

// Prepares the statement's cursor for `name` (a table name, or a LIKE pattern).
// 0 when ready; otherwise the QDB's error code (999) with the failure recorded.
[[nodiscard]] short QDBGetTableList(statementParts* statement, std::string name);

// Whether the one table `name` names (no wildcards; "label dbid", the
// generated "App__Table_dbid" form, an alias, or a listed table's name) is in
// the connection's table list, read once per connection. 0 with `listed` set;
// otherwise the QDB's error code with the failure recorded.
[[nodiscard]] short QDBTableListed(statementParts* statement, const std::string& name, bool& listed);

// Moves to the next row that passes `typeFilter` (a regular expression; empty:
// no test), `catalogPattern` (LIKE on the application name; empty: no test) and
// the cursor's pattern; 0 with the row's texts written, 1 at the end.
[[nodiscard]] short QDBGetNextTableName(QDBTABLELIST* cursor, std::string& tableType, std::string& catalog,
                                        std::string& table, const std::string& catalogPattern,
                                        const std::string& typeFilter);

// Whether `row` answers the patterns of a catalog call (see QDBGetNextTableName).
// Kept for the interface; the listing itself calls tableNameMatchesCompiled.
bool tableNameMatches(const std::string& typeFilter, const std::string& catalogPattern, const tableListItem& row,
                      const std::string& sqlTableName, const std::string& pattern, const std::string& lastWord,
                      bool caseSensitive, statementParts* statement);
