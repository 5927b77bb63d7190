// Cells of the emulator's Tasks table read as every SQL type through
// QDBGetData: text with its line breaks, pieces with truncation reported,
// numbers read whole, dates and times, durations in the DURATION unit, users,
// TEXTNULL, and file attachments as links, revision lists and binary content.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "odbc/settings.h"
#include "qdb/open_table.h"
#include "qdb/record_cache.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

const char* const TASKS = "bq8pttskx";

class CellReadingITest : public ::testing::Test {
protected:
    void SetUp() override { qbemu::reset(); }

    // Opens Tasks with every field needed and steps to record `rid`.
    QDBTABLEDEF* openOn(qdbtest::Session& s, int rid) {
        QDB* qdb = s.open();
        qdb->currentStatement = s.stmt;
        std::string name = TASKS;
        QDBTABLEDEF* table = nullptr;
        EXPECT_EQ(QDBOpenTable(qdb, name, false, &table), 0) << s.stmt->error.message();
        if (!table) return nullptr;
        for (const auto& column : table->columns) qdb->cache.addFIDToCList(table, column.fid);
        EXPECT_EQ(QDBRewind(table), 0);
        while (stepCode(QDBNextRecord(table, false)) == 0)
            if (table->reading.currentRecordId == rid) return table;
        ADD_FAILURE() << "record " << rid << " not met";
        return table;
    }

    static unsigned short col(QDBTABLEDEF* t, int fid) {
        return static_cast<unsigned short>(t->columnOfField(fid));
    }

    static std::string chars(QDBTABLEDEF* t, int fid, int64_t bufferLength = 512, int64_t offset = 0,
                             short* code = nullptr, int64_t* length = nullptr) {
        std::vector<char> buffer(static_cast<size_t>(std::max<int64_t>(bufferLength, 1)), '#');
        int64_t got = 0;
        short result = readCode(
            QDBGetData(t, col(t, fid), offset, CellForm::Text, buffer.data(), bufferLength, &got));
        if (code) *code = result;
        if (length) *length = got;
        if (got == SQL_NULL_DATA) return "(null)";
        if (result == 100 || bufferLength <= 0) return std::string();
        return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
    }
};

}  // namespace

TEST_F(CellReadingITest, TextNumbersDatesAndTimes) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = openOn(s, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(chars(t, 6), "Design the mill");
    EXPECT_EQ(chars(t, 7), "Gears first.\nThen the store.");  // <BR/> read as a line break
    EXPECT_EQ(chars(t, 3), "1");

    // Pieces: the application's buffer decides, and truncation is reported.
    short code = 0;
    int64_t length = 0;
    EXPECT_EQ(chars(t, 6, 7, 0, &code, &length), "Design");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(length, 15);
    EXPECT_EQ(chars(t, 6, 7, 6, &code, &length), " the m");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(chars(t, 6, 7, 12, &code, &length), "ill");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(length, 3);
    chars(t, 6, 7, 15, &code, &length);
    EXPECT_EQ(code, 100);

    double d = 0;
    int64_t len = 0;
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 10), 0, CellForm::Double, &d, 8, &len)), 0);
    EXPECT_DOUBLE_EQ(d, 12.5);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 10), 0, CellForm::WholeNumber, &d, 8, &len)),
              2);  // the fraction is dropped, and said
    EXPECT_DOUBLE_EQ(d, 12.0);
    SQL_NUMERIC_STRUCT n{};
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 10), 0, CellForm::Numeric, &n, sizeof(n), &len)), 0);
    EXPECT_EQ(n.scale, 1);
    EXPECT_EQ(n.val[0], 125);
    int64_t big = 0;
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 3), 0, CellForm::BigInt, &big, 8, &len)), 0);
    EXPECT_EQ(big, 1);
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 6), 0, CellForm::Double, &d, 8, &len)), 4);  // text is no number

    DATE_STRUCT date{};
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 13), 0, CellForm::Date, &date, 6, &len)), 0);
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 15);
    TIMESTAMP_STRUCT ts{};
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 14), 0, CellForm::Timestamp, &ts, 16, &len)), 0);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.month, 3);
    EXPECT_EQ(ts.day, 1);
    TIME_STRUCT tm{};
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 15), 0, CellForm::Time, &tm, 6, &len)), 0);
    EXPECT_EQ(tm.hour, 9);
    EXPECT_EQ(tm.minute, 0);
    EXPECT_EQ(QDBCloseTable(t), 0);
}

// A reader keeps where the table's records are between cells; once they are
// dropped (a flush, a commit, a rollback) it reads what the cache holds now:
// a new entry of the table, or nothing.
TEST_F(CellReadingITest, CellsFollowTheCacheWhenItsRecordsAreDropped) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = openOn(s, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(chars(t, 6), "Design the mill");
    qdbTableCaches& caches = t->qdb->cache.tableCaches;
    caches.erase(t->dbid);
    caches[t->dbid].set(1, 6, "Read again");
    EXPECT_EQ(chars(t, 6), "Read again");
    caches.clear();
    EXPECT_EQ(chars(t, 6), "");
    caches[t->dbid].set(1, 6, "Once more");
    EXPECT_EQ(chars(t, 6), "Once more");
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(CellReadingITest, DurationsUsersAndTextNull) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"TEXTNULL", "1"}}));
    setDurationUnit("min", s.dbc);
    QDBTABLEDEF* t = openOn(s, 2);
    ASSERT_NE(t, nullptr);
    double d = 0;
    int64_t len = 0;
    // The emulator's duration field has the float base type, which the table
    // layer maps as a number; the duration rule is about the duration type.
    t->columns[col(t, 16)].qbType = FT_DURATION;
    EXPECT_EQ(readCode(QDBGetData(t, col(t, 16), 0, CellForm::Double, &d, 8, &len)), 0);
    EXPECT_DOUBLE_EQ(d, 60.0);         // 3600000 ms in minutes
    EXPECT_EQ(chars(t, 7), "(null)");  // an empty text is NULL under TEXTNULL
    const std::string user = chars(t, 21);
    EXPECT_FALSE(user.empty());
    EXPECT_TRUE(user[0] < '0' || user[0] > '9') << user;  // a name, not an id
    EXPECT_EQ(QDBCloseTable(t), 0);
}

TEST_F(CellReadingITest, AttachmentsAsLinksRevisionsAndContent) {
    {
        qdbtest::Session s(qdbtest::dataSource("QBEmu"));
        QDBTABLEDEF* t = openOn(s, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(chars(t, 23, 512),
                  "https://" + s.dbc->qdb->cache.client.transport.server + "/up/bq8pttskx/a/r1/e23/v0");
        EXPECT_EQ(QDBCloseTable(t), 0);
    }
    {
        qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"ALLREVISIONS", "1"}}));
        QDBTABLEDEF* t = openOn(s, 1);
        ASSERT_NE(t, nullptr);
        const std::string base = "https://" + s.dbc->qdb->cache.client.transport.server +
                                 "/up/bq8pttskx/a/r1/e23/v";
        EXPECT_EQ(chars(t, 23, 512), base + "2\r\n" + base + "1");
        EXPECT_EQ(QDBCloseTable(t), 0);
    }
    {
        qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"FILE", "BINARY"}}));
        QDBTABLEDEF* t = openOn(s, 1);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->columns[col(t, 23)].sqlType, SQL_LONGVARBINARY);
        qbemu::clearLog();
        char piece[8];
        int64_t len = 0;
        std::string content;
        short code = readCode(QDBGetData(t, col(t, 23), 0, CellForm::Bytes, piece, sizeof(piece), &len));
        EXPECT_EQ(code, 2);
        EXPECT_EQ(len, 13);
        content.append(piece, sizeof(piece));
        code = readCode(QDBGetData(t, col(t, 23), 8, CellForm::Bytes, piece, sizeof(piece), &len));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(len, 5);
        content.append(piece, 5);
        EXPECT_EQ(content, "second draft\n");
        size_t downloads = 0;
        for (const auto& r : qbemu::log())
            if (r.action.empty()) ++downloads;
        EXPECT_EQ(downloads, 1u);  // once per read, not per piece
        EXPECT_EQ(QDBCloseTable(t), 0);
    }
}

TEST_F(CellReadingITest, DownloadsStayOwnerOnlyUnderFilePath) {
    char root[] = "/tmp/tolvex-downloads-XXXXXX";
    ASSERT_TRUE(mkdtemp(root));
    const std::string base = root;
    {
        qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"FILEPATH", base + "/"}}));
        QDBTABLEDEF* t = openOn(s, 1);
        ASSERT_NE(t, nullptr);
        const std::string link = chars(t, 23, 512);
        const std::string prefix = "file://" + base + "/bq8pttskx/";
        ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
        const std::string path = link.substr(7);
        std::ifstream in(path);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), "second draft\n");
        struct stat info {};
        // The table's variable names the field of each record's subfolder.
        const std::string folder = path.substr(0, path.rfind('/'));
        EXPECT_EQ(folder, base + "/bq8pttskx/Design the mill");
        for (const std::string& dir : {base + "/bq8pttskx", folder}) {
            ASSERT_EQ(stat(dir.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
        }
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        unlink(path.c_str());
        rmdir(folder.c_str());
        rmdir((base + "/bq8pttskx").c_str());
        EXPECT_EQ(QDBCloseTable(t), 0);
    }
    {
        // A folder that is a symbolic link is not followed.
        char elsewhere[] = "/tmp/tolvex-elsewhere-XXXXXX";
        ASSERT_TRUE(mkdtemp(elsewhere));
        ASSERT_EQ(symlink(elsewhere, (base + "/bq8pttskx").c_str()), 0);
        qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"FILEPATH", base}}));
        QDBTABLEDEF* t = openOn(s, 1);
        ASSERT_NE(t, nullptr);
        const std::string text = chars(t, 23, 512);
        EXPECT_EQ(text.rfind("Cannot use the download folder", 0), 0u) << text;
        EXPECT_EQ(rmdir(elsewhere), 0);  // still empty
        unlink((base + "/bq8pttskx").c_str());
        EXPECT_EQ(QDBCloseTable(t), 0);
    }
    rmdir(root);
}
