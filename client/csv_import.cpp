// Bulk writes: CSV import of a table's pending rows and purge by query.
// Each call is one request; chunking and retries are the write-back's work.
#include "client/client_util.h"
#include "client/quickbase_client.h"

int QuickBaseClient::importFromCSV(requestState& st, const std::string& dbid, const std::string& csv,
                                   const std::string& clist, const std::string& mergeFieldId) {
    InitRequest(st);
    addParameter(st, "msInUTC", "1");
    // Percents are read as fractions; without PERCENTTIMES100 they are written
    // so too, and the service takes a bare number as a percent unless told.
    if (setting("PERCENTTIMES100").empty()) addParameter(st, "decimalPercent", "1");
    addParameter(st, "records_csv", csv);
    addParameter(st, "clist", clist);
    if (!mergeFieldId.empty()) addParameter(st, "mergeFieldId", mergeFieldId);
    std::string rid = postSingleResult(st, dbid, "API_ImportFromCSV", "rid");
    if (st.errcode != QDB_NO_ERROR || rid.empty()) return 0;
    return STOI(rid);
}

int QuickBaseClient::purgeRecords(requestState& st, const std::string& dbid, std::string query) {
    InitRequest(st);
    addParameter(st, "query", query);
    std::string deleted = postSingleResult(st, dbid, "API_PurgeRecords", "num_records_deleted");
    return deleted.empty() ? 0 : STOI(deleted);
}
