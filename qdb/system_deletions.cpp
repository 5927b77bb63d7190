// The deleted rows of the fields and users-and-roles system tables, carried
// out when a transaction commits: each row becomes one API_DeleteField or one
// role removal. Their rows wait in the record cache under the same name
// ("<dbid>~fields", "<dbid>~usersroles"), which gives the ids to send.
#include <string>

#include "base/constants.h"
#include "qdb/qdb.h"
#include "qdb/transaction.h"

namespace {

// The pseudo table's kind, lower-cased, and the dbid in front of it.
void splitName(const std::string& name, std::string& target, std::string& kind)
{
    target = name.substr(0, name.find('~'));
    size_t last = name.rfind('~');
    kind = last == std::string::npos ? std::string() : QuickBaseClient::crushToLower(name.substr(last + 1));
}

}  // namespace

bool roleRemovalDone(const std::string& code)
{
    return code == QDB_NO_ERROR || code == QDB_ERROR_NO_USER_IN_ROLE || code == QDB_ERROR_INVALID_GROUP_ID;
}

short QDBSendSystemDeletions(QDB* qdb)
{
    qdb->errorCode = 0;
    QuickBaseTableCache& cache = qdb->cache;
    requestState& st = cache.state;
    for (auto entry = qdb->pendingSystemDeletes.begin(); entry != qdb->pendingSystemDeletes.end();) {
        std::string target, kind;
        splitName(entry->first, target, kind);
        const bool roles = kind == "usersroles";
        if (!roles && kind != "fields") {
            ++entry;
            continue;
        }
        auto rows = cache.tableCaches.find(entry->first);
        const qdbTableCache* records = rows == cache.tableCaches.end() ? nullptr : &rows->second;
        std::set<int>& ids = entry->second;
        for (auto id = ids.begin(); id != ids.end();) {
            std::string user, role, type, fid;
            bool sent = false;
            if (roles) {
                cache.getRawCellString(records, *id, 2, user);
                cache.getRawCellString(records, *id, 8, role);
                cache.getRawCellString(records, *id, 1, type);
                // A row no longer cached names nobody: there is nothing to send.
                if (!user.empty() || !role.empty()) {
                    cache.removeUserOrGroupFromRole(st, target, user, role, type);
                    sent = true;
                }
            } else {
                cache.getRawCellString(records, *id, 3, fid);
                if (!fid.empty()) {
                    cache.deleteField(st, target, fid);
                    sent = true;
                }
            }
            // A field that is gone already ("31") was deleted by an earlier attempt.
            if (sent && !(roles ? roleRemovalDone(st.errcode) : st.ok() || st.errcode == QDB_ERROR_NO_SUCH_FIELD)) {
                QDBSetErrorMessage(qdb, st, false);
                return qdb->errorCode;
            }
            id = ids.erase(id);
        }
        if (!roles)
            cache.schemaCache.erase(target);
        cache.tableCaches.erase(entry->first);
        cache.tableComplete[entry->first] = false;
        ++cache.changeCounters[entry->first];
        entry = qdb->pendingSystemDeletes.erase(entry);
    }
    return 0;
}
