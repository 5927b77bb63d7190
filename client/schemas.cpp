// The schema cache: one API_GetSchema per table or application per connection,
// report structures, and a table's application id. Only schemas that were read
// whole are kept: after any failure (the transport's, the service's, an
// unreadable reply) the cache is as it was, and the next statement asks again.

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
    // Entries that another layer's look-up left empty are fetched.
    if (cached != schemaCache.end() && cached->second.errcode == QDB_NO_ERROR) {
        st.errcode = cached->second.errcode;
        st.errtext = cached->second.errtext;
        st.errdetail = cached->second.errdetail;
        return;
    }
    InitRequest(st);
    fetchSchema(st, id, "API_GetSchema", id);
}

void QuickBaseClient::fetchSchema(requestState& st, const std::string& dbid, const char* action,
                                  const std::string& key) {
    qdbSchema read;
    schemaCacheExpatUserInfo info(&read);
    bindReplyRecord(info, st, ticket);
    PostParseXML(st, dbid, action, &info, startElementSchemaCache, endElementSchemaCache,
                 characterHandlerSchemaCache);
    if (st.errcode != QDB_NO_ERROR) return;
    read.errcode = st.errcode;
    read.errtext = st.errtext;
    read.errdetail = st.errdetail;
    schemaCache[key] = std::move(read);
}

void QuickBaseClient::getReportSchema(requestState& st, std::string dbid, std::string qid, std::string clist) {
    if (!isDBIDValid(dbid, st)) return;
    InitRequest(st);
    addParameter(st, "fmt", "structured");
    addParameter(st, "query", queryCriteria::recordIdQuery({0}));
    addParameter(st, "clist", clist);
    fetchSchema(st, dbid, "API_DoQuery", dbid + tableQidDelimiter + qid);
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
