// Sign-in, the signed-in user's identity and the check of table ids, plus the
// single-result post that most operations share.

#include "client/client_util.h"
#include "client/quickbase_client.h"
#include "client/reply_base.h"

// Signs in, looks up users and checks table ids, and holds the one-value post that other
// operations share. That post expects InitRequest and the caller's parts to have come first, and
// the caller to check st.errcode before using the text. Replies are read into a local record bound
// to the request state and the client's ticket, so a ticket element in a reply updates the client
// directly.
std::string QuickBaseClient::postSingleResult(requestState& st, const std::string& id, const std::string& action,
                                              const std::string& targetElement) {
    singleResultExpatUserInfo info;
    bindReplyRecord(info, st, ticket);
    info.targetElement = targetElement;
    PostParseXML(st, id, action, &info, startElementSingleResult, endElementSingleResult,
                 characterHandlerSingleResult);
    return info.result;
}

bool QuickBaseClient::isDBIDValid(std::string dbid, requestState& st) {
    // Characters are checked before length, so an id wrong in both ways is reported for its
    // characters.
    if (!qbc::isDbidText(dbid)) {
        qbc::setError(st, QDB_ERROR_INVALID_DBID, "Invalid DBID",
                      "The table identifier '" + dbid +
                          "' can only contain characters 'a' through 'k', 'm', 'n', 'p' through 'z' "
                          "and '2' through '9'.");
        return false;
    }
    // Both limits are accepted: 6 and 13 characters pass, 5 and 14 fail.
    if (dbid.size() < 6 || dbid.size() > 13) {
        qbc::setError(st, QDB_ERROR_INVALID_DBID, "Invalid DBID",
                      "The table identifier '" + dbid + "' must be between 6 and 13 characters in length.");
        return false;
    }
    // Success leaves the state untouched; an error code already in it stays.
    return true;
}

std::string QuickBaseClient::authenticate(requestState& st) {
    InitRequest(st);
    std::string userId = postSingleResult(st, "main", "API_Authenticate", "userid");
    if (st.errcode != QDB_NO_ERROR) return std::string();
    // Reached only on success, so a failed sign-in keeps the former user id.
    uid = userId;
    // The ticket was stored by the end-tag handler during the post, through the bound pointer.
    return ticket;
}

std::string QuickBaseClient::loadUID(requestState& st) { return loadUID(st, std::string()); }

std::string QuickBaseClient::loadUID(requestState& st, const std::string& email) {
    InitRequest(st);
    // The id sought is an attribute, which postSingleResult does not hand back, so the record is
    // kept here, with no target element.
    singleResultExpatUserInfo info;
    bindReplyRecord(info, st, ticket);
    if (!email.empty()) addParameter(st, "email", email);
    PostParseXML(st, "main", "API_GetUserInfo", &info, startElementSingleResult, endElementSingleResult,
                 characterHandlerSingleResult);
    if (st.errcode != QDB_NO_ERROR) return std::string();
    auto it = info.attributes.find("id");
    // A reply without the attribute gives an empty id and no error.
    std::string found = it == info.attributes.end() ? std::string() : it->second;
    // A lookup by address names another user; only the caller's own lookup is the client's id.
    if (email.empty()) uid = found;
    return found;
}
