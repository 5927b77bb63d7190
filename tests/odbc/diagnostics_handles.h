// Small unit-test fixtures for the frame's workers: an environment and a
// connection (Connection), plus a statement (Handles), made by the driver's own
// allocation workers (no driver manager, no session unless a test opens one).
#pragma once

#include <gtest/gtest.h>

#include "odbc/handle_alloc.h"
#include "odbc/handles.h"

namespace frametest {

class Connection : public ::testing::Test {
protected:
    ENV* env = nullptr;
    DBC* dbc = nullptr;

    void SetUp() override {
        SQLHANDLE h = nullptr;
        ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_ENV, nullptr, &h));
        env = static_cast<ENV*>(h);
        ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_DBC, env, &h));
        dbc = static_cast<DBC*>(h);
    }

    // Freeing the environment frees its connections with their statements.
    void TearDown() override {
        if (env) {
            EXPECT_EQ(SQL_SUCCESS, qdbSQLFreeHandle(SQL_HANDLE_ENV, env));
        }
    }
};

class Handles : public Connection {
protected:
    STMT* stmt = nullptr;

    void SetUp() override {
        Connection::SetUp();
        if (HasFatalFailure()) return;
        stmt = newStatement();
    }

    STMT* newStatement() {
        SQLHSTMT s = nullptr;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLAllocStmt(dbc, &s));
        return static_cast<STMT*>(s);
    }
};

}  // namespace frametest
