// The deleted rows of the fields and users-and-roles system tables, carried
// out when a transaction commits: each row becomes one API_DeleteField or one
// role removal, sent by the field or membership the row named when it was
// deleted.
#include <string>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/qdb.h"
#include "qdb/transaction.h"
#include "qdb/writeback.h"

namespace {

// The pseudo table's kind, lower-cased, and the dbid in front of it.
void splitName(const std::string& name, std::string& target, std::string& kind) {
    target = name.substr(0, name.find('~'));
    size_t last = name.rfind('~');
    kind = last == std::string::npos ? std::string() : crushToLower(name.substr(last + 1));
}

}  // namespace

bool roleRemovalDone(const std::string& code) {
    return code == QDB_NO_ERROR || code == QDB_ERROR_NO_USER_IN_ROLE || code == QDB_ERROR_INVALID_GROUP_ID;
}

short QDBSendSystemDeletions(QDB* qdb, failedChanges failed) {
    qdb->lastResult = 0;
    QuickBaseTableCache& cache = qdb->cache;
    requestState& st = cache.client.state;
    for (auto entry = qdb->pendingSystemDeletes.begin(); entry != qdb->pendingSystemDeletes.end();) {
        std::string target, kind;
        splitName(entry->first, target, kind);
        const bool roles = kind == "usersroles";
        if (!roles && kind != "fields") {
            ++entry;
            continue;
        }
        std::vector<systemDeletion>& rows = entry->second;
        while (!rows.empty()) {
            const systemDeletion& row = rows.front();
            if (roles) cache.client.removeUserOrGroupFromRole(st, target, row.user, row.role, row.type);
            else
                cache.client.deleteField(st, target, row.fid);
            // A field that is gone already ("31") was deleted by an earlier attempt.
            if (!(roles ? roleRemovalDone(st.errcode) : st.ok() || st.errcode == QDB_ERROR_NO_SUCH_FIELD)) {
                size_t left = 0;
                for (const auto& [name, queued] : qdb->pendingSystemDeletes) left += queued.size();
                if (failed == failedChanges::discarded) {
                    st.errdetail += " " + tos(left) + " deletion(s) of system table rows were not made." +
                                    " Nothing of the statement stays pending.";
                    requestState kept = st;
                    QDBDiscardPending(qdb);
                    QDBSetErrorMessage(qdb, kept, false);
                } else {
                    st.errdetail += " " + tos(left) + " deletion(s) of system table rows stay pending for the " +
                                    "next commit. SQLEndTran with SQL_ROLLBACK discards what stays pending.";
                    QDBSetErrorMessage(qdb, st, false);
                }
                return qdb->lastResult;
            }
            rows.erase(rows.begin());
        }
        if (!roles) cache.client.schemaCache.erase(target);
        cache.tableCaches.erase(entry->first);
        cache.tableComplete[entry->first] = false;
        ++cache.changeCounters[entry->first];
        entry = qdb->pendingSystemDeletes.erase(entry);
    }
    return 0;
}
