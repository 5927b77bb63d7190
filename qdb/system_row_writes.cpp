// Rows written to the system tables of variables, pages, users and roles and
// fields, sent at once: nothing of them waits for a commit, and a rollback
// cannot take them back.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/csv_write_cache.h"
#include "qdb/qdb.h"
#include "qdb/record_cache.h"
#include "qdb/service_statement.h"
#include "qdb/system_columns.h"
#include "qdb/table_def.h"
#include "qdb/statement_parts.h"

namespace {

// Turns one cached row of a system table into service requests. writeSystemTableRow clears the old
// error, gathers what the write needs in a rowWrite and picks the handler by the table's kind. The
// handlers read the row's cells by field id, send their requests through the shared client state,
// and finish with end, which turns an error code left in that state into the session's error and
// result. Since success is judged by that code alone, a handler must check failed() before a
// request that depends on the one before.
struct rowWrite {
    QDB* qdb;
    QuickBaseTableCache& cache;
    const qdbTableCache* records;
    int recordId;
    std::string target;

    // Ids other than 3 pass unchanged, so 0, -1 and -2 reach the extra cells that tell what the
    // row held when it was listed.
    std::string cell(int fid) const {
        std::string text;
        cache.getRawCellString(records, recordId, systemCellField(fid), text);
        return text;
    }
    bool failed() const { return cache.client.state.errcode != QDB_NO_ERROR; }
    // Records a failure; the schema of the target is fetched again by the next
    // read either way, so that it shows what the service now holds.
    short end(bool forgetSchema) {
        if (failed()) QDBSetErrorMessage(qdb, cache.client.state, false);
        if (forgetSchema) cache.client.schemaCache.erase(target);
        // Still the 0 set by writeSystemTableRow unless recording an error changed it.
        return qdb->lastResult;
    }
};

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Compares the listed member and role (cells -1 and -2) with those now in the row. Nothing listed
// means a new membership; the same user with another role means a role change; the rest is an add,
// followed by a removal if the user differs.
[[nodiscard]] short usersAndRoles(rowWrite& w) {
    QuickBaseTableCache& cache = w.cache;
    const std::string listedUser = w.cell(-1), listedRole = w.cell(-2);
    const std::string user = w.cell(2), role = w.cell(8), listedType = w.cell(1);
    // An id made of digits only counts as a group, whatever UserType says.
    const std::string kind = allDigits(user) ? "group" : listedType;
    if (user.empty() || role.empty()) {
        cache.client.state.errcode = QDB_ERROR_KEY_VIOLATION;
        cache.client.state.errtext = "Need both UserId and RoleId";
        cache.client.state.errdetail =
            "The usersroles table has a compound key of both the UserId and RoleId columns.";
        return w.end(true);
    }
    if (listedUser.empty() && listedRole.empty()) {
        cache.client.addUserOrGroupToRole(cache.client.state, w.target, user, role, kind);
    } else if (listedUser == user && listedRole != role) {
        // A group changes role in two requests, and the add is sent only if the removal went
        // through.
        if (kind == "group") {
            cache.client.removeUserOrGroupFromRole(cache.client.state, w.target, user, listedRole, kind);
            if (!w.failed()) cache.client.addUserOrGroupToRole(cache.client.state, w.target, user, role, kind);
        } else {
            cache.client.changeUserRole(cache.client.state, w.target, user, listedRole, role);
        }
    } else {
        // Adding comes first, so a refused add leaves the listed member in the role.
        cache.client.addUserOrGroupToRole(cache.client.state, w.target, user, role, kind);
        // Another member in the row: the listed one leaves the listed role, as
        // an UPDATE of the row means.
        if (!w.failed() && listedUser != user) {
            const std::string listedKind = allDigits(listedUser) ? "group" : listedType;
            cache.client.removeUserOrGroupFromRole(cache.client.state, w.target, listedUser, listedRole,
                                                   listedKind);
        }
    }
    return w.end(true);
}

short fields(rowWrite& w) {
    QuickBaseTableCache& cache = w.cache;
    std::map<std::string, std::string> properties;
    for (size_t i = 0; i < fieldPropertyColumns.size(); ++i) {
        const columnProperties& column = fieldPropertyColumns[i];
        if (!column.updatable) continue;
        const std::string value = w.cell(static_cast<int>(i) + 1);
        // Text properties are sent also when empty; the others only when given.
        if (value.empty() && column.sqlType != SQL_VARCHAR && column.sqlType != SQL_LONGVARCHAR) continue;
        properties[strcmpi(column.name.c_str(), "isunique") == 0 ? "unique" : column.name] = value;
    }
    std::string fid = w.cell(3);
    // An empty cell 0 marks a row with no field behind it yet: the field is added first, and its
    // new id replaces the one read from the row.
    if (w.cell(0).empty()) {
        const bool formula = crushToLower(w.cell(6)).find("virtual") != std::string::npos;
        const int made = cache.client.addField(cache.client.state, w.target, properties["label"], w.cell(5),
                                               formula);
        if (w.failed()) return w.end(false);
        fid = tos<int>(made);
    }
    cache.client.setFieldProperties(cache.client.state, w.target, fid, properties);
    // The detail has to be added before end, which passes the state on as the error.
    if (w.failed())
        cache.client.state.errdetail += " Field '" + w.cell(1) + "' with a field identifier (fid) " + fid;
    return w.end(true);
}

}  // namespace

short writeSystemTableRow(QDBTABLEDEF* table, int recordId, const std::string& kind) {
    QDB* qdb = table->qdb;
    statementParts* statement = qdb->currentStatement;
    QDBSTATEMENT* service = statement ? statement->serviceStatement : nullptr;
    QuickBaseTableCache& cache = qdb->cache;
    qdb->lastResult = 0;
    // A code left by an earlier request would make failed() report this write as failed.
    cache.client.state.errcode = QDB_NO_ERROR;
    cache.client.state.errtext.clear();
    cache.client.state.errdetail.clear();
    auto records = cache.tableCaches.find(table->dbid);
    rowWrite w{qdb, cache, records == cache.tableCaches.end() ? nullptr : &records->second, recordId,
               service ? service->target : std::string()};
    const std::string lower = crushToLower(kind);
    if (lower == "vars") {
        cache.client.setDBVar(cache.client.state, w.target, w.cell(1), w.cell(2));
        return w.end(true);
    }
    if (lower == "pages") {
        cache.client.addReplaceDBPage(cache.client.state, w.target, w.cell(1), w.cell(2));
        return w.end(false);
    }
    if (lower == "usersroles") return usersAndRoles(w);
    if (lower == "fields") return fields(w);
    // An unknown kind sends nothing and returns 4 without recording a message here.
    qdb->lastResult = 4;
    return 4;
}
