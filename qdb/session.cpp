// Construction and destruction of the connection's session record QDB: the
// transaction properties it reports, the user agent its client sends, and the
// LOGAPI lines written when it is made and freed.
#include "qdb/qdb.h"

#include "base/log_file.h"
#include "qdb/connection_settings.h"
#include "qdb/type_table.h"

namespace {

std::string userAgentText() { return TOLVEX_ODBC + TOLVEX_VERSION + " (" + TOLVEX_PLATFORM + ")"; }

// The line alone, no time stamp; an unwritable log file is passed over silently.
void logSessionLine(const QuickBaseTableCache& cache, const char* line) {
    if (cache.client.setting(settingName(keys::LOGAPI)).empty()) return;
    appendToLog(line);
}

}  // namespace

QDB::QDB(DBC* connection) : typeCount(NumTypes()), typeTable(lpSQLTypes), cache(userAgentText(), connection) {
    logSessionLine(cache, "Opening connection.\n");
}

QDB::~QDB() { logSessionLine(cache, "Closing connection.\n"); }
