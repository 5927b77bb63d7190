// What the driver says about itself: SQLGetInfo and SQLGetFunctions as data
// (one row per case), and SQLGetTypeInfo, which only opens the result whose rows
// the fetch reads from the connection's SQL type table.
#include "odbc/info.h"

#include <cstring>

#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/version.h"
#include "convert/return_string.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/refusal.h"
#include "odbc/settings.h"
#include "qdb/qdb.h"
#include "sql/type_adjust.h"

#include <cstdint>
#include <string>

namespace {

// ------------------------------------------------------------ SQLGetInfo data

// Facts every QDB holds; a connection that was never opened answers the same.
struct SessionFacts {
    // These initial values are the whole answer while the connection has no QDB, because FactsOf
    // overwrites them only from an existing one.
    int txnCapable = SQL_TC_ALL;
    bool cursorsDeleted = false;
    bool multipleTxn = true;
    std::uint32_t supportedIsolation = SQL_TXN_READ_COMMITTED;
    std::uint32_t defaultIsolation = SQL_TXN_READ_COMMITTED;
    std::string callingProgram;
};

// Copies the facts by value, so a caller works on one consistent snapshot. The rule that
// SQL_TC_NONE switches the other transaction facts off is not applied here: MultipleActiveTxn,
// CursorBehavior, DefaultTxnIsolation and TxnIsolationOption each test for it themselves.
SessionFacts FactsOf(const DBC* dbc) {
    SessionFacts f;
    if (const QDB* q = dbc->qdb) {
        f.txnCapable = q->txnCapable;
        f.cursorsDeleted = q->cursorsDeleted;
        f.multipleTxn = q->multipleTxn;
        // The isolation facts are SQL_TXN_ bit masks and are narrowed here to the 32 bits in which
        // SQLGetInfo returns them.
        f.supportedIsolation = static_cast<std::uint32_t>(q->supportedIsolation);
        f.defaultIsolation = static_cast<std::uint32_t>(q->defaultIsolation);
        f.callingProgram = q->callingProgram;
    }
    return f;
}

// A setting of the connection; before the first connect merged them, its default.
std::string SettingValue(const DBC* dbc, keys k) {
    // A setting that is present wins even when its text is empty; the default is consulted only
    // when the name is absent from the map.
    auto it = dbc->settings.find(settingName(k));
    if (it != dbc->settings.end()) return it->second;
    auto row = csKeys.find(k);
    // Each csKeys row maps a key to a pair whose second half is the default text. A key without a
    // row gives an empty text instead of failing.
    return row == csKeys.end() ? std::string() : row->second.second;
}

// Answers computed from the connection (rows made with Td, Sd, Id).
std::string DataSourceName(DBC* dbc) {
    // A name of exactly one space counts as no name and is answered as an empty text.
    std::string dsn = SettingValue(dbc, keys::DSN);
    return dsn == " " ? std::string() : dsn;
}
// The test for a QDB comes first, so an unopened connection answers an empty text and QDBDatabase
// is never called with null. UserName follows the same pattern.
std::string DatabaseName(DBC* dbc) { return dbc->qdb ? QDBDatabase(dbc->qdb) : ""; }
std::string UserName(DBC* dbc) { return dbc->qdb ? QDBUser(dbc->qdb) : ""; }
// Here the QDB pointer is passed on as it is, null included. What an unopened connection answers
// is therefore decided in QDBDriver, and likewise in QDBName and QDBVersion for the two functions
// below.
std::string DriverName(DBC* dbc) { return QDBDriver(dbc->qdb); }
std::string DbmsName(DBC* dbc) { return QDBName(dbc->qdb); }
std::string DbmsVersion(DBC* dbc) { return QDBVersion(dbc->qdb); }
std::string MultipleActiveTxn(DBC* dbc) {
    SessionFacts f = FactsOf(dbc);
    // Both facts must hold: a data source with multipleTxn true but SQL_TC_NONE still answers "N".
    return f.txnCapable != SQL_TC_NONE && f.multipleTxn ? "Y" : "N";
}

// Serves the commit and the rollback row alike, so the two answers cannot differ. Without
// transactions cursorsDeleted is ignored and the answer is SQL_CB_CLOSE; SQL_CB_PRESERVE is not
// among the possible answers.
std::uint32_t CursorBehavior(DBC* dbc) {
    SessionFacts f = FactsOf(dbc);
    if (f.txnCapable == SQL_TC_NONE) return SQL_CB_CLOSE;
    return f.cursorsDeleted ? SQL_CB_DELETE : SQL_CB_CLOSE;
}
// Used for plain and for quoted identifiers, so a change here alters both information types.
std::uint32_t IdentifierCase(DBC* dbc) { return QDBCaseSensitive(dbc->qdb) ? SQL_IC_SENSITIVE : SQL_IC_MIXED; }
std::uint32_t MaxColumnNameLen(DBC* dbc) { return static_cast<std::uint32_t>(QDBMaxColumnNameLength(dbc->qdb)); }
// Also answers SQL_MAX_CATALOG_NAME_LEN, so catalog names are reported with the limit of table
// names.
std::uint32_t MaxTableNameLen(DBC* dbc) { return static_cast<std::uint32_t>(QDBMaxTableNameLength(dbc->qdb)); }
std::uint32_t TxnCapable(DBC* dbc) { return static_cast<std::uint32_t>(FactsOf(dbc).txnCapable); }
std::uint32_t MaxGroupByColumns(DBC* dbc) {
    // The setting is kept as text and converted on each call. The result is cut to 16 bits because
    // both rows that use it, GROUP BY and ORDER BY, are of kind U16.
    return static_cast<std::uint16_t>(STOI(SettingValue(dbc, keys::MAXGROUPBYCOLUMNS)));
}
std::uint32_t DefaultTxnIsolation(DBC* dbc) {
    SessionFacts f = FactsOf(dbc);
    // Without transactions there is no isolation level to name, and 0 says so whatever the QDB
    // holds in defaultIsolation.
    return f.txnCapable == SQL_TC_NONE ? 0 : f.defaultIsolation;
}
std::uint32_t TxnIsolationOption(DBC* dbc) {
    SessionFacts f = FactsOf(dbc);
    // A bit mask of the levels that can be chosen, in contrast to DefaultTxnIsolation, which names
    // one level. With SQL_TC_NONE the mask is empty.
    return f.txnCapable == SQL_TC_NONE ? 0 : f.supportedIsolation;
}
std::uint32_t BookmarkPersistence(DBC* dbc) {
    // The comparison is exact, including case. That one calling program is told that bookmarks do
    // not persist at all; others get the delete, update and scroll bits.
    return FactsOf(dbc).callingProgram == "winword.exe" ? 0 : SQL_BP_DELETE | SQL_BP_UPDATE | SQL_BP_SCROLL;
}

// Decides how qdbSQLGetInfo writes the answer: Text goes through ReturnString and respects the
// buffer length, U16 writes two bytes and U32 four. The kind must match the width ODBC defines for
// the information type, since the application sizes its variable by that.
enum class Kind : std::uint8_t { Text, U16, U32 };
using TextFn = std::string (*)(DBC*);
using NumberFn = std::uint32_t (*)(DBC*);

// One answer of SQLGetInfo. Build rows with the helpers below, which fill the fields that do not
// apply with null or 0; the reader relies on that to tell a fixed answer from a computed one.
struct InfoRow {
    SQLUSMALLINT type;
    Kind kind;
    std::uint32_t number;
    const char* text;
    // When set, a function takes precedence over the fixed text or number of the row. It runs on
    // every request, so its answer follows the current state of the connection.
    TextFn textFn;
    NumberFn numberFn;
};

// The text must not be null: with no function in the row, qdbSQLGetInfo constructs a std::string
// directly from it. An empty answer is written as "".
constexpr InfoRow T(SQLUSMALLINT t, const char* text) { return {t, Kind::Text, 0, text, nullptr, nullptr}; }
constexpr InfoRow Td(SQLUSMALLINT t, TextFn fn) { return {t, Kind::Text, 0, nullptr, fn, nullptr}; }
// The number is held in 32 bits but answered in 16, so it has to be at most 65535 to arrive
// unchanged.
constexpr InfoRow S(SQLUSMALLINT t, std::uint32_t n) { return {t, Kind::U16, n, nullptr, nullptr, nullptr}; }
constexpr InfoRow Sd(SQLUSMALLINT t, NumberFn fn) { return {t, Kind::U16, 0, nullptr, nullptr, fn}; }
constexpr InfoRow I(SQLUSMALLINT t, std::uint32_t n) { return {t, Kind::U32, n, nullptr, nullptr, nullptr}; }
constexpr InfoRow Id(SQLUSMALLINT t, NumberFn fn) { return {t, Kind::U32, 0, nullptr, nullptr, fn}; }

// Bit 9, SQL_CVT_LONGVARCHAR (0x200), is clear in this mask, which agrees with the row that
// answers 0 for SQL_CONVERT_LONGVARCHAR.
constexpr std::uint32_t CVT_NUMBERS = 0x7dff;      // CHAR .. BIGINT, no dates
// CVT_NUMBERS plus the three bits 0x8000, 0x10000 and 0x20000: 0x7dff | 0x38000 = 0x3fdff. A
// conversion added to the mask above has to be added here too if it should hold for both groups.
constexpr std::uint32_t CVT_WITH_DATES = 0x3fdff;  // the above and DATE, TIME, TIMESTAMP
constexpr std::uint32_t CA1_FORWARD = 0xf1e41;

// clang-format off
constexpr InfoRow kInfo[] = {
    // Texts.
    Td(SQL_DATA_SOURCE_NAME, DataSourceName),
    Td(SQL_DRIVER_NAME, DriverName),
    T(SQL_DRIVER_VER, TOLVEX_VERSION_TEXT),
    T(SQL_SERVER_NAME, ""),
    T(SQL_SCHEMA_TERM, ""),
    T(SQL_PROCEDURE_TERM, ""),
    T(SQL_CATALOG_NAME_SEPARATOR, ""),
    T(SQL_CATALOG_TERM, ""),
    T(SQL_KEYWORDS, ""),
    T(SQL_SPECIAL_CHARACTERS, ""),
    T(SQL_XOPEN_CLI_YEAR, ""),
    T(SQL_COLLATION_SEQ, ""),
    T(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
    Td(SQL_DATABASE_NAME, DatabaseName),
    Td(SQL_DBMS_NAME, DbmsName),
    Td(SQL_DBMS_VER, DbmsVersion),
    T(SQL_ACCESSIBLE_TABLES, "Y"),
    T(SQL_ACCESSIBLE_PROCEDURES, "Y"),
    T(SQL_OUTER_JOINS, "Y"),
    T(SQL_COLUMN_ALIAS, "Y"),
    T(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"),
    T(SQL_LIKE_ESCAPE_CLAUSE, "Y"),
    T(SQL_CATALOG_NAME, "Y"),
    T(SQL_ROW_UPDATES, "N"),
    T(SQL_PROCEDURES, "N"),
    T(SQL_DATA_SOURCE_READ_ONLY, "N"),
    T(SQL_EXPRESSIONS_IN_ORDERBY, "N"),
    T(SQL_MULT_RESULT_SETS, "N"),
    T(SQL_INTEGRITY, "N"),
    T(SQL_ORDER_BY_COLUMNS_IN_SELECT, "N"),
    T(SQL_NEED_LONG_DATA_LEN, "N"),
    T(SQL_IDENTIFIER_QUOTE_CHAR, "\""),
    Td(SQL_MULTIPLE_ACTIVE_TXN, MultipleActiveTxn),
    T(SQL_TABLE_TERM, "table"),
    Td(SQL_USER_NAME, UserName),
    T(SQL_DRIVER_ODBC_VER, "03.52"),
    T(SQL_DM_VER, "03.00.0000"),

    // 16-bit answers.
    S(SQL_MAX_DRIVER_CONNECTIONS, 0),
    S(SQL_MAX_CONCURRENT_ACTIVITIES, 0),
    S(SQL_MAX_SCHEMA_NAME_LEN, 0),
    S(SQL_MAX_PROCEDURE_NAME_LEN, 0),
    S(SQL_MAX_COLUMNS_IN_INDEX, 0),
    S(SQL_MAX_COLUMNS_IN_SELECT, 0),
    S(SQL_MAX_COLUMNS_IN_TABLE, 0),
    S(SQL_MAX_TABLES_IN_SELECT, 0),
    S(SQL_ACTIVE_ENVIRONMENTS, 0),
    S(SQL_ODBC_API_CONFORMANCE, SQL_OAC_LEVEL1),
    S(SQL_ODBC_SAG_CLI_CONFORMANCE, SQL_OSCC_COMPLIANT),
    S(SQL_ODBC_SQL_CONFORMANCE, SQL_OSC_MINIMUM),
    S(SQL_CONCAT_NULL_BEHAVIOR, SQL_CB_NULL),
    Sd(SQL_CURSOR_COMMIT_BEHAVIOR, CursorBehavior),
    Sd(SQL_CURSOR_ROLLBACK_BEHAVIOR, CursorBehavior),
    Sd(SQL_IDENTIFIER_CASE, IdentifierCase),
    Sd(SQL_QUOTED_IDENTIFIER_CASE, IdentifierCase),
    Sd(SQL_MAX_COLUMN_NAME_LEN, MaxColumnNameLen),
    // Cursor names of 19 characters are refused, so 18 is the longest accepted.
    S(SQL_MAX_CURSOR_NAME_LEN, 18),
    Sd(SQL_MAX_CATALOG_NAME_LEN, MaxTableNameLen),
    Sd(SQL_MAX_TABLE_NAME_LEN, MaxTableNameLen),
    Sd(SQL_TXN_CAPABLE, TxnCapable),
    S(SQL_CORRELATION_NAME, SQL_CN_ANY),
    S(SQL_NON_NULLABLE_COLUMNS, SQL_NNC_NULL),
    S(SQL_FILE_USAGE, SQL_FILE_NOT_SUPPORTED),
    S(SQL_NULL_COLLATION, SQL_NC_LOW),
    S(SQL_GROUP_BY, SQL_GB_GROUP_BY_CONTAINS_SELECT),
    Sd(SQL_MAX_COLUMNS_IN_GROUP_BY, MaxGroupByColumns),
    Sd(SQL_MAX_COLUMNS_IN_ORDER_BY, MaxGroupByColumns),
    S(SQL_MAX_USER_NAME_LEN, 63),
    S(SQL_CATALOG_LOCATION, SQL_CL_START),
    S(SQL_MAX_IDENTIFIER_LEN, 255),

    // 32-bit answers.
    I(SQL_FETCH_DIRECTION, 0xbf),
    Id(SQL_DEFAULT_TXN_ISOLATION, DefaultTxnIsolation),
    I(SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY | SQL_SCCO_LOCK),
    I(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN),
    I(SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CONVERT),
    I(SQL_NUMERIC_FUNCTIONS, 0xffffff),
    I(SQL_STRING_FUNCTIONS, 0xffffff),
    I(SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_USERNAME | SQL_FN_SYS_DBNAME | SQL_FN_SYS_IFNULL),
    I(SQL_TIMEDATE_FUNCTIONS, 0x1fffff),
    I(SQL_CONVERT_BIGINT, CVT_NUMBERS),
    I(SQL_CONVERT_BIT, CVT_NUMBERS),
    I(SQL_CONVERT_DECIMAL, CVT_NUMBERS),
    I(SQL_CONVERT_DOUBLE, CVT_NUMBERS),
    I(SQL_CONVERT_FLOAT, CVT_NUMBERS),
    I(SQL_CONVERT_INTEGER, CVT_NUMBERS),
    I(SQL_CONVERT_NUMERIC, CVT_NUMBERS),
    I(SQL_CONVERT_REAL, CVT_NUMBERS),
    I(SQL_CONVERT_SMALLINT, CVT_NUMBERS),
    I(SQL_CONVERT_TINYINT, CVT_NUMBERS),
    I(SQL_CONVERT_BINARY, CVT_WITH_DATES),
    I(SQL_CONVERT_CHAR, CVT_WITH_DATES),
    I(SQL_CONVERT_VARBINARY, CVT_WITH_DATES),
    I(SQL_CONVERT_VARCHAR, CVT_WITH_DATES),
    I(SQL_CONVERT_DATE, 0x28d01),
    I(SQL_CONVERT_TIME, 0x30d01),
    I(SQL_CONVERT_TIMESTAMP, 0x38d01),
    Id(SQL_TXN_ISOLATION_OPTION, TxnIsolationOption),
    I(SQL_LOCK_TYPES, SQL_LCK_NO_CHANGE),
    I(SQL_POS_OPERATIONS, 0x1f),
    I(SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND),
    Id(SQL_BOOKMARK_PERSISTENCE, BookmarkPersistence),
    I(SQL_STATIC_SENSITIVITY, SQL_SS_UPDATES),
    I(SQL_SCHEMA_USAGE, 0x1f),
    I(SQL_CATALOG_USAGE, SQL_CU_DML_STATEMENTS | SQL_CU_PROCEDURE_INVOCATION | SQL_CU_TABLE_DEFINITION),
    I(SQL_SUBQUERIES, 0x1f),
    I(SQL_MAX_CHAR_LITERAL_LEN, 255),
    I(SQL_TIMEDATE_ADD_INTERVALS, 0x1fe),
    I(SQL_TIMEDATE_DIFF_INTERVALS, 0x1fe),
    I(SQL_MAX_BINARY_LITERAL_LEN, 510),
    I(SQL_OJ_CAPABILITIES, 0x79),
    I(65003, 0x79),   // SQL_OJ_CAPABILITIES as ODBC 2 headers number it
    I(SQL_SQL_CONFORMANCE, SQL_SC_SQL92_ENTRY),
    I(SQL_BATCH_ROW_COUNT, SQL_BRC_EXPLICIT),
    I(SQL_BATCH_SUPPORT, SQL_BS_SELECT_EXPLICIT | SQL_BS_ROW_COUNT_EXPLICIT),
    I(SQL_CREATE_TABLE, SQL_CT_CREATE_TABLE),
    I(SQL_DROP_TABLE, SQL_DT_DROP_TABLE),
    I(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, CA1_FORWARD),
    I(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 0x73),
    I(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0x73),
    I(SQL_INDEX_KEYWORDS, SQL_IK_ASC | SQL_IK_DESC),
    I(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0xf1e4f),
    I(SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OIC_CORE),
    I(SQL_PARAM_ARRAY_ROW_COUNTS, SQL_PARC_NO_BATCH),
    I(SQL_PARAM_ARRAY_SELECTS, SQL_PAS_NO_SELECT),
    I(SQL_SQL92_PREDICATES, 0x3f07),
    I(SQL_STATIC_CURSOR_ATTRIBUTES2, 0x60),
    I(SQL_AGGREGATE_FUNCTIONS, 0x1f),
    I(SQL_DDL_INDEX, SQL_DI_CREATE_INDEX | SQL_DI_DROP_INDEX),
    I(SQL_INSERT_STATEMENT, SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED),
    // Features not offered: 0.
    I(SQL_CONVERT_LONGVARCHAR, 0),
    I(SQL_CONVERT_LONGVARBINARY, 0),
    I(SQL_POSITIONED_STATEMENTS, 0),
    I(SQL_ALTER_TABLE, 0),
    I(SQL_UNION, 0),
    I(SQL_MAX_INDEX_SIZE, 0),
    I(SQL_MAX_ROW_SIZE, 0),
    I(SQL_MAX_STATEMENT_LEN, 0),
    I(SQL_ALTER_DOMAIN, 0),
    I(SQL_DATETIME_LITERALS, 0),
    // The data source holds no wide SQL types, so CONVERT takes none of them.
    I(SQL_CONVERT_WCHAR, 0),
    I(SQL_CONVERT_WVARCHAR, 0),
    I(SQL_CONVERT_WLONGVARCHAR, 0),
    I(SQL_CONVERT_INTERVAL_DAY_TIME, 0),
    I(SQL_CONVERT_INTERVAL_YEAR_MONTH, 0),
    I(127, 0), I(128, 0), I(129, 0), I(130, 0), I(131, 0),   // SQL_CREATE_ASSERTION .. SQL_CREATE_SCHEMA
    I(SQL_CREATE_TRANSLATION, 0),
    I(SQL_CREATE_VIEW, 0),
    I(136, 0), I(137, 0), I(138, 0), I(139, 0), I(140, 0),   // SQL_DROP_ASSERTION .. SQL_DROP_SCHEMA
    I(142, 0), I(143, 0), I(144, 0), I(145, 0),              // SQL_DROP_TRANSLATION .. SQL_DYNAMIC_CURSOR_ATTRIBUTES2
    I(SQL_INFO_SCHEMA_VIEWS, 0),
    I(155, 0), I(156, 0), I(157, 0), I(158, 0), I(159, 0),   // SQL_SQL92_DATETIME_FUNCTIONS .. NUMERIC_VALUE_FUNCTIONS
    I(161, 0), I(162, 0), I(163, 0), I(164, 0), I(165, 0), I(166, 0), I(167, 0),  // .. SQL_STATIC_CURSOR_ATTRIBUTES1
    I(SQL_CONVERT_GUID, 0),
    I(SQL_CURSOR_SENSITIVITY, SQL_UNSPECIFIED),
    I(SQL_DESCRIBE_PARAMETER, 0),   // answered as a number, not "N"
    I(SQL_ASYNC_MODE, SQL_AM_NONE),
    I(10022, 0),                    // SQL_MAX_ASYNC_CONCURRENT_STATEMENTS
};
// clang-format on

const InfoRow* FindInfo(SQLUSMALLINT type) {
    // A linear search in which the first match wins, so a second row for the same type further
    // down would never be reached. The order of the rows has no other meaning.
    for (const InfoRow& row : kInfo)
        if (row.type == type) return &row;
    // Null is how both callers learn of an unknown type: qdbSQLGetInfo refuses it and
    // IsTextInfoType answers false.
    return nullptr;
}

// ------------------------------------------------------- SQLGetFunctions data

struct IdRange {
    // Both ends belong to the range; a single function is written with first equal to last.
    int first;
    int last;
};

// clang-format off
constexpr IdRange kSupported[] = {
    {SQL_API_SQLALLOCCONNECT, SQL_API_SQLSETCURSORNAME},      // 1 .. 21
    {SQL_API_SQLTRANSACT, SQL_API_SQLBULKOPERATIONS},         // 23, 24
    {SQL_API_SQLCOLUMNS, SQL_API_SQLBROWSECONNECT},           // 40 .. 55
    {SQL_API_SQLDESCRIBEPARAM, SQL_API_SQLPRIMARYKEYS},       // 58 .. 65
    {SQL_API_SQLPROCEDURES, SQL_API_SQLSETSCROLLOPTIONS},     // 67 .. 69
    {SQL_API_SQLBINDPARAMETER, SQL_API_SQLBINDPARAMETER},     // 72
    {SQL_API_SQLALLOCHANDLE, SQL_API_SQLALLOCHANDLE},         // 1001
    {SQL_API_SQLCLOSECURSOR, SQL_API_SQLGETENVATTR},          // 1003 .. 1012
    {SQL_API_SQLGETSTMTATTR, SQL_API_SQLGETSTMTATTR},         // 1014
    {SQL_API_SQLSETCONNECTATTR, SQL_API_SQLFETCHSCROLL},      // 1016 .. 1021
};
// clang-format on

}  // namespace

bool IsTextInfoType(SQLUSMALLINT infoType) {
    // Uses the same table as the worker, so changing the kind of a row changes this answer with
    // it. An unknown type counts as not being a text.
    const InfoRow* row = FindInfo(infoType);
    return row && row->kind == Kind::Text;
}

bool IsSupportedFunction(int id) {
    // Ids in the gaps between ranges are unsupported. For example 22 lies after 1 .. 21 and before
    // 23, matches no range and gives false.
    for (const IdRange& r : kSupported)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

// ---------------------------------------------------------------- workers

SQLRETURN qdbSQLGetInfo(SQLHDBC dbcHandle, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                        SQLSMALLINT* stringLength) {
    auto* dbc = static_cast<DBC*>(dbcHandle);
    // Done first because the numeric path returns SQL_SUCCESS without touching the error again;
    // otherwise the code of an earlier call would remain on the handle after a success.
    dbc->error.clearCode();
    const InfoRow* row = FindInfo(infoType);
    if (!row) {
        // The detail names the type, so an older detail on the handle is not shown instead.
        // Recorded on the handle; the call fails with SQL_ERROR.
        (void)recordRefusal(dbc, "SQLGetInfo: information type " + std::to_string(infoType));
        return SQL_ERROR;
    }
    if (row->kind == Kind::Text) {
        // The local string keeps a computed text alive until ReturnString has finished with the
        // pointer from c_str().
        std::string text = row->textFn ? row->textFn(dbc) : std::string(row->text);
        // The outcome of the copy, such as a truncation, is recorded on the connection, and set
        // turns it into the ODBC return code. The buffer length matters only here; the numeric
        // answers below ignore it.
        return dbc->error.set(ReturnString(value, bufferLength, stringLength, text.c_str()));
    }
    std::uint32_t n = row->numberFn ? row->numberFn(dbc) : row->number;
    // A null buffer only learns the length.
    // Applications pass byte buffers of any alignment: copy, don't store through a cast.
    if (row->kind == Kind::U16) {
        // Exactly two bytes are written. An application that passes a larger variable keeps
        // whatever was in its remaining bytes.
        SQLUSMALLINT out = static_cast<SQLUSMALLINT>(n);
        if (value) std::memcpy(value, &out, sizeof out);
        // The length is reported even when the value buffer is null: 2 here, 4 in the other
        // branch.
        if (stringLength) *stringLength = sizeof out;
    } else {
        SQLUINTEGER out = static_cast<SQLUINTEGER>(n);
        if (value) std::memcpy(value, &out, sizeof out);
        if (stringLength) *stringLength = sizeof out;
    }
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLGetFunctions(SQLHDBC dbcHandle, SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
    auto* dbc = static_cast<DBC*>(dbcHandle);
    dbc->error.clearCode();
    // With nowhere to write there is nothing to answer. The call still succeeds, with the earlier
    // error code already cleared.
    if (!supported) return SQL_SUCCESS;
    if (functionId == SQL_API_ALL_FUNCTIONS) {
        // The ODBC 2 form fills an array of 100 elements, one per function id, which the caller
        // must provide. Element 0 matches no function, so it is set apart from the loop. Functions
        // with ids from 1000 up are visible only through the ODBC 3 form or a single query.
        supported[0] = SQL_FALSE;
        for (int i = 1; i < 100; ++i) supported[i] = IsSupportedFunction(i) ? SQL_TRUE : SQL_FALSE;
    } else if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
        // The words are cleared first because the loop below only adds bits; leftovers in the
        // caller's array would otherwise read as supported functions.
        for (int e = 0; e < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++e) supported[e] = 0;
        // Each 16-bit word covers 16 ids. For SQLAllocHandle, id 1001, the word is 1001 >> 4 = 62
        // and the bit is 1001 & 15 = 9, so supported[62] gains 0x200. The id that requests this
        // bitmap is not a function and keeps its bit clear even if a range were widened over it.
        for (int i = 1; i < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++i)
            if (i != SQL_API_ODBC3_ALL_FUNCTIONS && IsSupportedFunction(i))
                supported[i >> 4] |= static_cast<SQLUSMALLINT>(1u << (i & 0xf));
    } else {
        *supported = IsSupportedFunction(functionId) ? SQL_TRUE : SQL_FALSE;
    }
    return SQL_SUCCESS;
}

SQLRETURN qdbSQLGetTypeInfo(SQLHSTMT stmtHandle, SQLSMALLINT dataType) {
    auto* s = static_cast<STMT*>(stmtHandle);
    s->error.clearCode();
    s->rowsAffected = 0;
    // An open result must be closed and a pending data-at-execution sequence finished before this
    // call. The test comes before the statement's result state is changed.
    if (s->resultKind != RESULT_NONE || s->needData) {
        // The return code is taken before the cleanup, so the caller gets the sequence error
        // whatever qdbCloseAfterFailure does.
        const SQLRETURN rc = sequenceError(s, "SQLGetTypeInfo");
        qdbCloseAfterFailure(s);
        return rc;
    }
    // This result comes from no SQL text, so the text and the query mark of an earlier use are
    // dropped.
    s->sqlText.clear();
    s->openQuery = false;
    // Read before the preparation is released, so the write further down goes to the variable that
    // was registered when the call began, whatever the release does to the IRD.
    auto* rowsFetched = static_cast<SQLULEN*>(s->ird.rowsProcessedPtr);
    if (s->parseTree) {
        // A type-information result replaces an earlier preparation.
        qdbReleasePreparation(s);
        s->needData = false;
        s->needDataParam = nullptr;
        s->putDataLength = -1;
    }
    // From here on the statement counts as having an open result: a second SQLGetTypeInfo is
    // refused, and so is a change of cursor type or concurrency.
    s->resultKind = RESULT_TYPE_INFO;
    // Resets what an earlier catalog call may have left in the shared catalog state, so the rows
    // are not taken for those of another catalog result.
    s->catalog.catalogSubKind = CatalogSubKind::None;
    // The type is stored after adjustment, so whoever reads typeInfoType meets the adjusted code
    // and not necessarily the one the application passed.
    s->catalog.typeInfoType = AdjustSqlType(s, dataType);
    // Positions the result before its first row, which has index 0.
    s->catalog.catalogRow = -1;
    s->rowCount = -1;
    // The number of rows is not known yet. The application's counter gets the same -1 as rowCount,
    // which in the unsigned SQLULEN reads as the largest value.
    if (rowsFetched) *rowsFetched = static_cast<SQLULEN>(-1);
    // Row number 0 means that no row is current. The statement option reader depends on it to
    // refuse a bookmark before the first fetch.
    s->fetch.rowNumber = 0;
    s->rowStatusArray = nullptr;
    s->pendingOperation = PENDING_OPERATION_NONE;
    // SQLGetData keeps its place in a column between calls. Both values go back to 0 so that
    // reading the new result does not continue at an offset reached in the old one.
    s->fetch.getDataColumn = 0;
    s->fetch.getDataOffset = 0;
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- entry points

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT infoType, SQLPOINTER value,
                                           SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    // The guard gets the function name and the typed handle, and the worker runs inside it. The
    // arguments are captured by reference, so output pointers reach the worker unchanged.
    return entryGuard("SQLGetInfo", static_cast<DBC*>(dbc),
                      [&] { return qdbSQLGetInfo(dbc, infoType, value, bufferLength, stringLength); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC dbc, SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
    return entryGuard("SQLGetFunctions", static_cast<DBC*>(dbc),
                      [&] { return qdbSQLGetFunctions(dbc, functionId, supported); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT stmt, SQLSMALLINT dataType) {
    // Passing the statement, not its connection, ties what the guard does to the handle on which
    // the application will look for diagnostics.
    return entryGuard("SQLGetTypeInfo", static_cast<STMT*>(stmt),
                      [&] { return qdbSQLGetTypeInfo(stmt, dataType); });
}
