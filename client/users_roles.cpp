// Users and roles of an application: read them all, add or remove a user or
// group in a role, move a user between roles. Users may be given by e-mail
// address, which is first resolved to a user id.
#include "client/client_util.h"
#include "client/quickbase_client.h"
#include "client/user_reply.h"

// A text without "@" is taken as a user id and costs no lookup. On false the error stays in `st`,
// and the callers return without sending their own request.
bool QuickBaseClient::resolveUser(requestState& st, const std::string& user, std::string& userId) {
    userId = user;
    if (user.find('@') == std::string::npos) return true;
    userId = loadUID(st, user);
    return st.errcode == QDB_NO_ERROR;
}

void QuickBaseClient::getUserRoles(requestState& st, const std::string& appDbid, userPropertyMap* users,
                                   userPropertyMap* userRoles) {
    if (!isDBIDValid(appDbid, st)) return;
    // Both maps have the same type, and the constructor takes them in the opposite order to the
    // fields' declaration, so swapped arguments would still compile. The record is a local that
    // the handlers reach through a raw pointer, so parsing must end before this method returns.
    userRolesExpatUserInfo info(users, userRoles);
    bindReplyRecord(info, st, ticket);
    InitRequest(st);
    PostParseXML(st, appDbid, "API_UserRoles", &info, startElementUserRoles, endElementUserRoles,
                 characterHandlerUserRoles);
}

// Shared path of adding and removing: the two public methods differ just in the pair of action
// names they pass, the user's action first and the group's second.
void QuickBaseClient::sendRoleMembership(requestState& st, const std::string& appDbid, const std::string& user,
                                         const std::string& roleId, const std::string& kind,
                                         const char* userAction, const char* groupAction) {
    if (!isDBIDValid(appDbid, st)) return;
    std::string userId;
    if (!resolveUser(st, user, userId)) return;
    // Comes after resolveUser because the lookup works on the same request state; the parameters
    // below must belong to the membership request.
    InitRequest(st);
    addParameter(st, "roleid", roleId);
    // The match is exact and case-sensitive: another text, the empty one included, is treated as a
    // user. A group is sent under "gid" as the caller gave it, not as the resolved id.
    const bool group = kind == "group";
    if (group) addParameter(st, "gid", user);
    else
        addParameter(st, "userid", userId);
    postSingleResult(st, appDbid, group ? groupAction : userAction, "");
}

void QuickBaseClient::addUserOrGroupToRole(requestState& st, const std::string& appDbid, const std::string& user,
                                           const std::string& roleId, const std::string& kind) {
    sendRoleMembership(st, appDbid, user, roleId, kind, "API_AddUserToRole", "API_AddGroupToRole");
}

void QuickBaseClient::removeUserOrGroupFromRole(requestState& st, const std::string& appDbid,
                                                const std::string& user, const std::string& roleId,
                                                const std::string& kind) {
    sendRoleMembership(st, appDbid, user, roleId, kind, "API_RemoveUserFromRole", "API_RemoveGroupFromRole");
}

// Sends the old and the new role in one request instead of a removal followed by an addition.
// There is no kind parameter here: the value goes out as a user id.
void QuickBaseClient::changeUserRole(requestState& st, const std::string& appDbid, const std::string& user,
                                     const std::string& roleId, const std::string& newRoleId) {
    if (!isDBIDValid(appDbid, st)) return;
    std::string userId;
    if (!resolveUser(st, user, userId)) return;
    InitRequest(st);
    addParameter(st, "userid", userId);
    addParameter(st, "roleid", roleId);
    addParameter(st, "newroleid", newRoleId);
    postSingleResult(st, appDbid, "API_ChangeUserRole", "");
}
