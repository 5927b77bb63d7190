// The statement and descriptor handle records. The executor, the result side
// and the catalog functions read a statement's fields, so the records are
// declared here, below them; odbc/handles.h assembles the four handles. The
// parts other subsystems own are their own headers.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error_record.h"
#include "qdb/connection_record.h"
#include "qdb/record_reading.h"
#include "qdb/stored_row.h"
#include "qdb/statement_parts.h"
#include "sql/node.h"
#include "sql/parameter_state.h"
#include "sql/parse_context.h"
#include "sql/parse_tree.h"
#include "sql/result_state.h"
#include "sql/statement_state.h"

struct QDB;
struct QDBSTATEMENT;
struct SelectSteps;

// Result kinds of a statement (resultKind); a cursor is open when not RESULT_NONE.
enum : int32_t {
    RESULT_NONE = 0,
    RESULT_TABLES = 1,
    RESULT_COLUMNS = 2,
    RESULT_STATISTICS = 3,
    RESULT_SPECIAL_COLUMNS = 4,
    RESULT_TYPE_INFO = 5,
    RESULT_PRIMARY_KEYS = 6,
    RESULT_FOREIGN_KEYS = 7,
    RESULT_QUERY = 8,
};

// pendingOperation when no positioned write waits for data.
inline constexpr int64_t PENDING_OPERATION_NONE = 65;

// Size of a descriptor record's inline value storage.
inline constexpr std::size_t DESCRIPTOR_VALUE_BUFFER = 264;

// One record of a descriptor.
struct DescriptorRow {
    DescriptorRow* next = nullptr;  // next (older) record
    uint16_t recordNumber = 0;      // 0 is the bookmark column
    int16_t cType = SQL_C_DEFAULT;  // SQL_DESC_TYPE / SQL_DESC_CONCISE_TYPE
    int16_t precision = 0;
    int16_t scale = 0;
    void* dataPtr = nullptr;
    int64_t octetLength = 0;
    int64_t* octetLengthPtr = nullptr;
    int64_t* indicatorPtr = nullptr;
    SQLNODE paramNode{};  // parameter node carrying the record's value
    unsigned char valueBuffer[DESCRIPTOR_VALUE_BUFFER] = {};

    DescriptorRow();  // a new record: parameter node of kind 24, NULL, untyped
    struct Blank {};
    explicit DescriptorRow(Blank);  // every field zero, cType 99, recordNumber 65535
    ~DescriptorRow();               // frees the parameter node's data-at-execution buffer
    DescriptorRow(const DescriptorRow&) = delete;
    DescriptorRow& operator=(const DescriptorRow&) = delete;
};

// The blank record standing for one not allocated: recordNumber 65535, cType 99.
extern const DescriptorRow EmptyDescriptorRow;

struct DESC {
    uint16_t handleType = HANDLE_KIND_DESC;
    DBC* dbc = nullptr;
    DESC* next = nullptr;    // next descriptor of the connection
    ErrorRecord error;       // its one text is the message
    uint16_t allocType = 0;  // SQL_DESC_ALLOC_AUTO (1) or SQL_DESC_ALLOC_USER (2)
    int64_t bindType = 0;    // 0 by column, else the row size
    void* rowsProcessedPtr = nullptr;
    void* arrayStatusPtr = nullptr;
    int64_t bindOffset = 0;
    int64_t* bindOffsetPtr = &bindOffset;  // never null
    STMT* ownerStmt = nullptr;             // set for IRD and IPD only
    DescriptorRow* rows = nullptr;         // newest first

    DESC();
    ~DESC();  // frees the records
    DESC(const DESC&) = delete;
    DESC& operator=(const DESC&) = delete;
    // Frees every record (with its buffers); rows becomes null.
    void freeRows();
    // Frees every record but record 0, which stays as the only one.
    void freeRowsKeepBookmark();
};

// The way one result column's cells go to the application, decided once per
// statement (results/query_cells.cpp): `kind` 0 is not decided yet, and a
// cell whose route does not hold takes the general way.
struct CellRoute {
    int16_t cType = 0;  // the C type the route was decided for
    int16_t asked = 0;  // the C type SQLGetData asked, before AdjustCType made it cType; 0: none yet
    uint8_t kind = 0;
    long valueSize = 0;  // a NUMERIC column's value buffer size
    StoredColumn stored;
    int16_t rowIndex = -1;  // the column's text among the row's texts read at once; -1: read alone
};

// The connection, error record, service statement, request, catalog walk,
// fetch position and push-down flags are the service layer's parts
// (qdb/statement_parts.h).
// The select-list expressions of a query, in column order, as the cells of
// one row look them up once instead of walking the list per cell
// (results/query_cells.cpp). `call`: the statement's fetch.calls when built.
struct SelectColumns {
    bool built = false;
    // fetch.calls + 1 when built in this call with the query on a row (its
    // cells can be read), else 0.
    uint64_t readyCall = 0;
    // The columns are to be looked up anew at the next cell.
    void forget() {
        built = false;
        readyCall = 0;
    }
    uint64_t call = 0;
    SQLNODE* select = nullptr;
    SQLNODE* first = nullptr;           // the select's first union branch, or the select
    std::vector<SQLNODE*> expressions;  // column n at n - 1; null where an item has none
    // How each column's cells are read, decided at the column's first cell
    // for the C type asked and kept for every row of `routesFor` (the
    // select the routes were decided over); column n at n - 1.
    SQLNODE* routesFor = nullptr;
    std::vector<CellRoute> routes;
    // The stored texts of the routed columns of `rowTable` (of the fields of
    // `rowFields`), read at once at the first of them on each record.
    QDBTABLEDEF* rowTable = nullptr;
    StoredRowFields rowFields;
    std::vector<std::string_view> rowTexts;
    StoredRowStamp rowStamp;
};

struct STMT : statementParts {
    // Identity and links.
    uint16_t handleType = HANDLE_KIND_STMT;
    std::string cursorName;
    STMT* next = nullptr;

    // Result kind.
    int32_t dynamicFunctionCode = 0;
    int32_t resultKind = RESULT_NONE;
    bool metadataId = false;

    // Parse tree.
    ParseTree parseTree;  // the statement's tree, freed when replaced
    // The planner's steps the check takes around each SELECT while the tree
    // is checked and planned (sql/select_steps.h); null: the check alone.
    const SelectSteps* selectSteps = nullptr;
    // The columns the cells of the current row are read from: good only
    // while no call but SQLGetData came on the statement since they were
    // built, looked up anew for each row of bound columns, and dropped with
    // the tree and at every cursor close (a transaction end closes cursors
    // without a call on them).
    SelectColumns cellColumns;
    bool prepared = false;

    // Data at execution, counters and limits.
    bool needData = false;
    SQLNODE* needDataParam = nullptr;
    int64_t putDataLength = -1;
    uint16_t putDataParam = 0;
    int64_t pendingOperation = PENDING_OPERATION_NONE;
    int32_t rowsAffected = 0;
    int32_t rowCount = -1;
    // What SQLRowCount gives once SQLSetPos or SQLBulkOperations wrote through
    // the open cursor: the rows that write affected, kept until the cursor
    // closes (-1: no write since it opened; SQLRowCount gives rowCount).
    int32_t positionedRowCount = -1;
    int32_t maxRows = 0;
    int32_t rowLimit = 0;

    // Descriptors.
    DESC ird;
    DESC ardImplicit;
    DESC* ard = &ardImplicit;
    DESC ipd;
    DESC apdImplicit;
    DESC* apd = &apdImplicit;

    // Transaction flags and statement options.
    bool inTransaction = false;
    bool changedInTransaction = false;
    // The transaction's end closed the open cursor: the driver manager may
    // still take it as open, so SQLCloseCursor succeeds once.
    bool cursorClosedByTransaction = false;
    uint16_t concurrency = SQL_CONCUR_READ_ONLY;
    uint16_t cursorType = SQL_CURSOR_FORWARD_ONLY;
    uint16_t retrieveData = SQL_RD_ON;
    uint16_t useBookmarks = SQL_UB_OFF;
    uint16_t* rowStatusArray = nullptr;
    bool enableAutoIpd = true;
    void* fetchBookmarkPtr = nullptr;
    bool openQuery = false;
    std::string sqlText;
    // Set by SQLCancel from any thread; the transport stops the request of a
    // call running on this statement when it sees it.
    std::atomic<bool> cancelRequested{false};
    int64_t paramsetSize = 1;
    int32_t paramsetIndex = 0;
    parameterRun parameterSets;  // the running execution over parameter sets
    int64_t rowsetSize = 1;

    // The parts other subsystems own.
    ResultState results;           // result side's own cache (sql/result_state.h)
    statementExecState execution;  // evaluation state (sql/statement_state.h)
    // The parser's context, bound to the fields above that a parse writes; it
    // keeps the rest of a batch after the ";" that ended the parsed statement
    // as a place in the parsed text, so that running a batch never copies
    // what is left, and the service form the parse found.
    ParseContext parse{
        maxRows, rowLimit, execution.evalDepth, openQuery, insertWithoutColumnList, pushDown.singleTable};

    // Copies the connection's statement defaults; next takes the connection's
    // current head (the allocator then makes this statement the head).
    explicit STMT(DBC* owner);
    ~STMT();
    STMT(const STMT&) = delete;
    STMT& operator=(const STMT&) = delete;
};

// Frees the statement's parse tree and service statement; it is no longer prepared.
void qdbReleasePreparation(STMT* stmt);
