// The DBMS identity the driver reports through SQLGetInfo and the product name
// printed with some service failures. Pure reads of the session or fixed texts.
#include "qdb/qdb.h"

#include "base/settings_table.h"
#include "base/text_case.h"

std::string QDBName(QDB*) { return "Microsoft SQL Server"; }

const char* QDBVersion(QDB* qdb) {
    // FileMaker is told a version it accepts.
    std::string name = crushToLower(qdb ? qdb->callingProgram : std::string());
    if (name.find("filemaker") != std::string::npos || name.find("fmserv") != std::string::npos)
        return "5.6.23-log";
    return TOLVEX_VERSION.c_str();
}

const char* QDBDriver(QDB*) { return "libtolvex32.so"; }

const char* QDBDatabase(QDB* qdb) { return qdb->cache.client.transport.server.c_str(); }

const char* QDBUser(QDB* qdb) {
    auto uid = qdb->cache.client.settings.find(settingName(keys::UID));
    return uid == qdb->cache.client.settings.end() ? "" : uid->second.c_str();
}

short QDBMaxColumnNameLength(QDB* qdb) { return qdb && qdb->msAccessCaller ? 63 : 127; }

short QDBMaxTableNameLength(QDB*) { return 127; }

bool QDBCaseSensitive(QDB*) { return false; }

std::string TolvexProductName() {
    return std::string("Tolvex ODBC 20") + "21" + " (" + "32 and 64 bit" + " " + TOLVEX_PLATFORM +
           ") for QuickBase";
}
