// The schema cache: one API_GetSchema per table or application per connection
// (refetched only after a transport failure or an unreadable reply, or when
// another layer left an empty entry), report structures, and a table's
// application id.

#include "client/client_util.h"
#include "client/query_string.h"
#include "client/quickbase_client.h"
#include "client/schema_reply.h"

void QuickBaseClient::getSchema(requestState& st, std::string id) {
    // "dbid~qid": a saved report's columns.
    const size_t tilde = id.find('~');
    const bool digits = tilde != std::string::npos && tilde + 1 < id.size() &&
                        id.find_first_not_of("0123456789", tilde + 1) == std::string::npos;
    if (digits && qbc::isDbidText(id, 0, tilde)) {
        const std::string dbid = id.substr(0, tilde);
        const std::string qid = id.substr(tilde + 1);
        getSchema(st, dbid);
        std::string clist;
        auto table = schemaCache.find(dbid);
        if (table != schemaCache.end()) {
            auto query = table->second.queries.find(STOI(qid));
            if (query != table->second.queries.end()) {
                auto property = query->second.find("qyclst");
                if (property != query->second.end()) clist = property->second;
            }
        }
        getReportSchema(st, dbid, qid, clist);
        return;
    }

    if (!isDBIDValid(id, st)) return;
    auto cached = schemaCache.find(id);
    // Entries left empty by another layer's look-up, or filled by a failed
    // transfer or an unreadable reply, are fetched again.
    if (cached != schemaCache.end() && !cached->second.errcode.empty() &&
        cached->second.errcode != QDB_ERROR_HTTP && cached->second.errcode != QDB_ERROR_XML_PARSING) {
        st.errcode = cached->second.errcode;
        st.errtext = cached->second.errtext;
        st.errdetail = cached->second.errdetail;
        return;
    }
    qdbSchema& entry = schemaCache[id];
    schemaCacheExpatUserInfo info(&entry);
    bindReplyRecord(info, st, ticket);
    InitRequest(st);
    PostParseXML(st, id, "API_GetSchema", &info, startElementSchemaCache, endElementSchemaCache,
                 characterHandlerSchemaCache);
    entry.errcode = st.errcode;
    entry.errtext = st.errtext;
    entry.errdetail = st.errdetail;
}

void QuickBaseClient::getReportSchema(requestState& st, std::string dbid, std::string qid,
                                      std::string clist) {
    if (!isDBIDValid(dbid, st)) return;
    qdbSchema& entry = schemaCache[dbid + tableQidDelimiter + qid];
    schemaCacheExpatUserInfo info(&entry);
    bindReplyRecord(info, st, ticket);
    InitRequest(st);
    addParameter(st, "fmt", "structured");
    addParameter(st, "query", queryCriteria::recordIdQuery({0}));
    addParameter(st, "clist", clist);
    PostParseXML(st, dbid, "API_DoQuery", &info, startElementSchemaCache, endElementSchemaCache,
                 characterHandlerSchemaCache);
    entry.errcode = st.errcode;
    entry.errtext = st.errtext;
    entry.errdetail = st.errdetail;
}

std::string QuickBaseClient::getAppDBID(requestState& st, std::string dbid) {
    getSchema(st, dbid);
    if (st.errcode != QDB_NO_ERROR) return std::string();
    auto it = schemaCache.find(dbid);
    return it == schemaCache.end() ? std::string() : it->second.app_id;
}

bool QuickBaseClient::isFileField(const std::string& dbid, int fid) const {
    auto table = schemaCache.find(dbid);
    if (table == schemaCache.end()) return false;
    auto field = table->second.fields.find(fid);
    if (field == table->second.fields.end()) return false;
    auto type = field->second.find("@field_type");
    return type != field->second.end() && type->second == "file";
}
