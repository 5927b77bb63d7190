// What the lexer and the parser read and write while they parse one statement.
// A statement owns its context (STMT::parse) and binds it once to the fields
// of its own that other layers read too, so a parse writes them in place; a
// context made on its own keeps them in `own`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A whole text that the service layer answers itself, as the parse found it.
enum class ServiceForm : uint8_t {
    none,            // ordinary SQL
    systemVariable,  // "select @@word" of a known variable: formTable is its pseudo table
    bareNumber,      // "select <digits>": formNumber is its value
    catalogs,        // "select * from catalogs", which a direct execution lists as SQLTables does
};

struct ParseContext {
    // Where a context on its own keeps what a statement keeps in its fields.
    struct Fields {
        int32_t maxRows = 0;
        int32_t rowLimit = 0;
        int32_t depth = 0;
        bool openQuery = false;
        bool insertWithoutColumnList = false;
        bool singleTable = false;
    };
    Fields own;

    std::string detail;             // the message of the last refusal
    bool spacesAllowed = false;     // unquoted table names may run across single spaces
    const int32_t& maxRows;         // SQL_ATTR_MAX_ROWS; TOP and LIMIT stay within it
    int32_t& rowLimit;              // the row limit TOP or LIMIT sets
    int32_t& depth;                 // nesting levels of the rules in progress
    bool& openQuery;                // an ...OQ statement was read
    bool& insertWithoutColumnList;  // an INSERT named no columns
    bool& singleTable;              // an UPDATE or DELETE of one table
    // Where the rest of a batch begins, after the ";" that ended the statement.
    bool hasBatchRest = false;
    std::size_t batchRestOffset = 0;
    std::size_t batchRestLength = 0;
    // What the service layer answers of the text, read in the same parse; a
    // one-row answer is not SQL, so its parse still fails as any other text.
    ServiceForm form = ServiceForm::none;
    std::string formTable;  // the pseudo table of a system variable or a bare number
    int formNumber = 0;     // a bare number's value

    ParseContext()
        : maxRows(own.maxRows),
          rowLimit(own.rowLimit),
          depth(own.depth),
          openQuery(own.openQuery),
          insertWithoutColumnList(own.insertWithoutColumnList),
          singleTable(own.singleTable) {}
    ParseContext(const int32_t& maxRows, int32_t& rowLimit, int32_t& depth, bool& openQuery,
                 bool& insertWithoutColumnList, bool& singleTable)
        : maxRows(maxRows),
          rowLimit(rowLimit),
          depth(depth),
          openQuery(openQuery),
          insertWithoutColumnList(insertWithoutColumnList),
          singleTable(singleTable) {}
    ParseContext(const ParseContext&) = delete;
    ParseContext& operator=(const ParseContext&) = delete;
};
