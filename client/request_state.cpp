// The client of one connection: construction from the settings, the start of
// every request with its credential parts, and the session ticket.
#include <string>
#include <vector>

#include "client/client_util.h"
#include "client/multipart.h"
#include "client/quickbase_client.h"

// Sets up a client from its settings and starts its requests. The constructor takes the ticket and
// application token into members, which the setters can replace later, while InitRequest looks up
// the user id and password for each request and adds the credential parts ahead of the operation's
// own.
QuickBaseClient::QuickBaseClient(std::string userAgent_, std::map<std::string, std::string>& settings_)
    : userAgent(std::move(userAgent_)), settings(settings_), transport(settings_, state) {
    adminOnly = !qbc::settingOf(settings, keys::ADMINONLY).empty();
    ticket = qbc::settingOf(settings, keys::TICKET);
    const std::string token = qbc::settingOf(settings, keys::APPTOKEN);
    if (!token.empty()) setAppToken(token);
}

QuickBaseClient::~QuickBaseClient() = default;

std::string QuickBaseClient::setting(const std::string& name) const {
    auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
}

// Holds the values of this moment: a reply may replace the ticket, after which an earlier list is
// out of date.
std::vector<std::string> QuickBaseClient::secretValues() const {
    std::vector<std::string> values;
    for (const std::string& value : {qbc::settingOf(settings, keys::PWD), appToken, ticket})
        if (!value.empty()) values.push_back(value);
    return values;
}

void QuickBaseClient::InitRequest(requestState& st) {
    st.errcode = QDB_NO_ERROR;
    // Cleared so that a failure of the previous request is not taken for one of this request.
    st.undelivered = false;
    multipart::start(st);
    st.responseContentType.clear();

    const std::string pwdIsPassword = qbc::settingOf(settings, keys::PWDISPASSWORD);
    // A held ticket takes the place of the user's credentials; with neither a ticket nor a user
    // id, no sign-in part is added.
    if (!ticket.empty()) {
        addParameter(st, "ticket", ticket);
    } else if (!qbc::settingOf(settings, keys::UID).empty()) {
        // With "0" the password setting is sent as the user token, and the user id only has to be
        // non-empty; other values, an empty one included, send name and password.
        if (pwdIsPassword == "0") {
            addParameter(st, "usertoken", qbc::settingOf(settings, keys::PWD));
        } else {
            addParameter(st, "username", qbc::settingOf(settings, keys::UID));
            addParameter(st, "password", qbc::settingOf(settings, keys::PWD));
        }
    }
    // Independent of the branch above, so the application token also accompanies a ticket.
    if (pwdIsPassword == "1") addParameter(st, "apptoken", appToken);
}

void QuickBaseClient::addParameter(requestState& st, const std::string& name, const std::string& value) {
    multipart::appendPart(st, name, value);
}

std::string QuickBaseClient::getTicket() { return ticket; }

void QuickBaseClient::setTicket(const std::string& newTicket) { ticket = newTicket; }

void QuickBaseClient::setAppToken(const std::string& token) { appToken = token; }
