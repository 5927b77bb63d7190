// The opened-table records: QDBTABLEDEF (a table, report or system table while a
// statement or catalog call uses it), its columns QDBCOLUMNDEF, a report's saved
// definition `view`, and `columnProperties`, one column of a system table.
// QDBOpenTable (table layer) makes table definitions; QDBCloseTable frees them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/request_state.h"
#include "sql/node.h"

struct QDB;
struct SQLTYPEINFO;

struct QDBCOLUMNDEF {
    std::string name;               // SQL column name
    int16_t sqlType = 12;           // ODBC SQL type (date/time in their ODBC 2 codes)
    uint32_t columnSize = 0;
    int16_t scale = 0;
    int16_t nullable = 1;
    int16_t updatable = 1;
    int16_t lookupRank = 0;         // priority as a key restriction; 0 never chosen
    uint16_t keySequence = 0;       // position in the table's key, from 1; 0 not in it
    std::string defaultText = "NULL";
    int32_t fid = 0;
    std::string fidText;
    int32_t fieldKind = 3;          // 0 formula, 1 lookup, 2 summary, 3 plain
    int32_t qbType = 0;             // fieldType code
    int32_t conversionClass = 0;    // 0 text, 1 record id, 2 checkbox, 3 date/time, 4 number
    requestState request;           // attachment downloads of this column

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
    std::string name;                         // SQL name the table was opened under
    uint16_t columnCount = 0;
    std::vector<QDBCOLUMNDEF> columns;
    std::string keyColumnName;
    QDB* qdb = nullptr;                       // set by the opener; not owned
    int32_t nextTempRecordId = 0;
    int32_t currentRecordId = 0;
    std::map<int, std::string>* currentRecord = nullptr;  // fields of the current cached record
    std::vector<int32_t> recordIds;
    std::map<int, uint64_t> ridPositions;
    std::string whereCriteria;
    std::vector<std::string> restrictionTerms;  // triples: field id, operator, value
    std::string queryOptions;
    std::string sortFields = "3";
    std::set<int32_t> changedFids;
    std::set<int32_t> neededFids;
    int32_t keyFid = 3;
    std::string sortOrder = "A";
    std::string dbid;
    int64_t chunkSize = 1000;
    uint64_t chunkPosition = 0;
    uint64_t cursor = 0;
    bool recordChanged = false;
    bool onRecord = false;
    std::vector<opTLVX> boolOperators;
    bool wherePushed = true;
    int32_t criteriaTermCount = 0;
    requestState request;
    std::set<int32_t> userFids;
    std::set<int32_t> durationFids;
    int32_t qid = 0;
    view reportView;
    int32_t keyRecordId = 0;
    std::map<std::vector<std::string>, std::set<int32_t>> joinIndex;
    std::vector<int32_t> joinFids;
    std::vector<int32_t> partnerJoinFids;
    std::set<std::vector<std::string>> joinKeyValues;
    QDBTABLEDEF* joinPartner = nullptr;       // not owned
    bool paramRowInsert = false;

    // Reads only the connection's DoQuery chunk size; does not keep `connection`.
    explicit QDBTABLEDEF(QDB* connection);
    ~QDBTABLEDEF();
    QDBTABLEDEF(const QDBTABLEDEF&) = delete;
    QDBTABLEDEF& operator=(const QDBTABLEDEF&) = delete;
};

// One column of a system table.
struct columnProperties {
    std::string name;
    std::string property;   // the service property the column shows
    int16_t sqlType;
    uint32_t size;
    int16_t nullable;
    int16_t updatable;
    int16_t lookupRank;
    int16_t keyFlag;        // position in the table's key from 1; 0 not in it
};

// The SQL type row of column `index` of `table`, or null (index out of range or
// a type the table does not list). SQL type 12 always gives the "VARCHAR" row.
const SQLTYPEINFO* QDBGetColumnType(QDBTABLEDEF* table, unsigned short index);
