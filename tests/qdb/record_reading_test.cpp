// Closing an opened table.
#include <gtest/gtest.h>

#include "qdb/record_reading.h"
#include "qdb/table_def.h"
#include "session_fixture.h"

namespace {

// Closing a null pointer gives 0; closing a table frees it and nulls the caller's pointer, so a
// second close does nothing.
TEST(RecordReadingInterface, CloseTableFreesAndClears) {
    QDBTABLEDEF* table = nullptr;
    EXPECT_EQ(QDBCloseTable(table), 0);
    qdbtest::Session session;
    table = new QDBTABLEDEF(session.open());
    EXPECT_EQ(QDBCloseTable(table), 0);
    EXPECT_EQ(table, nullptr);
}

}  // namespace
