// The text of the wide (W) entry points (odbc/wide_entry_points.cpp): the
// application's UTF-16 made the UTF-8 that the ANSI workers take, and a
// worker's UTF-8 answer written back as UTF-16 under the ANSI forms' truncation
// rule. The conversions are base/utf16.h's; which identifiers carry text is here.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/internal_codes.h"
#include "odbc/entry_guard.h"

// One text that a wide call takes, as UTF-8 for the worker. A null text stays
// null; a negative length other than SQL_NTS is passed on as it is (the
// workers read it as the ANSI forms do).
class WideIn {
public:
    // length in UTF-16 units (characters), or SQL_NTS.
    WideIn(const SQLWCHAR* text, SQLLEN length);
    // A value whose length is in bytes (attribute and descriptor values).
    static WideIn ofBytes(SQLPOINTER value, SQLINTEGER byteLength);

    // Every surrogate is one of a pair.
    bool valid() const { return badAt_ < 0; }
    // The UTF-8 text, NUL-terminated; null when the application's was null.
    SQLCHAR* text() { return null_ ? nullptr : reinterpret_cast<SQLCHAR*>(utf8_.data()); }
    // Its length for the worker: bytes, SQL_NTS, or the application's negative length.
    SQLINTEGER length() const { return length_; }
    // The same for an SQLSMALLINT length (SQL_NTS when the bytes exceed its range).
    SQLSMALLINT shortLength() const;
    // Its UTF-8 bytes.
    std::size_t size() const { return utf8_.size(); }
    // The text as a diagnostic shows it: an invalid one with U+FFFD for each
    // unpaired surrogate (it is never given to a worker).
    const std::string& shown() const { return utf8_; }
    // What the refusal of an invalid text says: "<call>: the text is not valid UTF-16 ...".
    std::string problem(const char* call) const;

private:
    std::string utf8_;
    bool null_ = true;
    SQLINTEGER length_ = 0;
    SQLLEN badAt_ = -1;  // the first unpaired surrogate's unit, -1 for none
    SQLWCHAR badUnit_ = 0;
};

// Records the refusal of a text that is not valid UTF-16 on the handle
// (1012, the detail naming the call and the place) and gives SQL_ERROR.
template <class Handle>
[[nodiscard]] SQLRETURN refuseText(Handle* handle, const WideIn& text, const char* call) {
    recordCaught(handle, CONV_BAD_CHARACTER, text.problem(call));
    return SQL_ERROR;
}

// The first of several texts that is not valid UTF-16, null when all are.
const WideIn* firstInvalid(std::initializer_list<const WideIn*> texts);

// Room for a worker's UTF-8 answer, then that answer as UTF-16 in the
// application's buffer.
class WideOut {
public:
    // Room for bytes - 1 bytes and the NUL (at least 64).
    explicit WideOut(std::size_t bytes);

    SQLCHAR* buffer() { return reinterpret_cast<SQLCHAR*>(room_.get()); }
    SQLSMALLINT shortRoom() const;
    SQLINTEGER room() const { return static_cast<SQLINTEGER>(size_); }
    // Where the worker writes the full length of its answer, in bytes.
    SQLSMALLINT* shortFull() { return &shortFull_; }
    SQLINTEGER* full() { return &full_; }

    // Runs call() (the worker, writing into this room) and, when its answer
    // did not fit, once more with room for all of it: the worker must answer
    // the same twice (the readers do; SQLError, which consumes its record,
    // and SQLDriverConnect are given room enough at once).
    template <class Call>
    SQLRETURN run(Call&& call) {
        SQLRETURN rc = call();
        if (SQL_SUCCEEDED(rc) && cut()) {
            grow();
            rc = call();
        }
        return rc;
    }

    // Writes the answer into target, which holds `capacity` UTF-16 units, and
    // its full length in units to *units, by ReturnString's rule: the whole
    // text and a NUL when it fits, else what fits (never half of a surrogate
    // pair) and a NUL; TLVX_ERR_TRUNCATED then, or for a target of no room,
    // else 0 (also for a null target, which only learns the length).
    [[nodiscard]] int deliver(void* target, SQLLEN capacity, SQLLEN* units) const;

private:
    bool cut() const;
    void grow();

    std::unique_ptr<char[]> room_;
    std::size_t size_ = 0;
    SQLSMALLINT shortFull_ = -1;
    SQLINTEGER full_ = -1;
};

// A delivery that was cut: recorded on the handle as the ANSI forms record it
// (1002) and reported as SQL_SUCCESS_WITH_INFO. A null handle (the diagnostic
// readers, which must not overwrite the record they read) records nothing.
template <class Handle>
SQLRETURN noteCut(Handle* handle, SQLRETURN rc, int delivered) {
    if (delivered != TLVX_ERR_TRUNCATED || !SQL_SUCCEEDED(rc)) return rc;
    return handle ? handle->error.set(TLVX_ERR_TRUNCATED) : sqlReturnOf(TLVX_ERR_TRUNCATED);
}
inline SQLRETURN noteCut(std::nullptr_t, SQLRETURN rc, int delivered) {
    return delivered == TLVX_ERR_TRUNCATED && SQL_SUCCEEDED(rc) ? sqlReturnOf(TLVX_ERR_TRUNCATED) : rc;
}

// A length in UTF-16 units stored where the application reads it: as units,
// or as bytes (two a unit), clipped to the type's range.
void putUnits(SQLSMALLINT* out, SQLLEN units);
void putUnits(SQLINTEGER* out, SQLLEN units);
void putBytes(SQLSMALLINT* out, SQLLEN units);
void putBytes(SQLINTEGER* out, SQLLEN units);

// Whether an identifier's value is a text (ODBC 3.52), so that the wide form
// converts it: column attributes of SQLColAttribute(s) and descriptor fields,
// connection attributes and ODBC 2 connection options.
bool isTextColumnField(SQLUSMALLINT field);
bool isTextConnectAttribute(SQLINTEGER attribute);
