// Attributes and options of environments, connections and statements. Most
// accept only their default and answer another value with 1069 (a warning);
// what is stored lives in the handles. ODBC 2 statement options set on a
// connection become its defaults and reach every statement it already has.
#include "base/internal_codes.h"
#include "odbc/diagnostics.h"
#include "odbc/options.h"

#include "base/helpers.h"
#include "convert/return_string.h"
#include "odbc/entry_guard.h"
#include "odbc/handles.h"
#include "odbc/settings.h"
#include "odbc/transact.h"
#include "qdb/qdb.h"
#include "qdb/writeback.h"

#include <cstdint>
#include <string>

namespace {

// ODBC passes integer attributes inside the pointer argument itself. The value is converted and
// never dereferenced.
std::uintptr_t AsInt(SQLPOINTER value) { return reinterpret_cast<std::uintptr_t>(value); }

template <class T>
void Put(SQLPOINTER out, T v) {
    // A null output is accepted and leaves nothing written. T fixes how many bytes are stored, so
    // it must match the variable the application is expected to pass; a wider type would write
    // past it.
    if (out) *static_cast<T*>(out) = v;
}
// Keeps the low 32 bits. Used for the options ODBC defines as 32-bit integers even on 64-bit
// platforms.
void Put32(SQLPOINTER out, std::uint64_t v) { Put<SQLUINTEGER>(out, static_cast<SQLUINTEGER>(v)); }
// The text options answer an empty text.
void PutEmptyText(SQLPOINTER out) {
    // Writes a single terminator, so the buffer needs room for at least one byte; no length is
    // checked here.
    if (out) static_cast<char*>(out)[0] = '\0';
}

// Options that take only one value; another gives the code of the row.
struct OnlyValue {
    // The setter compares against `accepted` and stores nothing either way, so the getter can
    // answer these options with a constant.
    int option;
    std::uint64_t accepted;
    int otherwise;
};

// Connection options 101..112 of this kind.
// clang-format off
constexpr OnlyValue kConnectOnly[] = {
    {SQL_ACCESS_MODE, SQL_MODE_READ_WRITE, TLVX_ERR_VALUE_CHANGED},
    {SQL_OPT_TRACE, SQL_OPT_TRACE_OFF, TLVX_ERR_VALUE_CHANGED},
    {SQL_TRANSLATE_DLL, 0, TLVX_ERR_VALUE_CHANGED},
    {SQL_TRANSLATE_OPTION, 0, TLVX_ERR_VALUE_CHANGED},
    {SQL_QUIET_MODE, 0, TLVX_ERR_VALUE_CHANGED},
};
// clang-format on

// Statement options 0..12 of this kind, on one statement (`stmt`) and set
// connection-wide (`conn`); -1 in `otherwise` marks an option not of this kind.
struct StmtOnly {
    // The two codes differ where a statement can store a value that a connection cannot.
    // SQL_MAX_ROWS set to 10 is kept on a statement, but set on a connection it gives the
    // value-changed warning and reaches no statement.
    int option;
    std::uint64_t accepted;
    int stmtOtherwise;
    int connOtherwise;
};
// clang-format off
constexpr StmtOnly kStmtOnly[] = {
    {SQL_QUERY_TIMEOUT, 0, TLVX_ERR_VALUE_CHANGED, TLVX_ERR_VALUE_CHANGED},
    {SQL_MAX_ROWS, 0, -1, TLVX_ERR_VALUE_CHANGED},
    {SQL_NOSCAN, SQL_NOSCAN_OFF, TLVX_OPTION_NOSCAN_ASYNC, TLVX_OPTION_NOSCAN_ASYNC},
    {SQL_MAX_LENGTH, 0, TLVX_ERR_VALUE_CHANGED, TLVX_ERR_VALUE_CHANGED},
    {SQL_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, TLVX_OPTION_NOSCAN_ASYNC, TLVX_OPTION_NOSCAN_ASYNC},
    {SQL_KEYSET_SIZE, 0, TLVX_ERR_VALUE_CHANGED, TLVX_ERR_VALUE_CHANGED},
    {SQL_ROWSET_SIZE, 1, -1, TLVX_ERR_VALUE_CHANGED},
};
// clang-format on

template <class Row, std::size_t N>
const Row* FindRow(const Row (&table)[N], int option) {
    // Works for each of the four option tables because their rows all have an `option` member. The
    // pointer refers into a constant table, so it stays valid after the call. Null means that the
    // option is handled elsewhere or unknown.
    for (const Row& r : table)
        if (r.option == option) return &r;
    return nullptr;
}

// Cursor type and concurrency: an unsupported value becomes the supported one
// named here, with 1069.
std::uint16_t MapCursorType(SQLULEN v, int& code) {
    // `code` is written only when the value is replaced, so the caller must start it at 0.
    // SQL_CURSOR_STATIC, for example, comes back as SQL_CURSOR_KEYSET_DRIVEN with the warning,
    // while SQL_CURSOR_FORWARD_ONLY passes unchanged and leaves the code alone.
    if (v == SQL_CURSOR_FORWARD_ONLY || v == SQL_CURSOR_KEYSET_DRIVEN) return static_cast<std::uint16_t>(v);
    code = TLVX_ERR_VALUE_CHANGED;
    return SQL_CURSOR_KEYSET_DRIVEN;
}
std::uint16_t MapConcurrency(SQLULEN v, int& code) {
    // Follows the same contract as MapCursorType. SQL_CONCUR_ROWVER and SQL_CONCUR_VALUES both
    // turn into SQL_CONCUR_LOCK.
    if (v == SQL_CONCUR_READ_ONLY || v == SQL_CONCUR_LOCK) return static_cast<std::uint16_t>(v);
    code = TLVX_ERR_VALUE_CHANGED;
    return SQL_CONCUR_LOCK;
}

// A statement with an open result keeps its cursor type and concurrency.
[[nodiscard]] SQLRETURN RefuseChange(STMT* s, std::uint16_t current, std::uint16_t wanted) {
    // Only a real change is refused; setting the current value again succeeds with a result open.
    // `wanted` must already be mapped, otherwise an unsupported value that maps to the current one
    // would be refused. The sequence error is recorded on the statement, so the caller returns the
    // code without setting it again.
    if (s->resultKind != 0 && current != wanted) return s->error.set(TLVX_ERR_SEQUENCE);
    return SQL_SUCCESS;
}

bool AnyInTransaction(DBC* dbc) {
    // Transactions are tracked per statement, so the connection counts as in one as soon as a
    // single statement is.
    for (STMT* s = dbc->statements; s; s = s->next)
        if (s->inTransaction) return true;
    return false;
}

// Statement options 0..12 set on a connection: its defaults and every
// statement. The code for the connection (0: none).
[[nodiscard]] int SetConnectionWideStmtOption(DBC* dbc, SQLUSMALLINT option, SQLULEN value) {
    // The table is consulted first, which leaves bind type, cursor type, concurrency, simulated
    // cursors, retrieve data and bookmarks for the switch. Options found in the table change
    // nothing on the connection or its statements.
    if (const StmtOnly* row = FindRow(kStmtOnly, option)) return value != row->accepted ? row->connOtherwise : 0;
    switch (option) {
    case SQL_BIND_TYPE:
        dbc->defaultBindType = static_cast<SQLLEN>(value);
        // Written to the row descriptor each statement uses at the moment, which may be one the
        // application allocated and assigned, not the statement's own.
        for (STMT* s = dbc->statements; s; s = s->next) s->ard->bindType = static_cast<SQLLEN>(value);
        return 0;
    case SQL_CURSOR_TYPE:
    case SQL_CONCURRENCY: {
        int code = 0;
        bool cursor = option == SQL_CURSOR_TYPE;
        std::uint16_t v = cursor ? MapCursorType(value, code) : MapConcurrency(value, code);
        // The check runs over all statements before anything is written. One statement with an
        // open result and a different value therefore refuses the whole change, and the connection
        // default and the other statements stay as they were.
        for (STMT* s = dbc->statements; s; s = s->next) {
            // The refusal is told on the statement and on the connection called.
            if (RefuseChange(s, cursor ? s->cursorType : s->concurrency, v) != SQL_SUCCESS)
                return TLVX_ERR_SEQUENCE;
        }
        (cursor ? dbc->defaultCursorType : dbc->defaultConcurrency) = v;
        // Every statement passed the check above, so this second pass cannot fail halfway.
        for (STMT* s = dbc->statements; s; s = s->next) (cursor ? s->cursorType : s->concurrency) = v;
        // May still be the value-changed warning: the replacement has been stored everywhere, and
        // the application is told that it differs from its request.
        return code;
    }
    case SQL_RETRIEVE_DATA:
        dbc->defaultRetrieveData = static_cast<std::uint16_t>(value);
        // Copied from the default just stored, so the statements hold the same 16-bit value as the
        // connection.
        for (STMT* s = dbc->statements; s; s = s->next) s->retrieveData = dbc->defaultRetrieveData;
        return 0;
    case SQL_USE_BOOKMARKS:
        dbc->defaultUseBookmarks = static_cast<std::uint16_t>(value);
        for (STMT* s = dbc->statements; s; s = s->next) s->useBookmarks = dbc->defaultUseBookmarks;
        return 0;
    default:  // SQL_SIMULATE_CURSOR
        // SQL_SIMULATE_CURSOR is the only option from 0 to 12 that neither the table nor a case
        // above covers.
        return TLVX_ERR_INVALID_OPERATION;
    }
}

// The code for the connection (0: none).
[[nodiscard]] int SetTxnIsolation(DBC* dbc, SQLULEN value) {
    // The level lives in the data source, so it can be set only once a QDB exists.
    // qdbSQLGetConnectOption refuses to read it under the same condition.
    if (!dbc->qdb) return TLVX_ERR_INVALID_OPERATION;
    // Only the low 32 bits of the argument count, since the option is a 32-bit value carried in a
    // wider parameter.
    std::int64_t level = static_cast<std::int32_t>(value);
    // Comes before the transaction test, so repeating the current level succeeds even inside a
    // transaction and sends nothing to the QDB.
    if (level == dbc->txnIsolation) return 0;
    if (AnyInTransaction(dbc)) return TLVX_ERR_IN_TRANSACTION;
    // The QDB is changed first and the field only after that succeeded. After a failure the
    // connection goes on reporting the level it had, and the code of the QDB is passed up.
    if (int rc = QDBSetTxnIsolation(dbc->qdb, level)) return rc;
    dbc->txnIsolation = level;
    return 0;
}

[[nodiscard]] SQLRETURN RefuseAttribute(STMT* s, const char* fn, SQLINTEGER attribute) {
    // The detail names the function and the number, for example " SQLSetStmtAttr invalid attribute
    // 9999.". The leading space separates it from a detail already on the handle, because the text
    // is appended and does not replace one.
    s->error.appendDetail(std::string(" ") + fn + " invalid attribute " + tos(attribute) + ".");
    return s->error.set(TLVX_OPTION_UNKNOWN);
}

// The value of a bind-offset pointer attribute: null while it points at the
// descriptor's own offset.
SQLPOINTER OffsetPtrOf(DESC* d) {
    // An internal address must not reach the application, which would take it for a pointer it had
    // set itself.
    return d->bindOffsetPtr == &d->bindOffset ? nullptr : static_cast<SQLPOINTER>(d->bindOffsetPtr);
}
void SetOffsetPtr(DESC* d, SQLPOINTER value) {
    // The counterpart of OffsetPtrOf. Null is replaced by the address of the descriptor's own
    // offset, so after this call bindOffsetPtr points at a real variable and can be read without a
    // null test.
    d->bindOffsetPtr = value ? static_cast<decltype(d->bindOffsetPtr)>(value) : &d->bindOffset;
}

// Statement attributes that keep a pointer as given and read it back: one row
// serves the setter and the reader.
struct PointerAttribute {
    // The pointers are neither checked nor followed when they are set. The variables behind them
    // belong to the application and must live as long as the statement may use them.
    int option;
    // Returns a reference to the field, so the setter assigns through it and the reader copies
    // from it. The descriptor is looked up on each call, so a value goes to the application
    // descriptor assigned at that time and does not move along when another is assigned later.
    void*& (*slot)(STMT*);
};
// clang-format off
constexpr PointerAttribute kPointerAttributes[] = {
    {SQL_ATTR_FETCH_BOOKMARK_PTR, [](STMT* s) -> void*& { return s->fetchBookmarkPtr; }},
    {SQL_ATTR_PARAM_OPERATION_PTR, [](STMT* s) -> void*& { return s->apd->arrayStatusPtr; }},
    {SQL_ATTR_PARAM_STATUS_PTR, [](STMT* s) -> void*& { return s->ipd.arrayStatusPtr; }},
    {SQL_ATTR_PARAMS_PROCESSED_PTR, [](STMT* s) -> void*& { return s->ipd.rowsProcessedPtr; }},
    {SQL_ATTR_ROW_OPERATION_PTR, [](STMT* s) -> void*& { return s->ard->arrayStatusPtr; }},
    {SQL_ATTR_ROW_STATUS_PTR, [](STMT* s) -> void*& { return s->ird.arrayStatusPtr; }},
    {SQL_ATTR_ROWS_FETCHED_PTR, [](STMT* s) -> void*& { return s->ird.rowsProcessedPtr; }},
};
// clang-format on

// The bind-offset attributes, by the descriptor that keeps the offset.
struct OffsetAttribute {
    // Kept apart from the plain pointer attributes because null needs translating in both
    // directions, by SetOffsetPtr on the way in and OffsetPtrOf on the way out.
    int option;
    // Yields the application descriptor in use now, which can be an explicitly allocated one; the
    // offset is then stored in that shared record.
    DESC* (*descriptor)(STMT*);
};
constexpr OffsetAttribute kOffsetAttributes[] = {
    {SQL_ATTR_PARAM_BIND_OFFSET_PTR, [](STMT* s) { return s->apd; }},
    {SQL_ATTR_ROW_BIND_OFFSET_PTR, [](STMT* s) { return s->ard; }},
};

// The code for the statement (0: none).
[[nodiscard]] int SetAppDescriptor(STMT* s, bool row, SQLPOINTER value) {
    // The implicit descriptor embedded in the statement. It is the only automatically allocated
    // one the statement accepts, and the one it falls back to when null is given.
    DESC* own = row ? &s->ardImplicit : &s->apdImplicit;
    // The handle is followed in the check below, so it must refer to a live descriptor. Only the
    // pointer is stored: the statement does not take ownership, and later changes to the
    // descriptor show through it.
    auto* d = static_cast<DESC*>(value);
    if (!d) d = own;
    // Another statement's implicit descriptor, or one of another connection (which
    // would dangle once that connection frees it), is refused.
    if ((d->allocType == SQL_DESC_ALLOC_AUTO && d != own) || d->dbc != s->dbc) return TLVX_OPTION_FOREIGN_DESC;
    (row ? s->ard : s->apd) = d;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- environment

SQLRETURN qdbSQLSetEnvAttr(SQLHENV envHandle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    auto* env = static_cast<ENV*>(envHandle);
    std::uintptr_t v = AsInt(value);
    int code = 0;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        // The version can change only while the environment has no connection. The test precedes
        // the look at the value, so once a connection exists even the version already set is
        // refused. An unsupported version gives a warning and leaves the old one in place.
        if (firstConnection(env)) code = TLVX_OPTION_ODBC_VERSION;
        else if (v == SQL_OV_ODBC2 || v == SQL_OV_ODBC3)
            env->odbcVersion = static_cast<int>(v);
        else
            code = TLVX_ERR_VALUE_CHANGED;
        break;
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
        // 0 stands for pooling off and for strict matching, which are also the fixed answers of
        // qdbSQLGetEnvAttr.
        if (v != 0) code = TLVX_ERR_VALUE_CHANGED;
        break;
    case SQL_ATTR_OUTPUT_NTS:
        // Output texts are always terminated, so only the request to stop that is refused. Other
        // values are accepted without being stored.
        if (v == SQL_FALSE) code = TLVX_OPTION_BAD_VALUE;
        break;
    default: code = TLVX_OPTION_UNKNOWN;
    }
    // Code 0 takes the same path: set records it in place of an older code and yields the return
    // value.
    return env->error.set(code);
}

SQLRETURN qdbSQLGetEnvAttr(SQLHENV envHandle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                           SQLINTEGER* stringLength) {
    auto* env = static_cast<ENV*>(envHandle);
    env->error.clearCode();
    SQLUINTEGER answer = 0;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION: answer = static_cast<SQLUINTEGER>(env->odbcVersion); break;
    case SQL_ATTR_CONNECTION_POOLING: answer = SQL_CP_OFF; break;
    case SQL_ATTR_CP_MATCH: answer = SQL_CP_STRICT_MATCH; break;
    case SQL_ATTR_OUTPUT_NTS: answer = SQL_TRUE; break;
    // Leaves before the output is touched, so the caller's value and length keep their contents
    // for an unknown attribute.
    default: return env->error.set(TLVX_OPTION_UNKNOWN);
    }
    Put32(value, answer);
    // The length is told even when the value pointer is null, in bytes of the 32-bit answer.
    if (stringLength) *stringLength = 4;
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- connection

SQLRETURN qdbSQLSetConnectOption(SQLHDBC dbcHandle, SQLUSMALLINT option, SQLULEN value) {
    auto* dbc = static_cast<DBC*>(dbcHandle);
    dbc->error.clearCode();
    // The option is unsigned, so one comparison covers 0 to 12, the ODBC 2 statement options. A
    // code of 0 passed to set means success.
    if (option <= SQL_USE_BOOKMARKS) return dbc->error.set(SetConnectionWideStmtOption(dbc, option, value));
    // These options are compared and then forgotten: SQL_ACCESS_MODE set to read-only gives the
    // warning and the connection remains read-write.
    if (const OnlyValue* row = FindRow(kConnectOnly, option))
        return dbc->error.set(value != row->accepted ? row->otherwise : 0);
    int code = 0;
    switch (option) {
    case SQL_AUTOCOMMIT:
        if (value == SQL_AUTOCOMMIT_OFF) {
            // Only the flag changes; nothing is sent to the data source and no transaction is
            // opened at this point.
            dbc->autoCommit = false;
        } else if (value == SQL_AUTOCOMMIT_ON) {
            // When autocommit is already on there is nothing to end, so repeating the option does
            // not commit.
            if (!dbc->autoCommit) {
                // Switching autocommit on ends the open transaction first.
                SQLRETURN rc = qdbSQLTransact(nullptr, dbc, SQL_COMMIT);
                // If the commit fails, its return code goes straight back and autocommit stays
                // off, so the application can still roll back or try again. A commit with a
                // warning counts as done.
                if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
                dbc->autoCommit = true;
            }
        } else {
            code = TLVX_ERR_INVALID_OPERATION;
        }
        break;
    // Stored only. The value is kept in 32 bits and read back by qdbSQLGetConnectOption.
    case SQL_LOGIN_TIMEOUT: dbc->loginTimeout = static_cast<uint32_t>(value); break;
    case SQL_OPT_TRACEFILE: code = TLVX_ERR_VALUE_CHANGED; break;
    // Sets only a code, so refusals and failures of the QDB are recorded on the connection by the
    // common return below.
    case SQL_TXN_ISOLATION: code = SetTxnIsolation(dbc, value); break;
    case SQL_ATTR_CONNECTION_TIMEOUT:
    // Forwarded so that each of these has one implementation. The attribute worker sends back only
    // numbers up to SQL_PACKET_SIZE, and both of these lie above it, so the two functions do not
    // call each other endlessly. Its result is returned as it is, with what it recorded.
    case SQL_ATTR_METADATA_ID: return qdbSQLSetConnectAttr(dbc, option, reinterpret_cast<SQLPOINTER>(value), 0);
    default:  // SQL_CURRENT_QUALIFIER, SQL_ODBC_CURSORS, SQL_PACKET_SIZE and the unknown
        code = TLVX_ERR_INVALID_OPERATION;
    }
    return dbc->error.set(code);
}

SQLRETURN qdbSQLGetConnectOption(SQLHDBC dbcHandle, SQLUSMALLINT option, SQLPOINTER value) {
    auto* dbc = static_cast<DBC*>(dbcHandle);
    // No clearing is needed at the start because every path ends in set(code), which also replaces
    // an older code on success.
    int code = 0;
    switch (option) {
    case SQL_ACCESS_MODE: Put32(value, SQL_MODE_READ_WRITE); break;
    case SQL_AUTOCOMMIT: Put32(value, dbc->autoCommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF); break;
    case SQL_LOGIN_TIMEOUT: Put32(value, dbc->loginTimeout); break;
    // The answer 0 matches the one value the setter accepts for each of these three options.
    case SQL_OPT_TRACE:
    case SQL_TRANSLATE_OPTION:
    case SQL_QUIET_MODE: Put32(value, 0); break;
    // These have no text to give. The output must hold at least one byte; qdbSQLGetConnectAttr
    // passes its own buffer when the application offers none.
    case SQL_OPT_TRACEFILE:
    case SQL_TRANSLATE_DLL:
    case SQL_CURRENT_QUALIFIER: PutEmptyText(value); break;
    case SQL_TXN_ISOLATION:
        // Without a QDB the output is left untouched and the call fails, as it does when setting
        // the level.
        if (!dbc->qdb) code = TLVX_ERR_INVALID_OPERATION;
        else
            Put32(value, static_cast<std::uint64_t>(dbc->txnIsolation));
        break;
    default:  // SQL_ODBC_CURSORS, SQL_PACKET_SIZE, statement options, unknown
        // The defaults kept on the connection for statement options cannot be read here; only a
        // statement reports them.
        code = TLVX_ERR_INVALID_OPERATION;
    }
    return dbc->error.set(code);
}

SQLRETURN qdbSQLSetConnectAttr(SQLHDBC dbcHandle, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER stringLength) {
    auto* dbc = static_cast<DBC*>(dbcHandle);
    dbc->error.clearCode();
    // Selects the numbers that mean the same in the ODBC 2 and ODBC 3 calls, 0 to 12 and 101 to
    // 112, so both share one implementation. The attribute is signed, hence the explicit lower
    // bounds. The catalog is left out although it lies in the range: it is a text that comes with
    // a length, which the option call cannot carry.
    bool shared = (attribute >= 0 && attribute <= SQL_USE_BOOKMARKS) ||
                  (attribute >= SQL_ACCESS_MODE && attribute <= SQL_PACKET_SIZE &&
                   attribute != SQL_ATTR_CURRENT_CATALOG);
    if (shared)
        return qdbSQLSetConnectOption(dbc, static_cast<SQLUSMALLINT>(attribute),
                                      static_cast<SQLULEN>(AsInt(value)));
    switch (attribute) {
    case SQL_ATTR_CURRENT_CATALOG:
        // A positive length is taken as given. 0 or a negative one is treated as SQL_NTS, so the
        // text must then end in a terminator.
        populateString(dbc->currentCatalog, static_cast<const unsigned char*>(value),
                       stringLength > 0 ? stringLength : SQL_NTS);
        break;
    case SQL_ATTR_CONNECTION_TIMEOUT:
        // Kept on the connection in any case, so a value set before connecting is not lost and can
        // be read back.
        dbc->connectionTimeout = static_cast<uint32_t>(AsInt(value));
        // An open QDB is told at once; without this the new timeout would be stored but not reach
        // the connection in use.
        if (dbc->qdb) QDBSetRequestTimeout(dbc->qdb, dbc->connectionTimeout);
        break;
    // Accepted with success and without any effect.
    case SQL_ATTR_ENLIST_IN_DTC: break;
    case SQL_ATTR_METADATA_ID:
        // Any nonzero value turns the flag on. It is copied to the existing statements so that
        // they agree with the connection, replacing what was set on them individually.
        dbc->metadataId = AsInt(value) != 0;
        for (STMT* s = dbc->statements; s; s = s->next) s->metadataId = dbc->metadataId;
        break;
    default: return dbc->error.set(TLVX_OPTION_UNKNOWN);
    }
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLGetConnectAttr(SQLHDBC dbcHandle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                               SQLINTEGER* stringLength) {
    auto* dbc = static_cast<DBC*>(dbcHandle);
    dbc->error.clearCode();
    // Takes the answer when the application passes no usable buffer, so that asking only for the
    // length works. It is large enough for the longest option text ODBC allows.
    char scratch[SQL_MAX_OPTION_STRING_LENGTH + 1];
    switch (attribute) {
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ACCESS_MODE:
    case SQL_AUTOCOMMIT:
    case SQL_LOGIN_TIMEOUT:
    case SQL_OPT_TRACE:
    case SQL_TRANSLATE_OPTION:
    case SQL_TXN_ISOLATION:
    case SQL_ODBC_CURSORS:
    case SQL_QUIET_MODE:
    case SQL_PACKET_SIZE:
        // Set before the option reader runs, so the length is 4 even if that refuses.
        // SQL_ATTR_ASYNC_ENABLE, SQL_ODBC_CURSORS and SQL_PACKET_SIZE have no answer there and
        // come back with TLVX_ERR_INVALID_OPERATION.
        if (stringLength) *stringLength = 4;
        return qdbSQLGetConnectOption(dbc, static_cast<SQLUSMALLINT>(attribute), value ? value : scratch);
    case SQL_OPT_TRACEFILE:
    case SQL_TRANSLATE_DLL:
        // Both texts are empty, and the length does not count the terminator.
        if (stringLength) *stringLength = 0;
        // A buffer of length 0 has no room even for the terminator, so the byte goes to scratch
        // instead of the application's memory.
        return qdbSQLGetConnectOption(dbc, static_cast<SQLUSMALLINT>(attribute),
                                      value && bufferLength != 0 ? value : scratch);
    case SQL_ATTR_CURRENT_CATALOG: {
        std::string catalog;
        // The global setting replaces a catalog but does not supply one. With currentCatalog
        // "sales" and a global "main" the answer is "main"; with no global it is "sales"; with no
        // current catalog it is empty even if the global is set.
        if (!dbc->currentCatalog.empty()) {
            const std::string& global = setting(dbc, keys::GLOBALCATALOG);
            catalog = global.empty() ? dbc->currentCatalog : global;
        }
        // A cut catalog name is a warning, with the full length, as for any text.
        return dbc->error.set(ReturnStringD(value, bufferLength, stringLength, catalog.c_str()));
    }
    case SQL_ATTR_CONNECTION_TIMEOUT: Put32(value, dbc->connectionTimeout); break;
    // A fixed answer: the connection is not probed, so it says nothing about whether the server
    // can still be reached.
    case SQL_ATTR_CONNECTION_DEAD: Put32(value, SQL_CD_FALSE); break;
    case SQL_ATTR_AUTO_IPD: Put32(value, SQL_TRUE); break;
    case SQL_ATTR_METADATA_ID: Put32(value, dbc->metadataId ? 1 : 0); break;
    default: return dbc->error.set(TLVX_OPTION_UNKNOWN);
    }
    // Reached only by the cases that wrote a 32-bit number; the others have returned with their
    // own length.
    if (stringLength) *stringLength = 4;
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- statement

SQLRETURN qdbSQLSetStmtOption(SQLHSTMT stmtHandle, SQLUSMALLINT option, SQLULEN value) {
    auto* s = static_cast<STMT*>(stmtHandle);
    s->error.clearCode();
    // Setting an option counts as a new call on the statement, so a row count from an earlier
    // execution is no longer reported.
    s->rowsAffected = 0;
    if (option > SQL_USE_BOOKMARKS) return s->error.set(TLVX_ERR_INVALID_OPERATION);
    const StmtOnly* row = FindRow(kStmtOnly, option);
    // A negative stmtOtherwise lets SQL_MAX_ROWS and SQL_ROWSET_SIZE through to the switch, which
    // stores them. The rest is decided here: SQL_QUERY_TIMEOUT set to 30 gives the value-changed
    // warning, and reading it back gives 0.
    if (row && row->stmtOtherwise >= 0) return s->error.set(value != row->accepted ? row->stmtOtherwise : 0);
    int code = 0;
    switch (option) {
    // Both fields take the new limit together, but only maxRows is read back by StmtOptionValue.
    case SQL_MAX_ROWS: s->maxRows = s->rowLimit = static_cast<std::int32_t>(value); break;
    // The bind type belongs to the row descriptor in use, so it does not follow the statement when
    // another descriptor is assigned.
    case SQL_BIND_TYPE: s->ard->bindType = static_cast<SQLLEN>(value); break;
    case SQL_CURSOR_TYPE:
    case SQL_CONCURRENCY: {
        bool cursor = option == SQL_CURSOR_TYPE;
        std::uint16_t v = cursor ? MapCursorType(value, code) : MapConcurrency(value, code);
        // A reference to the chosen field lets the check and the assignment serve both options.
        std::uint16_t& field = cursor ? s->cursorType : s->concurrency;
        // The mapped value is compared. With a keyset-driven result open, a request for
        // SQL_CURSOR_STATIC maps to keyset-driven, equals the current value and passes with the
        // warning; a request for forward-only is refused and the field keeps its value.
        if (const SQLRETURN refused = RefuseChange(s, field, v); refused != SQL_SUCCESS) return refused;
        field = v;
        break;
    }
    case SQL_ROWSET_SIZE:
        s->rowsetSize = static_cast<decltype(s->rowsetSize)>(value);
        // The position within the rowset starts over, since an index reached under the old size
        // might lie outside the new one.
        s->fetch.rowsetIndex = 0;
        break;
    case SQL_RETRIEVE_DATA: s->retrieveData = static_cast<std::uint16_t>(value); break;
    case SQL_USE_BOOKMARKS: s->useBookmarks = static_cast<std::uint16_t>(value); break;
    default:  // SQL_SIMULATE_CURSOR
        code = TLVX_ERR_INVALID_OPERATION;
    }
    // For cursor type and concurrency this can be the warning left by the mapping, given after the
    // replacement has been stored.
    return s->error.set(code);
}

namespace {

// The value of statement option 0..14: SQL_SUCCESS, or the failure recorded
// on the statement when it has none.
[[nodiscard]] SQLRETURN StmtOptionValue(STMT* s, SQLUSMALLINT option, std::uint64_t& v, bool& wide) {
    // Tells the caller how wide the value is: false for the 32-bit options, true for those that
    // fill a SQLULEN. Only the ODBC 2 reader acts on it.
    wide = false;
    switch (option) {
    // The setter keeps nothing for these five, so the answer is the one value it accepts, which is
    // 0 in each case.
    case SQL_QUERY_TIMEOUT:
    case SQL_NOSCAN:
    case SQL_MAX_LENGTH:
    case SQL_ASYNC_ENABLE:
    case SQL_KEYSET_SIZE: v = 0; return SQL_SUCCESS;
    // Goes through 32 unsigned bits so that a negative stored value is not extended to 64: -1
    // reads as 4294967295. The rowset size below is treated the same way.
    case SQL_MAX_ROWS: v = static_cast<std::uint32_t>(s->maxRows); return SQL_SUCCESS;
    case SQL_BIND_TYPE:
        v = static_cast<std::uint64_t>(s->ard->bindType);
        wide = true;
        return SQL_SUCCESS;
    case SQL_CURSOR_TYPE: v = s->cursorType; return SQL_SUCCESS;
    case SQL_CONCURRENCY: v = s->concurrency; return SQL_SUCCESS;
    case SQL_ROWSET_SIZE: v = static_cast<std::uint32_t>(s->rowsetSize); return SQL_SUCCESS;
    case SQL_RETRIEVE_DATA: v = s->retrieveData; return SQL_SUCCESS;
    case SQL_USE_BOOKMARKS: v = s->useBookmarks; return SQL_SUCCESS;
    case SQL_GET_BOOKMARK:
        // A bookmark exists only with a current row and with bookmarks switched on. Leaving the
        // switch leads to the common refusal at the end.
        if (s->fetch.rowNumber == 0 || s->useBookmarks == 0) break;
        // The bookmark is simply the number of the current row.
        v = static_cast<std::uint64_t>(s->fetch.rowNumber);
        wide = true;
        return SQL_SUCCESS;
    case SQL_ROW_NUMBER:
        // The internal value -3 must not reach the application, where it would read as a huge
        // unsigned row number, so it is reported as 0. Before the first fetch the stored 0 gives
        // the same answer.
        v = s->fetch.rowNumber == -3 ? 0 : static_cast<std::uint64_t>(s->fetch.rowNumber);
        wide = true;
        return SQL_SUCCESS;
    default: break;  // SQL_SIMULATE_CURSOR and above 14
    }
    return s->error.set(TLVX_ERR_INVALID_OPERATION);
}

}  // namespace

SQLRETURN qdbSQLGetStmtOption(SQLHSTMT stmtHandle, SQLUSMALLINT option, SQLPOINTER value) {
    auto* s = static_cast<STMT*>(stmtHandle);
    s->error.clearCode();
    s->rowsAffected = 0;
    std::uint64_t v = 0;
    bool wide = false;
    // The failure is already recorded on the statement. The output is written only after this
    // test, so a refused option leaves the caller's variable unchanged.
    if (const SQLRETURN rc = StmtOptionValue(s, option, v, wide); rc != SQL_SUCCESS) return rc;
    // Writing eight bytes for a 32-bit option could overwrite memory next to the caller's
    // variable, hence the two widths.
    if (wide) Put<SQLULEN>(value, static_cast<SQLULEN>(v));
    else
        Put32(value, v);
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLSetStmtAttr(SQLHSTMT stmtHandle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    auto* s = static_cast<STMT*>(stmtHandle);
    s->error.clearCode();
    s->rowsAffected = 0;
    // The ODBC 2 numbers share the option setter. SQL_ROW_NUMBER is sent along too and refused
    // there, because it lies above SQL_USE_BOOKMARKS. SQL_GET_BOOKMARK is kept back and falls to
    // the default below, which refuses it with a detail.
    if (attribute >= 0 && attribute <= SQL_ROW_NUMBER && attribute != SQL_GET_BOOKMARK)
        return qdbSQLSetStmtOption(s, static_cast<SQLUSMALLINT>(attribute), static_cast<SQLULEN>(AsInt(value)));
    std::uintptr_t v = AsInt(value);
    if (const PointerAttribute* row = FindRow(kPointerAttributes, attribute)) {
        // Null is stored like any other value and removes a pointer set earlier. Status and
        // counter pointers of the implementation side go to the statement's own IRD and IPD, the
        // operation pointers to the current ARD and APD.
        row->slot(s) = value;
        return SQL_SUCCESS;
    }
    // Looked up after the plain pointers; no attribute is in both tables, so the order of the two
    // searches does not matter.
    if (const OffsetAttribute* row = FindRow(kOffsetAttributes, attribute)) {
        SetOffsetPtr(row->descriptor(s), value);
        return SQL_SUCCESS;
    }
    int code = 0;
    switch (attribute) {
    case SQL_ATTR_CURSOR_SENSITIVITY:
        // No particular sensitivity can be requested, and nothing is stored: the reader answers
        // SQL_UNSPECIFIED without looking at the statement.
        if (v != SQL_UNSPECIFIED) code = TLVX_OPTION_BAD_VALUE;
        break;
    case SQL_ATTR_CURSOR_SCROLLABLE: {
        // Scrollability is not a field of its own but derived from the cursor type, so the two
        // attributes cannot contradict each other. Setting it to scrollable chooses a
        // keyset-driven cursor.
        std::uintptr_t current = s->cursorType == SQL_CURSOR_FORWARD_ONLY ? SQL_NONSCROLLABLE : SQL_SCROLLABLE;
        // Tested before the value is judged: with a result open, a meaningless value is reported
        // as a sequence error, and only without one as TLVX_OPTION_SCROLLABLE. Repeating the
        // current value is allowed.
        if (s->resultKind != 0 && v != current) code = TLVX_ERR_SEQUENCE;
        else if (v == SQL_NONSCROLLABLE)
            s->cursorType = SQL_CURSOR_FORWARD_ONLY;
        else if (v == SQL_SCROLLABLE)
            s->cursorType = SQL_CURSOR_KEYSET_DRIVEN;
        else
            code = TLVX_OPTION_SCROLLABLE;
        break;
    }
    case SQL_ATTR_ENABLE_AUTO_IPD: s->enableAutoIpd = v != 0; break;
    case SQL_ATTR_PARAM_BIND_TYPE: s->apd->bindType = static_cast<SQLLEN>(v); break;
    case SQL_ATTR_PARAMSET_SIZE:
        s->paramsetSize = static_cast<decltype(s->paramsetSize)>(v);
        // Starts the parameter sets from the beginning, because a position within the old array
        // has no meaning in the new one.
        s->paramsetIndex = 0;
        break;
    case SQL_ATTR_ROW_ARRAY_SIZE:
        // The same field as the ODBC 2 option SQL_ROWSET_SIZE, so whichever of the two was set
        // last decides, and each reads back the value of the other.
        s->rowsetSize = static_cast<decltype(s->rowsetSize)>(v);
        s->fetch.rowsetIndex = 0;
        break;
    // Null restores the statement's own descriptor. On refusal the statement goes on using the one
    // it had.
    case SQL_ATTR_APP_ROW_DESC: code = SetAppDescriptor(s, true, value); break;
    case SQL_ATTR_APP_PARAM_DESC: code = SetAppDescriptor(s, false, value); break;
    case SQL_ATTR_METADATA_ID: s->metadataId = v != 0; break;
    default:  // SQL_GET_BOOKMARK, the implementation descriptors and the unknown
        // Returns directly because the refusal has recorded its code and detail; the set below
        // would only replace the code.
        return RefuseAttribute(s, "SQLSetStmtAttr", attribute);
    }
    return s->error.set(code);
}

SQLRETURN qdbSQLGetStmtAttr(SQLHSTMT stmtHandle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                            SQLINTEGER* stringLength) {
    auto* s = static_cast<STMT*>(stmtHandle);
    s->error.clearCode();
    s->rowsAffected = 0;
    std::uint64_t number = 0;
    bool isPointer = false;
    SQLPOINTER pointer = nullptr;
    if (attribute >= 0 && attribute <= SQL_ROW_NUMBER) {
        // The length output gets an ODBC type indicator here, not a number of bytes; pointer
        // attributes give SQL_IS_POINTER in the same way.
        if (stringLength) *stringLength = SQL_IS_UINTEGER;
        bool wide = false;
        // `wide` is required by the function but not used further: this call writes every number
        // as a SQLULEN, including options that the ODBC 2 reader writes in 32 bits.
        if (const SQLRETURN rc = StmtOptionValue(s, static_cast<SQLUSMALLINT>(attribute), number, wide);
            rc != SQL_SUCCESS)
            return rc;
    } else if (const PointerAttribute* row = FindRow(kPointerAttributes, attribute)) {
        if (stringLength) *stringLength = SQL_IS_POINTER;
        isPointer = true;
        // Gives back exactly what the setter stored, since both go through the same table row.
        pointer = row->slot(s);
    } else if (const OffsetAttribute* offset = FindRow(kOffsetAttributes, attribute)) {
        if (stringLength) *stringLength = SQL_IS_POINTER;
        isPointer = true;
        // Reads null as long as the application has set no offset of its own, although the
        // descriptor field itself points at its built-in offset.
        pointer = OffsetPtrOf(offset->descriptor(s));
    } else {
        switch (attribute) {
        case SQL_ATTR_CURSOR_SENSITIVITY: number = SQL_UNSPECIFIED; break;
        case SQL_ATTR_CURSOR_SCROLLABLE:
            number = s->cursorType == SQL_CURSOR_FORWARD_ONLY ? SQL_NONSCROLLABLE : SQL_SCROLLABLE;
            break;
        case SQL_ATTR_ENABLE_AUTO_IPD: number = s->enableAutoIpd ? 1 : 0; break;
        case SQL_ATTR_PARAM_BIND_TYPE: number = static_cast<std::uint64_t>(s->apd->bindType); break;
        case SQL_ATTR_PARAMSET_SIZE: number = static_cast<std::uint64_t>(s->paramsetSize); break;
        case SQL_ATTR_ROW_ARRAY_SIZE: number = static_cast<std::uint32_t>(s->rowsetSize); break;
        case SQL_ATTR_METADATA_ID: number = s->metadataId ? 1 : 0; break;
        // The application descriptors are pointers in the statement because they can be replaced,
        // so this is the handle of whichever is assigned now, implicit or explicit.
        case SQL_ATTR_APP_ROW_DESC:
            isPointer = true;
            pointer = s->ard;
            break;
        case SQL_ATTR_APP_PARAM_DESC:
            isPointer = true;
            pointer = s->apd;
            break;
        // The implementation descriptors are part of the statement record, so their address is
        // handed out. The handle is valid only as long as the statement exists, and the setter
        // offers no way to replace it.
        case SQL_ATTR_IMP_ROW_DESC:
            isPointer = true;
            pointer = &s->ird;
            break;
        case SQL_ATTR_IMP_PARAM_DESC:
            isPointer = true;
            pointer = &s->ipd;
            break;
        default: return RefuseAttribute(s, "SQLGetStmtAttr", attribute);
        }
        // Only for attributes of this switch; the branches above have set the length already. An
        // unknown attribute returns before this point and leaves the length unchanged.
        if (stringLength) *stringLength = isPointer ? SQL_IS_POINTER : SQL_IS_UINTEGER;
    }
    // ODBC 3 statement attributes are SQLULEN (or pointer) wide on this platform.
    if (isPointer) Put<SQLPOINTER>(value, pointer);
    else
        Put<SQLULEN>(value, static_cast<SQLULEN>(number));
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- scroll options

SQLRETURN qdbSQLSetScrollOptions(SQLHSTMT stmtHandle, SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                 SQLUSMALLINT rowsetSize) {
    auto* s = static_cast<STMT*>(stmtHandle);
    s->rowsAffected = 0;
    // The code of the latest warning. It has to be saved because each qdbSQLSetStmtOption begins
    // by clearing the statement's code. With SQL_CONCUR_ROWVER the first step warns that
    // SQL_CONCUR_LOCK was used; if the next two steps succeed plainly, that warning would be gone
    // without this copy.
    int kept = 0;
    auto step = [&](SQLUSMALLINT option, SQLULEN value) {
        SQLRETURN rc = qdbSQLSetStmtOption(s, option, value);
        if (rc == SQL_SUCCESS_WITH_INFO) kept = s->error.code();
        return rc;
    };
    // The three steps run in order and a failure ends the call at once. What earlier steps have
    // stored stays: if the cursor type is refused, the new concurrency remains in force.
    SQLRETURN rc = step(SQL_CONCURRENCY, concurrency);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
    // One argument carries two meanings. Values from SQL_SCROLL_STATIC (-3) to
    // SQL_SCROLL_FORWARD_ONLY (0) name a kind of cursor, others are a keyset size. A size of 50
    // therefore goes to SQL_KEYSET_SIZE, which accepts only 0 and answers with the warning.
    if (keysetSize >= SQL_SCROLL_STATIC && keysetSize <= SQL_SCROLL_FORWARD_ONLY)
        rc = step(SQL_CURSOR_TYPE, static_cast<std::uint32_t>(keysetSize));
    else
        rc = step(SQL_KEYSET_SIZE, static_cast<std::uint32_t>(keysetSize));
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
    // Last, because it also resets the position within the rowset, which should not happen when
    // one of the earlier steps fails.
    rc = step(SQL_ROWSET_SIZE, rowsetSize);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
    // A value changed on the way is told once all three are set.
    return s->error.set(kept);
}

// ---------------------------------------------------------------- entry points

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER stringLength) {
    // The workers call each other by their qdb names, not through the exported functions, so one
    // application call enters the guard here once even when an attribute is passed on to an option
    // worker.
    return entryGuard("SQLSetEnvAttr", static_cast<ENV*>(env),
                      [&] { return qdbSQLSetEnvAttr(env, attribute, value, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    return entryGuard("SQLGetEnvAttr", static_cast<ENV*>(env),
                      [&] { return qdbSQLGetEnvAttr(env, attribute, value, bufferLength, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER stringLength) {
    return entryGuard("SQLSetConnectAttr", static_cast<DBC*>(dbc),
                      [&] { return qdbSQLSetConnectAttr(dbc, attribute, value, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    return entryGuard("SQLGetConnectAttr", static_cast<DBC*>(dbc),
                      [&] { return qdbSQLGetConnectAttr(dbc, attribute, value, bufferLength, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER stringLength) {
    // The attribute worker may end in the option worker; the diagnostics then still belong to this
    // statement, whose handle both receive.
    return entryGuard("SQLSetStmtAttr", static_cast<STMT*>(stmt),
                      [&] { return qdbSQLSetStmtAttr(stmt, attribute, value, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    return entryGuard("SQLGetStmtAttr", static_cast<STMT*>(stmt),
                      [&] { return qdbSQLGetStmtAttr(stmt, attribute, value, bufferLength, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value) {
    // Offers the ODBC 2 form beside SQLSetConnectAttr. Applications may mix the two, because both
    // end in the same fields of the connection.
    return entryGuard("SQLSetConnectOption", static_cast<DBC*>(dbc),
                      [&] { return qdbSQLSetConnectOption(dbc, option, value); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLPOINTER value) {
    return entryGuard("SQLGetConnectOption", static_cast<DBC*>(dbc),
                      [&] { return qdbSQLGetConnectOption(dbc, option, value); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value) {
    return entryGuard("SQLSetStmtOption", static_cast<STMT*>(stmt),
                      [&] { return qdbSQLSetStmtOption(stmt, option, value); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLPOINTER value) {
    return entryGuard("SQLGetStmtOption", static_cast<STMT*>(stmt),
                      [&] { return qdbSQLGetStmtOption(stmt, option, value); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT stmt, SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                                    SQLUSMALLINT rowsetSize) {
    // The three settings run under one guard, so a failure in any of them is reported under the
    // name SQLSetScrollOptions.
    return entryGuard("SQLSetScrollOptions", static_cast<STMT*>(stmt),
                      [&] { return qdbSQLSetScrollOptions(stmt, concurrency, keysetSize, rowsetSize); });
}
