// The users-and-roles reply family: fills the users map and the user-role map
// of an API_UserRoles reply (client/users_roles.cpp is its only user).
#pragma once

#include <map>
#include <string>

#include "client/reply_base.h"

using userPropertyMap = std::map<std::string, std::map<std::string, std::string>>;

struct userRolesExpatUserInfo : expatUserInfo {
    bool inUser = false;
    bool inRole = false;
    bool inRoles = false;
    std::string userId;
    std::string roleId;
    userPropertyMap* userRoles = nullptr;
    userPropertyMap* users = nullptr;

    userRolesExpatUserInfo(userPropertyMap* usersMap, userPropertyMap* userRolesMap)
        : userRoles(userRolesMap), users(usersMap) {}
    ~userRolesExpatUserInfo() = default;
};

void startElementUserRoles(void* userData, const char* name, const char** atts);
void endElementUserRoles(void* userData, const char* name);
void characterHandlerUserRoles(void* userData, const char* s, int len);
