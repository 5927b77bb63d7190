// The report step of opening a table (see table_reports.h). The report comes
// from the table's cached schema; reading the table then applies its criteria
// and sort, and the column builder follows its column list.
#include "qdb/table_reports.h"

#include "client/quickbase_client.h"
#include "base/constants.h"
#include "base/helpers.h"
#include "qdb/open_table.h"
#include "qdb/qdb.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "base/text_case.h"
#include "qdb/statement_parts.h"

namespace {

bool isIdChar(char c) {
    // Capitals are folded by hand, so the result does not depend on the locale. The letters l and
    // o and the digits 0 and 1 end an id.
    char l = (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c;
    return (l >= 'a' && l <= 'z' && l != 'l' && l != 'o') || (c >= '2' && c <= '9');
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first "dbid~qid" in `text` (id characters in any case, then "~", then an
// optional "-" and digits), found in one pass.
bool findReport(const std::string& text, std::string& dbid, std::string& qid) {
    // From each tilde the id is read backwards and the number forwards: "Tasks bq7xk2~-5 x" gives
    // "bq7xk2" and "-5". A tilde lacking either side is passed over, as the first one in "~3
    // bq7~4" is.
    for (size_t tilde = text.find('~'); tilde != std::string::npos; tilde = text.find('~', tilde + 1)) {
        size_t start = tilde;
        while (start > 0 && isIdChar(text[start - 1])) --start;
        if (start == tilde) continue;
        size_t end = tilde + 1;
        if (end < text.size() && text[end] == '-') ++end;
        size_t digits = end;
        while (end < text.size() && isDigit(text[end])) ++end;
        if (end == digits) continue;
        dbid = text.substr(start, tilde - start);
        qid = text.substr(tilde + 1, end - tilde - 1);
        return true;
    }
    return false;
}

// The error is recorded from the table's own request, so that must come before the delete. The
// pointer is taken by reference so that the caller sees null and does not use the destroyed table.
reportStepResult fail(QDB* qdb, QDBTABLEDEF*& table, const std::string& text, const std::string& detail) {
    table->request.errtext = text;
    table->request.errdetail = detail;
    QDBSetErrorMessage(qdb, table->request, false);
    delete table;
    table = nullptr;
    return reportStepResult::FAILED;
}

// The letters after "so-" in a report's options, or empty.
std::string sortLetters(const std::string& options) {
    // An "so-" with no A or D after it does not end the search: "so-x.so-DA" gives "DA".
    for (size_t at = options.find("so-"); at != std::string::npos; at = options.find("so-", at + 1)) {
        size_t end = at + 3;
        while (end < options.size() && (options[end] == 'A' || options[end] == 'D')) ++end;
        if (end > at + 3) return options.substr(at + 3, end - at - 3);
    }
    return std::string();
}

}  // namespace

reportStepResult openReport(QDB* qdb, QDBTABLEDEF*& table, const std::string& name, std::string& dbid) {
    std::string tableDbid, qidText;
    if (!findReport(dbid, tableDbid, qidText)) return reportStepResult::CONTINUE;
    dbid = tableDbid;
    table->qid = STOI(qidText);
    // By now the suffix is already cut from `dbid`, so "bq7xk2~0" goes on as the plain table
    // "bq7xk2" with no report applied.
    if (table->qid == 0) return reportStepResult::CONTINUE;

    QuickBaseTableCache& cache = qdb->cache;
    cache.client.getSchema(table->request, dbid);
    // An error that checkForQuickBaseError does not confirm falls through; if no schema is cached
    // either, `query` stays null and the open ends as "No such report".
    if (table->request.errcode != QDB_NO_ERROR && checkForQuickBaseError(table)) {
        delete table;
        table = nullptr;
        return reportStepResult::FAILED;
    }
    const std::string qid = tos(table->qid);
    auto schema = cache.client.schemaCache.find(dbid);
    // Points into the cached schema and is not owned, so the client's cache must not change while
    // it is in use.
    const std::map<std::string, std::string>* query = nullptr;
    if (schema != cache.client.schemaCache.end()) {
        auto found = schema->second.queries.find(table->qid);
        if (found != schema->second.queries.end()) query = &found->second;
    }
    if (!query) return fail(qdb, table, "No such report", "The report with a QID of " + qid + " does not exist.");
    // A report with no "qytype" at all is accepted as a table report.
    if (query->count("qytype") && schemaText(*query, "qytype") != "table")
        return fail(qdb, table, "Not a table report",
                    "The report with a QID of " + qid + " is not a table report.");

    const std::string columnList = schemaText(*query, "qyclst");
    table->reportView.criteria = schemaText(*query, "qycrit");
    table->reportView.columnIds = split(columnList, '.');
    // The phrase may stand anywhere in the name, in any case. It drops only the column choice; the
    // report's criteria and sort still apply.
    if (crushToLower(name).find("all columns please") != std::string::npos) table->reportView.columnIds.clear();
    statementParts* statement = qdb->currentStatement;
    if (statement && statement->serviceStatement) {
        // The service statement gets the report's full column list even when the ids were cleared
        // above, and the qid as it was written.
        statement->serviceStatement->reportColumns = columnList;
        statement->serviceStatement->target = dbid;
        statement->serviceStatement->qid = qidText;
    }
    table->reading.sortFields = schemaText(*query, "qyslst");
    std::string letters = sortLetters(schemaText(*query, "qyopts"));
    // Without sort letters the order already in the reading state stays, although the sort fields
    // were replaced.
    if (!letters.empty()) table->reading.sortOrder = letters;
    return reportStepResult::CONTINUE;
}
