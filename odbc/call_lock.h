// The per-connection serialisation of ODBC calls. The driver manager lets
// threads call on one connection and its statements at once, but they share
// one transport, record cache and error records; every entry point holds the
// connection's call lock while it runs. The lock is recursive, as entry points
// call one another. SQLCancel alone does not wait for it.
#pragma once

#include <sql.h>

#include <atomic>

#include "odbc/handles.h"
#include "qdb/qdb.h"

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

// Wakes a thread waiting for the connection's call lock. Out of line and by
// the connection: the inline unlock then keeps no register for the lock word.
[[gnu::cold]] void wakeCallWaiter(DBC* dbc) noexcept;

// The first entry of a call on a statement, on a connection no call holds:
// the common case of every statement entry point (pyodbc calls SQLGetData
// once per cell), inline and without a call of its own. What it does not
// take (a null handle; the lock held by a call this one is nested in, or by
// another thread) is callLock's to take.
class firstStatementEntry {
public:
    // Takes the connection's lock if it is free, and points the transport's
    // cancel watch at the statement. False: nothing was taken.
    bool enter(STMT* stmt) noexcept {
        if (!stmt) return false;
        // A statement is made on its connection and stays on it.
        DBC* dbc = stmt->dbc;
        if (!dbc->callMutex.tryLockFree()) return false;
        held_ = dbc;
        if (QDB* qdb = dbc->qdb) {
            // A cancel asked while the statement was idle is not for this
            // call. Cleared only when seen, and by a plain store (no
            // exchange): a cancel set after the look stays for this call's
            // request. The watch is written as callLock writes it (see there).
            if (stmt->cancelRequested.load(std::memory_order_relaxed)) [[unlikely]]
                stmt->cancelRequested.store(false, std::memory_order_relaxed);
            qdb->cache.client.transport.cancelWatch.store(&stmt->cancelRequested, std::memory_order_release);
        }
        return true;
    }
    // After enter() took the lock: every entry nested in this one has left.
    // The lock was free when it was taken, so no call was running and the
    // watch was null: null is what goes back. A statement's call does not
    // change its connection's session.
    void leave() noexcept {
        DBC* dbc = held_;
        // Opaque to the compiler: the lock word's address is formed again
        // here rather than kept in a register of its own across the worker.
        asm("" : "+r"(dbc));
        if (QDB* qdb = dbc->qdb) qdb->cache.client.transport.cancelWatch.store(nullptr, std::memory_order_release);
        if (dbc->callMutex.releaseFirst()) [[unlikely]]
            wakeCallWaiter(dbc);
    }

private:
    DBC* held_ = nullptr;
};

// SQLCancel's view of a statement: true when a call on it is running (its
// cancel flag is what the connection's transport watches).
bool callRunningOn(STMT* stmt);
