// Key restrictions and sorts as the next pass's criteria: operators by field
// type, values escaped and never widening the query, IN lists as OR groups,
// the 100-term limit, NONE, percents, the single-record pattern, and sorts.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "qdb/record_reading.h"
#include "qdb/service_statement.h"
#include "qdb/table_def.h"
#include "tests/qdb/session_fixture.h"

namespace {

// One table of five columns on an open session. The members are initialised in the order of their
// declaration, so session must come before qdb, and qdb before table.
struct Fixture {
    qdbtest::Session session;
    QDB* qdb;
    QDBTABLEDEF table;
    explicit Fixture(qdbtest::Settings settings = {})
        : session(std::move(settings)), qdb(session.open()), table(qdb) {
        table.qdb = qdb;
        // QDBRestrict is handed only the table, so the statement whose flags it changes has to be
        // set on the connection.
        qdb->currentStatement = session.stmt;
        // Columns: 0 text field 6, 1 user field 7, 2 percent field 8, 3 record id, 4 date modified.
        const int fids[] = {6, 7, 8, 3, 2};
        // The type selects the operator: equality is EX on the text field but TV on the user
        // field.
        const int32_t types[] = {FT_TEXT, FT_USER, FT_PERCENT, FT_RECORD_ID, FT_TIMESTAMP};
        for (int i = 0; i < 5; ++i) {
            QDBCOLUMNDEF column;
            column.fid = fids[i];
            column.qbType = types[i];
            table.columns.push_back(column);
        }
        table.columnCount = 5;
        // Starts as true so that a test can see whether QDBRestrict withdrew the push down.
        session.stmt->pushDown.wherePushedDown = true;
    }
    std::string query() const { return table.reading.restrictionTerms.text(); }
};

// The column is a position in table.columns, not a field id: column 0 is field 6. A null value is
// marked by SQL_NULL_DATA in the length.
restriction text(uint16_t column, opQDB op, const char* value) {
    restriction r;
    r.op = op;
    r.cType = SQL_C_CHAR;
    r.value = value;
    r.length = value ? static_cast<int64_t>(std::strlen(value)) : SQL_NULL_DATA;
    r.column = column;
    return r;
}

TEST(KeyRestrictions, TermsOperatorsAndEscaping) {
    struct Case {
        std::vector<restriction> rows;
        short result;
        std::string query;
        int count;
    };
    const std::vector<std::string> names{"Smith", "O'Neil"};
    restriction in = text(0, opQDB::EQ, "ignored");
    // The list replaces the restriction's own value, so "ignored" must not appear in the query.
    // Only a pointer is kept, so names has to outlive the restriction.
    in.inValues = &names;
    // A null under EQ compares with the empty text and counts as a term, while a null under CT
    // adds no term at all. Each IN value counts by itself: one LT and two names make 3.
    const std::vector<Case> cases = {
        {{}, 0, "", 0},
        {{text(0, opQDB::EQ, "abc")}, 0, "{'6'.EX.'abc'}", 1},
        {{text(0, opQDB::EQ, nullptr)}, 0, "{'6'.EX.''}", 1},
        {{text(0, opQDB::CT, nullptr)}, 0, "", 0},
        {{text(1, opQDB::EQ, "ada"), text(1, opQDB::NE, "bob")}, 0, "{'7'.TV.'ada'}AND{'7'.XTV.'bob'}", 2},
        // Quotes and backslashes escaped under every operator, LIKE ones too.
        {{text(0, opQDB::CT, "x'}OR{'3'.GT.'0")}, 0, "{'6'.CT.'x''}OR{''3''.GT.''0'}", 1},
        {{text(0, opQDB::EQ, "a\\b")}, 0, "{'6'.EX.'a\\\\b'}", 1},
        {{text(0, opQDB::LT, "5"), in}, 0, "{'6'.LT.'5'}AND({'6'.EX.'Smith'}OR{'6'.EX.'O''Neil'})", 3},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(QDBRestrict(&f.table, c.rows), c.result) << c.query;
        EXPECT_EQ(f.query(), c.query);
        EXPECT_EQ(f.table.reading.restrictionTermCount, c.count) << c.query;
        EXPECT_TRUE(f.session.stmt->pushDown.wherePushedDown);
    }
}

TEST(KeyRestrictions, WhatCannotBePushedIsLeftToTheExecutor) {
    // Result 3 means that nothing is pushed. One unusable row is enough: the first case also drops
    // its valid term for "a", leaving the query empty.
    const std::vector<std::vector<restriction>> giveUps = {
        {text(0, opQDB::EQ, "a"), text(0, opQDB::NONE, "b")},
        {text(0, opQDB::EQ, "Smith OR Jones")},  // one value, never alternatives
        {text(0, opQDB::EQ, "_fid_7")},
        {text(9, opQDB::EQ, "no such column")},
    };
    for (const auto& rows : giveUps) {
        Fixture f;
        f.table.pushDown.whereCriteria = "{'9'.EX.'1'}";
        EXPECT_EQ(QDBRestrict(&f.table, rows), 3);
        EXPECT_EQ(f.query(), "");
        // The static criteria still hold for every row the WHERE keeps.
        EXPECT_EQ(f.table.pushDown.whereCriteria, "{'9'.EX.'1'}");
        EXPECT_FALSE(f.session.stmt->pushDown.wherePushedDown);
    }
    // 100 terms pass, 101 do not.
    std::vector<std::string> values(99, "v");
    // The restriction points at values, so the push_back below lengthens this same list: 99 values
    // and "w" make 100 terms, one more makes 101.
    restriction in = text(0, opQDB::EQ, "");
    in.inValues = &values;
    Fixture hundred;
    EXPECT_EQ(QDBRestrict(&hundred.table, {in, text(0, opQDB::EQ, "w")}), 0);
    EXPECT_EQ(hundred.table.reading.restrictionTermCount, 100);
    values.push_back("v2");
    Fixture more;
    EXPECT_EQ(QDBRestrict(&more.table, {in, text(0, opQDB::EQ, "w")}), 3);
    EXPECT_EQ(more.query(), "");
}

// Scaling moves the decimal point two places within the text and keeps the zeros: 0.5 becomes
// 050.0 and 0.25 becomes 025.00. Each IN value is scaled separately, and without the setting the
// text goes through as it is.
TEST(KeyRestrictions, PercentsScaledPerValue) {
    const std::vector<std::string> values{"0.5", "0.25"};
    restriction in = text(2, opQDB::EQ, "");
    in.inValues = &values;
    Fixture on(qdbtest::Settings{{"PERCENTTIMES100", "1"}});
    EXPECT_EQ(QDBRestrict(&on.table, {text(2, opQDB::EQ, "0.5"), in}), 0);
    EXPECT_EQ(on.query(), "{'8'.EX.'050.0'}AND({'8'.EX.'050.0'}OR{'8'.EX.'025.00'})");
    Fixture off;
    EXPECT_EQ(QDBRestrict(&off.table, {text(2, opQDB::EQ, "0.5")}), 0);
    EXPECT_EQ(off.query(), "{'8'.EX.'0.5'}");
}

TEST(KeyRestrictions, SingleRecordPatternAndServiceStatements) {
    Fixture f;
    // With this flag, equality on the record id and on the date modified is taken as a request for
    // one record. Only the record id is sent, the static criteria are cleared, and the statement
    // is set to read ids only.
    f.qdb->sqlServerCaller = true;
    f.table.pushDown.whereCriteria = "{'9'.EX.'1'}";
    EXPECT_EQ(QDBRestrict(&f.table, {text(4, opQDB::EQ, "1700000000000"), text(3, opQDB::EQ, "17")}), 0);
    EXPECT_EQ(f.query(), "{'3'.EX.'17'}");
    EXPECT_EQ(f.table.reading.restrictedRecordId, 17);
    EXPECT_EQ(f.table.reading.restrictionTermCount, 1);
    EXPECT_EQ(f.table.pushDown.whereCriteria, "");
    EXPECT_TRUE(f.session.stmt->pushDown.idsOnly);

    // The same two columns without the flag stay two ordinary terms, and no single record id is
    // noted.
    Fixture plain;
    EXPECT_EQ(QDBRestrict(&plain.table, {text(4, opQDB::EQ, "1"), text(3, opQDB::EQ, "17")}), 0);
    EXPECT_EQ(plain.table.reading.restrictionTermCount, 2);
    EXPECT_EQ(plain.table.reading.restrictedRecordId, 0);

    Fixture system;
    QDBSTATEMENT service(system.qdb);
    service.dbidSystemTable = true;
    system.session.stmt->serviceStatement = &service;
    // A planted count: finding 7 again shows that the call returned before it touched the table's
    // restriction state.
    system.table.reading.restrictionTermCount = 7;
    EXPECT_EQ(QDBRestrict(&system.table, {text(0, opQDB::EQ, "a")}), 3);
    EXPECT_EQ(system.table.reading.restrictionTermCount, 7);
    EXPECT_EQ(system.query(), "");
    // service is destroyed before system, so the pointer must be cleared first or the session
    // would be torn down with a dangling one.
    system.session.stmt->serviceStatement = nullptr;
}

TEST(SortPushDown, FieldsAndLetters) {
    Fixture f;
    // A table starts out sorted by record id, before any call of QDBSort.
    EXPECT_EQ(f.table.reading.sortFields, "3");
    // Columns 0, 1, 0 become fields 6, 7, 6, each followed by a dot, and true stands for
    // descending. A repeated column is kept, so fields and letters stay in step.
    EXPECT_EQ(QDBSort(&f.table, 3, {0, 1, 0}, {true, false, false}), 0);
    EXPECT_EQ(f.table.reading.sortFields, "6.7.6.");
    EXPECT_EQ(f.table.reading.sortOrder, "DAA");
    // No sort columns clears the default sort too.
    EXPECT_EQ(QDBSort(&f.table, 0, {}, {}), 0);
    EXPECT_EQ(f.table.reading.sortFields, "");
    EXPECT_EQ(f.table.reading.sortOrder, "");

    QDBSTATEMENT service(f.qdb);
    f.session.stmt->serviceStatement = &service;
    // A service statement makes the sort fail with 3 and leaves the empty sort as it was.
    EXPECT_EQ(QDBSort(&f.table, 1, {0}, {true}), 3);
    EXPECT_EQ(f.table.reading.sortFields, "");
    f.session.stmt->serviceStatement = nullptr;
}

}  // namespace
