// Unit tests of the settings merge: defaults without a data source, values
// from a data source section (a private odbc.ini), and the derived values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "odbc/handles.h"
#include "odbc/settings.h"

namespace {

// Fills the settings map of a DBC, runs loadODBCiniParameters on it and compares both the merged
// strings and the numeric fields derived from them. What the application gives must be in the map
// before that call, as the merge only fills what is absent or empty. The data source test points
// ODBCINI at a temporary file, so the section it reads is its own. The last test skips the merge
// and calls setDurationUnit directly.
class Settings : public ::testing::Test {
protected:
    ENV env;
    // Takes the address of env, so env has to stay declared first: members are constructed in
    // declaration order.
    DBC dbc{&env};

    void load(std::map<std::string, std::string> given) {
        for (auto& [k, v] : given) dbc.settings[k] = v;
        loadODBCiniParameters(&dbc);
    }
    std::string get(keys k) { return setting(&dbc, k); }
};

TEST_F(Settings, WithoutADataSourceEverySettingTakesItsDefault) {
    load({{"UNKNOWN", "kept"}});
    for (const auto& [key, row] : csKeys) {
        // Its value is derived from the password rather than taken from the row's default, so it
        // is checked on its own below.
        if (key == keys::PWDISPASSWORD) continue;
        EXPECT_EQ(row.second, get(key)) << row.first;
    }
    EXPECT_EQ("1", get(keys::PWDISPASSWORD));  // an empty PWD counts as a password
    EXPECT_EQ("kept", dbc.settings["UNKNOWN"]);
    EXPECT_EQ(1000, dbc.doQueryChunkSize);
    EXPECT_EQ(1000000, dbc.csvChunkSize);
    EXPECT_EQ(1, dbc.durationUnitMs);
    EXPECT_EQ(" day", dbc.durationSuffix);
}

TEST_F(Settings, PasswordKindFollowsLengthAndUserToken) {
    // The boundary is 20 characters: 20 still count as a password ("1"), 21 do not ("0"). A
    // USERTOKEN replaces PWD and forces "0" even over a given "1". Blanks around a password are
    // kept.
    struct Case {
        std::map<std::string, std::string> given;
        const char* pwd;
        const char* kind;
    } cases[] = {
        {{{"PWD", std::string(20, 'p')}}, "pppppppppppppppppppp", "1"},
        {{{"PWD", std::string(21, 'p')}}, "ppppppppppppppppppppp", "0"},
        {{{"PWD", "pw"}, {"PWDISPASSWORD", "1"}, {"USERTOKEN", "tok"}}, "tok", "0"},
        {{{"PWD", " blanks "}}, " blanks ", "1"},
    };
    for (const Case& c : cases) {
        // A new DBC for each case, since settings left by an earlier one would count as given.
        DBC fresh(&env);
        for (auto& [k, v] : c.given) fresh.settings[k] = v;
        loadODBCiniParameters(&fresh);
        EXPECT_EQ(c.pwd, fresh.settings["PWD"]);
        EXPECT_EQ(c.kind, fresh.settings["PWDISPASSWORD"]);
    }
}

TEST_F(Settings, NumbersAndUnitsAreDerived) {
    // Leading digits are enough for an offset ("90x" gives 90) and text without any gives 0. A
    // chunk size that is zero, negative or not a number falls back to 1000.
    struct Case {
        const char* timeZone;
        int offset;
        const char* doQuery;
        int chunk;
    } cases[] = {
        {"-300", -300, "250", 250},
        {"abc", 0, "0", 1000},
        {"90x", 90, "-5", 1000},
        {"", 0, "x", 1000},
    };
    for (const Case& c : cases) {
        DBC fresh(&env);
        fresh.settings["TIMEZONEOFFSET"] = c.timeZone;
        fresh.settings["DOQUERYCHUNKSIZE"] = c.doQuery;
        loadODBCiniParameters(&fresh);
        EXPECT_EQ(c.offset, fresh.timeZoneOffset) << c.timeZone;
        EXPECT_EQ(c.chunk, fresh.doQueryChunkSize) << c.doQuery;
    }
    load({{"CSVCHUNKSIZE", "500"}, {"DURATION", "minutes"}});
    EXPECT_EQ(500, dbc.csvChunkSize);
    EXPECT_EQ(60000, dbc.durationUnitMs);
    EXPECT_EQ(" min", dbc.durationSuffix);
}

TEST_F(Settings, ReadingAKeyWithoutARowReadsEmpty) {
    EXPECT_EQ("", setting(&dbc, static_cast<keys>(6)));
    EXPECT_EQ("", settingName(static_cast<keys>(38)));
    EXPECT_EQ(42u, csKeys.size());
}

// A data source section read through odbcinst from a private odbc.ini.
TEST_F(Settings, DataSourceValuesFillWhatTheApplicationDidNotGive) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/tolvex-settings-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string ini = std::string(dir) + "/odbc.ini";
    {
        // The inner scope closes the stream, so the text is on file before the section is read.
        std::ofstream out(ini);
        out << "[UnitDsn]\nDriver = x\nUID =  dsnuser  \nPWD = dsnpass\nAPPID = app1\n"
               "FLUSHONREWIND =\nUSEDSNCREDENTIALS = 0\n";
    }
    const char* previous = std::getenv("ODBCINI");
    // Copied before setenv, which may invalidate the text getenv returned; afterwards previous is
    // only tested for null, to tell an unset variable from an empty one.
    std::string saved = previous ? previous : "";
    setenv("ODBCINI", ini.c_str(), 1);

    load({{"DSN", "UnitDsn"}, {"UID", "appuser"}, {"APPID", ""}});
    EXPECT_EQ("dsnuser", get(keys::UID));  // USEDSNCREDENTIALS (any non-empty value)
    EXPECT_EQ("dsnpass", get(keys::PWD));
    EXPECT_EQ("app1", get(keys::APPID));      // an empty value given counts as not given
    EXPECT_EQ("", get(keys::FLUSHONREWIND));  // empty in the section: not the default
    EXPECT_EQ("lnunc", get(keys::FIELDNAMECHARACTERS));

    if (previous) setenv("ODBCINI", saved.c_str(), 1);
    else
        unsetenv("ODBCINI");
    std::remove(ini.c_str());
    rmdir(dir);
}

TEST(SettingsTest, DurationUnit) {
    ENV env;
    DBC dbc(&env);
    EXPECT_EQ(dbc.durationUnitMs, 1);
    // The cases share one DBC and their order matters: "fortnight" and "" match no unit and keep
    // the one set just before. Matching ignores case and finds a unit inside a longer word; with
    // two present, "weekdays" gives day and "min sec" gives sec.
    const struct {
        const char* value;
        int ms;
        const char* suffix;
    } cases[] = {{"HOURS", 3600000, " hour"},  {"fortnight", 3600000, " hour"}, {"min sec", 1000, " sec"},
                 {"Minutes", 60000, " min"},   {"weekdays", 86400000, " day"},  {"milliseconds", 1000, " sec"},
                 {"week", 604800000, " week"}, {"", 604800000, " week"}};
    for (const auto& c : cases) {
        setDurationUnit(c.value, &dbc);
        EXPECT_EQ(dbc.durationUnitMs, c.ms) << c.value;
        EXPECT_EQ(dbc.durationSuffix, c.suffix) << c.value;
    }
    // Locals are destroyed in reverse order, dbc before env, so this pointer is cleared while both
    // still exist.
    env.connections = nullptr;
}

}  // namespace
