/*
 * Reads a connection's settings by key and collects its secret values from the client, if there is
 * one, and the settings map.
 */
#include "qdb/connection_settings.h"

#include "qdb/connection_record.h"
#include "qdb/qdb.h"

std::string& setting(DBC* dbc, keys k) { return setting(dbc->settings, k); }

bool settingOn(DBC* dbc, keys k) { return !setting(dbc, k).empty(); }

std::vector<std::string> connectionSecrets(DBC* dbc) {
    if (!dbc) return {};
    std::vector<std::string> values;
    if (dbc->qdb) values = dbc->qdb->cache.client.secretValues();
    for (keys k : {keys::PWD, keys::APPTOKEN}) {
        auto it = dbc->settings.find(settingName(k));
        // Empty values are skipped, since an empty text would match at every position when
        // masking.
        if (it != dbc->settings.end() && !it->second.empty()) values.push_back(it->second);
    }
    return values;
}
