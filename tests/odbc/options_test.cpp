// Attribute and option workers on handles made by the driver's own allocation
// (no driver manager, whose state checks would answer first): the open-result
// rules, connection-wide statement options, descriptors and pointers.
#include "odbc/options.h"

#include <gtest/gtest.h>

#include <string>

#include "odbc/handle_alloc.h"
#include "tests/odbc/diagnostics_handles.h"

namespace {

// Calls the driver's option functions directly on the fixture's handles and checks three things in
// turn: the return code, the native code left in the handle's error, and the handle's own fields.
// Integer values travel in the pointer argument through V, while reads go through stmtAttr or a
// local buffer. States that would otherwise need a query, such as an open result or a current row,
// are made by writing the statement's fields. Later checks in a test build on what the earlier
// calls left behind, so their order matters.
SQLPOINTER V(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(v); }

class Options : public frametest::Handles {
protected:
    // The pattern in v exposes a short write: with a 64-bit little-endian SQLULEN, a getter that
    // stored 5 as 32 bits would leave 0xdeadbeef00000005, and the caller's comparison would fail.
    // A failed read is reported with its attribute number, but the test goes on.
    SQLULEN stmtAttr(STMT* s, SQLINTEGER attribute) {
        SQLULEN v = 0xdeadbeefdeadbeefULL;
        SQLINTEGER len = 0;
        EXPECT_EQ(SQL_SUCCESS, qdbSQLGetStmtAttr(s, attribute, &v, 0, &len)) << attribute;
        return v;
    }
};

TEST_F(Options, EnvironmentAttributes) {
    // The fixture's connection exists: the version is fixed.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, V(SQL_OV_ODBC2), 0));
    EXPECT_EQ(1079, env->error.code());
    // An environment without connections, so its version can still be changed; the refusal above
    // is tied to the connection that exists under env.
    ENV* bare = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocEnv(reinterpret_cast<SQLHENV*>(&bare)));
    // A version of 380 is not an error: it is replaced by 3 and reported as a warning. Native code
    // 1069 marks the same kind of substitution for cursor types below.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetEnvAttr(bare, SQL_ATTR_ODBC_VERSION, V(380), 0));
    EXPECT_EQ(1069, bare->error.code());
    EXPECT_EQ(3, bare->odbcVersion);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetEnvAttr(bare, SQL_ATTR_ODBC_VERSION, V(SQL_OV_ODBC2), 0));
    SQLUINTEGER v = 0;
    SQLINTEGER len = 0;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetEnvAttr(bare, SQL_ATTR_ODBC_VERSION, &v, 0, &len));
    EXPECT_EQ(2u, v);
    EXPECT_EQ(4, len);
    // 1085 is for an attribute that is known but whose requested value is refused; the unknown
    // number 12345 below gives 1084 instead.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetEnvAttr(bare, SQL_ATTR_OUTPUT_NTS, V(SQL_FALSE), 0));
    EXPECT_EQ(1085, bare->error.code());
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetEnvAttr(bare, SQL_ATTR_CONNECTION_POOLING, V(1), 0));
    EXPECT_EQ(SQL_ERROR, qdbSQLGetEnvAttr(bare, 12345, &v, 0, &len));
    EXPECT_EQ(1084, bare->error.code());
    EXPECT_EQ(qdbSQLFreeHandle(SQL_HANDLE_ENV, bare), SQL_SUCCESS);
}

// The login and connection timeouts are kept and read back (the transport
// applies them; see the transport's tests).
TEST_F(Options, TimeoutsAreKept) {
    SQLUINTEGER v = 0;
    SQLINTEGER len = 0;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, V(7), 0));
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, V(9), 0));
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, &v, 0, &len));
    EXPECT_EQ(7u, v);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, &v, 0, &len));
    EXPECT_EQ(9u, v);
    // The ODBC 2 option and the ODBC 3 attribute share one stored value, so this 0 replaces the 7
    // set above. Zero is kept like any other number.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectOption(dbc, SQL_LOGIN_TIMEOUT, 0));
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectOption(dbc, SQL_LOGIN_TIMEOUT, &v));
    EXPECT_EQ(0u, v);
}

TEST_F(Options, CursorTypeAndConcurrencyFollowTheOpenResult) {
    // A static cursor is replaced by a keyset-driven one with a warning, so the field must show
    // the replacement and not the requested type.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC));
    EXPECT_EQ(1069, stmt->error.code());
    EXPECT_EQ(SQL_CURSOR_KEYSET_DRIVEN, stmt->cursorType);

    STMT* open = newStatement();
    // A nonzero resultKind makes the statement count as having an open result, without running a
    // query.
    open->resultKind = 8;
    // The request that only drew a warning on stmt is refused here with 1007, and the cursor type
    // stays as it was.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtOption(open, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC));
    EXPECT_EQ(1007, open->error.code());
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, open->cursorType);
    // The value it already has is no change.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetStmtOption(open, SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY));

    // Connection-wide: one refusing statement changes nothing anywhere.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetConnectOption(dbc, SQL_CONCURRENCY, SQL_CONCUR_LOCK));
    // The refusal is recorded on the statement that caused it and also on the connection the
    // caller used. The default and the other statement keep their old concurrency, so nothing is
    // applied halfway.
    EXPECT_EQ(1007, open->error.code());
    EXPECT_EQ(1007, dbc->error.code());
    EXPECT_EQ(SQL_CONCUR_READ_ONLY, dbc->defaultConcurrency);
    EXPECT_EQ(SQL_CONCUR_READ_ONLY, stmt->concurrency);
    // With the result gone, a connection-wide change goes through. SQL_CONCUR_VALUES becomes
    // SQL_CONCUR_LOCK with a warning, and it reaches the default, the existing statements and
    // those allocated later.
    open->resultKind = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetConnectOption(dbc, SQL_CONCURRENCY, SQL_CONCUR_VALUES));
    EXPECT_EQ(SQL_CONCUR_LOCK, dbc->defaultConcurrency);
    EXPECT_EQ(SQL_CONCUR_LOCK, stmt->concurrency);
    EXPECT_EQ(SQL_CONCUR_LOCK, newStatement()->concurrency);

    // Scrollability through the ODBC 3 attribute.
    EXPECT_EQ(SQL_SCROLLABLE, stmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE));
    // Scrollability has no separate state here: it read as scrollable while the cursor was
    // keyset-driven, and turning it off makes the cursor forward-only. A value of 2 is neither
    // choice and gives 1082.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, V(SQL_NONSCROLLABLE), 0));
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, stmt->cursorType);
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, V(2), 0));
    EXPECT_EQ(1082, stmt->error.code());
}

TEST_F(Options, StatementOptionsOnAStatementAndConnectionWide) {
    // Set on the connection, the row maximum only draws a warning and stmt keeps 0; it has to be
    // set on the statement itself, where rowLimit follows maxRows. The rowset size below behaves
    // the same way.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetConnectOption(dbc, SQL_MAX_ROWS, 10));
    EXPECT_EQ(0, stmt->maxRows);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetStmtOption(stmt, SQL_MAX_ROWS, 10));
    EXPECT_EQ(10, stmt->maxRows);
    EXPECT_EQ(10, stmt->rowLimit);

    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetConnectOption(dbc, SQL_ROWSET_SIZE, 5));
    EXPECT_EQ(1, stmt->rowsetSize);
    // A leftover position in the old rowset: changing the size must put it back to 0, or index 3
    // would be carried into a rowset of another shape.
    stmt->fetch.rowsetIndex = 3;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, V(5), 0));
    EXPECT_EQ(0, stmt->fetch.rowsetIndex);
    // The ODBC 2 getter is given a 32-bit variable for the rowset size, so it must not write a
    // full 64-bit SQLULEN there.
    SQLUINTEGER rowset = 0;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetStmtOption(stmt, SQL_ROWSET_SIZE, &rowset));
    EXPECT_EQ(5u, rowset);
    // ODBC 3 readers get the whole SQLULEN written.
    EXPECT_EQ(5u, stmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE));
    EXPECT_EQ(10u, stmtAttr(stmt, SQL_ATTR_MAX_ROWS));

    // Unlike the row maximum, the bind type does spread from the connection: to the row descriptor
    // of the existing statement and to that of a new one.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectOption(dbc, SQL_BIND_TYPE, 48));
    EXPECT_EQ(48, stmt->ard->bindType);
    EXPECT_EQ(48, newStatement()->ard->bindType);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectOption(dbc, SQL_USE_BOOKMARKS, SQL_UB_VARIABLE));
    EXPECT_EQ(SQL_UB_VARIABLE, stmt->useBookmarks);

    // Three refusals with two codes: turning on SQL_NOSCAN gives 1077, while setting the cursor
    // simulation or the row number gives 1010.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtOption(stmt, SQL_NOSCAN, SQL_NOSCAN_ON));
    EXPECT_EQ(1077, stmt->error.code());
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtOption(stmt, SQL_SIMULATE_CURSOR, 0));
    EXPECT_EQ(1010, stmt->error.code());
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtOption(stmt, SQL_ROW_NUMBER, 0));
    EXPECT_EQ(1010, stmt->error.code());
}

TEST_F(Options, BookmarkAndRowNumberReads) {
    SQLULEN v = 0;
    // The read fails until the test has supplied a current row and turned bookmarks on; after that
    // the bookmark is the row number, 4.
    EXPECT_EQ(SQL_ERROR, qdbSQLGetStmtOption(stmt, SQL_GET_BOOKMARK, &v));
    EXPECT_EQ(1010, stmt->error.code());
    stmt->fetch.rowNumber = 4;
    stmt->useBookmarks = SQL_UB_ON;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetStmtOption(stmt, SQL_GET_BOOKMARK, &v));
    EXPECT_EQ(4u, v);
    // A negative row number is internal and must not leak out: -3 reads as 0, not as a huge
    // unsigned value.
    stmt->fetch.rowNumber = -3;
    EXPECT_EQ(0u, stmtAttr(stmt, SQL_ATTR_ROW_NUMBER));
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtAttr(stmt, SQL_GET_BOOKMARK, V(0), 0));
    EXPECT_EQ(1084, stmt->error.code());
}

TEST_F(Options, UnknownStatementAttributeNamesItself) {
    SQLULEN v = 0;
    // Detail text is added to, not replaced. The "x" stays in front, and the second failure
    // appends its sentence after the first, so both attributes are still named.
    stmt->error.setDetail("x");
    EXPECT_EQ(SQL_ERROR, qdbSQLGetStmtAttr(stmt, 99, &v, 0, nullptr));
    EXPECT_EQ(1084, stmt->error.code());
    EXPECT_EQ("x SQLGetStmtAttr invalid attribute 99.", stmt->error.detail());
    // The implementation row descriptor cannot be set, and the attempt is reported just like an
    // unknown attribute, by its number.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, V(0), 0));
    EXPECT_EQ("x SQLGetStmtAttr invalid attribute 99. SQLSetStmtAttr invalid attribute 10012.",
              stmt->error.detail());
}

TEST_F(Options, PointersAndDescriptors) {
    EXPECT_EQ(0u, stmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR));
    SQLLEN offset = 16;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0));
    EXPECT_EQ(&offset, stmt->ard->bindOffsetPtr);
    SQLPOINTER p = nullptr;
    SQLINTEGER len = 0;
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &p, 0, &len));
    EXPECT_EQ(&offset, p);
    EXPECT_EQ(SQL_IS_POINTER, len);
    ASSERT_EQ(SQL_SUCCESS, qdbSQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, nullptr, 0));
    // A null offset pointer is stored as the address of the descriptor's own bindOffset, so code
    // that reads the offset through the pointer always has something to read.
    EXPECT_EQ(&stmt->ard->bindOffset, stmt->ard->bindOffsetPtr);

    SQLUSMALLINT statuses[4];
    ASSERT_EQ(SQL_SUCCESS, qdbSQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0));
    // The row status array belongs to the implementation row descriptor, not to the application
    // one that holds the bind offset.
    EXPECT_EQ(static_cast<void*>(statuses), stmt->ird.arrayStatusPtr);

    STMT* other = newStatement();
    // Another statement's implicit descriptor cannot be shared: the call gives 1081 and stmt keeps
    // its own. An explicitly allocated descriptor of the same connection is accepted below, and
    // null goes back to the implicit one.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, other->ard, 0));
    EXPECT_EQ(1081, stmt->error.code());
    EXPECT_EQ(&stmt->ardImplicit, stmt->ard);
    SQLHDESC explicitDesc = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocDesc(dbc, &explicitDesc));
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, explicitDesc, 0));
    EXPECT_EQ(explicitDesc, stmt->ard);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &p, 0, &len));
    EXPECT_EQ(explicitDesc, p);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, nullptr, 0));
    EXPECT_EQ(&stmt->ardImplicit, stmt->ard);
    // A descriptor of another connection is refused too.
    SQLHDBC otherDbc = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocConnect(env, &otherDbc));
    SQLHDESC foreign = nullptr;
    ASSERT_EQ(SQL_SUCCESS, qdbSQLAllocDesc(static_cast<DBC*>(otherDbc), &foreign));
    EXPECT_EQ(SQL_ERROR, qdbSQLSetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, foreign, 0));
    EXPECT_EQ(1081, stmt->error.code());
    EXPECT_EQ(&stmt->apdImplicit, stmt->apd);
    // The connection must be freed successfully although the descriptor allocated on it was not
    // freed first.
    EXPECT_EQ(qdbSQLFreeHandle(SQL_HANDLE_DBC, otherDbc), SQL_SUCCESS);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &p, 0, &len));
    EXPECT_EQ(&stmt->ipd, p);
}

TEST_F(Options, SetScrollOptionsKeepsTheWarning) {
    // The warning must not cut the call short: the cursor type and the rowset size of 10 are both
    // applied.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              qdbSQLSetScrollOptions(stmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_KEYSET_DRIVEN, 10));
    EXPECT_EQ(1069, stmt->error.code());
    EXPECT_EQ(SQL_CURSOR_KEYSET_DRIVEN, stmt->cursorType);
    EXPECT_EQ(10, stmt->rowsetSize);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetScrollOptions(stmt, SQL_CONCUR_LOCK, SQL_SCROLL_FORWARD_ONLY, 1));
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, stmt->cursorType);
    // The third argument holds either a scroll constant, which is zero or negative, or a positive
    // keyset size, so 50 is taken as a size.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetScrollOptions(stmt, SQL_CONCUR_LOCK, 50, 1));
    EXPECT_EQ(1069, stmt->error.code());  // a keyset size other than 0
}

TEST_F(Options, ConnectionOptionsBeforeConnecting) {
    SQLUINTEGER v = 7;
    SQLINTEGER len = 0;
    // Without a connection to the service the isolation level can be neither read nor set; both
    // give 1010.
    EXPECT_EQ(SQL_ERROR, qdbSQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &v, 0, &len));
    EXPECT_EQ(1010, dbc->error.code());
    EXPECT_EQ(SQL_ERROR, qdbSQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, V(SQL_TXN_READ_COMMITTED), 0));
    EXPECT_EQ(1010, dbc->error.code());
    // Cleared first to show that the length is written, as 4, even though the read itself fails.
    len = 0;
    EXPECT_EQ(SQL_ERROR, qdbSQLGetConnectAttr(dbc, SQL_ATTR_ASYNC_ENABLE, &v, 0, &len));
    EXPECT_EQ(4, len);
    EXPECT_EQ(SQL_ERROR, qdbSQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, V(2), 0));
    EXPECT_EQ(1010, dbc->error.code());
    // Autocommit, unlike the isolation level, can be chosen before connecting. Only 0 and 1 are
    // taken; the 2 above is refused.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, V(SQL_AUTOCOMMIT_OFF), 0));
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &v, 0, &len));
    EXPECT_EQ(0u, v);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLSetConnectAttr(dbc, SQL_ATTR_TRACEFILE, V(0), 0));
    EXPECT_EQ(SQL_ERROR, qdbSQLSetConnectAttr(dbc, 4242, V(0), 0));
    EXPECT_EQ(1084, dbc->error.code());

    // Spreads to existing statements and becomes the default for new ones.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectAttr(dbc, SQL_ATTR_METADATA_ID, V(SQL_TRUE), 0));
    EXPECT_TRUE(stmt->metadataId);
    EXPECT_TRUE(newStatement()->metadataId);
}

TEST_F(Options, CurrentCatalog) {
    // The junk shows that an unset catalog is written as an empty string with length 0 and not
    // left untouched, even while GLOBALCATALOG has a value.
    char buf[64] = "junk";
    SQLINTEGER len = -1;
    dbc->settings["GLOBALCATALOG"] = "Everything";
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(0, len);

    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER) "x", SQL_NTS));
    // The name is stored as given, yet the read below answers with GLOBALCATALOG while that
    // setting is not empty. Clearing the setting brings "x" back.
    EXPECT_EQ("x", dbc->currentCatalog);
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len));
    EXPECT_STREQ("Everything", buf);
    dbc->settings["GLOBALCATALOG"] = "";
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len));
    EXPECT_STREQ("x", buf);
    // A length counts bytes; a cut name is a warning with the full length.
    EXPECT_EQ(SQL_SUCCESS, qdbSQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER) "Sales app", 5));
    EXPECT_EQ("Sales", dbc->currentCatalog);
    // Three bytes hold "Sa" and the terminator; the length still reports all 5 bytes of "Sales",
    // so a caller can retry with a larger buffer.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, qdbSQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, buf, 3, &len));
    EXPECT_STREQ("Sa", buf);
    EXPECT_EQ(5, len);

    // The ODBC 2 qualifier option is not the catalog attribute.
    EXPECT_EQ(SQL_ERROR, qdbSQLSetConnectOption(dbc, SQL_CURRENT_QUALIFIER, 0));
    EXPECT_EQ(1010, dbc->error.code());
    // The ODBC 2 call takes no buffer length, so the buffer needs the standard's maximum option
    // size. It reads as empty although the catalog is "Sales" by now.
    char qualifier[SQL_MAX_OPTION_STRING_LENGTH] = "junk";
    EXPECT_EQ(SQL_SUCCESS, qdbSQLGetConnectOption(dbc, SQL_CURRENT_QUALIFIER, qualifier));
    EXPECT_STREQ("", qualifier);
}

}  // namespace
