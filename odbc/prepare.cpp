// SQLPrepare and the cursor-name entry points. A preparation replaces whatever
// the statement held before (tree, service statement, data-at-execution state
// and any batch rest), so nothing of an earlier text can run after a later one.
#include "odbc/prepare.h"

#include <string>

#include "base/helpers.h"
#include "base/internal_codes.h"
#include "convert/return_string.h"
#include "odbc/diagnostics.h"
#include "odbc/entry_guard.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/statement_parse.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "sql/service_prepare.h"
#include "sql/node.h"
#include "sql/node_access.h"
#include "sql/parse_context.h"
#include "sql/plan/check_and_plan.h"

namespace {

constexpr std::size_t CURSOR_NAME_MAX = 18;

void forgetBatchRest(STMT* stmt) {
    stmt->parse.hasBatchRest = false;
    stmt->parse.batchRestOffset = 0;
    stmt->parse.batchRestLength = 0;
}

// Gives every parameter marker what its value needs; 0 or a driver code. CHAR
// and BINARY markers get their buffers when a value arrives, sized to the
// value, so memory follows the values bound and not the number of markers.
[[nodiscard]] int allocateParameterBuffers(STMT* stmt) {
    SQLNODE* root = stmt->parseTree.root();
    for (SQLNODE* p = root ? AsRoot(root).firstParameter : nullptr; p; p = AsParameter(p).nextParameter) {
        std::size_t bytes = 0;
        switch (p->valueType) {
        case TLVX_NUMERIC: bytes = static_cast<std::size_t>(p->precision > 0 ? p->precision : 0) + 3; break;
        case TLVX_BINARY:
        case TLVX_CHAR:
        case TLVX_INTEGER:
        case TLVX_DOUBLE:
        case TLVX_DATE:
        case TLVX_TIME:
        case TLVX_TIMESTAMP: continue;
        case TLVX_UNTYPED: return CODE_PARAMETER_UNTYPED;
        default: return TLVX_ERR_NOT_SUPPORTED;
        }
        char* buffer = AllocateSpace(stmt->parseTree.slot(), bytes);
        if (!buffer) return TLVX_ERR_NO_MEMORY;
        AsParameter(p).valueText = buffer;
        p->value.text = buffer;
    }
    return 0;
}

// The first free "SQL_CUR_<n>" becomes the statement's cursor name.
void generateCursorName(STMT* stmt) {
    for (int n = 0; n < 2147483647; ++n) {
        std::string name = "SQL_CUR_" + tos(n);
        if (qdbSQLSetCursorName(stmt, reinterpret_cast<const unsigned char*>(name.c_str()), SQL_NTS) ==
            SQL_SUCCESS)
            return;
    }
}

// A new text has no row counts or positions yet.
void forgetCounts(STMT* stmt) {
    stmt->rowCount = -1;
    if (stmt->ird.rowsProcessedPtr) *static_cast<SQLULEN*>(stmt->ird.rowsProcessedPtr) = static_cast<SQLULEN>(-1);
    stmt->fetch.rowNumber = 0;
    stmt->rowStatusArray = nullptr;
    stmt->pendingOperation = PENDING_OPERATION_NONE;
}

// Fails whatever the code.
[[nodiscard]] SQLRETURN fail(STMT* stmt, int code) {
    (void)stmt->error.set(code);
    return SQL_ERROR;
}

// Steps after the text is in place. `batchTurn`: `text` is the rest of a batch,
// and sqlText becomes the statement's own part of it once it is parsed.
// `wholeBatch`: `text` is all of a direct execution's text, which may be the
// select of the catalogs (the parse says so, and nothing is prepared).
[[nodiscard]] SQLRETURN prepareText(STMT* stmt, std::string_view text, bool batchTurn, bool wholeBatch) {
    if (stmt->resultKind != RESULT_NONE || stmt->needData) {
        if (batchTurn) stmt->sqlText.assign(text);
        const SQLRETURN rc = sequenceError(
            stmt, batchTurn ? "SQLExecDirect, at a later statement of the batch" : "SQLPrepare");
        qdbCloseAfterFailure(stmt);
        return rc;
    }
    forgetBatchRest(stmt);
    qdbReleasePreparation(stmt);
    stmt->openQuery = false;
    stmt->needData = false;
    stmt->needDataParam = nullptr;
    stmt->putDataLength = -1;
    stmt->insertWithoutColumnList = false;

    QDB* qdb = stmt->dbc->qdb;
    if (!qdb) {
        forgetCounts(stmt);
        return fail(stmt, TLVX_ERR_SEQUENCE);
    }
    qdb->currentStatement = stmt;
    stmt->pushDown = statementPushDown{};
    // TOP and LIMIT of an earlier text must not cut this one: only SQL_MAX_ROWS stays.
    stmt->rowLimit = stmt->maxRows;
    int parsed = Parse(stmt, qdb, text.data(), text.size(), stmt->parseTree.slot());
    if (wholeBatch && stmt->parse.form == ServiceForm::catalogs) {
        // The caller lists the catalogs instead, as a catalog call that
        // leaves the counts to itself: nothing of the text stays prepared.
        qdbReleasePreparation(stmt);
        forgetBatchRest(stmt);
        stmt->error.clearCode();
        stmt->error.clearDetail();
        return SQL_SUCCESS;
    }
    forgetCounts(stmt);
    // A refusal is the statement's diagnostic; what follows decides on `parsed`.
    (void)stmt->error.set(parsed);
    if (!batchTurn && parsed == 0 && hasFurtherStatement(stmt, text)) {
        // SQLExecute runs one statement: the rest of the batch would be dropped.
        qdbReleasePreparation(stmt);
        forgetBatchRest(stmt);
        stmt->error.setDetail(
            "SQLPrepare: the text holds more than one statement (a batch separated by ';') and SQLExecute runs "
            "one; run the batch with SQLExecDirect, or prepare one statement at a time");
        return fail(stmt, TLVX_ERR_NOT_SUPPORTED);
    }

    std::string tableText;
    unsigned short count = 0;
    const ServiceAnswer answer = QDBPrepare(qdb, stmt, parsed, tableText, &stmt->serviceStatement, &count);
    if (batchTurn) {
        const ParseContext& found = stmt->parse;
        std::size_t own = found.hasBatchRest && found.batchRestOffset > 0 ? found.batchRestOffset - 1
                                                                          : text.size();
        stmt->sqlText.assign(text.substr(0, own));
    }
    if (!tableText.empty()) {
        // A one-row answer is read through the ordinary select of its pseudo
        // table: the text's own parse failure is no part of it.
        stmt->sqlText = "select * from " + tableText;
        stmt->parseTree.reset();
        SQLNODELIST* tree = nullptr;
        parsed = ParseSelectAllFrom(qdb, tableText, &tree);
        stmt->parseTree.reset(tree);
        (void)stmt->error.set(parsed, "");
    }
    if (answer == ServiceAnswer::NoMemory) {
        qdbReleasePreparation(stmt);
        return fail(stmt, TLVX_ERR_NO_MEMORY);
    }
    if (answer != ServiceAnswer::NotHere) {
        if (parsed == 0) {
            stmt->inTransaction = true;
        } else {
            QDBGetErrorMessage(qdb, stmt->error);
            return SQL_ERROR;
        }
    }
    if (parsed != 0) {
        qdbReleasePreparation(stmt);
        return SQL_ERROR;
    }

    SQLNODE* root = stmt->parseTree.root();
    int rc = CheckAndPlan(stmt, stmt->parseTree.slot(), root, QDBCaseSensitive(qdb));
    if (rc != 0) {
        qdbReleasePreparation(stmt);
        return fail(stmt, rc);
    }
    rc = allocateParameterBuffers(stmt);
    if (rc == TLVX_ERR_NO_MEMORY) qdbReleasePreparation(stmt);
    if (rc != 0) return fail(stmt, rc);

    SQLNODE* statement = root ? AsRoot(root).statement : nullptr;
    if (statement && statement->nodeKind == NODE_SELECT && stmt->cursorName.empty()) generateCursorName(stmt);
    stmt->error.clearCode();
    stmt->prepared = true;
    return SQL_SUCCESS;
}

void startCall(STMT* stmt) {
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    stmt->paramsetIndex = 0;
}

}  // namespace

SQLRETURN qdbSQLPrepare(STMT* stmt, const unsigned char* text, int length) {
    startCall(stmt);
    populateString(stmt->sqlText, text, length);
    // Parsed in place: sqlText is not touched until the parse is over.
    return prepareText(stmt, stmt->sqlText, false, false);
}

SQLRETURN qdbPrepareBatchStatement(STMT* stmt, std::string_view text, bool wholeBatch) {
    startCall(stmt);
    return prepareText(stmt, text, true, wholeBatch);
}

SQLRETURN qdbSQLSetCursorName(STMT* stmt, const unsigned char* name, short length) {
    if (!stmt) return SQL_ERROR;
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    std::string text;
    if (name) {
        if (length == SQL_NTS) text = reinterpret_cast<const char*>(name);
        else if (length > 0)
            text.assign(reinterpret_cast<const char*>(name), static_cast<std::size_t>(length));
    }
    if (text.empty() || text.size() > CURSOR_NAME_MAX) return fail(stmt, CODE_CURSOR_NAME_LENGTH);
    for (STMT* other = stmt->dbc->statements; other; other = other->next) {
        if (other != stmt && strcmpi(other->cursorName.c_str(), text.c_str()) == 0)
            return fail(stmt, CODE_CURSOR_NAME_TAKEN);
    }
    stmt->cursorName = std::move(text);
    return SQL_SUCCESS;
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLPrepare", stmt, [&] { return qdbSQLPrepare(stmt, text, length); });
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT h, SQLCHAR* name, SQLSMALLINT length) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLSetCursorName", stmt, [&] { return qdbSQLSetCursorName(stmt, name, length); });
}

SQLRETURN qdbSQLGetCursorName(STMT* stmt, SQLCHAR* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength) {
    stmt->error.clearCode();
    stmt->rowsAffected = 0;
    if (stmt->cursorName.empty()) generateCursorName(stmt);
    return stmt->error.set(ReturnString(buffer, bufferLength, nameLength, stmt->cursorName.c_str()));
}

TOLVEX_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT h, SQLCHAR* buffer, SQLSMALLINT bufferLength,
                                                 SQLSMALLINT* nameLength) {
    STMT* stmt = static_cast<STMT*>(h);
    return entryGuard("SQLGetCursorName", stmt,
                      [&] { return qdbSQLGetCursorName(stmt, buffer, bufferLength, nameLength); });
}
