// Descriptors through the driver manager: fields of the ARD, APD, IRD and IPD,
// an explicitly allocated descriptor used as a statement's ARD, and SQLCopyDesc.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/odbc/odbc_fixture.h"

using namespace odbctest;

namespace {

// Reads and writes descriptor fields directly and checks them against what statement calls such as
// SQLBindCol, SQLGetTypeInfo and SQLFetch do to the same descriptors. SetUp gives each test one
// statement and the handles of its four implicit descriptors, which the tests then share as
// fields. Application records come from bindings, direct sets or copies, while the row descriptor
// of the driver's side is filled by executing something. Errors are read from the handle the
// failing call was made on, mostly a descriptor, and the statement for SQLColAttribute.
class DescriptorsE2E : public OdbcFixture {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // These implicit descriptors belong to the statement and go with it; a test frees only a
    // descriptor it allocated itself.
    SQLHDESC ard = SQL_NULL_HDESC, apd = SQL_NULL_HDESC, ird = SQL_NULL_HDESC, ipd = SQL_NULL_HDESC;

    void SetUp() override {
        // The base set-up comes first, since a statement can only be allocated on a connection.
        OdbcFixture::SetUp();
        stmt = newStatement();
        // The handle keeps naming the implicit ARD even after a test gives the statement another
        // one through SQL_ATTR_APP_ROW_DESC.
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr));
    }

    // Ask right after the failing call: the next ODBC call on the same descriptor clears its
    // diagnostics.
    static SQLINTEGER native(SQLHDESC d) { return firstNative(SQL_HANDLE_DESC, d); }

    // Only for fields that are two bytes wide; a wider one, such as SQL_DESC_ARRAY_SIZE, would be
    // written past v. The start value -99 shows up in the comparison if a call succeeds without
    // writing anything.
    static SQLSMALLINT smallField(SQLHDESC d, SQLSMALLINT record, SQLSMALLINT field) {
        SQLSMALLINT v = -99;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetDescField(d, record, field, &v, 0, nullptr)))
            << describe(SQL_HANDLE_DESC, d);
        return v;
    }
};

TEST_F(DescriptorsE2E, ApplicationDescriptorFields) {
    SQLCHAR buffer[16];
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_TYPE_TIMESTAMP, buffer, sizeof buffer, &indicator));
    // The count is the highest bound column, not the number of bindings: columns 1 and 3 give 3.
    EXPECT_EQ(3, smallField(ard, 0, SQL_DESC_COUNT));
    EXPECT_EQ(SQL_C_CHAR, smallField(ard, 1, SQL_DESC_CONCISE_TYPE));
    // The single C type given to SQLBindCol is split here into the general type SQL_DATETIME and a
    // code for the timestamp. The precision of 3 is filled in by the driver, as the binding names
    // none.
    EXPECT_EQ(SQL_DATETIME, smallField(ard, 3, SQL_DESC_TYPE));
    EXPECT_EQ(SQL_CODE_TIMESTAMP, smallField(ard, 3, SQL_DESC_DATETIME_INTERVAL_CODE));
    EXPECT_EQ(3, smallField(ard, 3, SQL_DESC_PRECISION));
    // Record 2 is not bound: it reads as the blank record.
    EXPECT_EQ(SQL_C_DEFAULT, smallField(ard, 2, SQL_DESC_CONCISE_TYPE));
    SQLPOINTER data = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 1, SQL_DESC_DATA_PTR, &data, 0, nullptr));
    // The field holds the bound address itself, not the data stored there.
    EXPECT_EQ(buffer, data);
    // Above the highest record: no data, and 1087 on the descriptor.
    SQLSMALLINT v = 0;
    EXPECT_EQ(SQL_NO_DATA, SQLGetDescField(ard, 9, SQL_DESC_CONCISE_TYPE, &v, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, SQLGetDescField(ard, 1, SQL_DESC_MINIMUM_SCALE, &v, 0, nullptr));
    EXPECT_EQ(1083, native(ard));
    // A rowset of 20 is not taken: the call succeeds with info and the size reads back as 1, so a
    // caller has to read the value again to know what applies.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, (SQLPOINTER)20, 0));
    SQLULEN size = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, &size, 0, nullptr));
    EXPECT_EQ(1u, size);
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 0, SQL_DESC_COUNT, (SQLPOINTER)1, 0));
    EXPECT_EQ(1, smallField(ard, 0, SQL_DESC_COUNT));
    // The APD starts empty.
    EXPECT_EQ(0, smallField(apd, 0, SQL_DESC_COUNT));
    // A statement that is not prepared has no parameters.
    EXPECT_EQ(0, smallField(ipd, 0, SQL_DESC_COUNT));
}

TEST_F(DescriptorsE2E, ImplementationRowDescriptorFollowsTheResult) {
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_VARCHAR));
    // Executing is enough to fill the IRD; no row has been fetched yet.
    EXPECT_EQ(19, smallField(ird, 0, SQL_DESC_COUNT));
    SQLCHAR name[32];
    SQLSMALLINT nameLength = 0, type = 0, subType = 0, precision = 0, scale = 0, nullable = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescRec(ird, 2, name, sizeof name, &nameLength, &type, &subType, &length,
                                         &precision, &scale, &nullable));
    EXPECT_STREQ("DATA_TYPE", (char*)name);
    EXPECT_EQ(SQL_SMALLINT, type);
    EXPECT_EQ(SQL_NO_NULLS, nullable);
    EXPECT_EQ(5, precision);
    // SQLGetDescRec gives the length in octets, 2 for a SMALLINT, while the precision counts its 5
    // decimal digits.
    EXPECT_EQ(2, length);
    SQLCHAR prefix[8];
    SQLINTEGER prefixLength = 0;
    // The prefix describes result column 1, which holds type names as text, and not the VARCHAR
    // type that the row lists.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 1, SQL_DESC_LITERAL_PREFIX, prefix, sizeof prefix, &prefixLength));
    EXPECT_STREQ("'", (char*)prefix);
    EXPECT_EQ(SQL_SEARCHABLE, smallField(ird, 1, SQL_DESC_SEARCHABLE));
    // Column 20 is the first past the 19 of this result. On the IRD that is an error, where the
    // ARD above answered a record past its count with SQL_NO_DATA.
    EXPECT_EQ(SQL_ERROR, SQLGetDescField(ird, 20, SQL_DESC_NAME, name, sizeof name, nullptr));
    EXPECT_EQ(1008, native(ird));
}

TEST_F(DescriptorsE2E, ExplicitDescriptorAsTheRowDescriptor) {
    SQLHDESC mine = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &mine));
    char typeName[32] = {};
    SQLLEN length = 0, indicator = 0;
    // One call sets type, buffer size and all three addresses, so the record is bound as
    // SQLBindCol would bind it, but with length and indicator in separate variables.
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetDescRec(mine, 1, SQL_C_CHAR, 0, sizeof typeName, 0, 0, typeName, &length, &indicator));
    // From here fetches write through this descriptor, and the implicit ARD takes no part until
    // the explicit one is freed.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, mine, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_VARCHAR));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_STREQ("VARCHAR", typeName);
    EXPECT_EQ(7, length);
    // Two rows share the SQL_VARCHAR type, so the second fetch overwrites the same buffer and the
    // third finds no row.
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_STREQ("FORMULA_URL", typeName);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));

    // Copies: the implicit ARD takes the explicit one's records; a copy onto
    // itself changes nothing; the IRD is refused as a target.
    ASSERT_EQ(SQL_SUCCESS, SQLCopyDesc(mine, ard));
    SQLPOINTER data = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 1, SQL_DESC_DATA_PTR, &data, 0, nullptr));
    // The copy takes the address along with the record: both descriptors now point at typeName.
    EXPECT_EQ(typeName, data);
    ASSERT_EQ(SQL_SUCCESS, SQLCopyDesc(mine, mine));
    EXPECT_EQ(1, smallField(mine, 0, SQL_DESC_COUNT));
    EXPECT_EQ(SQL_C_CHAR, smallField(mine, 1, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(mine, ird));
    // The IPD may be written by a copy, unlike the IRD just before it.
    EXPECT_EQ(SQL_SUCCESS, SQLCopyDesc(mine, ipd));
    // Freeing it puts the statement back on its implicit ARD, which now carries the copied binding
    // to typeName, so a later fetch would need that array alive.
    SQLFreeHandle(SQL_HANDLE_DESC, mine);
}

TEST_F(DescriptorsE2E, CopyFromTheRowDescriptorBuildsRecords) {
    SQLHDESC mine = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &mine));
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(ird, mine));  // nothing executed yet
    // The failure is reported on the target of the copy, not on the IRD that had nothing to give.
    EXPECT_EQ(1078, native(mine));
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"TABLE", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLCopyDesc(ird, mine)) << describe(SQL_HANDLE_DESC, mine);
    EXPECT_EQ(5, smallField(mine, 0, SQL_DESC_COUNT));
    // Column 3 of SQLTables is the table name, and its record arrives with a C type that an
    // application can bind.
    EXPECT_EQ(SQL_C_CHAR, smallField(mine, 3, SQL_DESC_CONCISE_TYPE));
    SQLLEN octets = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(mine, 3, SQL_DESC_OCTET_LENGTH, &octets, 0, nullptr));
    EXPECT_EQ(129, octets);
    SQLFreeHandle(SQL_HANDLE_DESC, mine);
}

TEST_F(DescriptorsE2E, ColumnAttributesMapOntoTheRowDescriptor) {
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES));
    SQLLEN n = 0;
    // The count belongs to the whole result, so the column number passed here does not matter.
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_COUNT, nullptr, 0, nullptr, &n));
    EXPECT_EQ(19, n);
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 2, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &n));
    EXPECT_EQ(SQL_SMALLINT, n);
    SQLCHAR label[32];
    SQLSMALLINT labelLength = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 13, SQL_DESC_LABEL, label, sizeof label, &labelLength, nullptr));
    EXPECT_STREQ("LOCAL_TYPE_NAME", (char*)label);
    EXPECT_EQ(15, labelLength);
    // This is the ODBC 2 identifier, whose value differs from that of SQL_DESC_NULLABLE.
    EXPECT_EQ(SQL_ERROR, SQLColAttribute(stmt, 1, SQL_COLUMN_NULLABLE, nullptr, 0, nullptr, &n));
    EXPECT_EQ(1083, firstNative(SQL_HANDLE_STMT, stmt));
}

// The fields that no record decides read alike on an application descriptor
// and the IPD, each at its own width and reported length, with no record
// bound; the setter takes every known field and refuses an unknown one.
TEST_F(DescriptorsE2E, FieldsNoRecordDecidesReadAtTheirWidth) {
    // Marks a descriptor to skip for a field. It must stay different from every expected value in
    // the table.
    constexpr int64_t notAsked = -99;
    struct Row {
        SQLSMALLINT field;
        std::size_t width;
        // The reported length need not equal the bytes written: SQL_DESC_ARRAY_SIZE writes 8 and
        // reports 4, and SQL_DESC_FIXED_PREC_SCALE writes 2 and reports 4.
        SQLINTEGER length;
        // The two differ for SQL_DESC_NULLABLE, 0 on the ARD and SQL_NULLABLE on the IPD.
        int64_t onArd, onIpd;
    };
    // clang-format off
    const Row rows[] = {
        {SQL_DESC_ARRAY_SIZE, 8, 4, 1, 1},
        {SQL_DESC_DATETIME_INTERVAL_PRECISION, 4, 4, 0, 0},
        {SQL_DESC_PARAMETER_TYPE, 2, 2, SQL_PARAM_INPUT, SQL_PARAM_INPUT},
        {SQL_DESC_UNNAMED, 2, 2, SQL_UNNAMED, SQL_UNNAMED},
        {SQL_DESC_DISPLAY_SIZE, 8, 4, 0, 0},
        {SQL_DESC_UPDATABLE, 2, 2, 2, 2},
        {SQL_DESC_AUTO_UNIQUE_VALUE, 4, 4, 0, 0},
        {SQL_DESC_SEARCHABLE, 2, 2, 0, 0},
        {SQL_DESC_NULLABLE, 2, 2, 0, SQL_NULLABLE},
        {SQL_DESC_UNSIGNED, 2, 2, 0, notAsked},
        {SQL_DESC_FIXED_PREC_SCALE, 2, 4, 0, notAsked},
        {SQL_DESC_CASE_SENSITIVE, 4, 4, 0, notAsked},
        {SQL_DESC_LENGTH, 8, 4, 0, notAsked},
    };
    // clang-format on
    for (const Row& r : rows) {
        for (SQLHDESC d : {ard, ipd}) {
            const int64_t want = d == ard ? r.onArd : r.onIpd;
            if (want == notAsked) continue;
            unsigned char out[16];
            // The fill pattern makes stray writes visible. The widest field takes 8 of the 16
            // bytes, so there is always an untouched byte at out[width] to check.
            std::memset(out, 0xAB, sizeof out);
            SQLINTEGER length = -1;
            ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(d, 1, r.field, out, 0, &length))
                << r.field << " " << describe(SQL_HANDLE_DESC, d);
            int64_t got = 0;
            // The bytes are read back at exactly the field's width and then widened; reading more
            // would mix the fill pattern into the value.
            if (r.width == 2) {
                SQLSMALLINT v;
                std::memcpy(&v, out, 2);
                got = v;
            }
            if (r.width == 4) {
                SQLINTEGER v;
                std::memcpy(&v, out, 4);
                got = v;
            }
            if (r.width == 8) {
                SQLLEN v;
                std::memcpy(&v, out, 8);
                got = v;
            }
            EXPECT_EQ(want, got) << "field " << r.field << (d == ard ? " on the ARD" : " on the IPD");
            EXPECT_EQ(r.length, length) << "field " << r.field;
            EXPECT_EQ(0xAB, out[r.width]) << "field " << r.field << " wrote past its width";
        }
    }

    const SQLSMALLINT emptyTexts[] = {SQL_DESC_TABLE_NAME,       SQL_DESC_SCHEMA_NAME,
                                      SQL_DESC_CATALOG_NAME,     SQL_DESC_LABEL,
                                      SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME,
                                      SQL_DESC_LITERAL_PREFIX,   SQL_DESC_LITERAL_SUFFIX,
                                      SQL_DESC_LOCAL_TYPE_NAME,  SQL_DESC_NAME};
    for (SQLSMALLINT field : emptyTexts) {
        for (SQLHDESC d : {ard, ipd}) {
            // Text and length start out wrong on purpose, so an empty string and a 0 prove that
            // the driver wrote both.
            SQLCHAR text[8] = "x";
            SQLINTEGER length = -1;
            ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(d, 1, field, text, sizeof text, &length)) << field;
            EXPECT_STREQ("", (char*)text) << field;
            EXPECT_EQ(0, length) << field;
        }
    }
    for (SQLSMALLINT field : {SQL_DESC_OCTET_LENGTH_PTR, SQL_DESC_INDICATOR_PTR, SQL_DESC_DATA_PTR}) {
        // Starts as a non-null address, so a null afterwards was written by the call.
        SQLPOINTER p = &field;
        ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ipd, 1, field, &p, 0, nullptr)) << field;
        EXPECT_EQ(nullptr, p) << field;
    }

    // clang-format off
    const SQLSMALLINT readOnly[] = {
        SQL_DESC_DISPLAY_SIZE, SQL_DESC_UNSIGNED, SQL_DESC_FIXED_PREC_SCALE, SQL_DESC_UPDATABLE,
        SQL_DESC_AUTO_UNIQUE_VALUE, SQL_DESC_CASE_SENSITIVE, SQL_DESC_SEARCHABLE, SQL_DESC_TYPE_NAME,
        SQL_DESC_TABLE_NAME, SQL_DESC_SCHEMA_NAME, SQL_DESC_CATALOG_NAME, SQL_DESC_LABEL,
        SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_DATETIME_INTERVAL_PRECISION,
        SQL_DESC_LITERAL_PREFIX, SQL_DESC_LITERAL_SUFFIX, SQL_DESC_LOCAL_TYPE_NAME,
        SQL_DESC_NUM_PREC_RADIX, SQL_DESC_PARAMETER_TYPE, SQL_DESC_LENGTH, SQL_DESC_NULLABLE,
        SQL_DESC_NAME, SQL_DESC_UNNAMED};
    // The driver manager checks SQL_DESC_PARAMETER_TYPE's value itself.
    for (SQLSMALLINT field : readOnly) {
        SQLPOINTER value = field == SQL_DESC_PARAMETER_TYPE ? (SQLPOINTER)SQL_PARAM_INPUT : nullptr;
        // Success shows only that the field is accepted; nothing here reads the value back.
        EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, field, value, 0))
            << field << " " << describe(SQL_HANDLE_DESC, ard);
    }
    // clang-format on
    EXPECT_EQ(SQL_ERROR, SQLSetDescField(ard, 1, SQL_DESC_MINIMUM_SCALE, nullptr, 0));
    EXPECT_EQ(1083, native(ard));
}

}  // namespace

// SQLGetData with SQL_ARD_TYPE reads the precision and scale set on an ARD
// record that binds nothing; that record must not fail the fetches of a later
// result with fewer columns.
TEST_F(DescriptorsE2E, AnUnboundRecordForSqlArdTypeStaysOutOfLaterFetches) {
    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(
                  stmt, (SQLCHAR*)"SELECT Name, City, Credit_Limit FROM bq9crmcst WHERE Customer_Code = 'C-002'",
                  SQL_NTS));
    // The type goes first because setting it resets precision and scale to their defaults. No data
    // pointer is set, so record 3 exists but binds nothing.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 3, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_NUMERIC, 0)) << native(ard);
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 3, SQL_DESC_PRECISION, (SQLPOINTER)10, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 3, SQL_DESC_SCALE, (SQLPOINTER)2, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    SQL_NUMERIC_STRUCT number{};
    SQLLEN length = 0;
    // SQL_ARD_TYPE takes the C type from ARD record 3, together with its precision 10 and scale 2.
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 3, SQL_ARD_TYPE, &number, sizeof number, &length))
        << describe(SQL_HANDLE_STMT, stmt);
    // The numeric value is stored low byte first and scaled by 100: 0xF2, 0xD4 and 0x01 make
    // 0x1D4F2, which is 120050.
    EXPECT_EQ(number.val[0] | number.val[1] << 8 | number.val[2] << 16, 120050);  // 1200.50
    // Closing the cursor leaves the ARD as it is, so record 3 is still there for the next result.
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));

    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(stmt, (SQLCHAR*)"SELECT Name FROM bq9crmcst WHERE Customer_Code = 'C-001'", SQL_NTS));
    char name[32] = {};
    SQLLEN nameLength = 0;
    // Binding column 1 does not lower the count, which stays at 3 over a result of one column.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength));
    // The fetch has to pass over record 3, which has no column behind it and no buffer, and still
    // fill column 1.
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_STREQ(name, "Acme Corp");
}
