// The SQL type table: its rows, the look-ups by type code and by name, and the
// date/time adjustment to the application's ODBC version.
#include "sql/sqltype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/odbc/diagnostics_handles.h"

namespace {

// Checks the built-in type table directly, then the look-ups that read it. FindSQLType matches the
// stored type code as it is, while FindSQLTypeForStmt first follows the ODBC version of the
// statement's environment. The tests therefore expect the same date/time code to be found or
// missed depending on the look-up and the version.
TEST(SqlTypeTable, ListedRowsInOrder) {
    ASSERT_EQ(20, NumTypes());
    std::vector<std::string> listed;
    for (int i = 0; i < NumTypes(); ++i) {
        if (i > 0) {
            // Rows are ordered by type code; equal neighbours are allowed, so several rows may
            // share a code.
            EXPECT_LE(lpSQLTypes[i - 1].DATA_TYPE, lpSQLTypes[i].DATA_TYPE) << i;
        }
        EXPECT_EQ(1, lpSQLTypes[i].NULLABLE);
        EXPECT_EQ(0, lpSQLTypes[i].FIXED_PREC_SCALE);
        // Excludes only 1, leaving rows free to hold something other than 0.
        EXPECT_NE(1, lpSQLTypes[i].UNSIGNED_ATTRIBUTE);
        if (lpSQLTypes[i].listed) listed.push_back(lpSQLTypes[i].TYPE_NAME);
    }
    // 13 of the 20 rows are listed; the others still count in NumTypes().
    EXPECT_EQ((std::vector<std::string>{"BIT", "LONGVARBINARY", "LONGVARCHAR", "NUMERIC", "INTEGER", "FLOAT",
                                        "REAL", "DOUBLE", "DATE", "TIME", "DATETIME", "VARCHAR", "FORMULA_URL"}),
              listed);
}

TEST(SqlTypeTable, LookUps) {
    const SQLTYPEINFO* varchar = FindSQLType(lpSQLTypes, NumTypes(), SQL_VARCHAR);
    ASSERT_NE(nullptr, varchar);
    EXPECT_STREQ("VARCHAR", varchar->TYPE_NAME);
    EXPECT_STREQ("'", varchar->LITERAL_PREFIX);
    EXPECT_EQ(nullptr, FindSQLType(lpSQLTypes, NumTypes(), SQL_TYPE_TIMESTAMP));  // stored as 11
    EXPECT_STREQ("datetime", FindSQLType(lpSQLTypes, NumTypes(), SQL_TIMESTAMP)->LOCAL_TYPE_NAME);
}

class SqlTypeForStatement : public frametest::Handles {};

TEST_F(SqlTypeForStatement, DateTimeCodesFollowTheOdbcVersion) {
    // The version is changed on the same handles between look-ups, so it must be read at each call
    // and not remembered. Under version 3 only the SQL_TYPE_TIMESTAMP code finds the row, under
    // version 2 only SQL_TIMESTAMP.
    env->odbcVersion = 3;
    ASSERT_NE(nullptr, FindSQLTypeForStmt(stmt, SQL_TYPE_TIMESTAMP));
    EXPECT_STREQ("DATETIME", FindSQLTypeForStmt(stmt, SQL_TYPE_TIMESTAMP)->TYPE_NAME);
    EXPECT_EQ(nullptr, FindSQLTypeForStmt(stmt, SQL_TIMESTAMP));
    env->odbcVersion = 2;
    EXPECT_STREQ("DATETIME", FindSQLTypeForStmt(stmt, SQL_TIMESTAMP)->TYPE_NAME);
    EXPECT_EQ(nullptr, FindSQLTypeForStmt(stmt, SQL_TYPE_TIMESTAMP));

    // 0 is ODBC's unknown type; it too must answer false.
    for (short type : {SQL_INTEGER, SQL_SMALLINT, SQL_TINYINT, SQL_BIGINT, SQL_VARCHAR, 0})
        EXPECT_FALSE(GetUnsignedAttribute(stmt, type)) << type;
}

// No statement reads the built-in table with ODBC 3's date/time codes
// instead of following a null pointer.
TEST(SqlTypeForStatementAlone, NoStatementReadsTheBuiltInTable) {
    ASSERT_NE(nullptr, FindSQLTypeForStmt(nullptr, SQL_TYPE_TIMESTAMP));
    EXPECT_STREQ("DATETIME", FindSQLTypeForStmt(nullptr, SQL_TYPE_TIMESTAMP)->TYPE_NAME);
    EXPECT_FALSE(GetUnsignedAttribute(nullptr, SQL_INTEGER));
}

}  // namespace
