// The semantic check over tables opened from the emulator: column binding by
// name and fidN, qualifiers and aliases, the scopes of correlated subqueries,
// DML targets and join conditions, the grouping rule, star expansion, value
// buffers, the types and buffers of computed items, operator typing and the
// statement-shape errors with their details.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "odbc/settings.h"
#include "odbc/statement_parse.h"
#include "qdb/table_def.h"
#include "sql/check/column_resolution.h"
#include "sql/node_access.h"
#include "sql/node_walk.h"
#include "sql/check/semantic_check.h"
#include "sql/plan/check_and_plan.h"
#include "tests/qdb/session_fixture.h"
#include "tests/sql/engine_fixture.h"
#include "tests/support/emulator.h"

namespace {

// Tasks (Task, Notes, Related Project, Project Name, Hours, ...) and Projects
// (Project Name, Budget, Start Date, ...): both have Project_Name and the
// built-in fields.
const char* const TASKS = "bq8pttskx";
const char* const PROJECTS = "bq8ptprjx";

// One statement with its expected outcome; a code of 0 means that the check accepts it.
struct CodeCase {
    const char* sql;
    int code;
    const char* detail;  // null: a code whose detail is left as it was
};

// The accessors below read the tree left by the latest check, so a test calls check first and
// asserts that it returned 0 before it looks at nodes.
class SemanticCheckITest : public sqltest::EngineITest {
protected:
    // Taking the array by reference lets N be deduced, so the tables need no end marker or
    // separate count. A mismatch does not stop the loop, and the SQL text in the message tells
    // which row failed.
    template <size_t N>
    void expectCodes(const CodeCase (&cases)[N]) {
        for (const CodeCase& c : cases) {
            EXPECT_EQ(check(c.sql), c.code) << c.sql;
            if (c.detail) {
                EXPECT_EQ(detail(), c.detail) << c.sql;
            }
        }
    }

    // Returns a copy of the text on the statement's error record. It is read straight after the
    // check it belongs to, because the next check works on the same statement.
    std::string detail() const { return session.stmt->error.detail(); }
    // Counts from zero along the nextValue links and gives null when the list is shorter than n.
    SQLNODE* item(int n) const {
        SQLNODE* i = AsSelect(statement()).selectList;
        while (i && n-- > 0) i = AsValueItem(i).nextValue;
        return i;
    }
    // Skips the list item and returns the expression it holds. The position has to exist, since a
    // null from item is passed straight on.
    SQLNODE* selected(int n) const { return AsValueItem(item(n)).expression; }
    // Every column reference of the tree, in walk order.
    std::vector<SQLNODE*> columns() const {
        std::vector<SQLNODE*> out;
        for (SQLNODE* n : *tree())
            if (n->nodeKind == NODE_COLUMN) out.push_back(n);
        return out;
    }
    // Renders a binding as qualifier.name#fid, for example t.Hours#10. The name keeps the spelling
    // of the query, so fid6 shows as bq8pttskx.fid6#6 and the number alone tells the real field.
    // Project Name is fid 9 in Tasks and fid 6 in Projects, which shows the table a shared name
    // went to.
    static std::string bound(SQLNODE* c) {
        const ColumnNode& col = AsColumn(c);
        // Without a table node the qualifier and field id say nothing about a binding, so this is
        // tested first.
        if (!col.tableNode) return "unbound";
        return std::string(col.qualifier ? col.qualifier : "?") + "." + col.columnName + "#" +
               std::to_string(col.fieldId);
    }
};

}  // namespace

TEST_F(SemanticCheckITest, BindsNamesFidsQualifiersAndAliases) {
    struct Case {
        const char* sql;
        // Without an alias the qualifier is the table's id; with one it is the alias as the query
        // spells it, so T.Hours stays T although the table was declared as t.
        const char* first;  // the first select-list item once bound
        int fid;
        // clang-format off
    } cases[] = {
        {"SELECT Task FROM {Tasks}", "bq8pttskx.Task#6", 6},
        {"SELECT task FROM {Tasks}", "bq8pttskx.task#6", 6},
        {"SELECT fid6 FROM {Tasks}", "bq8pttskx.fid6#6", 6},
        {"SELECT FID3 FROM {Tasks}", "bq8pttskx.FID3#3", 3},
        {"SELECT t.Hours FROM {Tasks} t", "t.Hours#10", 10},
        {"SELECT T.Hours FROM {Tasks} t", "T.Hours#10", 10},
        // The label's spaces are normalised as the column names were.
        {"SELECT [Project Name] FROM {Tasks}", "bq8pttskx.Project Name#9", 9},
        {"SELECT p.Project_Name FROM {Tasks} t, {Projects} p", "p.Project_Name#6", 6},
        {"SELECT Budget FROM {Tasks} t, {Projects} p", "p.Budget#7", 7},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_EQ(check(c.sql), 0) << c.sql << ": " << detail();
        EXPECT_EQ(bound(selected(0)), c.first) << c.sql;
        EXPECT_EQ(AsColumn(selected(0)).fieldId, c.fid) << c.sql;
        QDBTABLEDEF* def = AsTable(AsColumn(selected(0)).tableNode).tableDef;
        ASSERT_NE(def, nullptr);
        // The link runs both ways: the column leads to its table node, the node to the definition,
        // and the definition back to the same node.
        EXPECT_EQ(def->execution.tableNode, AsColumn(selected(0)).tableNode);
        // The bound field is fetched with the table.
        EXPECT_TRUE(def->reading.neededFields.count(c.fid)) << c.sql;
    }
}

TEST_F(SemanticCheckITest, TypesFromTheColumns) {
    ASSERT_EQ(check("SELECT Task, Hours, [Due Date], 'abc', 1.5, {d '2020-01-02'} FROM {Tasks}"), 0) << detail();
    EXPECT_EQ(selected(0)->valueType, TLVX_CHAR);
    EXPECT_EQ(selected(0)->scale, -1);
    QDBTABLEDEF* def = AsTable(AsColumn(selected(0)).tableNode).tableDef;
    // columnIndex is the position in the definition's column array, while fieldId is the number
    // used in fidN. The two must not be mixed when indexing columns.
    const QDBCOLUMNDEF& hours = def->columns[AsColumn(selected(1)).columnIndex];
    EXPECT_EQ(hours.name, "Hours");
    EXPECT_EQ(selected(1)->sqlType, hours.sqlType);
    EXPECT_NE(selected(1)->valueType, TLVX_CHAR);
    // ODBC 3 application: date types in their ODBC 3 codes.
    EXPECT_EQ(selected(2)->valueType, TLVX_DATE);
    // The same column would be SQL_DATE for an ODBC 2 application; only the SQL code depends on
    // the version, not valueType.
    EXPECT_EQ(selected(2)->sqlType, SQL_TYPE_DATE);
    EXPECT_EQ(selected(2)->precision, 10);
    EXPECT_EQ(selected(3)->valueType, TLVX_CHAR);
    // A text literal's precision is its own length, three characters here.
    EXPECT_EQ(selected(3)->precision, 3);
    EXPECT_EQ(selected(4)->valueType, TLVX_NUMERIC);  // typed by the parser, kept
    EXPECT_EQ(selected(5)->valueType, TLVX_DATE);
    EXPECT_EQ(selected(5)->sqlType, SQL_TYPE_DATE);
    // A CHAR column gets a buffer of its real size (precision + 1).
    EXPECT_NE(AsColumn(selected(0)).valueText, nullptr);
    // The extra byte is for the terminating zero.
    EXPECT_EQ(ValueBufferSize(selected(0)), selected(0)->precision + 1);
}

// Text needs its precision plus one, held at 1048577: precision 1048576 just reaches that limit
// and 2000000 gets no more. Binary adds 8 to its precision (10 gives 18) and numeric adds 3 (12
// gives 15).
TEST_F(SemanticCheckITest, ValueBufferSizes) {
    SQLNODE n{};
    struct Case {
        int32_t type;
        int32_t precision;
        // Zero means that the type needs no separate buffer, as for integers and timestamps. An
        // untyped node gives -1, so a caller can tell the two apart.
        long size;
    } cases[] = {
        {TLVX_CHAR, 40, 41},           {TLVX_CHAR, 1048575, 1048576}, {TLVX_CHAR, 1048576, 1048577},
        {TLVX_CHAR, 2000000, 1048577}, {TLVX_BINARY, 10, 18},         {TLVX_NUMERIC, 12, 15},
        {TLVX_INTEGER, 10, 0},         {TLVX_TIMESTAMP, 23, 0},       {TLVX_UNTYPED, 0, -1},
    };
    for (const Case& c : cases) {
        // One node serves all rows, because the size depends only on the two fields set here.
        n.valueType = c.type;
        n.precision = c.precision;
        EXPECT_EQ(ValueBufferSize(&n), c.size) << c.type << " " << c.precision;
    }
}

// The detail lists the tables that were in scope where the name was looked up, so it also shows
// the scope rules. The join case names t and p but not c, because ON sees only the two sides of
// its join. Built-in fields count for ambiguity as well: fid3 exists in both tables and gives 1037
// unless it is qualified.
TEST_F(SemanticCheckITest, ScopeErrorsAndDetails) {
    // clang-format off
    const CodeCase cases[] = {
        {"SELECT Nothing FROM {Tasks}", 1021, "unknown column 'Nothing' in table bq8pttskx"},
        {"SELECT x.Task FROM {Tasks} t", 1021, "unknown column 'x.Task' in table bq8pttskx t"},
        {"SELECT Project_Name FROM {Tasks}, {Projects}", 1037, "Project_Name"},
        {"SELECT fid3 FROM {Tasks} t, {Projects} p", 1037, "fid3"},
        {"SELECT * FROM {Tasks} x, {Projects} x", 1032, "x"},
        {"SELECT * FROM {Tasks}, {Tasks}", 1032, TASKS},
        {"SELECT q.* FROM {Tasks} t", 1022, "q"},
        {"SELECT Task, COUNT(*) FROM {Tasks}", 1095, "Task (a column beside an aggregate without GROUP BY: add GROUP BY with it, or wrap it in an aggregate)"},
        {"SELECT Task, Notes, COUNT(*) FROM {Tasks} GROUP BY Task", 1092, "Notes (a grouped SELECT names a column that is neither grouped nor aggregated: add it to GROUP BY, or wrap it in an aggregate)"},
        {"SELECT Task FROM {Tasks} WHERE COUNT(*) > 1", 1049, "COUNT() where no aggregate is allowed"},
        {"SELECT Task FROM {Tasks} HAVING Task = 'a'", 1052, "HAVING without GROUP BY or an aggregate"},
        {"SELECT Task, Notes FROM {Tasks} ORDER BY 3", 1026, "ORDER BY 3: the select list has no such item"},
        {"SELECT 'x', Notes FROM {Tasks} ORDER BY 1", 1028, "ORDER BY 1: that select item is a literal"},
        // A join condition sees its own sides only.
        {"SELECT * FROM {Projects} c, {Tasks} t LEFT OUTER JOIN {Projects} p ON p.fid3 = c.fid3", 1021,
         "unknown column 'c.fid3' in tables bq8pttskx t, bq8ptprjx p"},
        // A correlated name with no such table outside.
        {"SELECT Task FROM {Tasks} WHERE Task IN (SELECT Project_Name FROM {Projects} WHERE z.fid3 = 1)", 1021,
         "unknown column 'z.fid3' in table bq8ptprjx"},
        // INSERT ... SELECT does not look into the INSERT's table.
        {"INSERT INTO {Tasks} (Task) SELECT Project_Name FROM {Projects} p WHERE p.Budget = t.Hours", 1021,
         "unknown column 't.Hours' in table bq8ptprjx p"},
        {"INSERT INTO {Tasks} (Task, Task) VALUES ('a', 'b')", 1033, "Task"},
        {"INSERT INTO {Tasks} (Task, Notes) VALUES ('a')", 1029, "INSERT: fewer values than columns"},
        {"INSERT INTO {Tasks} (Task) VALUES ('a', 'b')", 1029, "INSERT: more values than columns"},
        {"INSERT INTO {Tasks} (Hours) VALUES (2 + 3)", 1030, "INSERT ... VALUES: arithmetic or an aggregate as a value"},
        {"INSERT INTO {Tasks} (Task) VALUES (Notes)", 1030, "INSERT ... VALUES: a column (Notes) as a value"},
        {"SELECT Task FROM {Tasks} WHERE Task IN ('a', Notes)", 1031, "IN list: an item that is not a literal or a parameter"},
        {"SELECT Task FROM {Tasks} WHERE Task IN ('a', NULL)", 1031, "IN list: an item that is not a literal or a parameter"},
        {"SELECT Task FROM {Tasks} WHERE Task IN (SELECT Task, Notes FROM {Tasks})", 1066,
         "a subquery compared with a value selects more than one column"},
    };
    // clang-format on
    expectCodes(cases);
}

// Two faults in one statement: the one the check meets first is reported,
// whichever connective, list or clause holds them.
TEST_F(SemanticCheckITest, FirstFaultInCheckingOrderIsReported) {
    const struct {
        const char* sql;
        // Clauses are checked in a fixed order that is not the written one throughout: GROUP BY
        // comes before the select list, so SELECT NoA, Task ... GROUP BY NoB reports NoB. WHERE
        // comes before HAVING, and SET comes before the WHERE of an UPDATE. Inside an expression
        // the order is left to right, and an assignment's target comes before its value.
        const char* first;  // the unknown column reported
        // clang-format off
    } cases[] = {
        {"SELECT Task FROM {Tasks} WHERE NoA = 1 AND NoB = 2 OR NoC = 3", "NoA"},
        {"SELECT Task FROM {Tasks} WHERE (NoA = 1 AND Task = 'x') AND NoB = 2", "NoA"},
        {"SELECT Task FROM {Tasks} WHERE Task = 'x' AND (NoB = 2 OR NoA = 1)", "NoB"},
        {"SELECT Task FROM {Tasks} WHERE NoA IN (1, 2) AND NOT NoB = 1", "NoA"},
        {"SELECT NoA, NoB FROM {Tasks}", "NoA"},
        {"SELECT Task FROM {Tasks} WHERE NoA BETWEEN NoB AND NoC", "NoA"},
        {"SELECT Task FROM {Tasks} WHERE Hours BETWEEN 1 AND NoC OR NoA = 1", "NoC"},
        {"SELECT Task FROM {Tasks} WHERE 1 - NoB = NoA", "NoB"},
        {"SELECT Hours + NoB - NoC * NoA FROM {Tasks}", "NoB"},
        {"SELECT Task FROM {Tasks} WHERE NoA LIKE 'x!%' {escape '!'} AND NoB = 1", "NoA"},
        {"SELECT NoA, Task FROM {Tasks} GROUP BY NoB", "NoB"},
        {"SELECT Task FROM {Tasks} GROUP BY Task, NoA, NoB", "NoA"},
        {"SELECT COUNT(NoA), SUM(NoB) FROM {Tasks}", "NoA"},
        {"SELECT COUNT(*) FROM {Tasks} WHERE NoB = 1 HAVING NoA = 1", "NoB"},
        {"UPDATE {Tasks} SET NoA = 1 WHERE NoB = 2", "NoA"},
        {"UPDATE {Tasks} SET Task = 'a', NoA = NoB WHERE NoC = 2", "NoA"},
        {"DELETE FROM {Tasks} WHERE NoA = 1 OR NoB = 2", "NoA"},
        {"INSERT INTO {Tasks} (NoA, NoB) VALUES (1, 2)", "NoA"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.sql), 1021) << c.sql;
        // Every case reads the one table without an alias, so the text can be built from the
        // column name alone, as in unknown column 'NoA' in table bq8pttskx.
        EXPECT_EQ(detail(), std::string("unknown column '") + c.first + "' in table " + TASKS) << c.sql;
    }
}

TEST_F(SemanticCheckITest, PassingShapes) {
    // clang-format off
    const char* ok[] = {
        "SELECT t.Task, COUNT(*) FROM {Tasks} t GROUP BY Task",
        "SELECT Task, COUNT(*) FROM {Tasks} GROUP BY Task HAVING COUNT(*) > 1",
        "SELECT Task FROM {Tasks} ORDER BY 1",
        "INSERT INTO {Tasks} (Task, Hours) VALUES ('a', -5)",
        "UPDATE {Tasks} SET Task = 'a' WHERE Hours > 2",
        "DELETE FROM {Tasks} WHERE EXISTS (SELECT Budget FROM {Projects} p WHERE p.Project_Name = "
        "{Tasks}.Project_Name)",
        "SELECT * FROM {Tasks} t INNER JOIN {Projects} p ON t.Project_Name = p.Project_Name",
        "SELECT Task FROM {Tasks} WHERE Task BETWEEN 'a' AND 'z' OR Hours = 1 OR Notes LIKE 'x%'",
    };
    // clang-format on
    for (const char* sql : ok) EXPECT_EQ(check(sql), 0) << sql << ": " << detail();
}

TEST_F(SemanticCheckITest, CorrelatedSubqueryBindsToTheOuterTable) {
    ASSERT_EQ(check("SELECT Task FROM {Tasks} t WHERE Project_Name IN "
                    "(SELECT Project_Name FROM {Projects} p WHERE p.Budget > t.Hours)"),
              0)
        << detail();
    std::vector<std::string> got;
    for (SQLNODE* c : columns()) got.push_back(bound(c));
    // The inner scope wins: Project_Name inside the subquery binds to p as fid 6 although the
    // outer table has a column of that name, fid 9. Only t.Hours, which the qualifier sends
    // outwards, binds to the outer table.
    EXPECT_EQ(got, (std::vector<std::string>{"t.Task#6", "t.Project_Name#9", "p.Project_Name#6", "p.Budget#7",
                                             "t.Hours#10"}));
    // IN over a subquery became = ANY.
    SQLNODE* where = AsSelect(statement()).where;
    EXPECT_EQ(AsComparison(where).op, OP_EQ);
    // The quantifier is what separates this node from a plain equality, so code that handles OP_EQ
    // has to look at it too.
    EXPECT_EQ(AsComparison(where).quantifier, QUANT_ANY);
}

TEST_F(SemanticCheckITest, AliasesAndOrderByPosition) {
    // X finds the alias x despite the different case, and 2 counts select items from one.
    ASSERT_EQ(check("SELECT Task AS x, Hours FROM {Tasks} ORDER BY X, 2"), 0) << detail();
    SQLNODE* first = AsSortItem(AsSelect(statement()).orderBy).sortTerm;
    SQLNODE* second = AsSortItem(AsSortItem(AsSelect(statement()).orderBy).nextSort).sortTerm;
    EXPECT_EQ(bound(first), std::string(TASKS) + ".Task#6");
    // bound reads its argument as a column node, so the position must already have been replaced
    // by the column before the next line runs.
    ASSERT_EQ(second->nodeKind, NODE_COLUMN);
    EXPECT_EQ(bound(second), std::string(TASKS) + ".Hours#10");
}

TEST_F(SemanticCheckITest, StarExpansionInDefinitionOrder) {
    ASSERT_EQ(check("SELECT p.*, t.Task FROM {Tasks} t, {Projects} p"), 0) << detail();
    SQLNODE* first = AsSelect(statement()).tableList;
    // Projects stands second in the FROM list, hence the step over the first table item. The star
    // still puts its columns first, since the select list sets their order.
    QDBTABLEDEF* projects = AsTable(AsTableItem(AsTableItem(first).nextTable).table).tableDef;
    size_t n = 0;
    for (SQLNODE* i = AsSelect(statement()).selectList; i; i = AsValueItem(i).nextValue) ++n;
    // p.* gives one item for each column of Projects, and t.Task adds the last one.
    ASSERT_EQ(n, projects->columnCount + 1u);
    for (unsigned i = 0; i < projects->columnCount; ++i) {
        EXPECT_EQ(AsColumn(selected(i)).columnName, projects->columns[i].name);
        // The expanded items are bound like written ones: each has its position in the definition,
        // so no later lookup by name is needed.
        EXPECT_EQ(AsColumn(selected(i)).columnIndex, static_cast<int16_t>(i));
    }
    EXPECT_EQ(bound(selected(projects->columnCount)), "t.Task#6");

    ASSERT_EQ(check("SELECT * FROM {Tasks}"), 0) << detail();
    n = 0;
    for (SQLNODE* i = AsSelect(statement()).selectList; i; i = AsValueItem(i).nextValue) ++n;
    EXPECT_EQ(n, AsTable(AsColumn(selected(0)).tableNode).tableDef->columnCount);
}

TEST_F(SemanticCheckITest, InsertWithoutColumnListTakesTheTableColumns) {
    // Without a list the table's own columns are the targets, so a single value is too few and
    // gives the same code as a short VALUES list with named columns.
    EXPECT_EQ(check("INSERT INTO {Projects} VALUES ('a')"), 1029);
}

TEST_F(SemanticCheckITest, AliasOfAScalarCallBecomesACopyOfTheCall) {
    ASSERT_EQ(check("SELECT {fn UCASE(Task)} AS u FROM {Tasks} ORDER BY U"), 0) << detail();
    SQLNODE* term = AsSortItem(AsSelect(statement()).orderBy).sortTerm;
    ASSERT_EQ(term->nodeKind, NODE_SCALAR);
    // The alias is kept as the select list spells it, although ORDER BY wrote U.
    EXPECT_STREQ(AsScalar(term).sortAlias, "u");
    // The copy is shallow: both calls point to the same argument nodes, so a change to those nodes
    // is seen by both.
    EXPECT_EQ(AsScalar(term).arguments, AsScalar(selected(0)).arguments);
    EXPECT_EQ(AsScalar(term).owningStatement, statement());
    EXPECT_EQ(term->valueType, TLVX_CHAR);
    ASSERT_NE(term->value.text, nullptr);
    // Each copy writes its result to its own memory. With one buffer, evaluating the sort term
    // would overwrite the selected value.
    EXPECT_NE(term->value.text, selected(0)->value.text);  // its own buffer

    EXPECT_EQ(check("SELECT {fn NOSUCH(Task)} FROM {Tasks}"), 1058);
    // Arguments of a scalar call are bound through the ordinary column lookup, so they give the
    // same code and detail as a bare column.
    EXPECT_EQ(check("SELECT {fn UCASE(Nothing)} FROM {Tasks}"), 1021);
    EXPECT_EQ(detail(), "unknown column 'Nothing' in table bq8pttskx");
}

// VARCHAR needs a length, and NUMERIC needs both precision and scale, so NUMERIC(10) is refused.
// INTEGER takes no parameter at all. A wrong parameter list gives 1036 and an unaccepted type name
// 1035, each with the type's name as the detail.
TEST_F(SemanticCheckITest, ColumnDefinitions) {
    // clang-format off
    const CodeCase cases[] = {
        {"CREATE TABLE n (a VARCHAR(20), b NUMERIC(10, 2), c INTEGER, d DATE)", 0, nullptr},
        {"CREATE TABLE n (a varchar(20))", 0, nullptr},
        {"CREATE TABLE n (a VARCHAR)", 1036, "VARCHAR"},
        {"CREATE TABLE n (a NUMERIC(10))", 1036, "NUMERIC"},
        {"CREATE TABLE n (a INTEGER(4))", 1036, "INTEGER"},
        {"CREATE TABLE n (a CHAR(4))", 1035, "CHAR"},  // a row that is not listed
        {"CREATE TABLE n (a WIDGET)", 1035, "WIDGET"},
        {"CREATE TABLE n (a INTEGER, CONSTRAINT k PRIMARY KEY (a))", 0, nullptr},
    };
    // clang-format on
    expectCodes(cases);
    // A name of 128 characters is too long for both kinds, but the codes differ: 1034 for a column
    // and 1025 for a table, whether the table is dropped or read.
    std::string longName(128, 'x');
    EXPECT_EQ(check("CREATE TABLE n (" + longName + " INTEGER)"), 1034);
    EXPECT_EQ(check("DROP TABLE " + longName), 1025);
    EXPECT_EQ(check("SELECT a FROM " + longName), 1025);
    EXPECT_EQ(detail(), longName);
}

TEST_F(SemanticCheckITest, GroupKeysAndTheirLimits) {
    ASSERT_EQ(check("SELECT Task, Hours, COUNT(*) FROM {Tasks} GROUP BY Task, Hours"), 0) << detail();
    SQLNODE* g = AsSelect(statement()).groupBy;
    SQLNODE* task = AsGroupItem(g).groupTerm;
    SQLNODE* hours = AsGroupItem(AsGroupItem(g).nextGroup).groupTerm;
    ASSERT_LE(task->precision, 255);
    // The keys lie one after another in a row, and the first begins at byte 8.
    EXPECT_EQ(AsColumn(task).rowOffset, 8);
    EXPECT_EQ(AsColumn(task).rowLength, task->precision);
    // Each text key is followed by one extra byte. With Task at precision 255 the second key
    // starts at 8 + 255 + 1 = 264.
    EXPECT_EQ(AsColumn(hours).rowOffset, 8 + task->precision + 1);
    // The select list's columns read their grouped values from those keys.
    EXPECT_EQ(AsColumn(selected(1)).fromRow, 1);
    EXPECT_EQ(AsColumn(selected(1)).rowOffset, AsColumn(hours).rowOffset);
    EXPECT_EQ(AsColumn(selected(1)).rowLength, AsColumn(hours).rowLength);

    // A star is refused beside GROUP BY even though Task itself is grouped.
    EXPECT_EQ(check("SELECT * FROM {Tasks} GROUP BY Task"), 1050);
    EXPECT_EQ(check("SELECT Notes FROM {Tasks} GROUP BY Notes"), 1048);  // a long text
    EXPECT_EQ(detail(), "Notes");
    // The limit is stored as text on the connection and stays in force for later checks, so this
    // step comes last. Two keys against a limit of 1 give 1047, with the limit as the detail.
    setting(session.dbc, keys::MAXGROUPBYCOLUMNS) = "1";
    EXPECT_EQ(check("SELECT Task, Hours FROM {Tasks} GROUP BY Task, Hours"), 1047);
    EXPECT_EQ(detail(), "1");
}

TEST_F(SemanticCheckITest, GroupByItemsMissingFromTheOrderByAreAppended) {
    ASSERT_EQ(check("SELECT Task, Hours, COUNT(*) FROM {Tasks} t GROUP BY Task, Hours ORDER BY t.Hours DESC"), 0)
        << detail();
    std::vector<std::string> order;
    for (SQLNODE* o = AsSelect(statement()).orderBy; o; o = AsSortItem(o).nextSort)
        order.push_back(bound(AsSortItem(o).sortTerm) + (AsSortItem(o).descending ? " desc" : ""));
    // The written item keeps its place and direction, and the missing key follows in ascending
    // order. Hours is not added twice, although the GROUP BY names it without the alias.
    EXPECT_EQ(order, (std::vector<std::string>{"t.Hours#10 desc", "t.Task#6"}));
    // The appended item reads the group key like any grouped column.
    SQLNODE* last = AsSortItem(AsSortItem(AsSelect(statement()).orderBy).nextSort).sortTerm;
    EXPECT_EQ(AsColumn(last).fromRow, 1);
    // The offset follows the key's place in GROUP BY, where Task is first, and not its place in
    // ORDER BY, where it is second.
    EXPECT_EQ(AsColumn(last).rowOffset, 8);
}

namespace {

struct TypeCase {
    const char* sql;
    int32_t valueType;
    int16_t sqlType;
    // Text lengths are added up to a ceiling: 'ab' + 'cde' gives 2 + 3 = 5, while Task + 'abc'
    // would be 258 and stays at 255. Decimal results over Hours stay at 19.
    int32_t precision;
    // A product adds the scales of its factors, so Hours * 2.5 has 1 + 1 = 2, while Hours + 1
    // keeps the larger scale, 1. Text, dates and doubles have -1 here.
    int16_t scale;
};

// Joins value type, SQL type, precision and scale in that order, so one comparison covers all four
// and a failure shows them together. Tests further down compare with literal strings in this
// layout.
std::string typeOf(const SQLNODE* n) {
    return std::to_string(n->valueType) + "/" + std::to_string(n->sqlType) + "/" + std::to_string(n->precision) +
           "/" + std::to_string(n->scale);
}

}  // namespace

// Hours is NUMERIC(19,1), Task VARCHAR(255), Due Date a DATE, COUNT an INTEGER:
// what SQLDescribeCol reports for computed select-list items.
TEST_F(SemanticCheckITest, ResultTypesOfComputedItems) {
    // clang-format off
    const TypeCase cases[] = {
        {"SELECT Hours + 1 FROM {Tasks}", TLVX_NUMERIC, SQL_NUMERIC, 19, 1},
        {"SELECT Hours * 2.5 FROM {Tasks}", TLVX_NUMERIC, SQL_DECIMAL, 19, 2},
        {"SELECT Hours * 1.5e0 FROM {Tasks}", TLVX_DOUBLE, SQL_DOUBLE, 15, -1},
        {"SELECT fid3 * 2 FROM {Tasks}", TLVX_INTEGER, SQL_INTEGER, 10, 0},
        {"SELECT -Hours FROM {Tasks}", TLVX_NUMERIC, SQL_NUMERIC, 19, 1},
        {"SELECT Task + 'abc' FROM {Tasks}", TLVX_CHAR, SQL_VARCHAR, 255, -1},
        {"SELECT 'ab' + 'cde' FROM {Tasks}", TLVX_CHAR, SQL_VARCHAR, 5, -1},
        {"SELECT [Due Date] + 3 FROM {Tasks}", TLVX_DATE, SQL_TYPE_DATE, 10, -1},
        {"SELECT [Due Date] - '2020-01-01' FROM {Tasks}", TLVX_INTEGER, SQL_INTEGER, 10, 0},
        {"SELECT COUNT(*) FROM {Tasks}", TLVX_INTEGER, SQL_INTEGER, 10, 0},
        {"SELECT COUNT(Task) FROM {Tasks}", TLVX_INTEGER, SQL_INTEGER, 10, 0},
        {"SELECT AVG(Hours) FROM {Tasks}", TLVX_DOUBLE, SQL_DOUBLE, 15, -1},
        {"SELECT SUM(Hours) FROM {Tasks}", TLVX_NUMERIC, SQL_NUMERIC, 19, 1},
        {"SELECT MAX(Task) FROM {Tasks}", TLVX_CHAR, SQL_VARCHAR, 255, -1},
        {"SELECT MIN([Due Date]) FROM {Tasks}", TLVX_DATE, SQL_TYPE_DATE, 10, -1},
        {"SELECT SUM(Hours) + 1 FROM {Tasks}", TLVX_NUMERIC, SQL_NUMERIC, 19, 1},
        {"SELECT -5 FROM {Tasks}", TLVX_INTEGER, SQL_INTEGER, 10, 0},
    };
    // clang-format on
    for (const TypeCase& c : cases) {
        ASSERT_EQ(check(c.sql), 0) << c.sql << ": " << detail();
        // The expected values go into an empty node so that both sides pass through typeOf and
        // cannot differ in layout.
        SQLNODE expected{};
        expected.valueType = c.valueType;
        expected.sqlType = c.sqlType;
        expected.precision = c.precision;
        expected.scale = c.scale;
        EXPECT_EQ(typeOf(selected(0)), typeOf(&expected)) << c.sql;
    }
}

TEST_F(SemanticCheckITest, BuffersOfComputedValues) {
    // A decimal result is built in a buffer of its real size; * and / have work areas.
    ASSERT_EQ(check("SELECT Hours * 2.5, Hours / 3, Task + 'x', fid3 + 1 FROM {Tasks}"), 0) << detail();
    const ArithmeticNode& times = AsArithmetic(selected(0));
    ASSERT_NE(times.resultText, nullptr);
    // The node's value points into resultText and does not own a second copy, so the two must stay
    // together when a node is copied.
    EXPECT_EQ(selected(0)->value.text, times.resultText);
    EXPECT_NE(times.work1, nullptr);
    // Multiplication gets only the work areas it uses; division also has work3.
    EXPECT_EQ(times.work2, nullptr);
    const ArithmeticNode& divided = AsArithmetic(selected(1));
    EXPECT_NE(divided.work3, nullptr);
    EXPECT_NE(AsArithmetic(selected(2)).resultText, nullptr);
    EXPECT_EQ(AsArithmetic(selected(3)).resultText, nullptr);  // an INTEGER lives in the node

    ASSERT_EQ(check("SELECT SUM(Hours), MAX(Task), MIN([Due Date]), COUNT(*), AVG(Hours) FROM {Tasks}"), 0)
        << detail();
    struct Width {
        int item;
        // Width of the running value in a grouped row: SUM(Hours) has 21, two more than its
        // precision of 19, MAX(Task) has the full 255, a date 10, and COUNT and AVG 8 each.
        uint32_t width;
        // Only the decimal and text results have a text buffer; the others leave valueText null.
        bool buffer;
    } widths[] = {{0, 21, true}, {1, 255, true}, {2, 10, false}, {3, 8, false}, {4, 8, false}};
    for (const Width& w : widths) {
        const AggregateNode& a = AsAggregate(selected(w.item));
        EXPECT_EQ(a.rowLength, w.width) << w.item;
        EXPECT_EQ(a.valueText != nullptr, w.buffer) << w.item;
    }
    // The aggregates are chained on their SELECT in the order met.
    std::vector<SQLNODE*> chain;
    for (SQLNODE* a = AsSelect(statement()).firstAggregate; a; a = AsAggregate(a).nextAggregate)
        chain.push_back(a);
    // Pointers are compared, so the chain must hold the selected nodes themselves and each of them
    // once.
    EXPECT_EQ(chain, (std::vector<SQLNODE*>{selected(0), selected(1), selected(2), selected(3), selected(4)}));
}

TEST_F(SemanticCheckITest, NegatedLiteralsAreFolded) {
    // The space in - -2 matters, since two adjacent minus signs begin a comment in SQL.
    ASSERT_EQ(check("SELECT -5, -1.50, - -2, -0 FROM {Tasks}"), 0) << detail();
    struct Case {
        int item;
        int32_t valueType;
        const char* text;
        double number;
        // clang-format off
    } cases[] = {
        {0, TLVX_INTEGER, "-5", -5}, {1, TLVX_NUMERIC, "-1.50", -1.5}, {2, TLVX_INTEGER, "2", 2}, {3, TLVX_INTEGER, "0", 0}};
    for (const Case& c : cases) {
        // The minus must be gone as an operation, leaving a plain number node; the reads below
        // depend on that kind.
        ASSERT_EQ(selected(c.item)->nodeKind, NODE_NUMBER) << c.item;
        EXPECT_EQ(selected(c.item)->valueType, c.valueType) << c.item;
        // The sign is put on the text without reformatting it: -1.50 keeps its last zero, a double
        // minus cancels out, and zero gets no sign.
        EXPECT_STREQ(AsNumber(selected(c.item)).text, c.text) << c.item;
        // Text and number are two forms of one value, and folding has to change both. Exact
        // comparison works because -1.5 and the whole numbers have exact binary forms.
        EXPECT_EQ(AsNumber(selected(c.item)).number, c.number) << c.item;
    }
    // clang-format on
}

// The detail reads left type, operator, right type, with the field added for a column. The hint on
// writing dates appears only where text that is not a date meets a date. IN over a subquery is
// reported with = because it has already become = ANY, and a refused unary minus names its
// operand's type on both sides.
TEST_F(SemanticCheckITest, OperatorsAndAggregatesOverTheirTypes) {
    // clang-format off
    const CodeCase cases[] = {
        {"SELECT Task FROM {Tasks} WHERE Task = 5", 1024, "CHAR (in fid 6, Task) = INTEGER"},
        {"SELECT Task FROM {Tasks} WHERE Hours LIKE 'x%'", 1024, "NUMERIC (in fid 10, Hours) LIKE CHAR"},
        {"SELECT Task FROM {Tasks} WHERE [Due Date] = 'tomorrow'", 1024, "DATE (in fid 13, Due Date) = CHAR: write the date as {d 'yyyy-mm-dd'} (or 'yyyy-mm-dd')"},
        {"SELECT Task FROM {Tasks} WHERE [Due Date] * 2 > 1", 1024, "DATE (in fid 13, Due Date) * INTEGER"},
        {"SELECT Task FROM {Tasks} WHERE Hours BETWEEN 1 AND 'x'", 1024, "NUMERIC (in fid 10, Hours) BETWEEN CHAR"},
        {"SELECT Task FROM {Tasks} WHERE [Due Date] IN ('2020-01-01', 'x')", 1024, "DATE (in fid 13, Due Date) IN CHAR: write the date as {d 'yyyy-mm-dd'} (or 'yyyy-mm-dd')"},
        {"SELECT Task FROM {Tasks} WHERE Task IN (SELECT Budget FROM {Projects})", 1024, "CHAR (in fid 6, Task) = NUMERIC"},
        {"SELECT Task FROM {Tasks} WHERE ? = ?", 1023, nullptr},
        {"SELECT -Task FROM {Tasks}", 1024, "CHAR (in fid 6, Task) - CHAR"},
        {"SELECT [Start Time] + 1 FROM {Tasks}", 1024, "TIME (in fid 15, Start Time) + INTEGER"},
        {"SELECT [Last Worked] - [Last Worked] FROM {Tasks}", 1024, "TIMESTAMP (in fid 14, Last Worked) - TIMESTAMP (in fid 14, Last Worked)"},
        {"SELECT Task FROM {Tasks} WHERE Notes LIKE ?", 0, nullptr},
        {"SELECT AVG(Task) FROM {Tasks}", 1024, "AVG() does not take CHAR values"},
        {"SELECT SUM([Due Date]) FROM {Tasks}", 1024, "SUM() does not take DATE values"},
        {"SELECT COUNT(SUM(Hours)) FROM {Tasks}", 1049, "SUM() where no aggregate is allowed"},
        {"UPDATE {Tasks} SET Hours = 'abc'", 1024, "NUMERIC (in fid 10, Hours) <assignment> CHAR"},
        {"INSERT INTO {Tasks} (Task, Hours) VALUES ('a', 'b')", 1024, "NUMERIC (in fid 10, Hours) <assignment> CHAR"},
        {"INSERT INTO {Tasks} (Hours) SELECT Task FROM {Tasks}", 1024, "NUMERIC (in fid 10, Hours) <assignment> CHAR (in fid 6, Task)"},
        // Passing: dates written as text, numbers of every kind, text with text.
        {"SELECT Task FROM {Tasks} WHERE [Due Date] >= '2020-01-31' AND [Last Worked] < '2021-01-01 10:00:00'", 0,
         nullptr},
        {"SELECT Task FROM {Tasks} WHERE Hours BETWEEN 1 AND 2.5 OR fid3 IN (1, -2, 3.5)", 0, nullptr},
        {"SELECT Task FROM {Tasks} WHERE Task + 'x' LIKE 'a%' AND Notes LIKE '%b%'", 0, nullptr},
        {"UPDATE {Tasks} SET [Due Date] = '2020-01-01', Hours = Hours + 1", 0, nullptr},
        {"INSERT INTO {Tasks} (Task, [Due Date], Hours) VALUES (NULL, '2020-01-01', ?)", 0, nullptr},
        {"SELECT Task FROM {Tasks} WHERE Notes IS NULL AND Hours <> NULL", 0, nullptr},
    };
    // clang-format on
    expectCodes(cases);
}

TEST_F(SemanticCheckITest, OperandsTakeTheirTypesFromTheOtherSide) {
    ASSERT_EQ(check("SELECT Task FROM {Tasks} WHERE [Due Date] = '2020-01-31' AND Hours = ? AND [Due Date] + ? > "
                    "{d '2020-01-01'}"),
              0)
        << detail();
    std::vector<SQLNODE*> comparisons;
    for (SQLNODE* n : *tree())
        if (n->nodeKind == NODE_COMPARISON) comparisons.push_back(n);
    // The indexes below rely on the three comparisons being met in the order they are written, so
    // the count is settled first.
    ASSERT_EQ(comparisons.size(), 3u);
    SQLNODE* literal = AsComparison(comparisons[0]).right;
    // Text compared with a date column is turned into a date node during the check, so execution
    // gets the parsed year and day instead of characters.
    EXPECT_EQ(literal->nodeKind, NODE_DATE);
    EXPECT_EQ(literal->sqlType, SQL_TYPE_DATE);
    EXPECT_EQ(literal->date.year, 2020);
    EXPECT_EQ(literal->date.day, 31);
    SQLNODE* parameter = AsComparison(comparisons[1]).right;
    EXPECT_EQ(typeOf(parameter), "2/2/19/1");  // as Hours
    SQLNODE* days = AsArithmetic(AsComparison(comparisons[2]).left).right;
    // Beside a date, + takes a number of days, so this marker becomes an INTEGER instead of
    // copying the date type of its neighbour.
    EXPECT_EQ(days->valueType, TLVX_INTEGER);
    // A comparison is itself a value: an INTEGER internally, reported as SQL_BIT (-7) with
    // precision 1.
    for (SQLNODE* c : comparisons) EXPECT_EQ(typeOf(c), "4/-7/1/0");
}

TEST_F(SemanticCheckITest, DerivedTablesOfColumnsReadTheirTable) {
    struct Case {
        const char* sql;
        std::vector<std::string> selected;  // the select list once bound
        // The derived table's own conditions come first, then those of the outer query. In the
        // subquery case Hours from inside the derived table therefore precedes the outer fid3.
        std::string where;                  // the bound columns of the WHERE, in walk order
        // clang-format off
    } cases[] = {
        {"SELECT x.n, x.Hours FROM (SELECT Task AS n, Hours FROM {Tasks} WHERE Hours > 1) x WHERE x.Hours < 9",
         {TASKS + std::string(".Task#6"), TASKS + std::string(".Hours#10")},
         TASKS + std::string(".Hours#10 ") + TASKS + ".Hours#10"},
        {"SELECT n FROM (SELECT t.Task AS n FROM {Tasks} t) x ORDER BY n", {"t.Task#6"}, ""},
        {"SELECT * FROM (SELECT Task, Hours FROM {Tasks}) x WHERE x.Hours > 1",
         {TASKS + std::string(".Task#6"), TASKS + std::string(".Hours#10")}, TASKS + std::string(".Hours#10")},
        // x.fid3 inside the subquery still names the derived table's column.
        {"SELECT x.Task FROM (SELECT * FROM {Tasks} WHERE Hours > 1) x WHERE x.fid3 IN (SELECT fid3 FROM {Projects} p "
         "WHERE p.fid3 = x.fid3)",
         {TASKS + std::string(".Task#6")},
         TASKS + std::string(".Hours#10 ") + TASKS + ".fid3#3 p.fid3#3 p.fid3#3 " + TASKS + ".fid3#3"},
        {"SELECT x.Task, x.Budget FROM (SELECT t.Task, p.Budget FROM {Tasks} t INNER JOIN {Projects} p ON "
         "t.fid3 = p.fid3 WHERE p.Budget > 0) x WHERE x.Budget < 100",
         {"t.Task#6", "p.Budget#7"}, "p.Budget#7 p.Budget#7"},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_EQ(check(c.sql), 0) << c.sql << ": " << detail();
        std::vector<std::string> got;
        for (SQLNODE* i = AsSelect(statement()).selectList; i; i = AsValueItem(i).nextValue)
            got.push_back(bound(AsValueItem(i).expression));
        EXPECT_EQ(got, c.selected) << c.sql;
        std::string where;
        // The walk also enters subqueries, which is why the p.fid3 columns of the IN case appear
        // in the text.
        VisitSubtree(AsSelect(statement()).where, [&](SQLNODE* n) {
            if (n->nodeKind == NODE_COLUMN) where += (where.empty() ? "" : " ") + bound(n);
        });
        EXPECT_EQ(where, c.where) << c.sql;
        // The FROM list holds the table itself.
        EXPECT_NE(AsTable(AsTableItem(AsSelect(statement()).tableList).table).tableDef, nullptr) << c.sql;
    }
    // A column keeps the name the derived table gave it.
    ASSERT_EQ(check(cases[0].sql), 0) << detail();
    // Merging renames the item to what the outer query asked for. Hours needs no alias because its
    // name did not change inside the derived table.
    EXPECT_STREQ(AsValueItem(item(0)).alias, "n");
    EXPECT_EQ(AsValueItem(item(1)).alias, nullptr);
    // A derived table that groups merges into a query that picks its rows: the
    // outer WHERE joins its HAVING, and a computed column is a copy of its own.
    ASSERT_EQ(check("SELECT x.Task, x.n FROM (SELECT Task, COUNT(*) AS n FROM {Tasks} GROUP BY Task) x "
                    "WHERE x.n > 1"),
              0)
        << detail();
    // The condition on x.n tests a count, which exists only after grouping, so nothing may stay in
    // WHERE.
    EXPECT_EQ(AsSelect(statement()).where, nullptr);
    ASSERT_NE(AsSelect(statement()).groupBy, nullptr);
    SQLNODE* having = AsSelect(statement()).having;
    ASSERT_TRUE(having && having->nodeKind == NODE_COMPARISON);
    ASSERT_EQ(AsComparison(having).left->nodeKind, NODE_AGGREGATE);
    ASSERT_EQ(selected(1)->nodeKind, NODE_AGGREGATE);
    // The count is one node in HAVING and another in the select list, as neither may share the
    // other's running value.
    EXPECT_NE(AsComparison(having).left, selected(1));
    EXPECT_STREQ(AsValueItem(item(1)).alias, "n");
    // Under a query that groups again it is not merged: its columns stay out of reach.
    EXPECT_EQ(check("SELECT x.Task, COUNT(*) FROM (SELECT Task, COUNT(*) FROM {Tasks} GROUP BY Task) x "
                    "GROUP BY x.Task"),
              1021);
    EXPECT_EQ(check("SELECT x.Nothing FROM (SELECT Task FROM {Tasks}) x"), 1021);
}

TEST_F(SemanticCheckITest, OrderByPositionOfAnExpression) {
    ASSERT_EQ(check("SELECT Status, COUNT(*) FROM {Tasks} GROUP BY Status ORDER BY 2 DESC"), 0) << detail();
    SQLNODE* term = AsSortItem(AsSelect(statement()).orderBy).sortTerm;
    ASSERT_EQ(term->nodeKind, NODE_AGGREGATE);
    // Position 2 is replaced by a copy of the aggregate, not by a second pointer to the selected
    // node.
    EXPECT_NE(term, selected(1));
    EXPECT_EQ(typeOf(term), "4/4/10/0");
    // Both are accumulated: the sort's copy first, as the check met them.
    std::vector<SQLNODE*> chain;
    for (SQLNODE* a = AsSelect(statement()).firstAggregate; a; a = AsAggregate(a).nextAggregate)
        chain.push_back(a);
    // ORDER BY is checked before the select list, which puts the copy ahead of the selected
    // aggregate.
    EXPECT_EQ(chain, (std::vector<SQLNODE*>{term, selected(1)}));

    ASSERT_EQ(check("SELECT Task, Hours * 2 FROM {Tasks} ORDER BY 2"), 0) << detail();
    term = AsSortItem(AsSelect(statement()).orderBy).sortTerm;
    ASSERT_EQ(term->nodeKind, NODE_ARITHMETIC);
    EXPECT_NE(AsArithmetic(term).resultText, AsArithmetic(selected(1)).resultText);  // a buffer of its own
    EXPECT_EQ(typeOf(term), typeOf(selected(1)));

    ASSERT_EQ(check("SELECT COUNT(DISTINCT Task) FROM {Tasks} ORDER BY 1"), 0) << detail();
    term = AsSortItem(AsSelect(statement()).orderBy).sortTerm;
    // Each count needs its own set of seen values. With a shared one, a value recorded by the
    // first count would look like a duplicate to the second.
    EXPECT_NE(AsAggregate(term).distinctValues, AsAggregate(selected(0)).distinctValues);
}
