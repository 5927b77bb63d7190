// The opened-table records: QDBTABLEDEF (a table, report or system table while a
// statement or catalog call uses it), its columns QDBCOLUMNDEF, a report's saved
// definition `view`, and `columnProperties`, one column of a system table.
// QDBOpenTable (qdb/open_table.h) makes table definitions; QDBCloseTable frees
// them. Each subsystem that keeps state in an opened table owns one part of it,
// declared beside its code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/request_state.h"
#include "qdb/record_reading.h"
#include "qdb/table_state.h"
#include "qdb/writeback.h"

struct QDB;
struct SQLTYPEINFO;

// QuickBase type codes of a column (QDBCOLUMNDEF::qbType). Code 4 is not used.
enum fieldType : int32_t {
    FT_TEXT = 0,  // other text fields, and system-table columns
    FT_USER = 1,  // field types containing "userid"
    FT_RECORD_ID = 2,
    FT_TIMESTAMP = 3,  // timestamps, times of day, dates mapped as timestamps
    FT_CHECKBOX = 5,
    FT_DURATION = 6,
    FT_EMAIL = 7,
    FT_NUMBER = 8,
    FT_PERCENT = 9,
    FT_DATE = 10,
    FT_FILE = 11,
    FT_PHONE = 12,
    FT_URL = 13,
    FT_DBLINK = 14,
    FT_VCARD_BUTTON = 15,
    FT_ICALENDAR_BUTTON = 16,
    FT_REFERENCE = 17,  // reference to a master table keyed by its record id
};

// Field kinds (QDBCOLUMNDEF::fieldKind), from the field's mode.
enum : int32_t { FK_FORMULA = 0, FK_LOOKUP = 1, FK_SUMMARY = 2, FK_PLAIN = 3 };

// Conversion classes (QDBCOLUMNDEF::conversionClass): class 0 cells are cut to
// the column size when read, the others at 8000 characters.
enum : int32_t { CC_TEXT = 0, CC_RECORD_ID = 1, CC_CHECKBOX = 2, CC_DATE_TIME = 3, CC_NUMBER = 4 };

struct QDBCOLUMNDEF {
    std::string name;      // SQL column name
    int16_t sqlType = 12;  // ODBC SQL type (date/time in their ODBC 2 codes)
    uint32_t columnSize = 0;
    int16_t scale = 0;
    int16_t nullable = 1;
    int16_t updatable = 1;
    int16_t lookupRank = 0;    // priority as a key restriction; 0 never chosen
    uint16_t keySequence = 0;  // position in the table's key, from 1; 0 not in it
    std::string defaultText = "NULL";
    int32_t fid = 0;
    std::string fidText;
    int32_t fieldKind = FK_PLAIN;
    int32_t qbType = FT_TEXT;
    int32_t conversionClass = CC_TEXT;
    // Typed as if its master could not be read, until settleColumn types it
    // (qdb/table_columns.h): a reference or text lookup no statement named yet.
    bool relationPending = false;
    requestState request;  // attachment downloads of this column

    QDBCOLUMNDEF() = default;
    QDBCOLUMNDEF(QDBCOLUMNDEF&&) = default;
    QDBCOLUMNDEF& operator=(QDBCOLUMNDEF&&) = default;
    QDBCOLUMNDEF(const QDBCOLUMNDEF&) = default;
    QDBCOLUMNDEF& operator=(const QDBCOLUMNDEF&) = default;
    ~QDBCOLUMNDEF() = default;
};

// A table report's saved definition.
struct view {
    std::string criteria;                // "qycrit": joined with AND to every query of the table
    std::vector<std::string> columnIds;  // "qyclst" split at "."

    view() = default;
    ~view() = default;
};

struct QDBTABLEDEF {
    // The table layer's part: identity, columns and the table's own requests.
    std::string name;  // SQL name the table was opened under
    uint16_t columnCount = 0;
    std::vector<QDBCOLUMNDEF> columns;
    std::string keyColumnName;
    QDB* qdb = nullptr;  // set by the opener; not owned
    int32_t keyFid = 3;
    std::string dbid;
    requestState request;
    int32_t qid = 0;
    view reportView;
    std::map<int, uint16_t> fieldColumns;  // field id -> first column showing it

    tableReadState reading;    // record cache
    tableWriteState writing;   // write-back
    tablePushDown pushDown;    // restriction and sort push-down
    tableExecState execution;  // query execution

    // Reads only the connection's DoQuery chunk size; does not keep `connection`.
    explicit QDBTABLEDEF(QDB* connection);
    ~QDBTABLEDEF();
    QDBTABLEDEF(const QDBTABLEDEF&) = delete;
    QDBTABLEDEF& operator=(const QDBTABLEDEF&) = delete;

    // The column at `index`, or null when the index is not below columnCount.
    QDBCOLUMNDEF* column(unsigned index);
    // The position of the first column of field `fid`, or -1.
    int columnOfField(int fid) const;
};

// One column of a system table.
struct columnProperties {
    std::string name;
    std::string property;  // the service property the column shows
    int16_t sqlType;
    uint32_t size;
    int16_t nullable;
    int16_t updatable;
    int16_t lookupRank;
    int16_t keyFlag;  // position in the table's key from 1; 0 not in it
};

// The SQL type row of column `index` of `table`, or null (index out of range or
// a type the table does not list). SQL type 12 always gives the "VARCHAR" row.
const SQLTYPEINFO* QDBGetColumnType(QDBTABLEDEF* table, unsigned short index);
