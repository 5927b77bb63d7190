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
    watched = &held->qdb->cache.client.transport;
    previousWatch = watched->cancelWatch.load();
    // A cancel asked while the statement was idle is not for this call.
    if (previousWatch != &stmt->cancelRequested) stmt->cancelRequested = false;
    watched->cancelWatch = &stmt->cancelRequested;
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
    if (watched) watched->cancelWatch = previousWatch;
    if (held) held->callMutex.unlock();
}

void callLock::take(DBC* dbc) {
    if (!dbc) return;
    dbc->callMutex.lock();
    held = dbc;
}

bool callRunningOn(STMT* stmt) {
    DBC* dbc = stmt->dbc;
    // Read without the lock: the watch is atomic and the session lives as
    // long as the statement.
    return dbc && dbc->qdb && dbc->qdb->cache.client.transport.cancelWatch.load() == &stmt->cancelRequested;
}
