// Record writes in the cache and the pending lines, without the service:
// values as stored, temporary ids, the chunking rule, pseudo tables kept off
// the import and purge paths, and the import form of user fields.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "base/text_case.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "qdb/writeback.h"
#include "session_fixture.h"

namespace {

struct Fixture {
    qdbtest::Session session{qdbtest::Settings{{"PERCENTTIMES100", "1"}}};
    QDB* qdb = session.open();
    QDBTABLEDEF table{qdb};

    Fixture() {
        qdb->currentStatement = session.stmt;
        table.qdb = qdb;
        table.dbid = "bqtable12";
        table.name = "T";
        addColumn(3, FT_RECORD_ID);
        addColumn(6, FT_TEXT);
        addColumn(7, FT_PERCENT);
        addColumn(8, FT_FILE);
        addColumn(9, FT_NUMBER, false);
    }
    void addColumn(int fid, int32_t type, bool updatable = true) {
        QDBCOLUMNDEF c;
        c.fid = fid;
        c.qbType = type;
        c.updatable = updatable ? 1 : 0;
        c.name = "f" + std::to_string(fid);
        table.fieldColumns[fid] = static_cast<uint16_t>(table.columns.size());
        table.columns.push_back(c);
        table.columnCount = static_cast<uint16_t>(table.columns.size());
    }
    short put(int fid, const char* text, valueSource source = valueSource::application) {
        return QDBPutData(&table, static_cast<unsigned short>(table.columnOfField(fid)), SQL_C_CHAR, text,
                          text ? static_cast<int64_t>(strlen(text)) : SQL_NULL_DATA, source);
    }
    std::string cell(int fid) {
        std::string text;
        qdb->cache.tableCaches[table.dbid].get(table.reading.currentRecordId, fid, text);
        return text;
    }
};

}  // namespace

TEST(RecordWrites, ValuesAreStoredAsQuickBaseTexts) {
    Fixture f;
    ASSERT_EQ(QDBInsertRecord(&f.table), 0);
    EXPECT_EQ(f.table.reading.currentRecordId, -2);
    EXPECT_EQ(f.cell(3), "-2");
    struct Case {
        int fid;
        const char* value;
        const char* stored;
    } cases[] = {
        {6, nullptr, ""},   // NULL is an empty text, and still a change
        {7, "0.5", "0.5"},  // percent under PERCENTTIMES100: the fraction written; only the import multiplies
        {7, nullptr, ""},   // an empty percent stays empty
        {6, "0", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.put(c.fid, c.value), 0) << c.fid;
        const std::string stored = f.cell(c.fid);
        if (c.fid == 7 && !stored.empty()) EXPECT_EQ(std::stod(stored), std::stod(c.stored));
        else
            EXPECT_EQ(stored, c.stored) << c.fid << " " << (c.value ? c.value : "NULL");
        EXPECT_TRUE(f.table.writing.changedFids.count(c.fid)) << c.fid;
    }
    // A column that cannot be updated is passed over.
    EXPECT_EQ(f.put(9, "5"), 0);
    EXPECT_FALSE(f.table.writing.changedFids.count(9));
    EXPECT_EQ(f.cell(9), "");
}

TEST(RecordWrites, OnlyTheApplicationsOwnFileValuesAreUploaded) {
    Fixture f;
    ASSERT_EQ(QDBInsertRecord(&f.table), 0);
    EXPECT_EQ(f.put(8, ""), 0);
    EXPECT_FALSE(f.table.writing.fileToUpload);
    EXPECT_EQ(f.put(8, "/etc/hostname", valueSource::service), 0);
    EXPECT_FALSE(f.table.writing.fileToUpload);
    EXPECT_EQ(f.cell(8), "/etc/hostname");  // kept as text
    EXPECT_EQ(f.put(8, "/tmp/mine.txt"), 0);
    EXPECT_TRUE(f.table.writing.fileToUpload);
    EXPECT_EQ(f.table.writing.applicationFileFids, (std::set<int32_t>{8}));
}

TEST(RecordWrites, TemporaryIdsNeverReuseACachedRecord) {
    Fixture f;
    ASSERT_EQ(QDBInsertRecord(&f.table), 0);
    ASSERT_EQ(f.put(6, "first statement"), 0);
    ASSERT_EQ(QDBInsertRecord(&f.table), 0);
    EXPECT_EQ(f.table.reading.recordIds, (std::vector<int32_t>{-2, -3}));
    // A later statement's table definition goes below them, also once the
    // cache has let them go (a SELECT empties it; pending lines may name them).
    f.qdb->cache.tableCaches.clear();
    QDBTABLEDEF again(f.qdb);
    again.qdb = f.qdb;
    again.dbid = f.table.dbid;
    ASSERT_EQ(QDBInsertRecord(&again), 0);
    EXPECT_EQ(again.reading.currentRecordId, -4);
}

TEST(RecordWrites, PutWithoutACurrentRecordIsRefused) {
    Fixture f;
    EXPECT_EQ(f.put(6, "x"), 999);
    EXPECT_NE(f.session.stmt->error.message().find("no current record"), std::string::npos);
}

TEST(PendingChanges, ChunksSplitPastNineTenthsOfTheChunkSize) {
    Fixture f;
    f.session.dbc->csvChunkSize = 1000;
    const std::set<int> fids{3, 6};
    auto chunks = [&] { return f.qdb->pendingCSV["t1"].chunks.size(); };
    ASSERT_TRUE(appendPendingLine(f.qdb, "t1", fids, std::string(900, 'a'), -1));
    ASSERT_TRUE(appendPendingLine(f.qdb, "t1", fids, "b", -2));  // 900 is not past the limit
    EXPECT_EQ(chunks(), 1u);
    ASSERT_TRUE(appendPendingLine(f.qdb, "t1", fids, "c", -3));  // 901 is
    EXPECT_EQ(chunks(), 2u);
    ASSERT_TRUE(appendPendingLine(f.qdb, "t1", fids, std::string(5000, 'd'), -4));  // a long line stays whole
    EXPECT_EQ(chunks(), 2u);
    ASSERT_TRUE(appendPendingLine(f.qdb, "t1", {3, 6, 7}, "e", 5));  // other columns
    EXPECT_EQ(chunks(), 3u);
    EXPECT_EQ(f.qdb->pendingCSV["t1"].lineCount(), 5u);
    EXPECT_EQ(f.qdb->pendingCSV["t1"].chunks[1].recordIds, (std::vector<int>{-3, -4}));

    f.session.dbc->csvChunkSize = 1;  // limit 0: every line a chunk of its own
    ASSERT_TRUE(appendPendingLine(f.qdb, "t2", fids, "x", -1));
    ASSERT_TRUE(appendPendingLine(f.qdb, "t2", fids, "y", -2));
    EXPECT_EQ(f.qdb->pendingCSV["t2"].chunks.size(), 2u);
}

TEST(PendingChanges, PseudoTablesNeverReachImportsOrPurges) {
    Fixture f;
    struct Case {
        const char* name;
        bool pseudo;
    } cases[] = {
        {"bqtable12", false}, {"bqtable12~5", false},       {"bqtable12~fields", true},
        {"bqapp~VARS", true}, {"bqapp~5~UsersRoles", true}, {"@@identity", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPseudoTableName(c.name), c.pseudo) << c.name;
        EXPECT_EQ(appendPendingLine(f.qdb, c.name, {3}, "\"\"\r\n", -1), !c.pseudo) << c.name;
        EXPECT_EQ(addPendingDelete(f.qdb, c.name, 7), !c.pseudo) << c.name;
    }
    EXPECT_FALSE(addPendingDelete(f.qdb, "bqtable12", 0));
    EXPECT_EQ(f.qdb->pendingDeletes.size(), 2u);
    EXPECT_TRUE(hasPendingChanges(f.qdb));
}

// What joins the pending changes after a mark is taken back whole: lines of
// a chunk that was there, new chunks and tables, deletions, system rows.
TEST(PendingChanges, ARestoreTakesBackEverythingAfterTheMark) {
    Fixture f;
    QDB* qdb = f.qdb;
    appendPendingLine(qdb, "bqa", {3, 6}, "\"1\",\"a\"\r\n", 1);
    addPendingDelete(qdb, "bqa", 7);
    qdb->pendingSystemDeletes["bqapp~fields"] = {{"", "", "", "6"}};
    qdb->cache.tableCaches["bqa"].set(1, 6, "a");
    const pendingMark mark = markPending(qdb);
    const std::string text = qdb->pendingCSV["bqa"].chunks[0].text;

    appendPendingLine(qdb, "bqa", {3, 6}, "\"2\",\"b\"\r\n", 2);
    appendPendingLine(qdb, "bqa", {3, 7}, "\"2\",\"c\"\r\n", 2);
    appendPendingLine(qdb, "bqb", {6}, "\"d\"\r\n", -1);
    addPendingDelete(qdb, "bqa", 7);  // queued before the mark: stays
    addPendingDelete(qdb, "bqa", 8);
    addPendingDelete(qdb, "bqc", 9);
    qdb->pendingSystemDeletes["bqapp~fields"].push_back({"", "", "", "7"});
    qdb->pendingSystemDeletes["bqapp~usersroles"] = {{"57210434.cm5b", "10", "user", ""}};
    restorePending(qdb, mark);

    ASSERT_EQ(qdb->pendingCSV.size(), 1u);
    ASSERT_EQ(qdb->pendingCSV["bqa"].chunks.size(), 1u);
    EXPECT_EQ(qdb->pendingCSV["bqa"].chunks[0].text, text);
    EXPECT_EQ(qdb->pendingCSV["bqa"].chunks[0].recordIds, std::vector<int>{1});
    EXPECT_EQ(qdb->pendingDeletes, (std::map<std::string, std::set<int>>{{"bqa", {7}}}));
    EXPECT_EQ(qdb->pendingSystemDeletes.size(), 1u);
    EXPECT_EQ(qdb->pendingSystemDeletes["bqapp~fields"].size(), 1u);
    // The records that hold values that will not be written are read again.
    EXPECT_EQ(qdb->cache.tableCaches.count("bqa"), 0u);
}

TEST(CsvWriteCache, UserValuesTakeTheirImportForm) {
    Fixture f;
    f.qdb->cache.client.userNameById["55"] = "Ann Smith";
    f.qdb->cache.client.userIdByName["Bob Jones"] = "56.bj";
    struct Case {
        const char* value;
        const char* imported;
        bool listUser = false;
        // clang-format off
    } cases[] = {
        {"", ""},
        {"12345.ab7c", "<12345.ab7c>"},
        {"987", "<987>"},
        {"-4", "<-4>"},
        {"1.abc", "1.abc"},  // one digit before the point: a name
        {"12.AB", "12.AB"},
        {"ann@example.com", "ann@example.com"},
        {"Ann Smith", "<55>"},
        {"Bob Jones", "<56.bj>"},
        {"Carl Doe", "Carl Doe"},
        {"Ann Smith;Bob Jones", "Ann Smith;Bob Jones"},
        // A list-user field: each part alone, a known name as its bare id.
        {"Ann Smith;Bob Jones", "55;56.bj", true},
        {"12345.ab7c; ann@example.com ;Carl Doe;", "12345.ab7c;ann@example.com;Carl Doe", true},
        {"Ann Smith", "55", true},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(makeUserFieldReadyForImport(f.qdb->cache, c.value, c.listUser), c.imported) << c.value;
}

TEST(CsvWriteCache, ValuesAreQuotedWithInnerQuotesDoubled) {
    std::string line;
    appendCSVValue(line, "a \"b\", c\r\nd", false);
    appendCSVValue(line, "\"", false);
    appendCSVValue(line, "", true);
    EXPECT_EQ(line, "\"a \"\"b\"\", c\r\nd\",\"\"\"\",\"\"\r\n");
}

TEST(RecordWrites, ANewRecordNeverTakesARecordIdFromItsValues) {
    // The service gives new records their ids: a value put into the record-id
    // column of a new record leaves the line's id empty, so the import adds it.
    for (const char* rid : {"0", "12"}) {
        Fixture f;
        ASSERT_EQ(QDBInsertRecord(&f.table), 0);
        ASSERT_EQ(f.put(3, rid), 0);
        ASSERT_EQ(f.put(6, "x"), 0);
        ASSERT_EQ(QDBUpdateRecord(&f.table), 0) << f.session.stmt->error.message();
        const pendingChunk& chunk = f.qdb->pendingCSV["bqtable12"].chunks.at(0);
        EXPECT_EQ(chunk.text, "\"\",\"x\"\r\n") << rid;
        EXPECT_EQ(chunk.recordIds, (std::vector<int>{-2})) << rid;
    }
}

TEST(RecordWrites, SystemTableRowsAreDeletedOnlyWhereARequestCanDeleteThem) {
    struct Case {
        const char* kind;
        bool queued;
    } cases[] = {{"Fields", true}, {"usersroles", true}, {"VARS", false}, {"pages", false}, {"aliases", false}};
    for (const Case& c : cases) {
        Fixture f;
        QDBSTATEMENT service(f.qdb);
        service.target = "bqapp";
        service.kind = c.kind;
        f.session.stmt->serviceStatement = &service;
        f.table.dbid = std::string("bqapp~") + c.kind;
        f.qdb->cache.tableCaches[f.table.dbid].set(5, 6, "row");
        f.qdb->cache.tableCaches[f.table.dbid].set(5, 2, "57210434.cm5b");
        f.qdb->cache.tableCaches[f.table.dbid].set(5, 8, "10");
        f.qdb->cache.tableCaches[f.table.dbid].set(5, 1, "user");
        f.table.reading.currentRecordId = 5;
        f.table.reading.positioned = true;
        EXPECT_EQ(QDBDeleteRecord(&f.table), c.queued ? 0 : 999) << c.kind;
        const std::string key = "bqapp~" + crushToLower(c.kind);
        // Queued by what the row names: the field id, or the member and role.
        const systemDeletion named = key.ends_with("fields") ? systemDeletion{"", "", "", "5"}
                                                             : systemDeletion{"57210434.cm5b", "10", "user", ""};
        EXPECT_EQ(f.qdb->pendingSystemDeletes[key],
                  c.queued ? std::vector<systemDeletion>{named} : std::vector<systemDeletion>{})
            << c.kind;
        EXPECT_TRUE(f.qdb->pendingDeletes.empty()) << c.kind;
        // The row stays for the transaction end to read.
        EXPECT_TRUE(f.table.reading.positioned) << c.kind;
        EXPECT_TRUE(f.qdb->cache.tableCaches[f.table.dbid].contains(5)) << c.kind;
        f.session.stmt->serviceStatement = nullptr;
    }
}
