// Application pages and variables: read a page body, create or replace a
// page, set a variable.
#include "client/client_util.h"
#include "client/posting.h"
#include "client/quickbase_client.h"

// The service answers API_GetDBPage with the page itself, not an XML envelope:
// the body is the page, and failures come in the error headers and the status.
void QuickBaseClient::getDBPage(requestState& st, const std::string& appDbid, std::string pageName,
                                std::string& pageBody) {
    InitRequest(st);
    addParameter(st, "pagename", pageName);
    st.errcode.clear();
    // Prepares only: a setup failure is reported by the transfer below.
    (void)APIPostQDBAPI(st, apiPath(appDbid, "API_GetDBPage"));
    std::string body;
    const bool ok = downloadToString(st, body);
    if (st.errcode.empty()) st.errcode = QDB_NO_ERROR;
    if (ok && st.errcode == QDB_NO_ERROR) pageBody = body;
}

void QuickBaseClient::addReplaceDBPage(requestState& st, const std::string& appDbid, std::string pageName,
                                       const std::string& pageBody) {
    if (!isDBIDValid(appDbid, st)) return;
    InitRequest(st);
    addParameter(st, "pagename", pageName);
    addParameter(st, "pagebody", pageBody);
    addParameter(st, "pagetype", "1");
    postSingleResult(st, appDbid, "API_AddReplaceDBPage", "");
}

void QuickBaseClient::setDBVar(requestState& st, const std::string& appDbid, std::string varName,
                               std::string value) {
    if (!isDBIDValid(appDbid, st)) return;
    InitRequest(st);
    addParameter(st, "varname", varName);
    addParameter(st, "value", value);
    postSingleResult(st, appDbid, "API_SetDBVar", "");
}
