// Look-ups in the connection-setting table.
#include "base/settings_table.h"

const std::string& settingName(keys k) {
    // One shared empty string, so a key without a row still returns a reference that stays valid.
    static const std::string none;
    auto row = csKeys.find(k);
    return row == csKeys.end() ? none : row->second.first;
}

std::string& setting(std::map<std::string, std::string>& settings, keys k) { return settings[settingName(k)]; }
