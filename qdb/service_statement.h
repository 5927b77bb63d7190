// QDBSTATEMENT: a statement that the service layer answers itself (system
// variables, a select of a bare number, system tables, counts). Made by the
// statement preparer, owned by its STMT (serviceStatement), freed by QDBFreeStatement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QDB;

struct QDBSTATEMENT {
    QDB* qdb;                      // the connection that prepared it; not owned
    bool dbidSystemTable = false;  // names a system table "dbid[~qid]~kind": nothing is pushed down
    std::vector<int> recordIds;    // result rows' record ids, in result order
    std::string target;            // dbid or pseudo-table name the statement is about
    std::string qid;               // report id of a system-table name that carries one
    std::string reportColumns;     // column list sent with a report's structure request
    std::string kind;              // system-table kind or system-variable pseudo table
    std::string parameter1;        // character value bound to parameter 1
    int64_t parameter1Length = 0;  // its length (-1 is stored as 0)
    std::string parameter2;
    int64_t parameter2Length = 0;

    explicit QDBSTATEMENT(QDB* connection);
    ~QDBSTATEMENT();
    QDBSTATEMENT(const QDBSTATEMENT&) = delete;
    QDBSTATEMENT& operator=(const QDBSTATEMENT&) = delete;
};
