// The record-writing interface fails cleanly, with code 1003 on the current
// statement, while write-back is not built.
#include <gtest/gtest.h>

#include <functional>

#include "odbc/not_built.h"
#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "qdb/writeback.h"
#include "session_fixture.h"

namespace {

TEST(RecordReadingInterface, UnbuiltWritesReportNotBuilt)
{
    qdbtest::Session session;
    QDB* qdb = session.open();
    qdb->currentStatement = session.stmt;
    QDBTABLEDEF table(qdb);
    table.qdb = qdb;

    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"QDBUpdateRecord", [&] { return QDBUpdateRecord(&table); }},
    };
    for (auto& [what, call] : calls) {
        session.stmt->errorCode = 0;
        session.stmt->errorDetail.clear();
        EXPECT_EQ(call(), TLVX_ERR_NOT_SUPPORTED) << what;
        EXPECT_EQ(session.stmt->errorCode, TLVX_ERR_NOT_SUPPORTED) << what;
        EXPECT_NE(session.stmt->errorDetail.find(what), std::string::npos) << what;
    }
}

TEST(RecordReadingInterface, CloseTableFreesAndClears)
{
    QDBTABLEDEF* table = nullptr;
    EXPECT_EQ(QDBCloseTable(table), 0);
    qdbtest::Session session;
    table = new QDBTABLEDEF(session.open());
    EXPECT_EQ(QDBCloseTable(table), 0);
    EXPECT_EQ(table, nullptr);
}

}  // namespace
