// Reading a connection's settings and the merge a connect runs: application
// values, then the data source's odbc.ini section (through odbcinst), then the
// csKeys defaults, followed by the derived credentials, units and chunk sizes.
#include "odbc/settings.h"

#include <odbcinst.h>

#include <mutex>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/text_case.h"
#include "convert/return_string.h"
#include "odbc/handles.h"
#include "qdb/qdb.h"

void getODBCiniParameter(DBC* dbc, std::string name, std::string defaultValue) {
    std::string& value = dbc->settings[name];
    if (!value.empty()) return;
    const std::string& dsn = setting(dbc, keys::DSN);
    if (!dsn.empty()) {
        char buffer[256] = {};
        SQLGetPrivateProfileString(dsn.c_str(), name.c_str(), defaultValue.c_str(), buffer, 255, ODBC_INI.c_str());
        buffer[255] = '\0';
        value = buffer;
    } else {
        value = defaultValue;
    }
    stripLeadingTrailingWhiteSpace(value);
}

// odbcinst keeps the path of the system ini in a static buffer that every
// lookup rewrites, so connections opened at once on several threads must not
// read it side by side.
static std::mutex odbcinstLock;

void loadODBCiniParameters(DBC* dbc) {
    {
        std::lock_guard<std::mutex> guard(odbcinstLock);
        for (const auto& [key, row] : csKeys) getODBCiniParameter(dbc, row.first, row.second);

        if (settingOn(dbc, keys::USEDSNCREDENTIALS)) {
            setting(dbc, keys::UID).clear();
            getODBCiniParameter(dbc, settingName(keys::UID), "");
            setting(dbc, keys::PWD).clear();
            getODBCiniParameter(dbc, settingName(keys::PWD), "");
        }
    }

    std::string& pwdIsPassword = setting(dbc, keys::PWDISPASSWORD);
    if (pwdIsPassword.empty()) pwdIsPassword.assign(1, setting(dbc, keys::PWD).size() <= 20 ? '1' : '0');

    const std::string& userToken = setting(dbc, keys::USERTOKEN);
    if (!userToken.empty()) {
        setting(dbc, keys::PWDISPASSWORD).assign(1, '0');
        setting(dbc, keys::PWD) = userToken;
    }

    if (settingOn(dbc, keys::DURATION)) setDurationUnit(setting(dbc, keys::DURATION), dbc);

    if (settingOn(dbc, keys::TIMEZONEOFFSET)) dbc->timeZoneOffset = STOI(setting(dbc, keys::TIMEZONEOFFSET));

    if (settingOn(dbc, keys::DOQUERYCHUNKSIZE)) {
        int n = STOI(setting(dbc, keys::DOQUERYCHUNKSIZE));
        if (n > 0) dbc->doQueryChunkSize = n;
    }

    if (settingOn(dbc, keys::CSVCHUNKSIZE)) {
        int n = STOI(setting(dbc, keys::CSVCHUNKSIZE));
        if (n > 0) dbc->csvChunkSize = n;
    }
}

void setDurationUnit(std::string value, DBC* connection) {
    for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    static const struct {
        const char* word;
        int ms;
        const char* suffix;
        // clang-format off
    } units[] = {
        {"sec", 1000, " sec"},
        {"min", 60000, " min"},
        {"hour", 3600000, " hour"},
        {"day", 86400000, " day"},
        {"week", 604800000, " week"},
    };
    // clang-format on
    for (const auto& u : units) {
        if (value.find(u.word) != std::string::npos) {
            connection->durationUnitMs = u.ms;
            connection->durationSuffix = u.suffix;
            return;
        }
    }
}
