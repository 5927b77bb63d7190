// Opening and closing a connection's session: QDBOpen makes the QDB, detects the
// calling program, derives the option flags from the settings and loads the
// alias table named by ALIASDBID (the only request an open may send).
#include "qdb/qdb.h"

#include <curl/curl.h>

#include <mutex>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/internal_codes.h"
#include "base/text_case.h"
#include "client/query_string.h"
#include "qdb/calling_program.h"
#include "qdb/connection_record.h"
#include "qdb/connection_settings.h"
#include "qdb/identifiers.h"
#include "qdb/table_names.h"

namespace {

// libcurl's global state is set up once per process and never torn down: the
// host program may use libcurl itself, and cleanup is not safe while it does.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void detectCaller(QDB* qdb) {
    qdb->callingProgram = crushToLower(getLastWord(callingProgramName(), "\\"));
    const std::string& name = qdb->callingProgram;
    if (contains(name, "msaccess") || contains(name, "msqry32")) qdb->msAccessCaller = true;
    else if (contains(name, "sqlservr") || contains(name, "mssql"))
        qdb->sqlServerCaller = true;
    else if (name == "revit.exe")
        qdb->revitCaller = true;
    else if (contains(name, "tolvexbackup"))
        qdb->backupToolCaller = true;
}

void setOptionFlags(QDB* qdb, DBC* connection) {
    qdb->rawUserField = settingOn(connection, keys::RAWUSERFIELD);
    qdb->textNull = settingOn(connection, keys::TEXTNULL);
    const std::string file = setting(connection, keys::FILE);
    if (setting(connection, keys::FILEPATH).size() > 2 && file != "BINARY" && file != "URL")
        qdb->downloadFiles = true;
    else if (file == "BINARY")
        qdb->binaryFiles = true;
    qdb->allRevisions = settingOn(connection, keys::ALLREVISIONS);
}

[[nodiscard]] short failAliasLoad(QDB* qdb, requestState& request) {
    QDBSetErrorMessage(qdb, request, false);
    return qdb->lastResult;
}

// Reads every record of the alias table into the two alias maps.
[[nodiscard]] short loadAliasTable(QDB* qdb, DBC* connection) {
    const std::string dbid = setting(connection, keys::ALIASDBID);
    QuickBaseTableCache& cache = qdb->cache;
    requestState& request = cache.client.state;

    cache.client.getSchema(request, dbid);
    if (request.errcode != QDB_NO_ERROR) {
        request.errdetail += " Could not find alias table '" + dbid + "'.";
        return failAliasLoad(qdb, request);
    }

    int aliasFid = 0, dbidFid = 0;
    for (auto& [fid, properties] : cache.client.schemaCache[dbid].fields) {
        std::string label = crushToLower(properties["label"]);
        if (label == "alias") aliasFid = STOI(properties["@id"]);
        if (label == "dbid") dbidFid = STOI(properties["@id"]);
    }
    if (aliasFid == 0 || dbidFid == 0) {
        request.errdetail = std::string(aliasFid == 0 ? "Could not find 'Alias' column in '"
                                                      : "Could not find 'DBID' column in '") +
                            dbid + "'.";
        return failAliasLoad(qdb, request);
    }

    qdbTableCache& records = cache.tableCaches[dbid];
    cache.client.loadRecordMap(request, dbid, queryCriteria::everyRecord(), "a", "", "", &records, false,
                               settingOn(connection, keys::RAWUSERFIELD));
    if (request.errcode != QDB_NO_ERROR) {
        request.errdetail += " Could not access alias table '" + dbid + "'.";
        return failAliasLoad(qdb, request);
    }

    const std::string rule = setting(connection, keys::FIELDNAMECHARACTERS);
    std::string alias, target;
    for (int rid : records.ids()) {
        records.get(rid, aliasFid, alias);
        records.get(rid, dbidFid, target);
        std::string name = makeName(alias, qdb->msAccessCaller, 127, 63, rule, true);
        qdb->aliases[name] = target;
        qdb->dbidAliases[target] = name;
    }
    return 0;
}

}  // namespace

short QDBOpen(DBC* connection, bool /*promptAllowed*/) {
    initialiseCurlOnce();
    QDB* qdb = nullptr;
    try {
        qdb = new QDB(connection);
    } catch (...) {
        (void)connection->error.set(TLVX_ERR_NO_MEMORY);  // the caller fails the connect
        return 4;
    }
    connection->error.clearMessage();
    connection->qdb = qdb;
    qdb->dbc = connection;

    detectCaller(qdb);
    setOptionFlags(qdb, connection);
    QDBSetRequestTimeout(qdb, connection->connectionTimeout);

    if (!settingOn(connection, keys::ALIASDBID)) return 0;
    // The requests of a connect share the login timeout.
    qdb->cache.client.transport.beginLogin(connection->loginTimeout);
    const short rc = loadAliasTable(qdb, connection);
    qdb->cache.client.transport.endLogin();
    return rc;
}

void QDBSetRequestTimeout(QDB* session, uint32_t seconds) {
    session->cache.client.transport.requestSeconds = static_cast<long>(seconds);
}

short QDBClose(QDB* session) {
    delete session;
    return 0;
}
