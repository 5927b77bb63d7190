// The connection state that DATABASE(), USER(), IDENTITY() and LASTERROR()
// report, read from the statement that runs them and its connection.
#pragma once

#include "sql/scalar_context.h"

struct STMT;

class StatementScalarSession final : public ScalarSession {
public:
    explicit StatementScalarSession(STMT* stmt) : stmt_(stmt) {}
    std::string databaseName() override;
    std::string userId() override;
    double lastRecordId() override;
    std::string lastError() override;

private:
    STMT* stmt_;
};

// A context for running scalar calls of the statement: its connection's
// session and random-number state and the application's ODBC version. The
// caller sets `evaluate`.
ScalarContext StatementScalarContext(STMT* stmt, ScalarSession* session);
