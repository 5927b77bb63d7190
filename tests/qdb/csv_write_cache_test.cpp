// Duration cells between the connection's unit and the import's form.
#include <gtest/gtest.h>

#include <string>

#include "qdb/connection_record.h"
#include "qdb/csv_write_cache.h"

namespace {

TEST(DurationImport, MillisecondsGoAsSecondsAndComeBackExactly) {
    ENV env;
    DBC dbc(&env);  // no DURATION setting: milliseconds
    struct Case {
        const char* cell;
        const char* sent;
        const char* back;
    };
    const Case cases[] = {
        {"90000", "90 sec", "90000"},
        {"1.5", "0.0015 sec", "1.5"},
        {"-3600000", "-3600 sec", "-3600000"},
        {"0", "0 sec", "0"},
        {"7", "0.007 sec", "7"},
        {"+12000.50", "+12.0005 sec", "+12000.5"},
        {"1e5", "1e5 day", "1e5 day"},
        {"2 hours", "2 hours day", "2 hours day"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(durationForImport(dbc, c.cell), c.sent) << c.cell;
        EXPECT_EQ(durationFromImport(dbc, durationForImport(dbc, c.cell)), c.back) << c.cell;
    }
    // A unit of its own keeps its suffix and its count.
    dbc.durationUnitMs = 60000;
    dbc.durationSuffix = " min";
    EXPECT_EQ(durationForImport(dbc, "1.5"), "1.5 min");
    EXPECT_EQ(durationFromImport(dbc, "1.5 min"), "90000");
}

}  // namespace
