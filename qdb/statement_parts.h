// The parts of a statement that the service layer reads and writes. STMT
// (sql/statement_record.h) is built on them, so that qdb/ works for a statement
// (QDB::currentStatement) without seeing the record above it.
#pragma once

#include "base/error_record.h"
#include "client/request_state.h"
#include "qdb/statement_catalog.h"
#include "qdb/statement_fetch.h"

struct DBC;
struct QDBSTATEMENT;

// What push-down left to the service.
struct statementPushDown {
    bool idsOnly = false;          // only record ids are needed
    bool wherePushedDown = false;  // the whole WHERE clause is evaluated by the service
    bool sortsPushedDown = false;  // the ORDER BY is evaluated by the service
    bool singleTable = false;      // the FROM clause (or UPDATE, DELETE) names one table
};

struct statementParts {
    DBC* dbc = nullptr;
    ErrorRecord error;
    QDBSTATEMENT* serviceStatement = nullptr;  // owned; freed with the preparation
    bool insertWithoutColumnList = false;      // set by the parser, cleared at each prepare
    requestState request;                      // the statement's own service request
    statementCatalog catalog;                  // catalog arguments and walk
    statementFetch fetch;                      // cursor and get-data position
    statementPushDown pushDown;

    explicit statementParts(DBC* owner) : dbc(owner) {}
};
