// A connection opened in-process for the unit tests of the session layer: an
// ENV, a DBC with chosen settings and its QDB, and one statement. No request is
// sent unless a test asks for one (schemas can be planted in the cache instead).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "odbc/handles.h"
#include "qdb/qdb.h"
#include "tests/odbc/odbc_fixture.h"

namespace qdbtest {

using Settings = std::map<std::string, std::string>;

// The settings of a data source of the private odbc.ini, as a connect merges them.
inline Settings dataSource(const std::string& name, Settings extra = {}) {
    Settings s;
    for (auto& [key, value] : odbctest::sampleDsn(name)) s[key] = value;
    s.erase("Driver");
    s.erase("Description");
    s["PWDISPASSWORD"] = s["PWD"].size() <= 20 ? "1" : "0";
    for (auto& [key, value] : extra) s[key] = value;
    return s;
}

struct Session {
    ENV env;
    DBC* dbc;
    STMT* stmt = nullptr;

    Session() : Session(Settings{}) {}
    explicit Session(const Settings& settings) {
        dbc = new DBC(&env);
        dbc->settings["FIELDNAMECHARACTERS"] = "lnunc";
        for (auto& [name, value] : settings) dbc->settings[name] = value;
    }
    ~Session() {
        delete stmt;
        if (dbc->qdb) QDBClose(dbc->qdb);
        env.connections = nullptr;
        delete dbc;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the session and makes one statement; asserts success.
    QDB* open() {
        EXPECT_EQ(QDBOpen(dbc, false), 0) << dbc->errorMessage;
        stmt = new STMT(dbc);
        dbc->statements = stmt;
        return dbc->qdb;
    }

    // Plants a schema in the client's cache as if it had been fetched.
    qdbSchema& plantSchema(const std::string& dbid, const std::string& appId,
                           const std::string& name = "") {
        qdbSchema& schema = dbc->qdb->cache.schemaCache[dbid];
        schema.errcode = "0";
        schema.app_id = appId;
        schema.name = name;
        return schema;
    }
};

}  // namespace qdbtest
