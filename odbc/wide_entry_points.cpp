// The wide (W) entry points, so that the driver manager hands a Unicode
// application's UTF-16 to the driver unchanged instead of narrowing it in the
// locale's character set. Each is its ANSI form's worker, under the same guard,
// with the texts converted on the way in and out (odbc/wide_text.h). Lengths
// count as ODBC 3.52 gives them for the W functions: characters for names,
// statement and connection texts and diagnostic messages; bytes for the values
// of SQLGetInfoW, SQLGetDiagFieldW, SQLColAttribute(s)W, the descriptor fields
// and the attributes.
#include <limits>

#include "base/diagnostic_text.h"
#include "odbc/connect.h"
#include "odbc/descriptors.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/execute.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/info.h"
#include "odbc/options.h"
#include "odbc/prepare.h"
#include "odbc/refusal.h"
#include "odbc/wide_text.h"
#include "results/catalog_workers.h"
#include "results/results.h"

namespace {

// The three casts below check nothing: a null handle stays null, so the entry points can pass
// C(h), S(h) or D(h) to the guard before anything has looked at the handle.
DBC* C(SQLHDBC h) { return static_cast<DBC*>(h); }
STMT* S(SQLHSTMT h) { return static_cast<STMT*>(h); }
DESC* D(SQLHDESC h) { return static_cast<DESC*>(h); }

// Room for the UTF-8 of what an application buffer of `units` UTF-16 units
// holds: at most three bytes a unit (a pair, four bytes, is two units).
std::size_t roomFor(SQLLEN units) { return units > 0 ? 3 * static_cast<std::size_t>(units) + 1 : 0; }

// The worker's answer to the application: into `target`, which holds
// `capacity` characters, its length in characters to *length; a cut is
// noted on `handle` (a handle pointer, or nullptr for none).
template <class Handle, class Length>
SQLRETURN inUnits(Handle handle, SQLRETURN rc, const WideOut& out, void* target, SQLLEN capacity, Length* length) {
    // SQL_SUCCEEDED holds for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO alone, so SQL_NO_DATA returns
    // here as an error does. In both cases the application's buffer and length stay as they were.
    if (!SQL_SUCCEEDED(rc)) return rc;
    SQLLEN units = 0;
    // The worker has filled `out` with UTF-8, and only this step measures the text against the
    // application's own buffer. The units come back whether or not the text fits, so the length is
    // stored before noteCut turns a cut into the return code.
    const int cut = out.deliver(target, capacity, &units);
    putUnits(length, units);
    return noteCut(handle, rc, cut);
}

// The same for a buffer and a length counted in bytes.
template <class Handle, class Length>
SQLRETURN inBytes(Handle handle, SQLRETURN rc, const WideOut& out, void* target, SQLLEN bytes, Length* length) {
    if (!SQL_SUCCEEDED(rc)) return rc;
    SQLLEN units = 0;
    // A byte count halves to UTF-16 units, so 21 bytes give room for 10 units and the odd byte
    // stays unused. A negative size is passed on as it is, because integer division would turn -1
    // into 0 and hide it from deliver.
    const int cut = out.deliver(target, bytes >= 0 ? bytes / 2 : bytes, &units);
    // The count from deliver is still in UTF-16 units here. putBytes is what differs from inUnits:
    // these callers promise the application a length in bytes, so 10 units have to be reported as
    // 20.
    putBytes(length, units);
    return noteCut(handle, rc, cut);
}

// A five-character SQLSTATE and its NUL as six UTF-16 units.
void putState(SQLWCHAR* out, const SQLCHAR* state) {
    // The loop copies the NUL too and then stops: "42000" ends with the NUL at index 5, the last
    // of the six units. A state that the worker left zeroed gives one NUL at index 0, an empty
    // string. SQLCHAR is unsigned, so widening cannot extend a sign.
    for (int i = 0; i < 6; ++i) {
        out[i] = state[i];
        if (state[i] == '\0') break;
    }
}

}  // namespace

// ---- Connecting ------------------------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC h, SQLWCHAR* serverName, SQLSMALLINT nameLength1,
                                            SQLWCHAR* userName, SQLSMALLINT nameLength2, SQLWCHAR* authentication,
                                            SQLSMALLINT nameLength3) {
    // The lambda states its return type because its branches return the results of different
    // calls. Whatever it returns goes back through the guard, which gets the handle and the name
    // of the wide function.
    return entryGuard("SQLConnectW", C(h), [&]() -> SQLRETURN {
        // The converted texts are locals of the lambda, so they live until the worker has
        // returned. Pointers from text() must not be kept beyond that.
        WideIn dsn(serverName, nameLength1), uid(userName, nameLength2), pwd(authentication, nameLength3);
        // All three texts are checked before the worker runs, so one bad text means that no
        // connection is attempted. The refusal is returned with the connection as the handle it
        // concerns.
        if (const WideIn* bad = firstInvalid({&dsn, &uid, &pwd})) return refuseText(C(h), *bad, "SQLConnectW");
        // The worker takes the lengths of the converted texts, not the application's counts, since
        // one UTF-16 unit can become up to three bytes. The short form matches the SQLSMALLINT
        // lengths of this function.
        return qdbSQLConnect(C(h), dsn.text(), dsn.shortLength(), uid.text(), uid.shortLength(), pwd.text(),
                             pwd.shortLength());
    });
}

// This function does by hand what inUnits does elsewhere, because a missing output buffer has to
// be reported as a cut between the delivery and noteCut.
TOLVEX_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC h, SQLHWND windowHandle, SQLWCHAR* inConnectionString,
                                                  SQLSMALLINT length1, SQLWCHAR* outConnectionString,
                                                  SQLSMALLINT bufferLength, SQLSMALLINT* length2,
                                                  SQLUSMALLINT driverCompletion) {
    return entryGuard("SQLDriverConnectW", C(h), [&]() -> SQLRETURN {
        WideIn in(inConnectionString, length1);
        // The check comes before the worker, so an input string that does not convert never starts
        // a connection.
        if (!in.valid()) return refuseText(C(h), in, "SQLDriverConnectW");
        // A connection is made once: room for the longest answer at once.
        WideOut out(static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max()) + 1);
        // The worker writes into `out` and never sees bufferLength. A short application buffer
        // therefore cannot shorten what the worker produces; that cut is found by deliver
        // afterwards.
        const SQLRETURN rc = qdbSQLDriverConnect(C(h), windowHandle, in.text(), in.shortLength(), out.buffer(),
                                                 out.shortRoom(), out.shortFull(), driverCompletion);
        // Besides errors this returns SQL_NO_DATA, the ODBC answer for a cancelled dialog, and
        // leaves the output string and length2 untouched.
        if (!SQL_SUCCEEDED(rc)) return rc;
        SQLLEN units = 0;
        // With a size of zero or less the target becomes null, so nothing is written even when the
        // application passed a pointer. `units` is still filled, and that is the length given
        // through length2.
        int cut = out.deliver(bufferLength > 0 ? outConnectionString : nullptr, bufferLength, &units);
        // As SQLDriverConnect: without a buffer size only the length is given, as a cut.
        if (bufferLength <= 0 && length2) cut = TLVX_ERR_TRUNCATED;
        putUnits(length2, units);
        // By now the connection is made, and only the return code is still open. The cut is noted
        // on the connection, whose diagnostics the application can read.
        return noteCut(C(h), rc, cut);
    });
}

// The parameters have no names because none of them is read or written: the connection string is
// not converted, and the output buffer and its length keep their values.
TOLVEX_EXPORT SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC h, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                  SQLSMALLINT*) {
    return entryGuard("SQLBrowseConnectW", C(h), [&] {
        // Recorded on the handle; the call fails with SQL_ERROR.
        (void)recordRefusal(C(h), "SQLBrowseConnectW: browsing for connection settings");
        // The cast fixes the type the lambda returns. SQL_ERROR is a plain integer constant, so
        // without the cast the lambda would return int and not SQLRETURN.
        return static_cast<SQLRETURN>(SQL_ERROR);
    });
}

// ---- Statements ------------------------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER length) {
    return entryGuardWithText("SQLExecDirectW", S(h), [&]() -> SQLRETURN {
        WideIn sql(text, length);
        if (!sql.valid()) {
            // A refused text never reaches the worker, so its displayable form is stored on the
            // statement here, before the refusal. Otherwise the statement would go on showing the
            // text it held before. A valid text is not stored at this level.
            S(h)->sqlText = sql.shown();
            return refuseText(S(h), sql, "SQLExecDirectW");
        }
        // Statement lengths are SQLINTEGER, so the full length() is passed. shortLength() belongs
        // to the functions whose lengths are SQLSMALLINT, and a long statement would not fit
        // there.
        return qdbSQLExecDirectSettled(S(h), sql.text(), sql.length());
    });
}

// Preparing follows the same path as direct execution up to the worker: convert, refuse a bad text
// while keeping its displayable form, else hand on the UTF-8 with its own length.
TOLVEX_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER length) {
    return entryGuard("SQLPrepareW", S(h), [&]() -> SQLRETURN {
        WideIn sql(text, length);
        if (!sql.valid()) {
            S(h)->sqlText = sql.shown();
            return refuseText(S(h), sql, "SQLPrepareW");
        }
        return qdbSQLPrepare(S(h), sql.text(), sql.length());
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC h, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out,
                                              SQLINTEGER outLength, SQLINTEGER* textLength) {
    return entryGuard("SQLNativeSqlW", C(h), [&]() -> SQLRETURN {
        WideIn sql(in, inLength);
        // The text belongs to a connection call, so the refusal goes to the connection and no
        // statement is touched.
        if (!sql.valid()) return refuseText(C(h), sql, "SQLNativeSqlW");
        // The answer is the text itself.
        WideOut answer(sql.size() + 1);
        // The room comes from the input and not from outLength: a text of 8 UTF-8 bytes gets 9,
        // the last for the NUL. The worker can therefore write all of it in one direct call,
        // without run, and a cut can only come from the application's buffer.
        const SQLRETURN rc = qdbSQLNativeSql(C(h), sql.text(), sql.length(), answer.buffer(), answer.room(),
                                             answer.full());
        // outLength and textLength count characters here, hence inUnits. A short `out` still gets
        // the full length in *textLength.
        return inUnits(C(h), rc, answer, out, outLength, textLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT h, SQLWCHAR* buffer, SQLSMALLINT bufferLength,
                                                  SQLSMALLINT* nameLength) {
    return entryGuard("SQLGetCursorNameW", S(h), [&]() -> SQLRETURN {
        // The buffer size is in characters: 10 give 31 bytes of UTF-8 room, three for each unit
        // and one for the NUL. A size of zero or less gives no room at all.
        WideOut name(roomFor(bufferLength));
        // The lambda asks `name` for its buffer and room inside the call and not before it, so
        // each run of the lambda uses the values that hold at that moment. Keep these calls inside
        // when changing it.
        const SQLRETURN rc = name.run(
            [&] { return qdbSQLGetCursorName(S(h), name.buffer(), name.shortRoom(), name.shortFull()); });
        return inUnits(S(h), rc, name, buffer, bufferLength, nameLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT h, SQLWCHAR* name, SQLSMALLINT length) {
    return entryGuard("SQLSetCursorNameW", S(h), [&]() -> SQLRETURN {
        WideIn text(name, length);
        // An invalid name is refused before the worker runs, so the cursor name the statement
        // already has is not replaced by this call.
        if (!text.valid()) return refuseText(S(h), text, "SQLSetCursorNameW");
        return qdbSQLSetCursorName(S(h), text.text(), text.shortLength());
    });
}

// ---- Diagnostics -----------------------------------------------------------
// Reading a diagnostic must not overwrite it: a failure or a cut records nothing.

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                                               SQLWCHAR* sqlState, SQLINTEGER* nativeError, SQLWCHAR* messageText,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    // The guard gets type 0 and a null handle in place of the real ones, so it has no handle on
    // which to lock or record. The lambda takes the lock itself.
    return entryGuardTyped("SQLGetDiagRecW", 0, nullptr, [&]() -> SQLRETURN {
        // The lock is held until the lambda returns, so it covers the worker's reading as well as
        // the delivery to the application.
        callLock hold(handleType, handle);
        // Zeroed at the start, so that a worker which writes no state leaves an empty string for
        // putState and not stray bytes.
        SQLCHAR state[6] = {};
        // Asking for the length alone still needs the text. The length is counted in UTF-16 units
        // and cannot be taken from the UTF-8 length: an "é" is two bytes but one unit. Only when
        // both pointers are null does the worker get null for the message.
        const bool text = messageText || textLength;
        WideOut message(roomFor(bufferLength));
        const SQLRETURN rc = message.run([&] {
            return qdbSQLGetDiagRec(handleType, handle, recNumber, sqlState ? state : nullptr, nativeError,
                                    text ? message.buffer() : nullptr, message.shortRoom(),
                                    text ? message.shortFull() : nullptr);
        });
        // The state is written only when a record was read. With SQL_NO_DATA the application's
        // sqlState stays as it was, unlike in SQLErrorW.
        if (SQL_SUCCEEDED(rc) && sqlState) putState(sqlState, state);
        // nullptr stands for the handle, so a message that is cut changes the return code without
        // adding a record to the diagnostics being read.
        return inUnits(nullptr, rc, message, messageText, bufferLength, textLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                                                 SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo,
                                                 SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    return entryGuardTyped("SQLGetDiagFieldW", 0, nullptr, [&]() -> SQLRETURN {
        callLock hold(handleType, handle);
        // Fields that are not text, such as numbers, go straight to the worker with the
        // application's own pointer and size. Converting them would treat a number's bytes as
        // characters.
        if (!isTextDiagnosticField(diagIdentifier))
            return qdbSQLGetDiagField(handleType, handle, recNumber, diagIdentifier, diagInfo, bufferLength,
                                      stringLength);
        // bufferLength counts bytes here, so it is halved first: 20 bytes hold 10 units, which
        // need 31 bytes of UTF-8.
        WideOut text(roomFor(bufferLength / 2));
        const SQLRETURN rc = text.run([&] {
            return qdbSQLGetDiagField(handleType, handle, recNumber, diagIdentifier, text.buffer(),
                                      text.shortRoom(), text.shortFull());
        });
        // Both the size and the reported length are in bytes, hence inBytes, and again no handle
        // is given for a cut.
        return inBytes(nullptr, rc, text, diagInfo, bufferLength, stringLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLErrorW(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLWCHAR* sqlState,
                                          SQLINTEGER* nativeError, SQLWCHAR* messageText, SQLSMALLINT bufferLength,
                                          SQLSMALLINT* textLength) {
    return entryGuardTyped("SQLErrorW", 0, nullptr, [&]() -> SQLRETURN {
        SQLCHAR state[6] = {};
        // The record is consumed as it is read: room for the longest message at once.
        WideOut message(DIAG_MESSAGE_MAX + 1);
        // The worker is called directly and not through run, because a second call would return
        // the next record and lose this one.
        const SQLRETURN rc = qdbSQLError(env, dbc, stmt, sqlState ? state : nullptr, nativeError, message.buffer(),
                                         message.shortRoom(), message.shortFull());
        // Only an invalid handle ends the call here. inUnits cannot be used, since it would return
        // on SQL_NO_DATA before delivering the text that belongs to it.
        if (rc == SQL_INVALID_HANDLE) return rc;
        // As SQLError, the text of "no record" comes with SQL_NO_DATA too.
        if (sqlState) putState(sqlState, state);
        SQLLEN units = 0;
        const int cut = message.deliver(messageText, bufferLength, &units);
        putUnits(textLength, units);
        // noteCut gets the worker's own return code, which can be SQL_NO_DATA here, and no handle
        // to record a cut on.
        return noteCut(nullptr, rc, cut);
    });
}

// ---- Descriptions ----------------------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT h, SQLUSMALLINT column, SQLWCHAR* name,
                                                SQLSMALLINT nameLength, SQLSMALLINT* nameLengthOut,
                                                SQLSMALLINT* sqlType, SQLULEN* columnSize, SQLSMALLINT* digits,
                                                SQLSMALLINT* nullable) {
    return entryGuard("SQLDescribeColW", S(h), [&]() -> SQLRETURN {
        // A caller may want only the type, size or nullability. Then the worker gets null for the
        // name and its length, and no text is delivered at the end.
        const bool text = name || nameLengthOut;
        WideOut answer(roomFor(nameLength));
        const SQLRETURN rc = answer.run([&] {
            // The type, size, digits and nullability go directly into the application's variables.
            // Only the name takes the detour through `answer`, as only text changes its form.
            return qdbSQLDescribeCol(S(h), column, text ? answer.buffer() : nullptr, answer.shortRoom(),
                                     text ? answer.shortFull() : nullptr, sqlType, columnSize, digits, nullable);
        });
        // With no text asked for, the worker's code is returned as it is, so a name nobody wanted
        // cannot be reported as cut.
        return text ? inUnits(S(h), rc, answer, name, nameLength, nameLengthOut) : rc;
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field,
                                                 SQLPOINTER text, SQLSMALLINT textLength,
                                                 SQLSMALLINT* textLengthOut, SQLLEN* number) {
    return entryGuard("SQLColAttributeW", S(h), [&]() -> SQLRETURN {
        // The field decides how `text` is used. For a numeric field the worker fills `number`
        // itself, and nothing needs converting.
        if (!isTextColumnField(field))
            return qdbSQLColAttribute(S(h), column, field, text, textLength, textLengthOut, number);
        WideOut answer(roomFor(textLength / 2));
        const SQLRETURN rc = answer.run([&] {
            // `number` is passed on for text fields too, so the worker treats it as it does for
            // the ANSI function.
            return qdbSQLColAttribute(S(h), column, field, answer.buffer(), answer.shortRoom(), answer.shortFull(),
                                      number);
        });
        return inBytes(S(h), rc, answer, text, textLength, textLengthOut);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColAttributesW(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT attribute,
                                                  SQLPOINTER text, SQLSMALLINT textLength,
                                                  SQLSMALLINT* textLengthOut, SQLLEN* number) {
    return entryGuard("SQLColAttributesW", S(h), [&]() -> SQLRETURN {
        // The ODBC 2 form tests its attribute with the same function as SQLColAttributeW but calls
        // its own worker, so the two must be kept apart even though their conversion is the same.
        if (!isTextColumnField(attribute))
            return qdbSQLColAttributes(S(h), column, attribute, text, textLength, textLengthOut, number);
        WideOut answer(roomFor(textLength / 2));
        const SQLRETURN rc = answer.run([&] {
            return qdbSQLColAttributes(S(h), column, attribute, answer.buffer(), answer.shortRoom(),
                                       answer.shortFull(), number);
        });
        return inBytes(S(h), rc, answer, text, textLength, textLengthOut);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT field,
                                                 SQLPOINTER value, SQLINTEGER bufferLength,
                                                 SQLINTEGER* lengthOut) {
    return entryGuard("SQLGetDescFieldW", D(h), [&]() -> SQLRETURN {
        // Descriptor fields share their SQL_DESC_ numbers with the column attributes, so one test
        // serves both. The cast is needed because the field arrives signed here.
        if (!isTextColumnField(static_cast<SQLUSMALLINT>(field)))
            return qdbSQLGetDescField(D(h), record, field, value, bufferLength, lengthOut);
        WideOut answer(roomFor(bufferLength / 2));
        const SQLRETURN rc = answer.run([&] {
            // Descriptor lengths are SQLINTEGER, so room() and full() are used in place of the
            // short forms.
            return qdbSQLGetDescField(D(h), record, field, answer.buffer(), answer.room(), answer.full());
        });
        return inBytes(D(h), rc, answer, value, bufferLength, lengthOut);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC h, SQLSMALLINT record, SQLWCHAR* name,
                                               SQLSMALLINT nameLength, SQLSMALLINT* nameLengthOut,
                                               SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                               SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable) {
    return entryGuard("SQLGetDescRecW", D(h), [&]() -> SQLRETURN {
        // As in SQLDescribeColW, the name is optional, while the remaining fields of the record
        // are written directly to the application's variables.
        const bool text = name || nameLengthOut;
        WideOut answer(roomFor(nameLength));
        const SQLRETURN rc = answer.run([&] {
            return qdbSQLGetDescRec(D(h), record, text ? answer.buffer() : nullptr, answer.shortRoom(),
                                    text ? answer.shortFull() : nullptr, type, subType, length, precision, scale,
                                    nullable);
        });
        return text ? inUnits(D(h), rc, answer, name, nameLength, nameLengthOut) : rc;
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT field,
                                                 SQLPOINTER value, SQLINTEGER bufferLength) {
    return entryGuard("SQLSetDescFieldW", D(h), [&]() -> SQLRETURN {
        // A field that is not text may carry a number in the pointer itself, so the test has to
        // come before anything reads through `value`.
        if (!isTextColumnField(static_cast<SQLUSMALLINT>(field)))
            return qdbSQLSetDescField(D(h), record, field, value, bufferLength);
        // ofBytes is used because bufferLength counts bytes. The plain constructor, used for names
        // and statements, takes a count of characters.
        WideIn text = WideIn::ofBytes(value, bufferLength);
        if (!text.valid()) return refuseText(D(h), text, "SQLSetDescFieldW");
        // The length handed on is that of the UTF-8 text. "abc" arrives as 6 bytes and goes to the
        // worker as 3; passing bufferLength would make the worker read past the end.
        return qdbSQLSetDescField(D(h), record, field, text.text(), text.length());
    });
}

// ---- Information and attributes --------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC h, SQLUSMALLINT infoType, SQLPOINTER value,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    return entryGuard("SQLGetInfoW", C(h), [&]() -> SQLRETURN {
        // Information types that are not text, such as flags and counts, are written by the worker
        // directly into `value` with the application's size.
        if (!IsTextInfoType(infoType)) return qdbSQLGetInfo(h, infoType, value, bufferLength, stringLength);
        WideOut answer(roomFor(bufferLength / 2));
        const SQLRETURN rc = answer.run(
            [&] { return qdbSQLGetInfo(h, infoType, answer.buffer(), answer.shortRoom(), answer.shortFull()); });
        // The worker's UTF-8 length is not what the application gets: deliver counts the converted
        // text anew, and the result is reported in bytes of UTF-16.
        return inBytes(C(h), rc, answer, value, bufferLength, stringLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value,
                                                   SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    return entryGuard("SQLGetConnectAttrW", C(h), [&]() -> SQLRETURN {
        // Numeric attributes skip the conversion, and so do their size and length arguments.
        if (!isTextConnectAttribute(attribute))
            return qdbSQLGetConnectAttr(h, attribute, value, bufferLength, stringLength);
        WideOut answer(roomFor(bufferLength / 2));
        // The attribute functions have SQLINTEGER lengths, hence room() and full() here where
        // SQLGetInfoW uses the short forms.
        const SQLRETURN rc = answer.run(
            [&] { return qdbSQLGetConnectAttr(h, attribute, answer.buffer(), answer.room(), answer.full()); });
        return inBytes(C(h), rc, answer, value, bufferLength, stringLength);
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value,
                                                   SQLINTEGER stringLength) {
    return entryGuard("SQLSetConnectAttrW", C(h), [&]() -> SQLRETURN {
        // For a numeric attribute `value` is the number and not an address, so it must not reach
        // WideIn.
        if (!isTextConnectAttribute(attribute)) return qdbSQLSetConnectAttr(h, attribute, value, stringLength);
        WideIn text = WideIn::ofBytes(value, stringLength);
        if (!text.valid()) return refuseText(C(h), text, "SQLSetConnectAttrW");
        // The worker gets the UTF-8 text and its own length; stringLength describes the
        // application's UTF-16 and no longer fits. The text is a local, so its address is good
        // only during this call.
        return qdbSQLSetConnectAttr(h, attribute, text.text(), text.length());
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetConnectOptionW(SQLHDBC h, SQLUSMALLINT option, SQLPOINTER value) {
    return entryGuard("SQLGetConnectOptionW", C(h), [&]() -> SQLRETURN {
        if (!isTextConnectAttribute(option)) return qdbSQLGetConnectOption(h, option, value);
        // ODBC 2 gives no buffer length: a text option's buffer holds
        // SQL_MAX_OPTION_STRING_LENGTH + 1 bytes.
        constexpr SQLLEN BUFFER = SQL_MAX_OPTION_STRING_LENGTH + 1;
        // The worker has no size parameter and cannot be told of a smaller buffer, so `answer`
        // needs the full size that ODBC 2 promises. With the header's 256 that is 257 bytes.
        WideOut answer(BUFFER);
        const SQLRETURN rc = qdbSQLGetConnectOption(h, option, answer.buffer());
        // The same number now counts the application's bytes: 257 halve to 128 units. The null
        // pointer is cast because the template has to deduce the length's type, which a bare
        // nullptr does not give.
        return inBytes(C(h), rc, answer, value, BUFFER, static_cast<SQLINTEGER*>(nullptr));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetConnectOptionW(SQLHDBC h, SQLUSMALLINT option, SQLULEN value) {
    return entryGuard("SQLSetConnectOptionW", C(h), [&]() -> SQLRETURN {
        if (!isTextConnectAttribute(option)) return qdbSQLSetConnectOption(h, option, value);
        // For a text option the integer `value` carries the address of the text. The function has
        // no length argument, so the text must end with a NUL, which SQL_NTS says.
        WideIn text(reinterpret_cast<const SQLWCHAR*>(value), SQL_NTS);
        if (!text.valid()) return refuseText(C(h), text, "SQLSetConnectOptionW");
        // The address of the converted text travels in the integer argument, as the application's
        // did. It points into the local `text` and is valid only until this call returns.
        return qdbSQLSetConnectOption(h, option, reinterpret_cast<SQLULEN>(text.text()));
    });
}

// No statement attribute of ODBC 3.52 is a text: the wide forms take and give
// what the ANSI ones do.
TOLVEX_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    return entryGuard("SQLGetStmtAttrW", S(h),
                      [&] { return qdbSQLGetStmtAttr(h, attribute, value, bufferLength, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value,
                                                SQLINTEGER stringLength) {
    return entryGuard("SQLSetStmtAttrW", S(h),
                      [&] { return qdbSQLSetStmtAttr(h, attribute, value, stringLength); });
}

// ---- Catalog functions -----------------------------------------------------

TOLVEX_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT h, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                           SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                           SQLSMALLINT tableLength, SQLWCHAR* types, SQLSMALLINT typesLength) {
    return entryGuard("SQLTablesW", S(h), [&]() -> SQLRETURN {
        // The table types are a text like the three names and are converted and checked with them.
        WideIn c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength), k(types, typesLength);
        // One invalid text refuses the whole call before the worker runs, so no search starts with
        // part of its patterns.
        if (const WideIn* bad = firstInvalid({&c, &s, &t, &k})) return refuseText(S(h), *bad, "SQLTablesW");
        // The worker's return code passes through qdbCatalogFinished, and the application gets
        // what that returns. A refusal above returns without it.
        return qdbCatalogFinished(S(h), qdbSQLTables(S(h), c.text(), c.shortLength(), s.text(), s.shortLength(),
                                                     t.text(), t.shortLength(), k.text(), k.shortLength()));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT h, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                            SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                            SQLSMALLINT tableLength, SQLWCHAR* column, SQLSMALLINT columnLength) {
    return entryGuard("SQLColumnsW", S(h), [&]() -> SQLRETURN {
        WideIn c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength), n(column, columnLength);
        if (const WideIn* bad = firstInvalid({&c, &s, &t, &n})) return refuseText(S(h), *bad, "SQLColumnsW");
        // The arguments alternate text and length, and all have the same types, so a swapped pair
        // would still compile. Keep the order catalog, schema, table, column.
        return qdbCatalogFinished(S(h), qdbSQLColumns(S(h), c.text(), c.shortLength(), s.text(), s.shortLength(),
                                                      t.text(), t.shortLength(), n.text(), n.shortLength()));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT h, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                               SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                               SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                               SQLUSMALLINT reserved) {
    return entryGuard("SQLStatisticsW", S(h), [&]() -> SQLRETURN {
        WideIn c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength);
        if (const WideIn* bad = firstInvalid({&c, &s, &t})) return refuseText(S(h), *bad, "SQLStatisticsW");
        // `unique` and `reserved` are numbers and go to the worker as they came; only the three
        // names are converted.
        return qdbCatalogFinished(
            S(h), qdbSQLStatistics(S(h), c.text(), c.shortLength(), s.text(), s.shortLength(), t.text(),
                                   t.shortLength(), unique, reserved));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT h, SQLUSMALLINT identifierType, SQLWCHAR* catalog,
                                                   SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                                   SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                   SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                                   SQLUSMALLINT nullable) {
    return entryGuard("SQLSpecialColumnsW", S(h), [&]() -> SQLRETURN {
        WideIn c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength);
        if (const WideIn* bad = firstInvalid({&c, &s, &t})) return refuseText(S(h), *bad, "SQLSpecialColumnsW");
        // The identifier type stands before the names and the scope and nullability after them,
        // all three unconverted.
        return qdbCatalogFinished(
            S(h), qdbSQLSpecialColumns(S(h), identifierType, c.text(), c.shortLength(), s.text(), s.shortLength(),
                                       t.text(), t.shortLength(), scope, nullable));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT h, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                SQLSMALLINT tableLength) {
    return entryGuard("SQLPrimaryKeysW", S(h), [&]() -> SQLRETURN {
        WideIn c(catalog, catalogLength), s(schema, schemaLength), t(table, tableLength);
        if (const WideIn* bad = firstInvalid({&c, &s, &t})) return refuseText(S(h), *bad, "SQLPrimaryKeysW");
        // The three names are all this function takes, so the worker gets nothing besides the
        // statement and their converted forms.
        return qdbCatalogFinished(S(h), qdbSQLPrimaryKeys(S(h), c.text(), c.shortLength(), s.text(),
                                                          s.shortLength(), t.text(), t.shortLength()));
    });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT h, SQLWCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                                SQLWCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLWCHAR* pkTable,
                                                SQLSMALLINT pkTableLength, SQLWCHAR* fkCatalog,
                                                SQLSMALLINT fkCatalogLength, SQLWCHAR* fkSchema,
                                                SQLSMALLINT fkSchemaLength, SQLWCHAR* fkTable,
                                                SQLSMALLINT fkTableLength) {
    return entryGuard("SQLForeignKeysW", S(h), [&]() -> SQLRETURN {
        // Six texts are converted, first those of the primary key's table, then those of the
        // foreign key's. The worker takes them in the same order, and swapping the groups would
        // turn the question around without a compile error.
        WideIn pc(pkCatalog, pkCatalogLength), ps(pkSchema, pkSchemaLength), pt(pkTable, pkTableLength);
        WideIn fc(fkCatalog, fkCatalogLength), fs(fkSchema, fkSchemaLength), ft(fkTable, fkTableLength);
        // Both groups are checked together, so a bad name on either side refuses the call before
        // any lookup.
        if (const WideIn* bad = firstInvalid({&pc, &ps, &pt, &fc, &fs, &ft}))
            return refuseText(S(h), *bad, "SQLForeignKeysW");
        return qdbCatalogFinished(
            S(h), qdbSQLForeignKeys(S(h), pc.text(), pc.shortLength(), ps.text(), ps.shortLength(), pt.text(),
                                    pt.shortLength(), fc.text(), fc.shortLength(), fs.text(), fs.shortLength(),
                                    ft.text(), ft.shortLength()));
    });
}

// The procedure list is empty whatever its patterns, as SQLProcedures has it.
TOLVEX_EXPORT SQLRETURN SQL_API SQLProceduresW(SQLHSTMT h, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                               SQLWCHAR*, SQLSMALLINT) {
    // The patterns are not even converted, so a text that is no valid UTF-16 does not cause a
    // refusal here.
    return entryGuard("SQLProceduresW", S(h), [&] { return qdbSQLProcedures(S(h)); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT h, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                     SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT) {
    // The arguments are ignored, and the worker gets the name of the wide function so that its
    // message can tell which call was made.
    return entryGuard("SQLProcedureColumnsW", S(h),
                      [&] { return qdbSQLPrivilegesNotSupported(S(h), "SQLProcedureColumnsW"); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT h, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                    SQLWCHAR*, SQLSMALLINT) {
    return entryGuard("SQLTablePrivilegesW", S(h),
                      [&] { return qdbSQLPrivilegesNotSupported(S(h), "SQLTablePrivilegesW"); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT h, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                     SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT) {
    return entryGuard("SQLColumnPrivilegesW", S(h),
                      [&] { return qdbSQLPrivilegesNotSupported(S(h), "SQLColumnPrivilegesW"); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT h, SQLSMALLINT dataType) {
    // The data type is a number and nothing is returned through the arguments, so no text needs
    // converting; the statement and the type go straight to the worker.
    return entryGuard("SQLGetTypeInfoW", S(h), [&] { return qdbSQLGetTypeInfo(h, dataType); });
}
