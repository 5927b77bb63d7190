// The per-connection serialisation of ODBC calls. The driver manager lets
// threads call on one connection and its statements at once, but they share
// one transport, record cache and error records; every entry point holds the
// connection's call lock while it runs. The lock is recursive, as entry points
// call one another. SQLCancel alone does not wait for it.
#pragma once

#include <sql.h>

#include <atomic>

struct ENV;
struct DBC;
struct STMT;
struct DESC;
struct qdbXMLHTTP;

class callLock {
public:
    explicit callLock(ENV*) {}
    explicit callLock(DBC* dbc);
    // Also points the connection's transport at the statement's cancel flag.
    explicit callLock(STMT* stmt);
    explicit callLock(DESC* desc);
    // By ODBC handle type; an environment or another type takes no lock.
    callLock(SQLSMALLINT handleType, SQLHANDLE handle);
    ~callLock();
    callLock(const callLock&) = delete;
    callLock& operator=(const callLock&) = delete;

private:
    void take(DBC* dbc);
    void takeStatement(STMT* stmt);

    DBC* held = nullptr;
    qdbXMLHTTP* watched = nullptr;  // the transport whose cancel watch was set
    const std::atomic<bool>* previousWatch = nullptr;
};

// SQLCancel's view of a statement: true when a call on it is running (its
// cancel flag is what the connection's transport watches).
bool callRunningOn(STMT* stmt);
