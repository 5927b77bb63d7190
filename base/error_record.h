// The diagnostic record that every handle keeps: a code (0: none, else an
// internal code of base/internal_codes.h), a message and a detail. Only this
// type writes the three parts, through set() (below); the readers are
// odbc/diagnostics.cpp. It sits in base/ so that every folder can record a
// failure on the handle it is given.
#pragma once

#include <sql.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/internal_codes.h"

// The record of a connection, a statement or a descriptor (a descriptor keeps
// its one text as the detail). Used under the connection's call lock.
class ErrorRecord {
public:
    int32_t code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    const std::string& detail() const noexcept { return detail_; }

    // The one way to write a diagnostic: set() records the code and gives back
    // the SQLRETURN its row of base/internal_codes.h decides, so that a failure
    // is recorded and returned in one statement:
    //     return stmt->error.set(code, detail);
    // set(code) keeps the texts: a record built in steps (setDetail,
    // appendDetail, a service message) ends with it. set(code, detail)
    // replaces the detail; set(code, message, detail) the whole record (a
    // service failure's text is its message). The message is kept otherwise.
    // A call that fails whatever the code (a fetch's 1038 included) records it
    // with set() and returns SQL_ERROR itself.
    [[nodiscard]] SQLRETURN set(int32_t code) noexcept {
        code_ = code;
        return sqlReturnOf(code);
    }
    [[nodiscard]] SQLRETURN set(int32_t code, std::string_view detail) {
        detail_.assign(detail);
        return set(code);
    }
    [[nodiscard]] SQLRETURN set(int32_t code, std::string_view message, std::string_view detail) {
        message_.assign(message);
        detail_.assign(detail);
        return set(code);
    }
    // No diagnostic any more; the texts stay for a reader that consumes the
    // record (SQLError) and for the steps of the next one.
    void clearCode() noexcept { code_ = 0; }
    // The parts one at a time, where a failure is recorded in steps.
    void setMessage(std::string_view message) { message_.assign(message); }
    void setDetail(std::string_view detail) { detail_.assign(detail); }
    void appendDetail(std::string_view text) { detail_.append(text); }
    void clearMessage() noexcept { message_.clear(); }
    void clearDetail() noexcept { detail_.clear(); }
    void clear() noexcept {
        code_ = 0;
        message_.clear();
        detail_.clear();
    }
    // Makes this record report what `from` reports.
    void copyFrom(const ErrorRecord& from) {
        if (&from != this) *this = from;
    }

private:
    int32_t code_ = 0;
    std::string message_;
    std::string detail_;
};

// The environment's record: every connection of the environment writes it from
// its own thread (a service failure, LASTERROR), so the code is atomic and the
// message is read and replaced under the record's own lock. It has no detail.
class SharedErrorRecord {
public:
    int32_t code() const noexcept { return code_.load(); }
    // The code alone, the message kept; gives back the code's SQLRETURN.
    [[nodiscard]] SQLRETURN set(int32_t code) noexcept {
        code_.store(code);
        return sqlReturnOf(code);
    }
    void clearCode() noexcept { code_.store(0); }
    // The code, leaving 0 in its place (a read that consumes the record).
    int32_t takeCode() noexcept { return code_.exchange(0); }
    std::string message() const {
        std::lock_guard<std::mutex> hold(lock_);
        return message_;
    }
    void setMessage(std::string_view message) {
        std::lock_guard<std::mutex> hold(lock_);
        message_.assign(message);
    }
    [[nodiscard]] SQLRETURN set(int32_t code, std::string_view message) {
        setMessage(message);
        return set(code);
    }

private:
    std::atomic<int32_t> code_{0};
    std::string message_;
    mutable std::mutex lock_;
};
