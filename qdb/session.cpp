// Construction and destruction of the connection's session record QDB: the
// transaction properties it reports, the user agent its client sends, and the
// LOGAPI lines written when it is made and freed.
#include "qdb/qdb.h"

#include "client/api_log.h"
#include "odbc/handles.h"
#include "odbc/settings.h"
#include "results/sqltype.h"

namespace {

std::string userAgentText() { return TOLVEX_ODBC + TOLVEX_VERSION + " (" + TOLVEX_PLATFORM + ")"; }

bool logApi(QuickBaseTableCache& cache) { return !cache.setting(settingName(keys::LOGAPI)).empty(); }

}  // namespace

QDB::QDB(DBC* connection)
    : typeCount(NumTypes()), typeTable(lpSQLTypes), cache(userAgentText(), connection) {
    if (logApi(cache)) apiLogLine("Opening connection.");
}

QDB::~QDB() {
    if (logApi(cache)) apiLogLine("Closing connection.");
}
