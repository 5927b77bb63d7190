// Records written back against the emulator: a new record with files is added
// at once and its further files uploaded; a file value copied from the service
// is never opened; IGNOREMISSINGFILE drops only the missing file; an add that
// meets a duplicate key becomes an edit by key; a key change that an import
// would misapply is refused; other records become CSV lines that the service
// imports as written.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "qdb/open_table.h"
#include "qdb/record_cache.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "qdb/writeback.h"
#include "tests/qdb/fault_kinds.h"
#include "tests/qdb/session_fixture.h"
#include "tests/support/emulator.h"

namespace {

const char* const SCRATCH = "bq8ptscrx";    // 6 Name, 7 Qty, 9 Code (unique), 10 File
const char* const TASKS = "bq8pttskx";      // 6 Task, 7 Notes, 16 Time Spent (duration), 21 Assigned To
const char* const CUSTOMERS = "bq9crmcst";  // key field 6 Customer Code, 7 Name

// The requests that change data, in the order sent. Reading goes by POST too, so the reading
// actions are left out by name; one not named here would count as a write.
std::vector<qbemu::LoggedRequest> writes() {
    std::vector<qbemu::LoggedRequest> out;
    for (auto& r : qbemu::log())
        if (r.method == "POST" && r.action != "API_GetSchema" && r.action != "API_Authenticate" &&
            r.action != "API_DoQuery" && r.action != "API_GenResultsTable" && r.action != "API_GetUserInfo")
            out.push_back(r);
    return out;
}

// Reduces requests to their action names, so that a test can compare the number and the order in
// one step.
std::vector<std::string> actions(const std::vector<qbemu::LoggedRequest>& requests) {
    std::vector<std::string> out;
    for (auto& r : requests) out.push_back(r.action);
    return out;
}

// A record of the emulator's table by its value of field `fid`; Null when none.
qbemu::Json recordWith(const std::string& dbid, int fid, const std::string& value) {
    // Asks the emulator for its stored state, past the connection and its cache. The first match
    // is returned, so a duplicate would not be noticed here.
    qbemu::Json all = qbemu::Json::parse(qbemu::state("tables/" + dbid + "/records"));
    for (const qbemu::Json& r : all["records"].elements())
        if (r["values"][std::to_string(fid)].str() == value) return r;
    return qbemu::Json();
}

// `name` set to "1" when `on`, else nothing.
qdbtest::Settings settingIf(bool on, const char* name) {
    return on ? qdbtest::Settings{{name, "1"}} : qdbtest::Settings{};
}

// A real file to upload, which exists as long as the object. It has to outlive the QDBUpdateRecord
// that reads it.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& content) {
        // mkstemp writes the chosen name over the X's, so this must be an array that can be
        // changed and not a pointer to a literal.
        char name[] = "/tmp/tolvex-upload-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        path = name;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

class RecordWritebackITest : public ::testing::Test {
protected:
    void SetUp() override { qbemu::reset(); }

    // Opens a table on the session's connection, opening that first if need be. The fixture keeps
    // the pointer for TearDown, so a test that closes the table itself must take it out of
    // `tables`.
    QDBTABLEDEF* open(qdbtest::Session& s, std::string name) {
        if (!s.dbc->qdb) s.open();
        QDB* qdb = s.dbc->qdb;
        qdb->currentStatement = s.stmt;
        QDBTABLEDEF* table = nullptr;
        EXPECT_EQ(QDBOpenTable(qdb, name, false, &table), 0) << s.stmt->error.message();
        tables.push_back(table);
        return table;
    }
    void TearDown() override {
        // By reference, because the close nulls the pointer that it is given.
        for (QDBTABLEDEF*& t : tables) EXPECT_EQ(QDBCloseTable(t), 0);
    }

    // Puts a text into the current record by field id. `source` says whether the value came from
    // the application or from the service, which decides if a file path in it may be opened.
    static short put(QDBTABLEDEF* t, int fid, const std::string& text,
                     valueSource source = valueSource::application) {
        int column = t->columnOfField(fid);
        EXPECT_GE(column, 0) << fid;
        return QDBPutData(t, static_cast<unsigned short>(column), SQL_C_CHAR, text.c_str(),
                          static_cast<int64_t>(text.size()), source);
    }

    static std::string lastError(qdbtest::Session& s) { return s.stmt->error.message(); }

    std::vector<QDBTABLEDEF*> tables;
};

}  // namespace

TEST_F(RecordWritebackITest, NewRecordWithFilesIsAddedThenItsOtherFilesUploaded) {
    TempFile first("first file"), second("second file");
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, SCRATCH);
    qbemu::clearLog();
    ASSERT_EQ(QDBInsertRecord(t), 0);
    ASSERT_EQ(put(t, 6, "with files"), 0);
    // Two paths in one value, parted by a line break. The first file goes with the add, and the
    // second needs an upload of its own.
    ASSERT_EQ(put(t, 10, first.path + "\r\n" + second.path), 0);
    ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);

    auto sent = writes();
    // The order is forced: the upload names the record by the id that the add returns.
    ASSERT_EQ(actions(sent), (std::vector<std::string>{"API_AddRecord", "API_UploadFile"}));
    qbemu::Json added = recordWith(SCRATCH, 6, "with files");
    ASSERT_FALSE(added.isNull());
    const int rid = static_cast<int>(added["rid"].integer());
    EXPECT_EQ(sent[1].field("rid"), std::to_string(rid));
    // The id is kept together with its table, since an id alone does not say which table it
    // belongs to.
    EXPECT_EQ(s.dbc->qdb->cache.lastRecordId, rid);
    EXPECT_EQ(s.dbc->qdb->cache.lastRecordTable, SCRATCH);
    // The record with the service's id is current now; nothing waits.
    EXPECT_EQ(t->reading.currentRecordId, rid);
    // A record added at once must not also wait as a CSV line, or the commit would write it a
    // second time.
    EXPECT_FALSE(hasPendingChanges(s.dbc->qdb));

    // A failed upload after the add fails the write and says that the record is there.
    qbemu::fault(R"({"action":"API_UploadFile","kind":"errcode","code":31,"count":1})");
    ASSERT_EQ(QDBInsertRecord(t), 0);
    ASSERT_EQ(put(t, 6, "upload fails"), 0);
    ASSERT_EQ(put(t, 10, first.path + "\r\n" + second.path), 0);
    // The write counts as failed although its first request succeeded.
    EXPECT_EQ(QDBUpdateRecord(t), 999);
    // The add is not taken back, so the message has to name the record for the caller to find it.
    qbemu::Json kept = recordWith(SCRATCH, 6, "upload fails");
    ASSERT_FALSE(kept.isNull());
    const std::string keptId = std::to_string(kept["rid"].integer());
    EXPECT_NE(lastError(s).find("The record " + keptId + " was added without its files."), std::string::npos)
        << lastError(s);
    // The last id is set even though the write failed, because the record does exist.
    EXPECT_EQ(std::to_string(s.dbc->qdb->cache.lastRecordId), keptId);
}

TEST_F(RecordWritebackITest, FileValueCopiedFromTheServiceIsNeverOpened) {
    TempFile secret("not to be sent");
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, SCRATCH);
    qbemu::clearLog();
    ASSERT_EQ(QDBInsertRecord(t), 0);
    ASSERT_EQ(put(t, 6, "copied"), 0);
    // The path leads to a file that is really there, so it could be read and sent. The mark
    // `service` is what keeps it a mere text.
    ASSERT_EQ(put(t, 10, secret.path, valueSource::service), 0);
    ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
    // Without a file to send, the record has no need to go at once and waits as a CSV line.
    EXPECT_TRUE(writes().empty());
    const chunkedCSVString& lines = s.dbc->qdb->pendingCSV[SCRATCH];
    ASSERT_EQ(lines.lineCount(), 1u);
    // Field 3 belongs to the line though it was not put: it is the key, and left empty it makes
    // the import add a record.
    EXPECT_EQ(lines.chunks[0].fids, (std::set<int>{3, 6, 10}));
    EXPECT_EQ(lines.chunks[0].text, "\"\",\"copied\",\"" + secret.path + "\"\r\n");
}

TEST_F(RecordWritebackITest, MissingFilesFailTheAddOrAreDroppedAlone) {
    TempFile present("here");
    const std::string missing = "/nonexistent/tolvex-missing.txt";
    // The same value with and without the setting; the emulator is reset so that the second round
    // does not find the first one's record.
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        qbemu::reset();
        qdbtest::Session s(qdbtest::dataSource("QBEmu", settingIf(ignore, "IGNOREMISSINGFILE")));
        QDBTABLEDEF* t = open(s, SCRATCH);
        qbemu::clearLog();
        ASSERT_EQ(QDBInsertRecord(t), 0);
        ASSERT_EQ(put(t, 6, "files"), 0);
        // The missing file comes first, so the setting has to skip it and go on to the next, not
        // just cut the list off there.
        ASSERT_EQ(put(t, 10, missing + "\r\n" + present.path), 0);
        const short code = QDBUpdateRecord(t);
        if (!ignore) {
            EXPECT_EQ(code, 999);
            EXPECT_NE(lastError(s).find("File not found"), std::string::npos) << lastError(s);
            // The missing file is noticed before anything is sent, so no record without its file
            // is left at the service.
            EXPECT_TRUE(writes().empty());
            EXPECT_TRUE(recordWith(SCRATCH, 6, "files").isNull());
            // New records carry negative ids, from -2 downwards, until the service gives them one.
            EXPECT_EQ(t->reading.currentRecordId, -2);  // still the new record, for the caller to drop
        } else {
            EXPECT_EQ(code, 0) << lastError(s);
            auto sent = writes();
            // One file is left, and it goes with the add as _fid_10, so no upload follows.
            ASSERT_EQ(actions(sent), (std::vector<std::string>{"API_AddRecord"}));
            EXPECT_TRUE(sent[0].has("_fid_10"));
            EXPECT_FALSE(recordWith(SCRATCH, 6, "files").isNull());
        }
    }
}

TEST_F(RecordWritebackITest, StoredRecordUploadsItsFilesAndQueuesTheRest) {
    TempFile file("attached later");
    for (bool fileThere : {true, false}) {
        SCOPED_TRACE(fileThere);
        qbemu::reset();
        qdbtest::Session s(qdbtest::dataSource("QBEmu"));
        QDBTABLEDEF* t = open(s, SCRATCH);
        QDB* qdb = s.dbc->qdb;
        requestState st;
        // Added through the client, so the record is stored at the service and has to be read like
        // any other.
        const std::string rid = qdb->cache.client.AddRecord(st, SCRATCH, {{6, "stored"}}, {6}, false);
        ASSERT_EQ(st.errcode, "0");
        qdb->cache.addFIDToCList(t, 6);
        ASSERT_EQ(QDBRewind(t), 0);
        // The step makes the stored record current, and the values put below go to that record.
        ASSERT_EQ(stepCode(QDBNextRecord(t, false)), 0);
        qbemu::clearLog();
        ASSERT_EQ(put(t, 6, "renamed"), 0);
        ASSERT_EQ(put(t, 10, fileThere ? file.path : "/nonexistent/tolvex-none.txt"), 0);
        const short code = QDBUpdateRecord(t);
        auto sent = writes();
        if (fileThere) {
            EXPECT_EQ(code, 0) << lastError(s);
            // The file is sent at once, while the other changes wait for the commit.
            ASSERT_EQ(actions(sent), (std::vector<std::string>{"API_UploadFile"}));
            EXPECT_EQ(sent[0].field("rid"), rid);
            // The line begins with the record id, the key of this table, so the import changes the
            // record and does not add one. The file field goes along as its path.
            EXPECT_EQ(qdb->pendingCSV[SCRATCH].chunks.at(0).text,
                      "\"" + rid + "\",\"renamed\",\"" + file.path + "\"\r\n");
        } else {
            EXPECT_EQ(code, 999);
            // The check of the file comes first here as well, before any request.
            EXPECT_TRUE(sent.empty());
            EXPECT_FALSE(hasPendingChanges(qdb));  // the failed record is not half written later
        }
    }
}

TEST_F(RecordWritebackITest, AddMeetingADuplicateKeyBecomesAnEditByKey) {
    // With this setting a new record that carries a key is added at once. Without it such records
    // wait as CSV lines, as in CommittedLinesLeaveExactlyTheRowsWritten.
    qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"ALLOWKEYFIELDUPDATES", "1"}}));
    QDBTABLEDEF* t = open(s, CUSTOMERS);
    ASSERT_EQ(t->keyFid, 6);
    // Looked up before the write, to show later that the same record was changed.
    const int existing = static_cast<int>(recordWith(CUSTOMERS, 6, "C-002")["rid"].integer());
    qbemu::clearLog();
    ASSERT_EQ(QDBInsertRecord(t), 0);
    ASSERT_EQ(put(t, 6, "C-002"), 0);
    ASSERT_EQ(put(t, 7, "Babbage Renamed"), 0);
    ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
    auto sent = writes();
    ASSERT_EQ(actions(sent), (std::vector<std::string>{"API_AddRecord", "API_EditRecord"}));
    // 51 is the service's answer to an add whose key is already taken; the write goes on from it
    // instead of failing.
    EXPECT_EQ(sent[0].errcode, 51);
    // The refused add returned no record id, so the key is what the edit can name the record by.
    EXPECT_EQ(sent[1].field("key"), "C-002");
    EXPECT_EQ(recordWith(CUSTOMERS, 6, "C-002")["values"]["7"].str(), "Babbage Renamed");
    // The id is that of the record edited, just as after an add.
    EXPECT_EQ(s.dbc->qdb->cache.lastRecordId, existing);

    // A new key is simply added.
    ASSERT_EQ(QDBInsertRecord(t), 0);
    ASSERT_EQ(put(t, 6, "C-900"), 0);
    ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
    EXPECT_FALSE(recordWith(CUSTOMERS, 6, "C-900").isNull());
    // Both new records were tried as an add; the second was accepted and needed no edit.
    EXPECT_EQ(qbemu::count("API_AddRecord"), 2u);
}

TEST_F(RecordWritebackITest, KeyChangeOfAStoredRecordIsRefusedUnlessAllowed) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        qbemu::reset();
        qdbtest::Session s(qdbtest::dataSource("QBEmu", settingIf(allow, "ALLOWKEYFIELDUPDATES")));
        QDBTABLEDEF* t = open(s, CUSTOMERS);
        // Both fields are loaded with the record, so its present key can be read from the cache
        // and put back unchanged.
        s.dbc->qdb->cache.addFIDToCList(t, 6);
        s.dbc->qdb->cache.addFIDToCList(t, 7);
        ASSERT_EQ(QDBRewind(t), 0);
        ASSERT_EQ(stepCode(QDBNextRecord(t, false)), 0);
        const int rid = t->reading.currentRecordId;
        std::string code;
        s.dbc->qdb->cache.tableCaches[CUSTOMERS].get(rid, 6, code);
        qbemu::clearLog();

        // The same key value again is no change: the record becomes a CSV line.
        ASSERT_EQ(put(t, 6, code), 0);
        ASSERT_EQ(put(t, 7, "Same Key"), 0);
        ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
        // The line names the record by its key, field 6, and not by its record id, since an import
        // finds records by the key field.
        EXPECT_EQ(s.dbc->qdb->pendingCSV[CUSTOMERS].chunks.at(0).text, "\"" + code + "\",\"Same Key\"\r\n");
        // Dropped, so that the check for pending changes below speaks of the key change alone.
        s.dbc->qdb->pendingCSV.clear();

        // Makes the record current again for the second change.
        ASSERT_EQ(stepCode(QDBPosition(t, static_cast<unsigned>(rid))), 0);
        ASSERT_EQ(put(t, 6, "C-777"), 0);
        const short result = QDBUpdateRecord(t);
        if (!allow) {
            // As a CSV line the new key would match no stored record, and the import would add
            // C-777 beside the old one.
            EXPECT_EQ(result, 999);
            EXPECT_NE(lastError(s).find("ALLOWKEYFIELDUPDATES"), std::string::npos) << lastError(s);
            EXPECT_FALSE(hasPendingChanges(s.dbc->qdb));
            EXPECT_TRUE(writes().empty());
            // The refused value is not left in the cache for a later read.
            EXPECT_FALSE(s.dbc->qdb->cache.tableCaches[CUSTOMERS].contains(rid));
        } else {
            EXPECT_EQ(result, 0) << lastError(s);
            auto sent = writes();
            // When allowed, the change goes at once as an edit by record id, which stays the same
            // while the key changes.
            ASSERT_EQ(actions(sent), (std::vector<std::string>{"API_EditRecord"}));
            EXPECT_EQ(sent[0].field("rid"), std::to_string(rid));
            // The new key is found under the old record id: the record was changed and not added
            // again.
            EXPECT_EQ(recordWith(CUSTOMERS, 6, "C-777")["rid"].integer(), rid);
        }
    }
}

TEST_F(RecordWritebackITest, CsvLinesImportAsWritten) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, TASKS);
    // The texts that test the quoting: inner quotes, a comma with a line break, nothing, and a
    // lone quote. The last becomes four quotes in the line, two around the value and the inner one
    // doubled.
    const std::vector<std::string> texts = {"say \"hi\"", "a, b\r\nnext line", "", "\""};
    for (const std::string& text : texts) {
        ASSERT_EQ(QDBInsertRecord(t), 0);
        // The temporary id in the name, as in "task -2", lets each record be found again after the
        // import.
        ASSERT_EQ(put(t, 6, "task " + std::to_string(t->reading.currentRecordId)), 0);
        ASSERT_EQ(put(t, 7, text), 0);
        // An empty duration goes with the empty text; it must stay empty and not become 0 seconds.
        ASSERT_EQ(put(t, 16, text.empty() ? "" : "2"), 0);
        ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
    }
    QDB* qdb = s.dbc->qdb;
    const chunkedCSVString& lines = qdb->pendingCSV[TASKS];
    // The four records have the same fields, so they share one chunk and can go in one import.
    ASSERT_EQ(lines.chunks.size(), 1u);
    const pendingChunk& chunk = lines.chunks[0];
    EXPECT_EQ(chunk.fids, (std::set<int>{3, 6, 7, 16}));
    EXPECT_EQ(chunk.recordIds, (std::vector<int>{-2, -3, -4, -5}));
    // The duration is in milliseconds without a DURATION setting: it goes as seconds.
    EXPECT_EQ(chunk.text,
              "\"\",\"task -2\",\"say \"\"hi\"\"\",\"0.002 sec\"\r\n"
              "\"\",\"task -3\",\"a, b\r\nnext line\",\"0.002 sec\"\r\n"
              "\"\",\"task -4\",\"\",\"\"\r\n"
              "\"\",\"task -5\",\"\"\"\",\"0.002 sec\"\r\n");

    // The service reads the lines back as the values that were put.
    requestState st;
    // The chunk is imported by hand and not by a commit. The column list is made from the chunk's
    // own field ids, in the order of the values in each line.
    qdb->cache.client.importFromCSV(st, TASKS, chunk.text, QuickBaseClient::makePeriodDelimitedList(chunk.fids),
                                    "");
    ASSERT_EQ(st.errcode, "0") << st.errtext << " " << st.errdetail;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Index 0 belongs to the temporary id -2, index 1 to -3, and so on.
        qbemu::Json r = recordWith(TASKS, 6, "task -" + std::to_string(i + 2));
        ASSERT_FALSE(r.isNull()) << i;
        EXPECT_EQ(r["values"]["7"].str(), texts[i]) << i;
        // 2 milliseconds went out as "0.002 sec" and come back as 2; the empty one is still empty.
        EXPECT_EQ(r["values"]["16"].str(), texts[i].empty() ? "" : "2") << i;
    }

    // A record with other fields starts a chunk of its own; nothing is sent.
    qbemu::clearLog();
    ASSERT_EQ(QDBInsertRecord(t), 0);
    ASSERT_EQ(put(t, 6, "only a name"), 0);
    ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
    // An import has one column list for all its lines, so fields 3 and 6 cannot join the chunk of
    // 3, 6, 7 and 16. `lines` refers to the connection's own entry and shows the new chunk.
    ASSERT_EQ(lines.chunks.size(), 2u);
    EXPECT_EQ(lines.chunks[1].fids, (std::set<int>{3, 6}));
    EXPECT_TRUE(writes().empty());
}

TEST_F(RecordWritebackITest, DeletionsQueueOnlyStoredRecordsOfOrdinaryTables) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, CUSTOMERS);
    QDB* qdb = s.dbc->qdb;
    qdb->cache.addFIDToCList(t, 7);
    ASSERT_EQ(QDBRewind(t), 0);
    ASSERT_EQ(stepCode(QDBNextRecord(t, false)), 0);
    const int rid = t->reading.currentRecordId;
    ASSERT_EQ(QDBDeleteRecord(t), 0);
    // The deletion waits for the commit, but the record leaves the cache at once.
    EXPECT_EQ(qdb->pendingDeletes[CUSTOMERS], (std::set<int>{rid}));
    EXPECT_FALSE(qdb->cache.tableCaches[CUSTOMERS].contains(rid));
    EXPECT_EQ(QDBDeleteRecord(t), 0);  // no current record: nothing

    ASSERT_EQ(QDBInsertRecord(t), 0);
    const int temporary = t->reading.currentRecordId;
    ASSERT_EQ(QDBDeleteRecord(t), 0);
    // The service has not heard of the new record, so its deletion just forgets it. Queued, its
    // negative id would go into a purge that can match nothing.
    EXPECT_EQ(qdb->pendingDeletes[CUSTOMERS], (std::set<int>{rid}));
    EXPECT_FALSE(qdb->cache.tableCaches[CUSTOMERS].contains(temporary));
    EXPECT_TRUE(writes().empty());
}

TEST_F(RecordWritebackITest, CommittedLinesLeaveExactlyTheRowsWritten) {
    qdbtest::Session s(qdbtest::dataSource("QBEmu"));
    QDBTABLEDEF* t = open(s, CUSTOMERS);
    QDB* qdb = s.dbc->qdb;
    // Counted before the writes, so that the test does not depend on how many customers the
    // emulator starts with.
    const size_t before = qbemu::Json::parse(qbemu::state("tables/bq9crmcst/records"))["records"].size();
    qdb->cache.addFIDToCList(t, 6);
    qdb->cache.addFIDToCList(t, 7);
    ASSERT_EQ(QDBRewind(t), 0);
    ASSERT_EQ(stepCode(QDBNextRecord(t, false)), 0);
    std::string code;
    qdb->cache.tableCaches[CUSTOMERS].get(t->reading.currentRecordId, 6, code);
    ASSERT_EQ(put(t, 7, "Renamed, \"quoted\""), 0);  // a stored record: its key goes with the line
    ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
    // Without ALLOWKEYFIELDUPDATES these new records wait as lines although they carry a key.
    for (const char* key : {"C-501", "C-502"}) {
        ASSERT_EQ(QDBInsertRecord(t), 0);
        ASSERT_EQ(put(t, 6, key), 0);
        ASSERT_EQ(put(t, 7, std::string("New ") + key), 0);
        ASSERT_EQ(QDBUpdateRecord(t), 0) << lastError(s);
    }
    qbemu::clearLog();
    ASSERT_EQ(QDBCommitTxn(qdb), 0) << lastError(s);
    auto sent = writes();
    // One changed and two new records have the same fields, so a single import carries all three.
    ASSERT_EQ(actions(sent), (std::vector<std::string>{"API_ImportFromCSV"}));
    // The key, field 6, stands in every line; the import updates where it is known and adds where
    // it is not.
    EXPECT_EQ(sent[0].field("clist"), "6.7");
    EXPECT_EQ(
        sent[0].field("records_csv"),
        "\"" + code + "\",\"Renamed, \"\"quoted\"\"\"\r\n\"C-501\",\"New C-501\"\r\n\"C-502\",\"New C-502\"\r\n");
    EXPECT_EQ(recordWith(CUSTOMERS, 6, code)["values"]["7"].str(), "Renamed, \"quoted\"");
    EXPECT_EQ(recordWith(CUSTOMERS, 6, "C-502")["values"]["7"].str(), "New C-502");
    // Three lines but two more records: the first line changed a stored one.
    EXPECT_EQ(qbemu::Json::parse(qbemu::state("tables/bq9crmcst/records"))["records"].size(), before + 2);
    // What was sent is no longer pending, so a second commit would not import it again.
    EXPECT_FALSE(hasPendingChanges(qdb));
}

// Each fault kind on each request a write sends at once (an add, the upload
// after it, the edit by key after a duplicate key): the write fails with the
// service's diagnostic, and the emulator holds no record twice.
TEST_F(RecordWritebackITest, EveryFaultKindOnAnAddUploadOrEditFailsTheWriteWithoutDuplicates) {
    // Counts the matches, where recordWith stops at the first, because a duplicate is what this
    // test looks for.
    auto recordsWith = [](const std::string& dbid, int fid, const std::string& value) {
        size_t n = 0;
        qbemu::Json all = qbemu::Json::parse(qbemu::state("tables/" + dbid + "/records"));
        for (const qbemu::Json& r : all["records"].elements())
            if (r["values"][std::to_string(fid)].str() == value) ++n;
        return n;
    };
    TempFile first("first file"), second("second file");
    for (const qdbtest::FaultKind& k : qdbtest::FAULT_KINDS) {
        for (const std::string action : {"API_AddRecord", "API_UploadFile"}) {
            SCOPED_TRACE(std::string(k.name) + " on " + action);
            qbemu::reset();
            qdbtest::Session s(qdbtest::dataSource("QBEmu"));
            QDBTABLEDEF* t = open(s, SCRATCH);
            // Set after the opening and for one action, so that the fault meets the write itself.
            qbemu::fault(k.on(action));
            ASSERT_EQ(QDBInsertRecord(t), 0);
            ASSERT_EQ(put(t, 6, "faulted"), 0);
            ASSERT_EQ(put(t, 10, first.path + "\r\n" + second.path), 0);
            EXPECT_EQ(QDBUpdateRecord(t), 999);
            EXPECT_NE(lastError(s).find(k.shows), std::string::npos) << lastError(s);
            const size_t stored = recordsWith(SCRATCH, 6, "faulted");
            // Holds for each kind: even where the service carried out the add and the reply was
            // lost, it may not be sent a second time.
            EXPECT_LE(stored, 1u);
            if (action == "API_UploadFile") {
                // The add went through before the upload failed, so its record is there.
                EXPECT_EQ(stored, 1u);
            } else if (!k.ran) {
                // `ran` tells whether the service carried out the request before it failed. If it
                // did not, no record may exist; if it did, one may.
                EXPECT_EQ(stored, 0u);
            }
            // A failed write leaves no line behind, which a later commit would turn into a second
            // record.
            EXPECT_FALSE(hasPendingChanges(s.dbc->qdb));
            qbemu::clearFaults();
            // The session ends with this round, so the table is closed here and taken from the
            // list, or TearDown would close it again.
            tables.clear();
            EXPECT_EQ(QDBCloseTable(t), 0);
        }
        SCOPED_TRACE(std::string(k.name) + " on API_EditRecord");
        qbemu::reset();
        qdbtest::Session s(qdbtest::dataSource("QBEmu", {{"ALLOWKEYFIELDUPDATES", "1"}}));
        QDBTABLEDEF* t = open(s, CUSTOMERS);
        const std::string before = recordWith(CUSTOMERS, 6, "C-002")["values"]["7"].str();
        // The add still meets the duplicate key as usual; the fault waits for the edit that
        // follows it.
        qbemu::fault(k.on("API_EditRecord"));
        ASSERT_EQ(QDBInsertRecord(t), 0);
        ASSERT_EQ(put(t, 6, "C-002"), 0);
        ASSERT_EQ(put(t, 7, "Renamed under a fault"), 0);
        EXPECT_EQ(QDBUpdateRecord(t), 999);
        EXPECT_NE(lastError(s).find(k.shows), std::string::npos) << lastError(s);
        // A failed edit must not end in a second record with the same key.
        EXPECT_EQ(recordsWith(CUSTOMERS, 6, "C-002"), 1u);
        // Where the service did run the edit, the new name may be stored although the write
        // failed, so the old one is expected just for the other kinds.
        if (!k.ran) {
            EXPECT_EQ(recordWith(CUSTOMERS, 6, "C-002")["values"]["7"].str(), before);
        }
        qbemu::clearFaults();
        tables.clear();
        EXPECT_EQ(QDBCloseTable(t), 0);
    }
}
