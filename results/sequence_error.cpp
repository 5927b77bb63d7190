/*
 * Turns the statement's state into one sentence saying why a call was refused, and records it
 * behind the call's name under the function-sequence code.
 */
#include "results/sequence_error.h"

#include <string>

#include "base/internal_codes.h"
#include "sql/statement_record.h"

SQLRETURN sequenceError(STMT* stmt, const char* call) {
    if (!stmt) return SQL_ERROR;
    // The first obstacle found wins: awaited data is reported ahead of an open result, and the
    // closing branch needs a parse tree without a result.
    const char* why =
        stmt->needData || stmt->needDataParam
            ? "data at execution is awaited: send it with SQLParamData and SQLPutData first"
        : stmt->resultKind != RESULT_NONE
            ? "a result set is open: fetch to its end or close the cursor (SQLCloseCursor) first"
        : stmt->cursorClosedByTransaction
            ? "the cursor was closed when the transaction ended (a commit under autocommit closes every "
              "cursor of the connection): close it and execute the statement again"
        : !stmt->parseTree ? "no statement has been prepared or executed on this handle"
                           : "no result set is open: execute a SELECT or a catalog function first";
    return stmt->error.set(TLVX_ERR_SEQUENCE, std::string(call) + ": " + why);
}
