// UserRoles replies: a user's id is its second attribute, a role's and an
// access level's their first; tags lacking them file under an empty id.
// Users' data elements are copied into each role entry as "user" + name.
#include "client/user_reply.h"

#include <cstring>

#include "client/client_util.h"

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A missing attribute comes back as null, and building a std::string from null is undefined, so it
// is turned into an empty id here.
std::string idText(const char** atts, int position) {
    const char* v = qbc::idAttribute(atts, "id", position);
    return v ? v : "";
}

}  // namespace

void startElementUserRoles(void* userData, const char* name, const char** atts) {
    auto* info = static_cast<userRolesExpatUserInfo*>(userData);
    info->elementName = name;
    // A line break inside a value must not clear the text gathered so far: for "a<BR/>b" the
    // pieces before and after it end up in one string, "ab".
    if (is(name, "BR")) return;
    info->text.clear();
    if (is(name, "role")) {
        info->inRole = true;
        info->roleId = idText(atts, 0);
        // The role flag and id are set before this exit, so the end handler can still file the
        // role's elements when just the users map is absent.
        if (!info->userRoles || !info->users) return;
        auto& role = (*info->userRoles)[info->userId + tableQidDelimiter + info->roleId];
        bool any = false;
        for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) {
            role[std::string("@") + atts[i]] = atts[i + 1];
            any = true;
        }
        if (any) {
            // Copies what is known of the user at this moment, so user elements that close after
            // the role's start tag are not in the entry. The key "@id" becomes "user@id" and
            // "name" becomes "username".
            for (const auto& [key, value] : (*info->users)[info->userId]) role["user" + key] = value;
        }
    } else if (is(name, "user")) {
        info->userId = idText(atts, 1);
        info->inUser = true;
        if (!info->users) return;
        auto& user = (*info->users)[info->userId];
        for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) user[std::string("@") + atts[i]] = atts[i + 1];
    } else if (is(name, "access")) {
        if (info->userRoles)
            (*info->userRoles)[info->userId + tableQidDelimiter + info->roleId]["@accessid"] = idText(atts, 0);
    } else if (is(name, "roles")) {
        info->inRoles = true;
    }
}

// Element text reaches the maps here, once the closing tag shows it is complete. The structural
// tags are tested before inRole and inUser, so a closing "role" or "user" changes state and is not
// stored as a data element.
void endElementUserRoles(void* userData, const char* name) {
    auto* info = static_cast<userRolesExpatUserInfo*>(userData);
    info->elementName = name;
    if (is(name, "user")) {
        info->inUser = false;
    } else if (is(name, "role")) {
        info->inRole = false;
    } else if (is(name, "roles")) {
        info->inRoles = false;
    } else if (is(name, "BR")) {
        // Returns before the name is cleared, so characters after the break still count as part of
        // the enclosing element.
        return;
    } else if (info->inRole) {
        if (info->userRoles)
            (*info->userRoles)[info->userId + tableQidDelimiter + info->roleId][name] = info->text;
    } else if (info->inUser && !info->inRoles) {
        if (info->users) (*info->users)[info->userId][name] = info->text;
    } else {
        info->storeShared(name, false);
    }
    // An empty name makes the character handler drop the white space between a closing tag and the
    // next opening one.
    info->elementName.clear();
}

// Expat may deliver one element's text in several calls and without a terminator, so the pieces
// are appended by length.
void characterHandlerUserRoles(void* userData, const char* s, int len) {
    auto* info = static_cast<userRolesExpatUserInfo*>(userData);
    if (!info->elementName.empty()) info->text.append(s, static_cast<size_t>(len));
}
