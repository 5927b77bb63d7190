// The connection's call lock, taken by the entry guard, and the cancel watch
// of the statement whose call holds it.
#include "odbc/call_lock.h"

#include "odbc/handles.h"
#include "qdb/qdb.h"

callLock::callLock(DBC* dbc) { take(dbc); }

callLock::callLock(STMT* stmt) { takeStatement(stmt); }

void callLock::takeStatement(STMT* stmt) {
    if (!stmt) return;
    take(stmt->dbc);
    if (!held || !held->qdb) return;
    qdbXMLHTTP& transport = held->qdb->cache.client.transport;
    const std::atomic<bool>* previous = transport.cancelWatch.load(std::memory_order_relaxed);
    // A call nested in one on the same statement: the watch is already set.
    if (previous == &stmt->cancelRequested) return;
    // A cancel asked while the statement was idle is not for this call (read
    // first: a store per call would be an atomic exchange per SQLGetData).
    if (stmt->cancelRequested.load(std::memory_order_relaxed)) stmt->cancelRequested = false;
    // Written only under the call lock. Release is enough: SQLCancel sets the
    // flag before it reads the watch, and a running request polls the flag
    // again and again, so a cancel that reads the old watch still stops it.
    transport.cancelWatch.store(&stmt->cancelRequested, std::memory_order_release);
    watched = &transport;
    previousWatch = previous;
}

callLock::callLock(DESC* desc) {
    if (desc) take(desc->dbc);
}

callLock::callLock(SQLSMALLINT handleType, SQLHANDLE handle) {
    if (!handle) return;
    switch (handleType) {
    case SQL_HANDLE_DBC: take(static_cast<DBC*>(handle)); break;
    case SQL_HANDLE_STMT: takeStatement(static_cast<STMT*>(handle)); break;
    case SQL_HANDLE_DESC: take(static_cast<DESC*>(handle)->dbc); break;
    default: break;
    }
}

callLock::~callLock() {
    if (watched) watched->cancelWatch.store(previousWatch, std::memory_order_release);
    if (held) held->callMutex.unlock();
}

void callLock::take(DBC* dbc) {
    if (!dbc) return;
    dbc->callMutex.lock();
    held = dbc;
}

void wakeCallWaiter(DBC* dbc) noexcept { dbc->callMutex.wakeOne(); }

bool callRunningOn(STMT* stmt) {
    DBC* dbc = stmt->dbc;
    // Read without the lock: the watch is atomic and the session lives as
    // long as the statement.
    return dbc && dbc->qdb &&
           dbc->qdb->cache.client.transport.cancelWatch.load(std::memory_order_acquire) == &stmt->cancelRequested;
}
