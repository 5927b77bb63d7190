// What a call returns for each recorded code: the few codes that are no error
// are named here, so that a row whose severity changes by mistake (which would
// turn a warning into a failure wherever the code is recorded) is caught.
#include <gtest/gtest.h>

#include <set>

#include "base/error_record.h"
#include "base/internal_codes.h"

TEST(InternalCodes, OnlyTheNamedCodesAreNoError) {
    struct Case {
        int code;
        SQLRETURN rc;
        // clang-format off
    } cases[] = {
        {TLVX_OK, SQL_SUCCESS},
        {TLVX_ERR_TRUNCATED, SQL_SUCCESS_WITH_INFO},
        {CODE_DDL_IGNORED_IN_TRANSACTION, SQL_SUCCESS_WITH_INFO},
        {CODE_DDL_COMMITTED_FIRST, SQL_SUCCESS_WITH_INFO},
        {TLVX_ERR_VALUE_CHANGED, SQL_SUCCESS_WITH_INFO},
        {RES_NO_DATA, SQL_NO_DATA},
        // Neighbours of the warnings that fail, and numbers outside the table.
        {CODE_DDL_COMMITTED_STATEMENT_GONE, SQL_ERROR},
        {RES_ROW_DELETED, SQL_ERROR},
        {TLVX_ERR_SERVICE, SQL_ERROR},
        {4, SQL_ERROR},
        {-1, SQL_ERROR},
    };
    // clang-format on
    std::set<int> named;
    for (const Case& c : cases) {
        EXPECT_EQ(sqlReturnOf(c.code), c.rc) << "code " << c.code;
        if (c.rc != SQL_ERROR) named.insert(c.code);
    }
#define TLVX_CHECK_ROW(name, code, severity, meaning, action) \
    if (!named.contains(code)) {                              \
        EXPECT_EQ(sqlReturnOf(code), SQL_ERROR) << #name;     \
    }
    TLVX_INTERNAL_CODES(TLVX_CHECK_ROW)
#undef TLVX_CHECK_ROW
}

TEST(InternalCodes, SetRecordsAndReturnsTheCodesAnswer) {
    ErrorRecord record;
    record.setMessage("08S01 08S01 kept");
    EXPECT_EQ(record.set(TLVX_ERR_TRUNCATED, "column 2"), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(record.code(), TLVX_ERR_TRUNCATED);
    EXPECT_EQ(record.detail(), "column 2");
    EXPECT_EQ(record.message(), "08S01 08S01 kept");  // only the three-part form replaces it
    // A record built in steps keeps its texts.
    record.appendDetail(" (Name)");
    EXPECT_EQ(record.set(TLVX_ERR_SEQUENCE), SQL_ERROR);
    EXPECT_EQ(record.detail(), "column 2 (Name)");
    EXPECT_EQ(record.set(TLVX_ERR_SERVICE, "IM016 IM016 bad dbid", ""), SQL_ERROR);
    EXPECT_EQ(record.message(), "IM016 IM016 bad dbid");
    EXPECT_EQ(record.detail(), "");
    record.clearCode();
    EXPECT_EQ(record.code(), 0);
    EXPECT_EQ(record.message(), "IM016 IM016 bad dbid");  // for a reader that consumes the record
}
