// QDBSTATEMENT: a statement that the service layer answers itself (system
// variables, a select of a bare number, system tables) or steers (writes to a
// system table). Made while a statement is prepared (QDBPrepare), owned by its
// STMT (serviceStatement), freed by QDBFreeStatement. QDBPrepare, which reads
// the parse tree, is in sql/service_prepare.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct QDB;
struct QDBTABLEDEF;
struct SQLNODE;

// What the service layer answers a statement's preparation or parameter. Its
// number is also the code it leaves on the connection (QDB::lastResult).
enum class ServiceAnswer : int16_t {
    Done = 0,      // stored or taken: the service layer answers or steers the statement
    NotHere = 3,   // ordinary SQL: the SQL engine runs it
    Refused = 4,   // a parameter the service layer does not take
    NoMemory = 7,  // the service statement could not be made
};
constexpr int16_t answerCode(ServiceAnswer answer) { return static_cast<int16_t>(answer); }

// What a record count reads of its statement's tree, taken before each run
// (executeServiceStatement, sql/service_prepare.h).
struct recordCountQuery {
    QDBTABLEDEF* table = nullptr;  // the one opened table of a COUNT(*); null for anything else
    bool hasWhere = false;
    bool whereNeverTrue = false;  // WHERE n = m between two numbers that differ
};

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
    // The value of a select of a bare number ("int"): kept here rather than in the
    // connection's newest record id, so that a pool's "SELECT 1" leaves @@identity alone.
    int bareNumber = 0;
    // A record count that the service did not answer: the record loop counts
    // the table's records, listing them itself.
    bool recordLoop = false;
    // A record count answered with one row: the statement's tree reads that
    // row until the count's own parts are put back (sql/service_count.h).
    bool countAnswered = false;
    struct countParts {
        SQLNODE* item = nullptr;       // the select-list item of the count
        SQLNODE* column = nullptr;     // the column reference reading the answer
        SQLNODE* aggregate = nullptr;  // its COUNT(*), put back after the run
        SQLNODE* where = nullptr;
        SQLNODE* firstAggregate = nullptr;
        SQLNODE* orderBy = nullptr;  // ordering one row changes nothing
        uint8_t hasAggregates = 0;
        bool saved = false;
    } countRewrite;
    recordCountQuery countQuery;

    explicit QDBSTATEMENT(QDB* connection);
    ~QDBSTATEMENT();
    QDBSTATEMENT(const QDBSTATEMENT&) = delete;
    QDBSTATEMENT& operator=(const QDBSTATEMENT&) = delete;
};

// Pseudo-table names of the one-row answers.
inline const std::string TOLVEX_RETURN_LATEST_RID_DBID = "@@identity";
inline const std::string TOLVEX_RETURN_TICKET_DBID = "@@ticket";
inline const std::string TOLVEX_RETURN_NEW_TICKET_DBID = "@@newticket";
inline const std::string TOLVEX_RETURN_SERVER_NAME_DBID = "@@servername";
inline const std::string TOLVEX_RETURN_VERSION_DBID = "@@version";
inline const std::string TOLVEX_RETURN_MODULE_NAME_DBID = "@@modulename";
inline const std::string TOLVEX_RETURN_LATEST_CREATE_TABLE_DBID = "@@newdbid";
inline const std::string TOLVEX_RETURN_UID = "@@uid";
inline const std::string TOLVEX_RETURN_COUNT_ALL = "@@countall";
inline const std::string TOLVEX_RETURN_INTEGER = "int";

// Binds parameter 1 or 2 (SQL_C_CHAR, at most 255 bytes; -1 is NULL, stored as
// length 0). Done, or Refused (also the connection's code).
[[nodiscard]] ServiceAnswer QDBParameter(QDBSTATEMENT* statement, unsigned short number, short cType, void* value,
                                         long length);

// Clears the connection's last error code and destroys the statement; 0. Null: 0.
[[nodiscard]] short QDBFreeStatement(QDBSTATEMENT* statement);
