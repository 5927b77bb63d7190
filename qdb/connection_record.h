// The environment and connection handle records. The session, settings and
// service layers read a connection's fields, so the records are declared here,
// below them; odbc/handles.h adds the statement and descriptor records.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/reentrant_mutex.h"
#include "base/error_record.h"
#include "base/random_state.h"

struct QDB;
struct STMT;
struct DESC;
struct DBC;

// Handle kinds, as the ODBC handle-type values.
inline constexpr uint16_t HANDLE_KIND_ENV = SQL_HANDLE_ENV;
inline constexpr uint16_t HANDLE_KIND_DBC = SQL_HANDLE_DBC;
inline constexpr uint16_t HANDLE_KIND_STMT = SQL_HANDLE_STMT;
inline constexpr uint16_t HANDLE_KIND_DESC = SQL_HANDLE_DESC;

// One environment serves every connection made from it, and applications use
// those connections from many threads at once (pyodbc shares one environment
// and releases its lock around driver calls). So the state that connections
// reach is guarded: the connection list by `lock`, through the functions
// below; the error record guards itself. odbcVersion is set only while no
// connection exists.
struct ENV {
    uint16_t handleType = HANDLE_KIND_ENV;
    DBC* connections = nullptr;  // newest first; under lock
    int32_t odbcVersion = SQL_OV_ODBC3;
    SharedErrorRecord error;  // every connection writes its text
    mutable std::mutex lock;
};

// The environment's error text, read and replaced under the record's lock.
std::string environmentText(const ENV* env);
void setEnvironmentText(ENV* env, const std::string& text);
// The head of the environment's connection list, read under its lock.
DBC* firstConnection(const ENV* env);

struct DBC {
    uint16_t handleType = HANDLE_KIND_DBC;
    DBC* next = nullptr;
    STMT* statements = nullptr;   // newest first
    DESC* descriptors = nullptr;  // implicit and explicit, newest first
    ErrorRecord error;
    ENV* env = nullptr;
    std::map<std::string, std::string> settings;
    QDB* qdb = nullptr;
    std::string currentCatalog;
    int64_t txnIsolation = -1;
    bool autoCommit = true;
    int64_t defaultBindType = SQL_BIND_BY_COLUMN;
    uint16_t defaultConcurrency = SQL_CONCUR_READ_ONLY;
    uint16_t defaultCursorType = SQL_CURSOR_FORWARD_ONLY;
    uint16_t defaultRetrieveData = SQL_RD_ON;
    uint16_t defaultUseBookmarks = SQL_UB_OFF;
    bool metadataId = false;
    int32_t durationUnitMs = 1;
    int32_t timeZoneOffset = 0;
    std::string durationSuffix = " day";
    int64_t csvChunkSize = 1000000;
    int32_t doQueryChunkSize = 1000;
    uint32_t loginTimeout = 0;       // seconds, SQL_ATTR_LOGIN_TIMEOUT; 0: none
    uint32_t connectionTimeout = 0;  // seconds per request, SQL_ATTR_CONNECTION_TIMEOUT; 0: none
    RandomState randomState;         // RAND's sequence, one per connection
    // Held through every call on the connection, its statements and
    // descriptors (odbc/call_lock.h): they share one transport and cache.
    reentrantMutex callMutex;

    // Pushes the new connection at the head of env's list; settings get "DSN" = "".
    explicit DBC(ENV* owner);
    DBC(const DBC&) = delete;
    DBC& operator=(const DBC&) = delete;
};
