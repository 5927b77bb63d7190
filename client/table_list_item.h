// One row of an application or table list, filled by the API_GrantedDBs reply
// handler (client/table_list_reply.*) and by QuickBaseClient::getTableList, read
// by the catalogue cursor and the system tables.
#pragma once

#include <string>

struct tableListItem {
    std::string appName;    // application name (for a table row, its application's)
    std::string reserved;   // a second text that nothing sets or reads
    std::string dbid;       // dbid; "dbid~qid" for a report, "appdbid~suffix" for a system table
    std::string label;      // "App: Table dbid" for tables; empty for application rows
    std::string tableType;  // "TABLE", "VIEW" or "SYSTEM TABLE"; empty for applications
    bool flag = false;      // set only by the catalogue cursor on rows it adds itself

    tableListItem() = default;
    tableListItem(const tableListItem&) = default;
    tableListItem(tableListItem&&) = default;
    tableListItem& operator=(const tableListItem&) = default;
    tableListItem& operator=(tableListItem&&) = default;
    ~tableListItem() = default;
};
