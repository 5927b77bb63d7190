// Table and field definitions: create and delete tables, set the key field,
// add and delete fields, and set field properties.
#include "client/client_util.h"
#include "client/quickbase_client.h"

// Each call is one request built up in the caller's requestState: check the dbid, InitRequest, add
// the parameters, then postSingleResult with the action and the name of the result wanted. A dbid
// that fails the check ends the call before anything is posted, giving an empty string or 0 where
// a value is returned. Methods that return nothing leave st as the caller's only view of the
// outcome.
std::string QuickBaseClient::createTable(requestState& st, const std::string& appDbid, std::string name) {
    if (!isDBIDValid(appDbid, st)) return std::string();
    InitRequest(st);
    addParameter(st, "tname", name);
    return postSingleResult(st, appDbid, "API_CreateTable", "newdbid");
}

void QuickBaseClient::deleteTable(requestState& st, std::string dbid) {
    if (!isDBIDValid(dbid, st)) return;
    InitRequest(st);
    // The empty result name fits a call that has no value to hand back.
    postSingleResult(st, dbid, "API_DeleteDatabase", "");
}

void QuickBaseClient::setKeyField(requestState& st, const std::string& dbid, std::string fid) {
    if (!isDBIDValid(dbid, st)) return;
    InitRequest(st);
    addParameter(st, "fid", fid);
    postSingleResult(st, dbid, "API_SetKeyField", "");
}

void QuickBaseClient::deleteField(requestState& st, const std::string& dbid, std::string fid) {
    if (!isDBIDValid(dbid, st)) return;
    InitRequest(st);
    addParameter(st, "fid", fid);
    postSingleResult(st, dbid, "API_DeleteField", "");
}

int QuickBaseClient::addField(requestState& st, const std::string& dbid, std::string label, std::string type,
                              bool isVirtual) {
    if (!isDBIDValid(dbid, st)) return 0;
    InitRequest(st);
    addParameter(st, "label", label);
    // Replaced before both the request and the error text use it, so a failed "int32" column is
    // reported as type 'float'.
    if (type == "int32") type = "float";
    if (isVirtual) addParameter(st, "mode", "virtual");
    addParameter(st, "type", type);
    std::string fid = postSingleResult(st, dbid, "API_AddField", "fid");
    if (st.errcode != QDB_NO_ERROR) {
        st.errdetail = "Creating column '" + label + "' of type '" + type +
                       "' caused the following error: " + st.errdetail;
    }
    // An empty id never reaches STOI; it becomes 0.
    return fid.empty() ? 0 : STOI(fid);
}

int QuickBaseClient::setFieldProperties(requestState& st, const std::string& dbid, std::string fid,
                                        std::map<std::string, std::string> properties) {
    if (!isDBIDValid(dbid, st)) return 0;
    InitRequest(st);
    addParameter(st, "fid", fid);
    // Keys go out unchanged as parameter names, in the map's sorted order; an empty map sends just
    // the fid.
    for (const auto& [name, value] : properties) addParameter(st, name, value);
    std::string result = postSingleResult(st, dbid, "API_SetFieldProperties", "fid");
    return result.empty() ? 0 : STOI(result);
}
