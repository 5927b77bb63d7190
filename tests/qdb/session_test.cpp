// Opening a session without a request: the record's defaults, the option flags
// taken from the settings, the calling-program rules and the DBMS identity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/log_file.h"
#include "qdb/calling_program.h"
#include "qdb/table_def.h"
#include "sql/sqltype.h"
#include "tests/qdb/session_fixture.h"

// Opens sessions through the fixture and reads the resulting QDB back, to see what the open
// derives from the settings and from the calling program's name. Settings must be in place before
// open() runs, so each combination gets a Session of its own. The program name and the log path
// are set outside any session; the tests that override them do so before opening and pass null at
// the end. The log test also relies on the Session destructor, which closes the connection and so
// produces the closing line.
TEST(Session, NewRecordDefaults) {
    qdbtest::Session session;
    QDB* qdb = session.open();
    ASSERT_NE(qdb, nullptr);
    EXPECT_EQ(qdb->dbc, session.dbc);
    EXPECT_EQ(qdb->typeCount, 20);
    EXPECT_EQ(qdb->txnCapable, 2);
    EXPECT_EQ(qdb->defaultIsolation, 2);
    EXPECT_EQ(qdb->supportedIsolation, 2);
    EXPECT_TRUE(qdb->multipleTxn);
    EXPECT_FALSE(qdb->cursorsDeleted);
    EXPECT_EQ(qdb->currentStatement, nullptr);
    EXPECT_EQ(qdb->lastResult, 0);
    EXPECT_TRUE(qdb->aliases.empty());
    EXPECT_EQ(qdb->cache.client.userAgent, "Tolvex ODBC/6.21.9.77 (Macintosh)");
    EXPECT_TRUE(qdb->cache.cachedTables.empty());
}

// RAWUSERFIELD, TEXTNULL and ALLREVISIONS switch their flags on even with the value "0"; leaving
// them out keeps the flags off. A FILEPATH needs more than two characters to turn downloading on:
// "ab" does not, "abc" does. FILE then overrides it: URL turns downloading off, and BINARY selects
// binary files instead, with or without a path. The match is case-sensitive, so "binary" counts
// like "yes" and leaves downloading on.
TEST(Session, OptionFlagsFromSettings) {
    struct Case {
        std::map<std::string, std::string> settings;
        bool raw, textNull, download, binary, revisions;
        // clang-format off
    } cases[] = {
        {{}, false, false, false, false, false},
        {{{"RAWUSERFIELD", "0"}, {"TEXTNULL", "0"}, {"ALLREVISIONS", "0"}}, true, true, false, false, true},
        {{{"FILEPATH", "ab"}}, false, false, false, false, false},
        {{{"FILEPATH", "abc"}}, false, false, true, false, false},
        {{{"FILEPATH", "abc"}, {"FILE", "yes"}}, false, false, true, false, false},
        {{{"FILEPATH", "abc"}, {"FILE", "URL"}}, false, false, false, false, false},
        {{{"FILEPATH", "abc"}, {"FILE", "BINARY"}}, false, false, false, true, false},
        {{{"FILE", "BINARY"}}, false, false, false, true, false},
        {{{"FILEPATH", "abc"}, {"FILE", "binary"}}, false, false, true, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        qdbtest::Session session(c.settings);
        QDB* qdb = session.open();
        EXPECT_EQ(qdb->rawUserField, c.raw);
        EXPECT_EQ(qdb->textNull, c.textNull);
        EXPECT_EQ(qdb->downloadFiles, c.download);
        EXPECT_EQ(qdb->binaryFiles, c.binary);
        EXPECT_EQ(qdb->allRevisions, c.revisions);
    }
}

TEST(Session, CallingProgramRules) {
    struct Case {
        const char* name;
        std::string normalised;
        bool access, sqlServer, revit, backup;
        const char* version;
        short columnLimit;
        // clang-format off
    } cases[] = {
        {"", "", false, false, false, false, "6.21.9.77", 127},
        {"C:\\Office\\MSACCESS.EXE", "msaccess.exe", true, false, false, false, "6.21.9.77", 63},
        {"MSQRY32.EXE", "msqry32.exe", true, false, false, false, "6.21.9.77", 63},
        {"sqlservr.exe", "sqlservr.exe", false, true, false, false, "6.21.9.77", 127},
        {"C:\\x\\Revit.exe", "revit.exe", false, false, true, false, "6.21.9.77", 127},
        {"myrevit.exe", "myrevit.exe", false, false, false, false, "6.21.9.77", 127},
        {"TolvexBackup", "tolvexbackup", false, false, false, true, "6.21.9.77", 127},
        {"FMSERVER.EXE", "fmserver.exe", false, false, false, false, "5.6.23-log", 127},
        {"C:\\Apps\\FileMaker Pro\\fmp.exe", "fmp.exe", false, false, false, false, "6.21.9.77", 127},
        {"/opt/FileMaker/fmp", "/opt/filemaker/fmp", false, false, false, false, "5.6.23-log", 127},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Comes before the open, because the checks read the name and its flags from the opened
        // QDB.
        setCallingProgramNameForTesting(c.name);
        qdbtest::Session session;
        QDB* qdb = session.open();
        EXPECT_EQ(qdb->callingProgram, c.normalised) << c.name;
        EXPECT_EQ(qdb->msAccessCaller, c.access) << c.name;
        EXPECT_EQ(qdb->sqlServerCaller, c.sqlServer) << c.name;
        EXPECT_EQ(qdb->revitCaller, c.revit) << c.name;
        EXPECT_EQ(qdb->backupToolCaller, c.backup) << c.name;
        EXPECT_STREQ(QDBVersion(qdb), c.version) << c.name;
        // The shorter limit of 63 goes with the Access flag, which MSQRY32.EXE gets too; the table
        // name limit stays 127 for all the callers here.
        EXPECT_EQ(QDBMaxColumnNameLength(qdb), c.columnLimit) << c.name;
        EXPECT_EQ(QDBMaxTableNameLength(qdb), 127);
    }
    // Without this, later tests would run under the last case's name and see its version
    // 5.6.23-log.
    setCallingProgramNameForTesting(nullptr);
}

TEST(Session, Identity) {
    qdbtest::Session session(
        qdbtest::Settings{{"UID", "ann@example.com"}, {"QUICKBASESERVER", "https://Example.QuickBase.com/db/"}});
    QDB* qdb = session.open();
    EXPECT_EQ(QDBName(qdb), "Microsoft SQL Server");
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(QDBDriver(qdb), "libtolvex32.so");
    EXPECT_STREQ(QDBUser(qdb), "ann@example.com");
    // The expected value is read from the transport, so the test does not fix how the
    // QUICKBASESERVER text is turned into a server name.
    EXPECT_STREQ(QDBDatabase(qdb), qdb->cache.client.transport.server.c_str());
    EXPECT_FALSE(QDBCaseSensitive(qdb));
    EXPECT_EQ(TolvexProductName(), "Tolvex ODBC 2021 (32 and 64 bit Macintosh) for QuickBase");

    qdbtest::Session anonymous;
    // Without a UID the user is an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(QDBUser(anonymous.open()), "");
}

TEST(Session, ColumnTypeRows) {
    qdbtest::Session session(qdbtest::Settings{{"DOQUERYCHUNKSIZE", "250"}});
    // The fixture copies settings only as text, so the numeric member is filled in by hand before
    // the table definition is built.
    session.dbc->doQueryChunkSize = 250;
    QDB* qdb = session.open();
    QDBTABLEDEF table(qdb);
    EXPECT_EQ(table.reading.chunkSize, 250);
    EXPECT_EQ(table.reading.sortFields, "3");
    EXPECT_EQ(table.reading.sortOrder, "A");
    EXPECT_TRUE(table.pushDown.wherePushed);
    table.qdb = qdb;
    table.columns.resize(2);
    // Refers into the vector, so the columns must not be resized while it is in use.
    const QDBCOLUMNDEF& fresh = table.columns[0];
    EXPECT_EQ(fresh.sqlType, SQL_VARCHAR);
    EXPECT_EQ(fresh.columnSize, 0u);
    EXPECT_EQ(fresh.nullable, 1);
    EXPECT_EQ(fresh.updatable, 1);
    EXPECT_EQ(fresh.defaultText, "NULL");
    EXPECT_EQ(fresh.fieldKind, 3);
    table.columns[1].sqlType = SQL_INTEGER;
    // Set separately, because resizing the vector does not change this count.
    table.columnCount = 2;
    const SQLTYPEINFO* varchar = QDBGetColumnType(&table, 0);
    ASSERT_NE(varchar, nullptr);
    EXPECT_STREQ(varchar->TYPE_NAME, "VARCHAR");
    ASSERT_NE(QDBGetColumnType(&table, 1), nullptr);
    EXPECT_EQ(QDBGetColumnType(&table, 1)->DATA_TYPE, SQL_INTEGER);
    // Columns count from 0, so with two of them index 2 is the first past the end and gives null.
    EXPECT_EQ(QDBGetColumnType(&table, 2), nullptr);
    // No type row is found for this type, so null also comes back for an index in range.
    table.columns[1].sqlType = SQL_TYPE_TIMESTAMP;
    EXPECT_EQ(QDBGetColumnType(&table, 1), nullptr);
}

namespace {

// A file that cannot be opened reads as an empty text as well, so "" means missing or empty.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The inner blocks carry the test: a session closes at the end of its block, so the closing line
// can be checked only after it.
TEST(Session, LogApiWritesOpeningAndClosingLinesAlone) {
    // The process id keeps test runs going on at the same time from sharing a log.
    const std::string path = ::testing::TempDir() + "qdb_session_log_" + std::to_string(getpid()) + ".log";
    // The log is compared as a whole, so text left by an earlier run would break the checks.
    std::remove(path.c_str());
    setLogPathForTesting(path.c_str());
    {
        qdbtest::Session quiet;  // LOGAPI not set: nothing is written
        quiet.open();
    }
    EXPECT_EQ(fileText(path), "");
    {
        // The value "0" is enough to turn the log on, as the opening line shows.
        qdbtest::Session logged(qdbtest::Settings{{"LOGAPI", "0"}});
        logged.open();
        EXPECT_EQ(fileText(path), "Opening connection.\n");
    }
    EXPECT_EQ(fileText(path), "Opening connection.\nClosing connection.\n");
    std::remove(path.c_str());

    // A log file that cannot be written changes nothing else.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    {
        // A directory now stands at the log path, so it cannot be opened for writing, yet the
        // session must still open.
        qdbtest::Session logged(qdbtest::Settings{{"LOGAPI", "1"}});
        EXPECT_NE(logged.open(), nullptr);
    }
    rmdir(path.c_str());
    setLogPathForTesting(nullptr);
}
