// Reading pending changes back, without the service: the lines of new and
// stored records as the record cache holds values (the import form undone),
// one line per new record however often it is written, and the id list of a
// pass as it will be after the commit.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <utility>

#include "qdb/pending_reads.h"
#include "qdb/table_def.h"
#include "qdb/writeback.h"
#include "session_fixture.h"

namespace {

struct Fixture {
    qdbtest::Session session;
    QDB* qdb = session.open();
    QDBTABLEDEF table{qdb};

    Fixture() {
        qdb->currentStatement = session.stmt;
        session.dbc->durationSuffix = " hour";
        session.dbc->durationUnitMs = 3600000;
        table.qdb = qdb;
        table.dbid = "bqtable12";
        table.name = "T";
        for (auto [fid, type] : {std::pair{3, FT_RECORD_ID}, {6, FT_TEXT}, {7, FT_DURATION}, {8, FT_USER}}) {
            QDBCOLUMNDEF c;
            c.fid = fid;
            c.qbType = type;
            c.name = "f" + std::to_string(fid);
            table.fieldColumns[fid] = static_cast<uint16_t>(table.columns.size());
            table.columns.push_back(c);
        }
        table.columnCount = static_cast<uint16_t>(table.columns.size());
        for (const QDBCOLUMNDEF& c : table.columns) table.reading.neededFields.insert(c.fid);
    }
    qdbTableCache& cached() { return qdb->cache.tableCaches[table.dbid]; }
    std::string cell(int rid, int fid) {
        std::string text;
        cached().get(rid, fid, text);
        return text;
    }
    void write(int rid, int fid, const char* text) {
        table.reading.currentRecordId = rid;
        table.reading.positioned = true;
        ASSERT_EQ(QDBPutData(&table, static_cast<unsigned short>(table.columnOfField(fid)), SQL_C_CHAR, text,
                             static_cast<int64_t>(strlen(text)), valueSource::application),
                  0);
        ASSERT_EQ(QDBUpdateRecord(&table), 0) << session.stmt->error.message();
    }
    std::vector<pendingChunk>& chunks() { return qdb->pendingCSV[table.dbid].chunks; }
};

}  // namespace

TEST(PendingReads, ANewRecordKeepsOneLineAndReadsBackAsTheCacheHoldsValues) {
    Fixture f;
    ASSERT_EQ(QDBInsertRecord(&f.table), 0);
    const int id = f.table.reading.currentRecordId;
    f.write(id, 6, "first");
    f.write(id, 7, "2");
    f.write(id, 8, "987");
    // Written three times, still one line: the earlier fields as they were sent.
    ASSERT_EQ(f.chunks().size(), 1u);
    EXPECT_EQ(f.chunks()[0].text, "\"\",\"first\",\"2 hour\",\"<987>\"\r\n");
    EXPECT_EQ(f.chunks()[0].recordIds, std::vector<int>{id});

    // A flush drops the cache; a pass reads the line back.
    f.cached().clear();
    std::string reason;
    ASSERT_EQ(QDBFoldPending(&f.table, reason), 1) << reason;
    std::vector<int32_t> ids{5};
    ASSERT_TRUE(addPendingDelete(f.qdb, f.table.dbid, 5));
    foldPendingIds(&f.table, ids);
    EXPECT_EQ(ids, std::vector<int32_t>{id});
    EXPECT_EQ(f.cell(id, 6), "first");
    EXPECT_EQ(f.cell(id, 7), "7200000");
    EXPECT_EQ(f.cell(id, 8), "987");

    f.write(id, 6, "second");
    EXPECT_EQ(f.chunks().at(0).text, "\"\",\"second\",\"2 hour\",\"<987>\"\r\n");
    f.cached().clear();
    ids.clear();
    foldPendingIds(&f.table, ids);
    EXPECT_EQ(ids, std::vector<int32_t>{id});
    EXPECT_EQ(f.cell(id, 6), "second");
    EXPECT_EQ(f.cell(id, 7), "7200000");

    // Deleted, it leaves no line; the purge of 5 stays.
    ASSERT_EQ(QDBDeleteRecord(&f.table), 0);
    EXPECT_TRUE(f.qdb->pendingCSV.find(f.table.dbid) == f.qdb->pendingCSV.end());
    EXPECT_EQ(f.qdb->pendingDeletes[f.table.dbid], std::set<int>{5});
}

TEST(PendingReads, StoredRecordsJoinThePassWithTheirPendingValues) {
    Fixture f;
    for (int rid : {4, 9}) {
        f.cached().set(rid, 6, "stored " + std::to_string(rid));
        f.cached().set(rid, 7, "3600000");
    }
    f.write(9, 6, "changed");
    f.write(9, 7, "5");
    std::string reason;
    ASSERT_EQ(QDBFoldPending(&f.table, reason), 1);
    // The criteria gave 4 only: 9 joins, since its pending values were never seen.
    std::vector<int32_t> ids{4};
    f.cached().set(9, 6, "stored 9");  // as a reload from the service has it
    foldPendingIds(&f.table, ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 9}));
    EXPECT_EQ(f.cell(9, 6), "changed");
    EXPECT_EQ(f.cell(9, 7), "18000000");
    EXPECT_EQ(f.cell(4, 6), "stored 4");

    // A report cannot take them in.
    f.table.qid = 5;
    EXPECT_EQ(QDBFoldPending(&f.table, reason), 3);
    EXPECT_NE(reason.find("report"), std::string::npos);
}
