// The one guard around every exported ODBC entry point: holds the handle's
// connection call lock (odbc/call_lock.h) while it runs the worker, and turns
// any escaping exception into an error record on the handle (1001 for a
// failed allocation, 1091 with the entry point's name otherwise) and SQL_ERROR,
// so that no exception ever crosses the C interface. Also the export macro.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include "base/internal_codes.h"
#include "odbc/call_lock.h"
#include "odbc/handles.h"

// Marks a definition as one of the library's exported ODBC entry points.
#define TOLVEX_EXPORT extern "C" __attribute__((visibility("default")))

struct ENV;
struct DBC;
struct STMT;
struct DESC;

// Records a caught exception on a handle: error code, message and (DBC,
// STMT) detail. A null handle records nothing. Defined with the handles.
void recordCaught(ENV* env, int code, const std::string& text);
void recordCaught(DBC* dbc, int code, const std::string& text);
void recordCaught(STMT* stmt, int code, const std::string& text);
void recordCaught(DESC* desc, int code, const std::string& text);
// By ODBC handle type (SQL_HANDLE_ENV .. SQL_HANDLE_DESC); other types record nothing.
void recordCaught(SQLSMALLINT handleType, SQLHANDLE handle, int code, const std::string& text);

namespace entry_guard_detail {

// The text of the exception being handled (call inside a catch block only):
// a standard exception's what(), a string's text, an integer in decimal.
inline std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const char* s) {
        return s ? s : "";
    } catch (const std::string& s) {
        return s;
    } catch (int n) {
        return std::to_string(n);
    } catch (long n) {
        return std::to_string(n);
    } catch (...) {
        return std::string();
    }
}

// Inline always, so that the worker's arguments stay where the caller has them.
template <class Record, class Fn>
[[nodiscard, gnu::always_inline]] inline SQLRETURN run(const char* name, bool withText, Record&& record,
                                                       Fn&& fn) noexcept {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        try {
            record(TLVX_ERR_NO_MEMORY, std::string(name));
        } catch (...) {
        }
    } catch (...) {
        try {
            std::string text = name;
            if (withText) text += " " + currentExceptionText();
            record(TLVX_ERR_EXCEPTION, text);
        } catch (...) {
        }
    }
    return SQL_ERROR;
}

// The worker run under the call lock, and an exception out of it recorded
// under the lock too: everything the call does to its handle happens while
// it holds the lock. A lock that cannot be had (a system error) is an
// exception like any other, recorded by the run around this one.
template <class Record, class Lock, class Fn>
auto locked(const char* name, bool withText, Record& record, Lock&& makeLock, Fn& fn) {
    return [&, name, withText]() -> SQLRETURN {
        callLock hold = makeLock();
        return run(name, withText, record, fn);
    };
}

}  // namespace entry_guard_detail

// A new call on a connection or statement: the detail text of an earlier
// failure is no part of this call's diagnostics. The connection's is defined
// with the handles; the statement's is inline, as it runs per SQLGetData.
void beginCall(DBC* dbc) noexcept;
inline void beginCall(STMT* stmt) noexcept {
    if (!stmt) return;
    // Mostly empty already: reading is cheaper than a store.
    if (!stmt->error.detail().empty()) stmt->error.clearDetail();
    // Last, so that SQLGetData's decrement right after it cancels it out.
    ++stmt->fetch.calls;
}
inline void beginCall(ENV*) noexcept {}
inline void beginCall(DESC*) noexcept {}

namespace entry_guard_detail {

// The general way, also taken by a statement call that does not find its
// connection's lock free: out of line, so that the common case stays short.
template <class Handle, class Fn>
[[nodiscard, gnu::noinline]] SQLRETURN guarded(const char* name, bool withText, Handle* handle, Fn& fn) noexcept {
    // The detail is cleared under the call lock: another thread's call on the
    // same connection may be writing it.
    auto begun = [&]() -> SQLRETURN {
        beginCall(handle);
        return fn();
    };
    auto record = [&](int code, const std::string& text) { recordCaught(handle, code, text); };
    auto lock = [&] { return callLock(handle); };
    return run(name, withText, record, locked(name, withText, record, lock, begun));
}

// A statement call: as guarded(), with the lock's first entry inline. Any
// other case goes the general way with a copy of the worker made there only,
// so that a worker holding its arguments by value (those run per row and per
// cell do) keeps them in registers on the common way.
template <class Fn>
[[nodiscard]] SQLRETURN statementCall(const char* name, bool withText, STMT* stmt, Fn& fn) noexcept {
    auto record = [stmt](int code, const std::string& text) { recordCaught(stmt, code, text); };
    firstStatementEntry entry;
    if (!entry.enter(stmt)) [[unlikely]] {
        Fn copy(fn);
        return guarded(name, withText, stmt, copy);
    }
    beginCall(stmt);
    const SQLRETURN rc = run(name, withText, record, fn);
    entry.leave();
    return rc;
}

template <class Handle, class Fn>
[[nodiscard]] SQLRETURN dispatch(const char* name, bool withText, Handle* handle, Fn& fn) noexcept {
    if constexpr (std::is_same_v<Handle, STMT>) {
        return statementCall(name, withText, handle, fn);
    } else {
        return guarded(name, withText, handle, fn);
    }
}

}  // namespace entry_guard_detail

// Runs fn() (which returns SQLRETURN) for entry point `name` on a typed handle.
template <class Handle, class Fn>
[[nodiscard]] SQLRETURN entryGuard(const char* name, Handle* handle, Fn&& fn) noexcept {
    return entry_guard_detail::dispatch(name, false, handle, fn);
}

// As entryGuard, the text being the name, a blank and the exception's own text
// (SQLExecDirect).
template <class Handle, class Fn>
[[nodiscard]] SQLRETURN entryGuardWithText(const char* name, Handle* handle, Fn&& fn) noexcept {
    return entry_guard_detail::dispatch(name, true, handle, fn);
}

// For entry points that receive a handle type and an untyped handle.
template <class Fn>
[[nodiscard]] SQLRETURN entryGuardTyped(const char* name, SQLSMALLINT handleType, SQLHANDLE handle,
                                        Fn&& fn) noexcept {
    auto record = [&](int code, const std::string& text) { recordCaught(handleType, handle, code, text); };
    auto lock = [&] { return callLock(handleType, handle); };
    return entry_guard_detail::run(name, false, record, entry_guard_detail::locked(name, false, record, lock, fn));
}

// For the entry points that free a connection: its lock goes with it, so none
// is taken (an application must not free a connection it still calls on).
template <class Fn>
[[nodiscard]] SQLRETURN entryGuardFreeing(const char* name, SQLSMALLINT handleType, SQLHANDLE handle,
                                          Fn&& fn) noexcept {
    auto record = [&](int code, const std::string& text) { recordCaught(handleType, handle, code, text); };
    auto lock = [&] {
        return handleType == SQL_HANDLE_DBC ? callLock(static_cast<ENV*>(nullptr)) : callLock(handleType, handle);
    };
    return entry_guard_detail::run(name, false, record, entry_guard_detail::locked(name, false, record, lock, fn));
}
