// The connection-string reader and the settings merge of a connect: any text
// is read without fault, the output string reads back to the same settings,
// and the merge (defaults, derived values) accepts whatever was read.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/settings_table.h"
#include "odbc/connect.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/settings.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool plainKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

DBC* connection() {
    static DBC* dbc = [] {
        SQLHENV env = nullptr;
        SQLHDBC made = nullptr;
        (void)qdbSQLAllocEnv(&env);
        (void)qdbSQLAllocConnect(static_cast<ENV*>(env), &made);
        return static_cast<DBC*>(made);
    }();
    return dbc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> settings;
    (void)parseConnectionString(text, settings);

    std::map<std::string, std::string> again;
    (void)parseConnectionString(outputConnectionString(settings), again);
    for (const auto& [key, value] : settings) {
        if (!plainKey(key) || value.empty() || key == "DSN" || key == "DRIVER") continue;
        auto back = again.find(key);
        FUZZ_CHECK(back != again.end() && back->second == value);
    }

    // The merge, without a data source (no odbc.ini is read).
    DBC* dbc = connection();
    dbc->settings = settings;
    setting(dbc, keys::DSN).clear();
    loadODBCiniParameters(dbc);
    return 0;
}
