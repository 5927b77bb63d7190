// Unit tests of the handle records and their allocation and release through
// the workers (no driver manager): list order, implicit descriptors, explicit
// descriptors shared by statements, close/unbind/reset, and the entry guard.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "odbc/entry_guard.h"
#include "odbc/handle_alloc.h"
#include "odbc/handles.h"
#include "odbc/settings.h"
#include "sql/node.h"
#include "tests/odbc/diagnostics_handles.h"

namespace {

// The helpers go through the allocation workers, so whatever they create is linked into the lists
// of the connection that the base fixture supplies as dbc.
class Handles : public frametest::Connection {
protected:
    // A failed allocation is reported but does not stop the test, because the fatal ASSERT macros
    // work only in functions that return void.
    STMT* newStmt() {
        SQLHANDLE h = nullptr;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_STMT, dbc, &h));
        return static_cast<STMT*>(h);
    }
    DESC* newDesc() {
        SQLHANDLE h = nullptr;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_DESC, dbc, &h));
        return static_cast<DESC*>(h);
    }
    std::vector<DESC*> descriptorList() const {
        std::vector<DESC*> out;
        for (DESC* d = dbc->descriptors; d; d = d->next) out.push_back(d);
        return out;
    }
    // Pushes at the head, so records added as 0 then 1 read back as 1, 0. The row passes to the
    // descriptor's list; nothing here deletes it.
    static void addRecord(DESC* desc, uint16_t number) {
        auto* row = new DescriptorRow();
        row->recordNumber = number;
        row->next = desc->rows;
        desc->rows = row;
    }
    static std::vector<uint16_t> records(const DESC* desc) {
        std::vector<uint16_t> out;
        for (DescriptorRow* r = desc->rows; r; r = r->next) out.push_back(r->recordNumber);
        return out;
    }
};

TEST_F(Handles, NewHandlesHaveTheirInitialValues) {
    EXPECT_EQ(SQL_HANDLE_ENV, env->handleType);
    EXPECT_EQ(3, env->odbcVersion);
    EXPECT_EQ(SQL_HANDLE_DBC, dbc->handleType);
    EXPECT_EQ((std::map<std::string, std::string>{{"DSN", ""}}), dbc->settings);
    EXPECT_TRUE(dbc->autoCommit);
    EXPECT_EQ(-1, dbc->txnIsolation);
    EXPECT_EQ(1000, dbc->doQueryChunkSize);

    // These are set before the statement is allocated, since it picks up the connection's defaults
    // at that moment.
    dbc->currentCatalog = "Cat";
    dbc->defaultConcurrency = SQL_CONCUR_LOCK;
    dbc->defaultBindType = 48;
    STMT* s = newStmt();
    // Changing the connection afterwards shows that the statement holds its own catalog name, not
    // a view of the connection's.
    dbc->currentCatalog = "Later";
    EXPECT_EQ("Cat", s->catalog.catalogName);
    EXPECT_EQ(SQL_CONCUR_LOCK, s->concurrency);
    // The connection's default bind type reaches only the row descriptor of the application; the
    // parameter and implementation row descriptors stay at 0.
    EXPECT_EQ(48, s->ard->bindType);
    EXPECT_EQ(0, s->apd->bindType);
    EXPECT_EQ(0, s->ird.bindType);
    EXPECT_EQ(-1, s->rowCount);
    EXPECT_EQ(-2, s->catalog.catalogRow);
    EXPECT_EQ(65, s->pendingOperation);
    EXPECT_EQ(s, s->ird.ownerStmt);
    EXPECT_EQ(nullptr, s->ardImplicit.ownerStmt);
    EXPECT_EQ(s, s->ipd.ownerStmt);

    DESC* d = newDesc();
    EXPECT_EQ(SQL_DESC_ALLOC_USER, d->allocType);
    EXPECT_EQ(0, *d->bindOffsetPtr);
    // With no offset supplied, the pointer refers to the descriptor's own field, so it can be read
    // without a null check.
    EXPECT_EQ(&d->bindOffset, d->bindOffsetPtr);

    EXPECT_EQ(65535, EmptyDescriptorRow.recordNumber);
    EXPECT_EQ(SQL_C_DEFAULT, EmptyDescriptorRow.cType);
}

TEST_F(Handles, ListsRunNewestFirstAndDropKeepsTheOthersInOrder) {
    SQLHANDLE h = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(SQL_HANDLE_DBC, env, &h));
    EXPECT_EQ(h, env->connections);
    EXPECT_EQ(dbc, env->connections->next);
    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeHandle(SQL_HANDLE_DBC, h));
    EXPECT_EQ(dbc, env->connections);

    STMT* s1 = newStmt();
    DESC* explicitDesc = newDesc();
    STMT* s2 = newStmt();
    EXPECT_EQ(s2, dbc->statements);
    EXPECT_EQ(s1, s2->next);
    // A statement brings four descriptors, which read back as if pushed in the order ird,
    // ardImplicit, ipd, apdImplicit. The explicit one sits between the two groups because it was
    // allocated between the statements.
    std::vector<DESC*> expected = {&s2->apdImplicit, &s2->ipd, &s2->ardImplicit, &s2->ird, explicitDesc,
                                   &s1->apdImplicit, &s1->ipd, &s1->ardImplicit, &s1->ird};
    EXPECT_EQ(expected, descriptorList());

    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeHandle(SQL_HANDLE_STMT, s2));
    // Dropping s2 removes just its four leading entries, leaving five: the explicit descriptor and
    // the four of s1.
    expected.erase(expected.begin(), expected.begin() + 4);
    EXPECT_EQ(expected, descriptorList());
    EXPECT_EQ(s1, dbc->statements);
    EXPECT_EQ(nullptr, s1->next);
}

TEST_F(Handles, DroppingAStatementLeavesASharedExplicitDescriptorIntact) {
    STMT* s1 = newStmt();
    STMT* s2 = newStmt();
    DESC* shared = newDesc();
    addRecord(shared, 0);
    addRecord(shared, 1);
    s1->ard = shared;
    s2->ard = shared;
    // s1 now uses the descriptor in two roles, so its drop meets the same pointer twice.
    s1->apd = shared;

    // Both ways of dropping keep the shared descriptor's records.
    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(s1, SQL_DROP));
    EXPECT_EQ((std::vector<uint16_t>{1, 0}), records(shared));
    EXPECT_EQ(shared, s2->ard);
    // This drops the last user, yet the descriptor must survive: it belongs to the connection, not
    // to the statements that borrow it.
    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeHandle(SQL_HANDLE_STMT, s2));
    EXPECT_EQ((std::vector<uint16_t>{1, 0}), records(shared));
}

TEST_F(Handles, FreeingAnExplicitDescriptorPointsItsUsersBack) {
    STMT* s1 = newStmt();
    STMT* s2 = newStmt();
    DESC* shared = newDesc();
    s1->ard = shared;
    s2->ard = shared;
    s2->apd = shared;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeHandle(SQL_HANDLE_DESC, shared));
    // Each role falls back to the statement's own implicit descriptor; a pointer left alone would
    // dangle once the shared one is gone.
    EXPECT_EQ(&s1->ardImplicit, s1->ard);
    EXPECT_EQ(&s2->ardImplicit, s2->ard);
    EXPECT_EQ(&s2->apdImplicit, s2->apd);
    // Two statements with four implicit descriptors each make 8; the explicit one was the ninth.
    EXPECT_EQ(8u, descriptorList().size());
    // An implicit descriptor is not the application's to free.
    EXPECT_EQ(SQL_ERROR, qdbSQLFreeHandle(SQL_HANDLE_DESC, &s1->ird));
}

TEST_F(Handles, UnbindResetAndCloseFollowTheStatementState) {
    STMT* s = newStmt();
    for (uint16_t n : {0, 1, 2}) addRecord(s->ard, n);
    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(s, SQL_UNBIND));
    // Unbinding removes records 1 and 2 but keeps record 0, which ODBC reserves for the bookmark
    // column.
    EXPECT_EQ((std::vector<uint16_t>{0}), records(s->ard));

    addRecord(s->apd, 1);
    addRecord(s->apd, 2);
    s->needData = true;
    EXPECT_EQ(SQL_ERROR, qdbSQLFreeStmt(s, SQL_RESET_PARAMS));
    EXPECT_EQ(1007, s->error.code());
    // The refused reset must leave both parameter records in place, not remove them and then
    // report the error.
    EXPECT_EQ(2u, records(s->apd).size());

    // A close ends data at execution; then the parameters can be reset.
    EXPECT_EQ(SQL_ERROR, qdbSQLCloseCursor(s));
    EXPECT_EQ(1007, s->error.code());
    s->rowsAffected = 5;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(s, SQL_CLOSE));
    EXPECT_EQ(0, s->rowsAffected);
    EXPECT_FALSE(s->needData);
    ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(s, SQL_RESET_PARAMS));
    EXPECT_TRUE(records(s->apd).empty());

    // The fields are set by hand to imitate an open catalog result without running a request.
    s->resultKind = RESULT_TABLES;
    s->catalog.catalogRow = 3;
    s->inTransaction = true;
    s->rowCount = 7;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLCloseCursor(s));
    EXPECT_EQ(RESULT_NONE, s->resultKind);
    EXPECT_EQ(-2, s->catalog.catalogRow);
    EXPECT_FALSE(s->inTransaction);
    // Closing keeps rowCount, whereas the earlier SQL_CLOSE set rowsAffected to 0.
    EXPECT_EQ(7, s->rowCount);

    (void)s->error.set(55);
    // ODBC defines options 0 to 3, so 4 selects no action; the call still succeeds and clears the
    // error set just before.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(s, 4));
    EXPECT_EQ(0, s->error.code());

    // A close keeps a prepared statement's tree, frees a directly executed one's;
    // a drop frees it either way.
    for (bool prepared : {true, false}) {
        STMT* t = newStmt();
        t->parseTree.reset(new SQLNODELIST);
        ASSERT_NE(nullptr, AllocateNode(t->parseTree.slot(), NODE_ROOT));
        t->prepared = prepared;
        // Gives the close an open result to act on.
        t->resultKind = RESULT_QUERY;
        ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(t, SQL_CLOSE));
        EXPECT_EQ(prepared, t->parseTree != nullptr);
        EXPECT_EQ(prepared, t->prepared);
        // In the second round the tree is already gone, so the drop must also cope with an empty
        // one.
        ASSERT_EQ(SQL_SUCCESS, qdbSQLFreeStmt(t, SQL_DROP));
    }
}

TEST_F(Handles, FreeAndAllocRefuseWhatTheyCannotDo) {
    EXPECT_EQ(SQL_ERROR, qdbSQLFreeEnv(nullptr));
    EXPECT_EQ(SQL_ERROR, qdbSQLFreeHandle(5, env));
    EXPECT_EQ(SQL_ERROR, qdbSQLFreeHandle(SQL_HANDLE_ENV, nullptr));
    // A marker that is never dereferenced: starting from null could not tell an untouched output
    // from one set to null.
    SQLHANDLE untouched = reinterpret_cast<SQLHANDLE>(0x1234);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLAllocHandle(7, dbc, &untouched));
    EXPECT_EQ(reinterpret_cast<SQLHANDLE>(0x1234), untouched);
}

TEST(EntryGuard, TurnsExceptionsIntoErrorRecords) {
    ENV env;
    DBC dbc(&env);
    // This guard records only the function name; the exception's own text, "boom", is lost.
    SQLRETURN rc = entryGuard("SQLAllocStmt", &dbc, []() -> SQLRETURN { throw std::runtime_error("boom"); });
    EXPECT_EQ(SQL_ERROR, rc);
    EXPECT_EQ(1091, dbc.error.code());
    EXPECT_EQ("SQLAllocStmt", dbc.error.message());
    EXPECT_EQ("SQLAllocStmt", dbc.error.detail());

    // Running out of memory has its own code, 1001, instead of the general 1091.
    rc = entryGuard("SQLAllocConnect", &env, []() -> SQLRETURN { throw std::bad_alloc(); });
    EXPECT_EQ(SQL_ERROR, rc);
    EXPECT_EQ(1001, env.error.code());

    STMT stmt(&dbc);
    struct Case {
        // Each lambda has a different type, so std::function is what lets them share one table.
        std::function<SQLRETURN()> thrower;
        const char* detail;
        // clang-format off
    } cases[] = {
        {[]() -> SQLRETURN { throw std::runtime_error("bad thing"); }, "SQLExecDirect bad thing"},
        {[]() -> SQLRETURN { throw "invalid opQDB op code"; }, "SQLExecDirect invalid opQDB op code"},
        {[]() -> SQLRETURN { throw std::string("text"); }, "SQLExecDirect text"},
        {[]() -> SQLRETURN { throw 42; }, "SQLExecDirect 42"},
        {[]() -> SQLRETURN { throw 1.5; }, "SQLExecDirect "},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The text variant appends what was thrown when it is a standard exception, a C string, a
        // std::string or an int. The double matches none of these, leaving the name and a trailing
        // space. One statement serves all cases, so each error must replace the one before.
        EXPECT_EQ(SQL_ERROR, entryGuardWithText("SQLExecDirect", &stmt, c.thrower));
        EXPECT_EQ(1091, stmt.error.code());
        EXPECT_EQ(c.detail, stmt.error.detail());
        EXPECT_EQ(c.detail, stmt.error.message());
    }
    // With no handle there is nowhere to store a record, but the exception must still become
    // SQL_ERROR.
    EXPECT_EQ(SQL_ERROR, entryGuard("SQLFreeEnv", static_cast<ENV*>(nullptr), []() -> SQLRETURN { throw 1; }));
    // A result returned normally passes through unchanged; plain SQL_SUCCESS would not show that
    // the extra information survives.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              entryGuard("SQLFreeStmt", &stmt, [] { return SQLRETURN(SQL_SUCCESS_WITH_INFO); }));
}

}  // namespace
