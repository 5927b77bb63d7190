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
        if (dbc->qdb) {
            EXPECT_EQ(QDBClose(dbc->qdb), 0);
        }
        env.connections = nullptr;
        delete dbc;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the session and makes one statement; asserts success.
    QDB* open() {
        EXPECT_EQ(QDBOpen(dbc, false), 0) << dbc->error.message();
        stmt = new STMT(dbc);
        dbc->statements = stmt;
        return dbc->qdb;
    }

    // Plants a schema in the client's cache as if it had been fetched.
    qdbSchema& plantSchema(const std::string& dbid, const std::string& appId, const std::string& name = "") {
        qdbSchema& schema = dbc->qdb->cache.client.schemaCache[dbid];
        schema.errcode.assign(1, '0');
        schema.app_id = appId;
        schema.name = name;
        return schema;
    }
};

// A new text-field table in Project Tracker with the given labels and records
// (values in label order), made through the client; returns its dbid.
inline std::string makeTable(const std::vector<std::string>& labels,
                             const std::vector<std::vector<std::string>>& records) {
    qdbtest::Session setup(dataSource("QBEmu"));
    QuickBaseClient& c = setup.open()->cache.client;
    requestState s;
    std::string dbid = c.createTable(s, "bq8ptappx", "Aliases");
    EXPECT_EQ(s.errcode, "0") << s.errtext << " " << s.errdetail;
    std::vector<int> fids;
    for (const std::string& label : labels) {
        fids.push_back(c.addField(s, dbid, label, "text", false));
        EXPECT_EQ(s.errcode, "0") << s.errtext;
    }
    for (const auto& values : records) {
        std::map<int, std::string> fields;
        for (size_t i = 0; i < values.size(); ++i) fields[fids[i]] = values[i];
        c.AddRecord(s, dbid, fields, std::set<int>(fids.begin(), fids.end()), false);
        EXPECT_EQ(s.errcode, "0") << s.errtext << " " << s.errdetail;
    }
    return dbid;
}

}  // namespace qdbtest
