// The service statement's life: made by QDBPrepare (sql/service_prepare.h),
// given its parameters, freed with the statement's preparation.
#include "qdb/service_statement.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "qdb/qdb.h"

QDBSTATEMENT::QDBSTATEMENT(QDB* connection) : qdb(connection) {}

QDBSTATEMENT::~QDBSTATEMENT() = default;

ServiceAnswer QDBParameter(QDBSTATEMENT* statement, unsigned short number, short cType, void* value, long length) {
    QDB* qdb = statement->qdb;
    auto refuse = [&] {
        if (qdb) qdb->lastResult = answerCode(ServiceAnswer::Refused);
        return ServiceAnswer::Refused;
    };
    if (qdb) qdb->lastResult = answerCode(ServiceAnswer::Done);
    if (cType != SQL_C_CHAR || length > 255) return refuse();
    if (length == SQL_NULL_DATA) length = 0;
    std::string text = value ? static_cast<const char*>(value) : "";
    switch (number) {
    case 1:
        statement->parameter1 = std::move(text);
        statement->parameter1Length = length;
        return ServiceAnswer::Done;
    case 2:
        statement->parameter2 = std::move(text);
        statement->parameter2Length = length;
        return ServiceAnswer::Done;
    default: return refuse();
    }
}

short QDBFreeStatement(QDBSTATEMENT* statement) {
    if (!statement) return 0;
    if (QDB* qdb = statement->qdb) {
        qdb->lastResult = 0;
        // A ticket is a bearer secret: its row leaves the cache with its statement.
        for (const std::string* secret : {&TOLVEX_RETURN_TICKET_DBID, &TOLVEX_RETURN_NEW_TICKET_DBID})
            if (statement->target == *secret) qdb->cache.tableCaches.erase(*secret);
    }
    delete statement;
    return 0;
}
