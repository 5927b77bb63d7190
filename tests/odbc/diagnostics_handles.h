// A small unit-test fixture for the diagnostics, options and info workers:
// an environment, a connection and a statement made by the driver's own
// allocation workers (no driver manager, no session unless a test opens one).
#pragma once

#include <gtest/gtest.h>

#include "odbc/handle_alloc.h"
#include "odbc/handles.h"

namespace frametest {

class Handles : public ::testing::Test {
protected:
    ENV* env = nullptr;
    DBC* dbc = nullptr;
    STMT* stmt = nullptr;

    void SetUp() override {
        SQLHENV e = nullptr;
        SQLHDBC c = nullptr;
        SQLHSTMT s = nullptr;
        ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocEnv(&e));
        env = static_cast<ENV*>(e);
        ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocConnect(env, &c));
        dbc = static_cast<DBC*>(c);
        ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocStmt(dbc, &s));
        stmt = static_cast<STMT*>(s);
    }

    void TearDown() override {
        if (dbc) qdbSQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env) qdbSQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    STMT* newStatement() {
        SQLHSTMT s = nullptr;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLAllocStmt(dbc, &s));
        return static_cast<STMT*>(s);
    }
};

}  // namespace frametest
