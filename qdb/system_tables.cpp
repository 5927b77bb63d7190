// Running service statements (QDBExecute) and opening the pseudo tables they
// read (OpenMetaTable). Kinds and names are compared without regard to case,
// so that no spelling of a system table takes an ordinary table's road.
#include "qdb/system_tables.h"

#include "base/constants.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/service_answers.h"
#include "qdb/service_statement.h"
#include "qdb/system_columns.h"
#include "qdb/table_columns.h"
#include "qdb/table_def.h"
#include "qdb/table_names.h"
#include "qdb/statement_parts.h"

namespace {

// QDBExecute reports this code for every statement it is given, a flush included, as each answers
// with rows like a SELECT.
constexpr int16_t SQL_DIAG_SELECT_CURSOR_CODE = 85;

// The word after the last "~" of `name`, lower-cased, when it is one of
// `kinds`; empty otherwise.
std::string suffixOf(const std::string& name, std::initializer_list<const char*> kinds) {
    // The last tilde counts, so a report id in between does no harm: "bx1~7~Fields" yields
    // "fields". The whole rest must match, and a name without a tilde yields nothing.
    const size_t tilde = name.rfind('~');
    if (tilde == std::string::npos) return {};
    const std::string word = crushToLower(name.substr(tilde + 1));
    for (const char* kind : kinds)
        if (word == kind) return word;
    return {};
}

// "@@" and word characters, or "int".
bool oneRowKind(const std::string& kind) {
    if (kind == TOLVEX_RETURN_INTEGER) return true;
    // At least one character must follow the prefix: "@@" alone is refused, as is "@@a-b", while
    // "@@a_1" passes.
    if (kind.size() < 3 || kind[0] != '@' || kind[1] != '@') return false;
    for (size_t i = 2; i < kind.size(); ++i) {
        const char c = kind[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// The column name of a text system variable; empty for the integer ones.
std::string textVariableColumn(const std::string& kind) {
    // Holds pointers to the constants, not copies of them; the comparison below is by value and
    // exact in case.
    static const std::pair<const std::string*, const char*> columns[] = {
        {&TOLVEX_RETURN_TICKET_DBID, "Ticket"},
        {&TOLVEX_RETURN_NEW_TICKET_DBID, "Ticket"},
        {&TOLVEX_RETURN_SERVER_NAME_DBID, "ServerName"},
        {&TOLVEX_RETURN_VERSION_DBID, "Version"},
        {&TOLVEX_RETURN_MODULE_NAME_DBID, "ModuleName"},
        {&TOLVEX_RETURN_LATEST_CREATE_TABLE_DBID, "dbid"},
        {&TOLVEX_RETURN_UID, "uid"},
    };
    for (const auto& [name, column] : columns)
        if (kind == *name) return column;
    return {};
}

// Consumes the definition: it is destroyed here, `*result` is left unset, and the caller only
// passes the code on.
[[nodiscard]] short refuse(QDB* connection, QDBTABLEDEF* definition, const std::string& text,
                           const std::string& detail) {
    definition->request.errtext = text;
    definition->request.errdetail = detail;
    // Has to come before the delete, because the texts it reads are part of the definition.
    QDBSetErrorMessage(connection, definition->request, false);
    delete definition;
    return connection->lastResult;
}

// Hands the definition to the caller. The connection's code is cleared because it doubles as the
// result and may still hold an earlier failure.
short opened(QDB* connection, QDBTABLEDEF* definition, QDBTABLEDEF** result) {
    *result = definition;
    connection->lastResult = 0;
    return 0;
}

}  // namespace

// Folds only the letters A to Z; other bytes must be equal as they stand. Different lengths are
// settled first, which also keeps the index within both texts.
bool sameWord(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char a = text[i], b = word[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

void createSystemTableColumns(const std::string& name, const std::string& kind, QDBTABLEDEF* table,
                              QDBTABLEDEF** out) {
    // Only the last word of the name is the id: "My App Bx1~Vars" gives "bx1~vars", in the lower
    // case that systemTableResultName uses for the rows.
    const std::string dbid = crushToLower(getLastWord(name, " "));
    if (kind == "usersroles") createUsersRolesColumns(table, dbid);
    else
        createNameValueColumns(table, dbid, kind == "aliases" ? 0 : 1, "Name", "Value");
    *out = table;
}

// Tries the fixed names first, then the suffixes, and the running service statement last. Each
// path either hands over the definition or destroys it, so a caller must not use its own pointer
// after a failure.
short OpenMetaTable(QDB* connection, std::string& name, QDBTABLEDEF* definition, QDBTABLEDEF** result,
                    bool application) {
    if (sameWord(name, "MSysConf")) {
        createNameValueColumns(definition, name, 1, "Config", "nValue");
        return opened(connection, definition, result);
    }
    if (sameWord(name, "tables") || sameWord(name, "apps")) {
        createColumns(name, definition, result, tableColumns, "dbid");
        return opened(connection, definition, result);
    }
    const std::string perApplication = suffixOf(name, {"pages", "vars", "usersroles", "aliases"});
    if (!perApplication.empty()) {
        // Pages, variables and roles are read from the target directly, so it has to be an
        // application. Aliases are exempt because their rows are found through the table's
        // application.
        if (!application && perApplication != "aliases")
            return refuse(connection, definition, "Not a parent",
                          "Application " + perApplication +
                              " are not available on a table dbid, only on an application dbid.");
        createSystemTableColumns(name, perApplication, definition, result);
        return opened(connection, definition, result);
    }
    if (!suffixOf(name, {"fields"}).empty()) {
        createColumns(name, definition, result, fieldPropertyColumns, "fid");
        return opened(connection, definition, result);
    }
    if (!suffixOf(name, {"flush"}).empty()) {
        createSingleTextColumn(definition, "Flush_status");
        return opened(connection, definition, result);
    }
    // A one-row result is recognised by the kind of the current service statement, not by `name`.
    // With no statement, or one without a service part, the name is simply unknown.
    statementParts* statement = connection->currentStatement;
    QDBSTATEMENT* service = statement ? statement->serviceStatement : nullptr;
    if (service && oneRowKind(service->kind)) {
        const std::string column = textVariableColumn(service->kind);
        if (!column.empty()) {
            createSingleTextColumn(definition, column);
            return opened(connection, definition, result);
        }
        createSingleIntegerColumn(definition, service->kind);
        // createQuickBaseFields leaves the code alone on success, so an older code would look like
        // its failure in the test below.
        connection->lastResult = 0;
        createQuickBaseFields(connection, definition, service->kind, definition->dbid);
        // Nothing to delete here: on failure createQuickBaseFields has already destroyed the
        // definition and set the pointer to null.
        if (connection->lastResult != 0) return connection->lastResult;
        *result = definition;
        return connection->lastResult;
    }
    return refuse(connection, definition, "No such table", name + " does not exist.");
}

short QDBExecute(QDBSTATEMENT* statement, int* rowCount, int* dynamicFunctionCode) {
    // Without a statement the two outputs are not written either.
    if (!statement) return 0;
    QDB* qdb = statement->qdb;
    qdb->lastResult = 0;
    *rowCount = 0;
    *dynamicFunctionCode = SQL_DIAG_SELECT_CURSOR_CODE;
    if (statement->target.empty()) return 0;
    if (sameWord(statement->target, "MSysConf")) {
        // The configuration table is always empty.
        qdb->cache.tableComplete[statement->target] = true;
        return 0;
    }
    // The row writers append to this list and finish() counts it. Running a three-row statement
    // twice without clearing would report six rows.
    statement->recordIds.clear();
    statement->recordLoop = false;
    // answerSystemTable and the flush test compare exactly, so the case is folded once, here.
    const std::string kind = crushToLower(statement->kind);
    short result = 0;
    // The order decides the meaning: system table, flush, system variable, and whatever is left is
    // run as a record count.
    if (answerSystemTable(statement, kind, rowCount, result)) return result;
    qdb->cache.client.state.errcode = QDB_NO_ERROR;
    if (kind == "flush") return answerFlush(statement, rowCount);
    if (answerSystemVariable(statement, rowCount, result)) return result;
    return answerRecordCount(statement, rowCount);
}
