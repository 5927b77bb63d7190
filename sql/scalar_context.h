// What the scalar functions need from the statement that runs them, kept apart
// from the statement so that they can be checked and run on their own: the
// error detail they write, the application's ODBC version, the connection's
// state (server, user, last record, last error), the random-number state and
// the evaluation of an argument expression.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/random_state.h"

struct SQLNODE;

// The connection's state that DATABASE, USER, IDENTITY and LASTERROR report.
struct ScalarSession {
    virtual ~ScalarSession() = default;
    virtual std::string databaseName() = 0;
    // The service user id, asked for when not yet known; empty when that failed.
    virtual std::string userId() = 0;
    virtual double lastRecordId() = 0;
    // The statement's error message, else the environment's text (then emptied).
    virtual std::string lastError() = 0;
};

struct ScalarContext {
    std::string detail;   // copied to the statement's error detail by the caller
    std::string message;  // a longer message some functions set (REPLACE)
    int odbcVersion = 3;  // 2 or 3: the date and time type codes to report
    RandomState* random = nullptr;
    ScalarSession* session = nullptr;
    // Where a text result longer than its call's buffer is kept whole, by
    // call node; unset: such a result is cut (1002).
    std::map<const void*, std::string>* wholeTexts = nullptr;
    // Evaluates an argument expression in place (the expression evaluator);
    // 0 or its code. Unset: arguments are already evaluated.
    std::function<int(SQLNODE*)> evaluate;
    // Checks and types an argument list (the semantic check); 0 or its code.
    std::function<int(SQLNODE*)> checkArguments;
};
