// The scalar functions' view of the connection: its server, its user id (asked
// of QuickBase once per connection), its newest record id and the last error.
#include "sql/exec/scalar_session.h"

#include "qdb/qdb.h"
#include "sql/statement_record.h"

namespace {

// A missing statement, connection or session gives null, which the callers answer with an empty
// text or 0.
QDB* sessionOf(STMT* stmt) { return stmt && stmt->dbc ? stmt->dbc->qdb : nullptr; }

}  // namespace

std::string StatementScalarSession::databaseName() {
    QDB* qdb = sessionOf(stmt_);
    const char* name = qdb ? QDBDatabase(qdb) : nullptr;
    return name ? name : "";
}

std::string StatementScalarSession::userId() {
    QDB* qdb = sessionOf(stmt_);
    if (!qdb) return "";
    // An id that is still empty after a load is asked for again on the next call.
    if (qdb->cache.client.uid.empty()) qdb->cache.client.loadUID(stmt_->request);
    return qdb->cache.client.uid;
}

double StatementScalarSession::lastRecordId() {
    QDB* qdb = sessionOf(stmt_);
    return qdb ? static_cast<double>(qdb->cache.lastRecordId) : 0.0;
}

std::string StatementScalarSession::lastError() {
    // The statement's own message comes first and is left in place. The environment's text is
    // cleared once read, so a second call does not report it again.
    if (!stmt_->error.message().empty()) return stmt_->error.message();
    ENV* env = stmt_->dbc ? stmt_->dbc->env : nullptr;
    if (!env) return "";
    std::string text = environmentText(env);
    setEnvironmentText(env, "");
    return text;
}

ScalarContext StatementScalarContext(STMT* stmt, ScalarSession* session) {
    ScalarContext context;
    DBC* dbc = stmt ? stmt->dbc : nullptr;
    // Any version other than ODBC 2 counts as 3.
    if (dbc && dbc->env) context.odbcVersion = dbc->env->odbcVersion == SQL_OV_ODBC2 ? 2 : 3;
    // The context points into the connection, so it must not outlive it.
    if (dbc) context.random = &dbc->randomState;
    context.session = session;
    return context;
}
