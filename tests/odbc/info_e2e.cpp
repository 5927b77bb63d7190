// Driver information through the driver manager once a session is open: the
// identity the driver reports, which functions it offers, and the opening of
// the type-information result; none of it sends a request.
#include <gtest/gtest.h>

#include <string>

#include "tests/odbc/odbc_fixture.h"

namespace {

class InfoE2E : public odbctest::OdbcFixture {
protected:
    std::string info(SQLUSMALLINT type) {
        char buf[256] = {};
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, type, buf, sizeof buf, &len)) << type << dbcDiagnostics();
        return buf;
    }
};

TEST_F(InfoE2E, Identity) {
    EXPECT_EQ("libtolvex32.so", info(SQL_DRIVER_NAME));
    EXPECT_EQ("6.21.9.77", info(SQL_DRIVER_VER));
    EXPECT_EQ("Microsoft SQL Server", info(SQL_DBMS_NAME));
    EXPECT_EQ("6.21.9.77", info(SQL_DBMS_VER));
    EXPECT_EQ("03.52", info(SQL_DRIVER_ODBC_VER));
    EXPECT_EQ("QBEmu", info(SQL_DATA_SOURCE_NAME));
    EXPECT_EQ(odbctest::sampleDsn()["UID"], info(SQL_USER_NAME));
    EXPECT_NE("", info(SQL_DATABASE_NAME));

    SQLUSMALLINT txn = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr));
    EXPECT_EQ(SQL_TC_ALL, txn);
    SQLUINTEGER isolation = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_TXN_ISOLATION_OPTION, &isolation, sizeof isolation, nullptr));
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED), isolation);

    // A Unicode driver answers the wide types' conversions: none, as the data
    // source holds no wide SQL types.
    for (SQLUSMALLINT type : {SQL_CONVERT_WCHAR, SQL_CONVERT_WVARCHAR, SQL_CONVERT_WLONGVARCHAR}) {
        isolation = 1;
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, type, &isolation, sizeof isolation, nullptr)) << type;
        EXPECT_EQ(0u, isolation) << type;
    }
    // An information type the driver does not know.
    EXPECT_EQ(SQL_ERROR, SQLGetInfo(dbc, 9999, &isolation, sizeof isolation, nullptr));
    EXPECT_EQ(1003, odbctest::firstNative(SQL_HANDLE_DBC, dbc));
    EXPECT_TRUE(qbemu::log().empty());
}

class InfoWithoutDsnE2E : public odbctest::OdbcFixture {
protected:
    std::string connectionString() const override { return driverConnectionString(); }
};

TEST_F(InfoWithoutDsnE2E, DataSourceNameIsEmpty) {
    char buf[64] = "junk";
    SQLSMALLINT len = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_DATA_SOURCE_NAME, buf, sizeof buf, &len));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(0, len);
}

TEST_F(InfoE2E, Functions) {
    struct {
        SQLUSMALLINT id;
        SQLUSMALLINT yes;
    } ids[] = {
        {SQL_API_SQLGETSTMTATTR, SQL_TRUE},       {SQL_API_SQLFETCHSCROLL, SQL_TRUE},
        {SQL_API_SQLGETTYPEINFO, SQL_TRUE},       {SQL_API_SQLTABLES, SQL_TRUE},
        {SQL_API_SQLCOLUMNPRIVILEGES, SQL_FALSE}, {SQL_API_SQLPROCEDURECOLUMNS, SQL_FALSE},
        {SQL_API_SQLTABLEPRIVILEGES, SQL_FALSE},
    };
    for (const auto& f : ids) {
        SQLUSMALLINT v = 7;
        ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(dbc, f.id, &v));
        EXPECT_EQ(f.yes, v) << f.id;
    }
    SQLUSMALLINT bits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bits));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLGETDIAGREC));
    EXPECT_FALSE(SQL_FUNC_EXISTS(bits, SQL_API_SQLTABLEPRIVILEGES));
}

TEST_F(InfoE2E, TypeInfoOpensItsResult) {
    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES)) << odbctest::describe(SQL_HANDLE_STMT, stmt);
    // A result is open: a second one must wait for the cursor to close.
    EXPECT_EQ(SQL_ERROR, SQLGetTypeInfo(stmt, SQL_VARCHAR));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    EXPECT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_TYPE_TIMESTAMP));
    EXPECT_TRUE(qbemu::log().empty());
}

}  // namespace
