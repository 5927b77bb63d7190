// Statements and their trees: the grammar of every statement form, the flags the
// parser sets on the statement, and freeing what it built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/node_access.h"
#include "sql/node_walk.h"
#include "tests/sql/engine_fixture.h"
#include "tests/support/small_stack.h"

namespace {

using sqltest::Statement;

// One row of a test table pairs statement text with the dump expected from its tree. The tests
// here hand lists of these to expectTrees, or parse a text themselves and read the nodes and
// statement flags where the dump does not show enough. A refused text fits in the same table,
// since dump then gives "error", the code and the detail in place of a tree. Tests that reuse one
// Statement for several texts do so on purpose, to show what a parse resets and what it leaves
// standing.
struct Case {
    const char* sql;
    const char* tree;
};

// Each case gets a Statement of its own, so no flag or tree carries over from the case before. The
// nesting depth has to be back at zero afterwards, for refused texts as well. A mismatch is
// reported with its SQL and the remaining cases still run.
void expectTrees(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Statement s;
        EXPECT_EQ(c.tree, s.dump(c.sql)) << c.sql;
        EXPECT_EQ(0, s.stmt.execution.evalDepth) << c.sql;
    }
}

// Several forms lose text on the way into the tree: ALL, ASC, FOR UPDATE and the database before a
// table name leave no trace. A number followed by a word takes it as an alias, so `1 x` is `1 AS
// x`, while `d e` stays one column name. An ORDER BY written after the last UNION member belongs
// to the whole union and hangs on the first SELECT.
TEST(ParserTest, SelectForms) {
    expectTrees({
        {"SELECT * FROM t", "(SELECT * FROM [t])"},
        {"select a, b AS c, d e FROM t", "(SELECT [a, b AS c, d e] FROM [t])"},
        {"SELECT 1 x FROM t", "(SELECT [1 AS x] FROM [t])"},
        {"SELECT t.*, u.a FROM t, u", "(SELECT [t.*, u.a] FROM [t, u])"},
        {"SELECT DISTINCT a FROM t", "(SELECT DISTINCT [a] FROM [t])"},
        {"SELECT ALL a FROM t", "(SELECT [a] FROM [t])"},
        {"SELECT a FROM db..t", "(SELECT [a] FROM [t])"},
        {"SELECT a FROM db.t x", "(SELECT [a] FROM [t x])"},
        {"SELECT a FROM \"My App\".\"My Table\" m", "(SELECT [a] FROM [My Table m])"},
        {"SELECT a FROM t WHERE b = 2 GROUP BY a, c HAVING COUNT(*) > 1",
         "(SELECT [a] FROM [t] WHERE (= b 2) GROUP [a, c] HAVING (> COUNT(*) 1))"},
        {"SELECT a FROM t ORDER BY 2 DESC, name", "(SELECT [a] FROM [t] ORDER [2 DESC, name])"},
        {"SELECT a FROM t ORDER BY a ASC, b desc", "(SELECT [a] FROM [t] ORDER [a, b DESC])"},
        {"SELECT a FROM t UNION SELECT a FROM u", "(SELECT [a] FROM [t] UNION (SELECT [a] FROM [u]))"},
        {"SELECT a FROM t UNION ALL SELECT a FROM u", "(SELECT [a] FROM [t] UNION-ALL (SELECT [a] FROM [u]))"},
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1",
         "(SELECT [a] FROM [t] ORDER [1] UNION (SELECT [b] FROM [u]))"},
        {"SELECT a FROM t FOR UPDATE", "(SELECT [a] FROM [t])"},
        {"select a from t for update", "(SELECT [a] FROM [t])"},
        {"SQL", "SQL"},
        {"SQL;", "SQL"},
    });
}

// A join is kept on its right-hand table, which names its left table and holds the ON condition.
// In `a LEFT JOIN b LEFT JOIN c ON c1 = 1 ON c2 = 2` the first ON closes the inner join of b and
// c, and the second closes that of a and b. When the left side is a bracketed join, its first
// table stands for it, so c is joined to a and not to b. The word after the brace is not checked
// here: `xx` parses as `oj` does.
TEST(ParserTest, JoinsAndEscapes) {
    expectTrees({
        {"SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k", "(SELECT * FROM [a, b LEFT JOIN a ON (= a.k b.k)])"},
        {"SELECT * FROM a JOIN b ON a.k = b.k", "(SELECT * FROM [a, b INNER JOIN a ON (= a.k b.k)])"},
        {"SELECT * FROM a INNER JOIN b ON a.k = b.k", "(SELECT * FROM [a, b INNER JOIN a ON (= a.k b.k)])"},
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}",
         "(SELECT * FROM [a, b LEFT JOIN a ON (= a.k b.k)])"},
        {"SELECT * FROM --(*vendor(Microsoft),product(ODBC) oj a LEFT OUTER JOIN b ON a.k = b.k*)--",
         "(SELECT * FROM [a, b LEFT JOIN a ON (= a.k b.k)])"},
        {"SELECT * FROM {xx a LEFT JOIN b ON a.k = b.k}", "(SELECT * FROM [a, b LEFT JOIN a ON (= a.k b.k)])"},
        {"SELECT * FROM a LEFT JOIN b LEFT JOIN c ON c1 = 1 ON c2 = 2",
         "(SELECT * FROM [a, b LEFT JOIN a ON (= c2 2), c LEFT JOIN b ON (= c1 1)])"},
        {"SELECT * FROM a LEFT JOIN b ON c1 = 1, c", "(SELECT * FROM [a, b LEFT JOIN a ON (= c1 1), c])"},
        {"SELECT * FROM {oj (a LEFT OUTER JOIN b ON c1 = 1) LEFT OUTER JOIN c ON c2 = 2}",
         "(SELECT * FROM [a, b LEFT JOIN a ON (= c1 1), c LEFT JOIN a ON (= c2 2)])"},
    });
}

// When the outer query is a bare `SELECT *`, it is dropped together with the alias x, and an outer
// ORDER BY moves to the inner SELECT. A WHERE, a select list with grouping, DISTINCT or a UNION on
// the outside would change meaning if merged, so in those cases the inner SELECT stays as a
// DERIVED table.
TEST(ParserTest, DerivedTablesKeepTheOuterQuery) {
    expectTrees({
        // Selecting all of it: the inner SELECT is the statement.
        {"SELECT * FROM (SELECT a FROM t WHERE a > 1) x", "(SELECT [a] FROM [t] WHERE (> a 1))"},
        {"SELECT * FROM (SELECT a FROM t) x ORDER BY a", "(SELECT [a] FROM [t] ORDER [a])"},
        // Anything more keeps both levels.
        {"SELECT * FROM (SELECT a FROM t WHERE a > 1) x WHERE b = 2",
         "(SELECT * FROM [(DERIVED (SELECT [a] FROM [t] WHERE (> a 1))) x] WHERE (= b 2))"},
        {"SELECT x.a, COUNT(*) FROM (SELECT a FROM t) x GROUP BY x.a HAVING COUNT(*) > 1",
         "(SELECT [x.a, COUNT(*)] FROM [(DERIVED (SELECT [a] FROM [t])) x] GROUP [x.a] HAVING (> COUNT(*) 1))"},
        {"SELECT DISTINCT * FROM (SELECT a FROM t) x",
         "(SELECT DISTINCT * FROM [(DERIVED (SELECT [a] FROM [t])) x])"},
        {"SELECT * FROM (SELECT a FROM t) x UNION SELECT b FROM u",
         "(SELECT * FROM [(DERIVED (SELECT [a] FROM [t])) x] UNION (SELECT [b] FROM [u]))"},
    });
}

// Two separate flags are at stake: distinct comes from the member's own SELECT DISTINCT,
// unionDistinct from the UNION that follows the member. Here the first member is followed by UNION
// ALL and gets 0, the second by a plain UNION and gets 1.
TEST(ParserTest, UnionMembersKeepTheirOwnDistinct) {
    Statement s;
    ASSERT_EQ(0, s.parse("SELECT a FROM t UNION ALL SELECT DISTINCT a FROM u UNION SELECT a FROM v"));
    SQLNODE* first = s.statement();
    SQLNODE* second = AsSelect(first).nextUnion;
    SQLNODE* third = AsSelect(second).nextUnion;
    EXPECT_EQ(0, AsSelect(first).distinct);
    EXPECT_EQ(0, AsSelect(first).unionDistinct);
    EXPECT_EQ(1, AsSelect(second).distinct);
    EXPECT_EQ(1, AsSelect(second).unionDistinct);
    EXPECT_EQ(0, AsSelect(third).distinct);
    // The head points to itself as well, so code holding some member can reach the start of the
    // chain without a special case for the first.
    for (SQLNODE* member : {first, second, third}) EXPECT_EQ(first, AsSelect(member).firstUnion);
    // These are the values a fresh SELECT carries straight after the parse; the tree built without
    // text in SelectAllFromIsTheTreeOfItsText has to match them.
    EXPECT_EQ(-1, AsSelect(first).rowCount);
    EXPECT_EQ(-2, AsSelect(first).currentRow);
}

// Chains of AND or OR nest to the right, so `a OR b OR c` is `(OR a (OR b c))`, and AND binds
// tighter than OR. NOT is worked into the comparison where an opposite exists: `NOT x > ALL`
// becomes `<= ANY`, and two NOTs cancel out. EXISTS has no opposite and keeps a NOT node. IS NULL
// and IS NOT NULL become `=` and `<>` against NULL. An opening bracket may start a value or a
// condition, which `(a + 1) > 2` and `(a > 1)` tell apart.
TEST(ParserTest, Conditions) {
    expectTrees({
        {"SELECT * FROM t WHERE a = 1 OR b = 2 OR c = 3",
         "(SELECT * FROM [t] WHERE (OR (= a 1) (OR (= b 2) (= c 3))))"},
        {"SELECT * FROM t WHERE a = 1 AND b = 2 OR c = 3",
         "(SELECT * FROM [t] WHERE (OR (AND (= a 1) (= b 2)) (= c 3)))"},
        {"SELECT * FROM t WHERE a = 1 AND b = 2 AND c = 3",
         "(SELECT * FROM [t] WHERE (AND (= a 1) (AND (= b 2) (= c 3))))"},
        {"SELECT * FROM t WHERE NOT x = 1", "(SELECT * FROM [t] WHERE (<> x 1))"},
        {"SELECT * FROM t WHERE NOT (x IS NULL)", "(SELECT * FROM [t] WHERE (<> x NULL))"},
        {"SELECT * FROM t WHERE x IS NOT NULL", "(SELECT * FROM [t] WHERE (<> x NULL))"},
        {"SELECT * FROM t WHERE NOT x > ALL (SELECT y FROM u)",
         "(SELECT * FROM [t] WHERE (<= ANY x (SELECT [y] FROM [u])))"},
        {"SELECT * FROM t WHERE NOT EXISTS (SELECT y FROM u)",
         "(SELECT * FROM [t] WHERE (NOT (EXISTS (SELECT [y] FROM [u]))))"},
        {"SELECT * FROM t WHERE NOT (NOT x = 1)", "(SELECT * FROM [t] WHERE (= x 1))"},
        {"SELECT * FROM t WHERE (a + 1) > 2", "(SELECT * FROM [t] WHERE (> (+ a 1) 2))"},
        {"SELECT * FROM t WHERE (a > 1)", "(SELECT * FROM [t] WHERE (> a 1))"},
        {"SELECT * FROM t WHERE x = (SELECT y FROM u)",
         "(SELECT * FROM [t] WHERE (= SUB x (SELECT [y] FROM [u])))"},
        {"SELECT * FROM t WHERE x = (1 + 2)", "(SELECT * FROM [t] WHERE (= x (+ 1 2)))"},
        {"SELECT * FROM t WHERE x IN (SELECT y FROM u)", "(SELECT * FROM [t] WHERE (IN x (SELECT [y] FROM [u])))"},
        {"SELECT * FROM t WHERE x IN (1, NULL, ?)", "(SELECT * FROM [t] WHERE (IN x [1, NULL, ?1]))"},
        {"SELECT * FROM t WHERE x NOT IN (1)", "(SELECT * FROM [t] WHERE (NOT-IN x [1]))"},
        {"SELECT * FROM t WHERE x BETWEEN 1 AND 5", "(SELECT * FROM [t] WHERE (BETWEEN x 1 5))"},
        {"SELECT * FROM t WHERE x NOT BETWEEN 1 AND 5", "(SELECT * FROM [t] WHERE (NOT-BETWEEN x 1 5))"},
        {"SELECT * FROM t WHERE x ISIN 'a'", "(SELECT * FROM [t] WHERE (ISIN x 'a'))"},
        {"SELECT * FROM t WHERE NOT x ISIN 'a'", "(SELECT * FROM [t] WHERE (NOT-ISIN x 'a'))"},
        {"SELECT * FROM t WHERE x LIKE 'a%'", "(SELECT * FROM [t] WHERE (LIKE x 'a%'))"},
        {"SELECT * FROM t WHERE x NOT LIKE ?", "(SELECT * FROM [t] WHERE (NOT-LIKE x ?1))"},
        {"SELECT * FROM t WHERE x LIKE USER", "(SELECT * FROM [t] WHERE (LIKE x USER))"},
        {"SELECT * FROM t WHERE a = ANY (SELECT b FROM u)",
         "(SELECT * FROM [t] WHERE (= ANY a (SELECT [b] FROM [u])))"},
        {"SELECT * FROM t WHERE {fn UCASE(a)} IS NULL", "(SELECT * FROM [t] WHERE (= fn UCASE[a] NULL))"},
    });
}

// The escape character is stored with the LIKE node and the pattern is left as written, so `'a!%'`
// still holds its `!`. The brace form and the vendor comment form give the same tree. After a LIKE
// pattern no arithmetic is accepted, so `- 1` counts as text left over after a finished statement.
TEST(ParserTest, LikeEscapeClauseIsKeptInTheTree) {
    expectTrees({
        {"SELECT * FROM t WHERE x LIKE 'a!%' {escape '!'}", "(SELECT * FROM [t] WHERE (LIKE x 'a!%' ESCAPE '!'))"},
        {"SELECT * FROM t WHERE x LIKE 'a\\%' {ESCAPE '\\'}",
         "(SELECT * FROM [t] WHERE (LIKE x 'a\\%' ESCAPE '\\'))"},
        {"SELECT * FROM t WHERE x LIKE 'a!%' --(*vendor(Microsoft),product(ODBC) escape '!' *)--",
         "(SELECT * FROM [t] WHERE (LIKE x 'a!%' ESCAPE '!'))"},
        {"SELECT * FROM t WHERE x LIKE 'a' - 1", "error 1017: - (text after a complete statement)"},
    });
    // One Statement takes both failing texts, so the second detail also shows that the first
    // message was replaced and not added to.
    Statement s;
    EXPECT_EQ(1015, s.parse("SELECT * FROM t WHERE x LIKE 'a' {escape '!!'}"));
    // The detail names the token that was found and then quotes the text after it. Here only the
    // closing brace is left.
    EXPECT_EQ("While parsing SQL found '!!' instead of one escape character near: }", s.stmt.error.detail());
    EXPECT_EQ(1015, s.parse("SELECT * FROM t WHERE x LIKE 'a' {fn x}"));
    // The two blanks after `near:` are intended: one belongs to the message, the other is the
    // blank between `fn` and `x` in the statement.
    EXPECT_EQ("While parsing SQL found 'fn' instead of 'escape' near:  x}", s.stmt.error.detail());
}

// Operators of equal rank group to the left, so `a - b - c` is `(a - b) - c`, the opposite of the
// AND and OR chains. A unary plus vanishes, and in `- -5` the second minus belongs to the literal,
// leaving NEG over -5. NULL as a value is a function without arguments. The IN of POSITION and the
// FROM of EXTRACT merely separate arguments. Question marks are numbered in text order across
// clauses, so the one in the select list is ?1 and those in WHERE are ?2 and ?3.
TEST(ParserTest, ValueExpressions) {
    expectTrees({
        {"SELECT a - b - c FROM t", "(SELECT [(- (- a b) c)] FROM [t])"},
        {"SELECT a - b * c FROM t", "(SELECT [(- a (* b c))] FROM [t])"},
        {"SELECT -a * b FROM t", "(SELECT [(* (NEG a) b)] FROM [t])"},
        {"SELECT +a FROM t", "(SELECT [a] FROM [t])"},
        {"SELECT - -5 FROM t", "(SELECT [(NEG -5)] FROM [t])"},
        {"SELECT (a + b) * c FROM t", "(SELECT [(* (+ a b) c)] FROM [t])"},
        {"SELECT a / 2 FROM t", "(SELECT [(/ a 2)] FROM [t])"},
        {"SELECT 'it''s', '' FROM t", "(SELECT ['it's', ''] FROM [t])"},
        {"SELECT USER, NULL FROM t", "(SELECT [USER, fn NULL[]] FROM [t])"},
        {"SELECT NULL + 1 FROM t", "(SELECT [(+ fn NULL[] 1)] FROM [t])"},
        {"SELECT {d '2024-02-29'}, {t '10:11:12'}, {ts '2024-02-29 10:11:12'} FROM t",
         "(SELECT [d(2024-02-29), t(10:11:12), ts(2024-02-29 10:11:12.0)] FROM [t])"},
        {"SELECT --(*vendor(Microsoft),product(ODBC) d '2024-02-29' *)-- FROM t",
         "(SELECT [d(2024-02-29)] FROM [t])"},
        {"SELECT {fn UCASE(name)} FROM t", "(SELECT [fn UCASE[name]] FROM [t])"},
        {"SELECT --(*vendor(Microsoft),product(ODBC) fn UCASE(name) *)-- FROM t",
         "(SELECT [fn UCASE[name]] FROM [t])"},
        {"SELECT {fn NOW()} FROM t", "(SELECT [fn NOW[]] FROM [t])"},
        {"SELECT {xyz UCASE(a)} FROM t", "(SELECT [fn UCASE[a]] FROM [t])"},
        {"SELECT {fn POSITION('a' IN s)} FROM t", "(SELECT [fn POSITION['a', s]] FROM [t])"},
        {"SELECT {fn EXTRACT(YEAR FROM d)} FROM t", "(SELECT [fn EXTRACT[YEAR, d]] FROM [t])"},
        {"SELECT {fn CONVERT(x, SQL_INTEGER)} FROM t", "(SELECT [fn CONVERT[x, SQL_INTEGER]] FROM [t])"},
        {"SELECT COUNT(*), COUNT(DISTINCT x), AVG(a), MAX(a), MIN(a), SUM(a + 1) FROM t",
         "(SELECT [COUNT(*), COUNT(DISTINCT x), AVG(a), MAX(a), MIN(a), SUM((+ a 1))] FROM [t])"},
        {"SELECT t.col FROM t", "(SELECT [t.col] FROM [t])"},
        {"SELECT ? FROM t WHERE (price * ?) > 100 AND b = ?",
         "(SELECT [?1] FROM [t] WHERE (AND (> (* price ?2) 100) (= b ?3)))"},
        {"SELECT a*b FROM t", "(SELECT [(* a b)] FROM [t])"},
    });
}

// A column name may run over several words, and keywords inside it count as part of the name when
// the grammar does not fit them: ORDER without BY starts `Order Date`, and ON is part of `Turned
// ON`. A minus is never swallowed, so `x-y` is a subtraction. Quotes and square brackets are
// removed, and each kind may hold the other's characters.
TEST(ParserTest, MultiWordAndQuotedNames) {
    expectTrees({
        {"SELECT Last Modified By FROM t", "(SELECT [Last Modified By] FROM [t])"},
        {"SELECT Order Date FROM t", "(SELECT [Order Date] FROM [t])"},
        {"SELECT a FROM t WHERE First Name = 'x'", "(SELECT [a] FROM [t] WHERE (= First Name 'x'))"},
        {"SELECT a FROM t WHERE a IN(1,2)", "(SELECT [a] FROM [t] WHERE (IN a [1, 2]))"},
        {"SELECT \"select\", [from] FROM [My Table]", "(SELECT [select, from] FROM [My Table])"},
        {"SELECT \"a]b\", [a\"b] FROM t", "(SELECT [a]b, a\"b] FROM [t])"},
        {"SELECT @@identity, Order#, Price$ FROM t", "(SELECT [@@identity, Order#, Price$] FROM [t])"},
        {"SELECT x-y FROM t", "(SELECT [(- x y)] FROM [t])"},
        {"UPDATE t SET Turned ON = 1", "(UPDATE t SET [Turned ON=1])"},
    });
    // Table names run across blanks only where the connection's names may hold them.
    Statement spaces("all");
    // Three words follow FROM here, and they are accepted without AS, commas or quotes.
    EXPECT_EQ("(SELECT [a] FROM [My Projects x])", spaces.dump("SELECT a FROM My Projects x"));
    // The keyword WHERE ends the run of words, so the condition after it is still parsed as one.
    EXPECT_EQ("(SELECT [a] FROM [Projects Archive] WHERE (= b 1))",
              spaces.dump("SELECT a FROM Projects Archive WHERE b = 1"));
    // Without the constructor argument the table name ends at the blank and the second word is its
    // alias. The dump also writes an alias after a blank, hence the same look as a name of two
    // words.
    Statement noSpaces;
    EXPECT_EQ("(SELECT [a] FROM [My Projects])", noSpaces.dump("SELECT a FROM My Projects"));
}

// The OQ spellings give the same trees as the plain ones; what sets them apart is a flag on the
// statement, which StatementFlags checks. A column qualifier is dropped, so `t.b` in the INSERT
// list becomes `b`. Where an INSERT names columns, the dump shows that list first and the values
// or the SELECT after it.
TEST(ParserTest, ModifyingStatements) {
    expectTrees({
        {"INSERT INTO t VALUES (1, NULL, 'a')", "(INSERT t [1, NULL, 'a'])"},
        {"INSERT INTO t (a, t.b) VALUES (1, 2)", "(INSERT t [a, b] [1, 2])"},
        {"INSERT INTO t (a) SELECT x FROM u", "(INSERT t [a] (SELECT [x] FROM [u]))"},
        {"INSERTOQ INTO t VALUES (1)", "(INSERT t [1])"},
        {"UPDATE t SET a = NULL, b = b + 1 WHERE c = 2", "(UPDATE t SET [a=NULL, b=(+ b 1)] WHERE (= c 2))"},
        {"UPDATE t SET a = 1", "(UPDATE t SET [a=1])"},
        {"DELETE FROM t", "(DELETE t)"},
        {"DELETE FROM t WHERE a = ?", "(DELETE t WHERE (= a ?1))"},
        {"DELETEOQ FROM t", "(DELETE t)"},
        {"UPDATEOQ t SET a = 1", "(UPDATE t SET [a=1])"},
    });
}

// Type names are not looked up by the parse, so NOSUCHTYPE(3) passes and keeps its name and
// argument. Constraints join the same list as the columns, in text order, and their own names (pk,
// fk) do not show in the dump.
TEST(ParserTest, DataDefinition) {
    expectTrees({
        {"CREATE TABLE t (a VARCHAR(20), b NUMERIC(10, 2), c INTEGER)",
         "(CREATE TABLE t [a VARCHAR(20), b NUMERIC(10,2), c INTEGER])"},
        {"CREATE TABLE t (a NOSUCHTYPE(3))", "(CREATE TABLE t [a NOSUCHTYPE(3)])"},
        {"CREATEOQ TABLE t (a INTEGER)", "(CREATE TABLE t [a INTEGER])"},
        {"CREATE TABLE t (id INTEGER, CONSTRAINT pk PRIMARY KEY (id))", "(CREATE TABLE t [id INTEGER, PK(id)])"},
        {"CREATE TABLE t (parent INTEGER, CONSTRAINT fk FOREIGN KEY (parent) REFERENCES [Parents x1] (id))",
         "(CREATE TABLE t [parent INTEGER, FK(parent->Parents x1)])"},
        {"ALTER TABLE t ADD a INTEGER, b VARCHAR(5)", "(ALTER TABLE t ADD [a INTEGER, b VARCHAR(5)])"},
        {"ALTEROQ TABLE t ADD a INTEGER", "(ALTER TABLE t ADD [a INTEGER])"},
        {"DROP TABLE t", "(DROP TABLE t)"},
        {"DROP INDEX ix", "(DROP INDEX ix)"},
        {"CREATE UNIQUE INDEX ix ON t (a DESC, b ASC, c)", "(CREATE UNIQUE INDEX ix ON t [a DESC, b, c])"},
        {"CREATE INDEX ix ON t (a)", "(CREATE INDEX ix ON t [a])"},
    });
    Statement s;
    ASSERT_EQ(0, s.parse("CREATE TABLE t (a VARCHAR(20), b NUMERIC(10, 2), c INTEGER)"));
    // The kind follows from the number of arguments after the type name: VARCHAR(20) has one,
    // NUMERIC(10, 2) two, INTEGER none. The array is in column order, since the loop below steps
    // through both together.
    int kinds[] = {COLDEF_ONE_ARG, COLDEF_TWO_ARGS, COLDEF_PLAIN};
    int i = 0;
    for (SQLNODE* d = AsCreateTable(s.statement()).columnDefs; d; d = AsColumnDef(d).nextColumnDef, ++i) {
        EXPECT_EQ(kinds[i], AsColumnDef(d).definitionKind);
        // -1 means that no type row has been chosen yet, in keeping with the parse accepting type
        // names it does not know.
        EXPECT_EQ(-1, AsColumnDef(d).sqlTypeRow);
    }
    // Without this count a list that was cut short, or empty, would pass the loop unnoticed.
    EXPECT_EQ(3, i);
}

// The type of a literal depends on how it is written. Nine digits stay an integer, while a tenth
// character, be it a digit or a minus sign, turns it into a double. A decimal point gives a
// decimal whose precision counts digits without sign or point: `-12.50` has precision 4 and scale
// 2, `.25` has 2 and 2. With nothing after the point, `5.` is the integer 5. An exponent makes a
// double, and doubles have scale -1.
TEST(ParserTest, NumericLiteralTypes) {
    struct Literal {
        const char* text;
        int valueType;
        int sqlType;
        int precision;
        int scale;
        double number;
        // The text the node should keep. It can differ from the source: `5.` is kept as `5`.
        const char* written;
        // clang-format off
    } literals[] = {
        {"123456789", TLVX_INTEGER, SQL_INTEGER, 10, 0, 123456789, "123456789"},
        {"1234567890", TLVX_DOUBLE, SQL_DOUBLE, 15, -1, 1234567890, "1234567890"},
        {"-123456789", TLVX_DOUBLE, SQL_DOUBLE, 15, -1, -123456789, "-123456789"},
        {"12.50", TLVX_NUMERIC, SQL_DECIMAL, 4, 2, 12.5, "12.50"},
        {"-12.50", TLVX_NUMERIC, SQL_DECIMAL, 4, 2, -12.5, "-12.50"},
        {".25", TLVX_NUMERIC, SQL_DECIMAL, 2, 2, 0.25, ".25"},
        {"5.", TLVX_INTEGER, SQL_INTEGER, 10, 0, 5, "5"},
        {"1.5E3", TLVX_DOUBLE, SQL_DOUBLE, 15, -1, 1500, "1.5E3"},
        {"2.5e-3", TLVX_DOUBLE, SQL_DOUBLE, 15, -1, 0.0025, "2.5e-3"},
    };
    // clang-format on
    for (const Literal& l : literals) {
        Statement s;
        // After a unary minus a signed number is one literal.
        ASSERT_EQ(0, s.parse(std::string("SELECT - ") + l.text + " FROM t")) << l.text;
        // The minus put in front makes the select item a negation, whose operand is its left
        // child. That child is the literal under test, so `-12.50` is parsed as `- -12.50` and
        // keeps its own sign.
        SQLNODE* n = AsArithmetic(AsValueItem(AsSelect(s.statement()).selectList).expression).left;
        ASSERT_EQ(NODE_NUMBER, n->nodeKind) << l.text;
        EXPECT_EQ(l.valueType, n->valueType) << l.text;
        EXPECT_EQ(l.sqlType, n->sqlType) << l.text;
        EXPECT_EQ(l.precision, n->precision) << l.text;
        EXPECT_EQ(l.scale, n->scale) << l.text;
        EXPECT_DOUBLE_EQ(l.number, AsNumber(n).number) << l.text;
        // For decimals the value, precision and scale checked above stand in for the text.
        if (l.valueType != TLVX_NUMERIC) {
            EXPECT_STREQ(l.written, AsNumber(n).text) << l.text;
        }
    }
}

// The flags live on the statement and not in the tree, so this test looks at what one parse leaves
// behind for the next.
TEST(ParserTest, StatementFlags) {
    Statement s;
    EXPECT_EQ(0, s.parse("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(s.stmt.insertWithoutColumnList);
    EXPECT_FALSE(s.stmt.pushDown.singleTable);
    EXPECT_FALSE(s.stmt.openQuery);
    // Cleared by hand, so the check after the next parse shows that an INSERT with a column list
    // does not set the flag, whatever happens to an old value.
    s.stmt.insertWithoutColumnList = false;
    EXPECT_EQ(0, s.parse("INSERT INTO t (a) VALUES (1)"));
    EXPECT_FALSE(s.stmt.insertWithoutColumnList);
    EXPECT_EQ(0, s.parse("UPDATE t SET a = 1"));
    EXPECT_TRUE(s.stmt.pushDown.singleTable);
    // Without this reset the DELETE check below could pass on the value the UPDATE left.
    s.stmt.pushDown.singleTable = false;
    EXPECT_EQ(0, s.parse("DELETE FROM t"));
    EXPECT_TRUE(s.stmt.pushDown.singleTable);

    // The open-query forms set the flag, which stays set, failure or not.
    for (const char* sql :
         {"ALTEROQ TABLE t ADD a INTEGER", "CREATEOQ TABLE t (a INTEGER)", "INSERTOQ INTO t VALUES (1)",
          "DELETEOQ FROM t", "UPDATEOQ t SET a = 1", "INSERTOQ t VALUES (1)"}) {
        // A new Statement for each text is needed because the flag stays set: on a shared one, the
        // first text would make the others pass. The last text lacks INTO and stands for a
        // statement whose parse may fail.
        Statement oq;
        (void)oq.parse(sql);  // the flag is the point here, not the outcome
        EXPECT_TRUE(oq.stmt.openQuery) << sql;
        // An ordinary SELECT on the same statement does not clear the flag again.
        EXPECT_EQ(0, oq.parse("SELECT a FROM t"));
        EXPECT_TRUE(oq.stmt.openQuery) << sql;
    }
    // Sharing one Statement is deliberate here: as the flag is not cleared by later parses, a text
    // that set it wrongly would be caught at once and at each text after it.
    Statement plain;
    for (const char* sql : {"ALTER TABLE t ADD a INTEGER", "INSERT INTO t VALUES (1)", "DELETE FROM t", "SQL"}) {
        EXPECT_EQ(0, plain.parse(sql)) << sql;
        EXPECT_FALSE(plain.stmt.openQuery) << sql;
    }
}

// The limit ends up as the smaller of TOP (or LIMIT) and the statement's maxRows, where a maxRows
// of 0 sets no bound: TOP 50 with 10 gives 10, TOP 5 with 10 gives 5. TOP 0 gives -1, a fraction
// is cut off so 2.9 gives 2, and a number too large for 32 bits becomes INT32_MAX. A TOP inside a
// subquery or derived table does not touch the outer limit. In a UNION the last member's TOP
// counts, so 3 and then 4 gives 4.
TEST(ParserTest, RowLimits) {
    struct Limit {
        const char* sql;
        // Set on the statement before the parse; the next field is what the parse must make of it.
        int32_t maxRows;
        int32_t rowLimit;
        // clang-format off
    } limits[] = {
        {"SELECT TOP 5 a FROM t", 0, 5},
        {"SELECT TOP 5 DISTINCT a FROM t", 0, 5},
        {"SELECT TOP 0 a FROM t", 0, -1},
        {"SELECT TOP 2.9 a FROM t", 0, 2},
        {"SELECT TOP 50 a FROM t", 10, 10},
        {"SELECT TOP 5 a FROM t", 10, 5},
        {"SELECT a FROM t LIMIT 7", 0, 7},
        {"SELECT TOP 9999999999 a FROM t", 0, INT32_MAX},
        {"SELECT TOP 5 a FROM t WHERE b IN (SELECT TOP 1 c FROM u)", 0, 5},
        {"SELECT TOP 5 * FROM (SELECT TOP 2 a FROM t) x", 0, 5},
        {"SELECT TOP 3 a FROM t UNION SELECT TOP 4 b FROM u", 0, 4},
    };
    // clang-format on
    for (const Limit& l : limits) {
        Statement s;
        // This has to come before the parse, which combines it with the TOP or LIMIT it reads.
        s.stmt.maxRows = l.maxRows;
        ASSERT_EQ(0, s.parse(l.sql)) << l.sql << ": " << s.stmt.error.detail();
        EXPECT_EQ(l.rowLimit, s.stmt.rowLimit) << l.sql;
    }
}

// What follows the first semicolon is reported as an offset and a length into the caller's text,
// next to a flag that tells an empty rest from no rest at all.
TEST(ParserTest, BatchRest) {
    Statement s;
    std::string sql = "SELECT a FROM t; DELETE FROM u";
    ASSERT_EQ(0, s.parse(sql));
    ASSERT_TRUE(s.stmt.parse.hasBatchRest);
    // The rest begins right behind the semicolon, so the blank before DELETE is part of it.
    EXPECT_EQ(" DELETE FROM u", sql.substr(s.stmt.parse.batchRestOffset, s.stmt.parse.batchRestLength));
    ASSERT_EQ(0, s.parse("SELECT a FROM t;"));
    EXPECT_TRUE(s.stmt.parse.hasBatchRest);
    // A closing semicolon does leave a rest, though an empty one. Code that asks whether more is
    // to be run has to look at the length as well as the flag.
    EXPECT_EQ(0u, s.stmt.parse.batchRestLength);
    ASSERT_EQ(0, s.parse("SELECT a FROM t"));
    // The flag comes from the latest parse: the same statement had it set a moment ago, and here
    // it is false again.
    EXPECT_FALSE(s.stmt.parse.hasBatchRest);
    ASSERT_EQ(0, s.parse("SELECT a FROM t;"));
    EXPECT_TRUE(s.stmt.parse.hasBatchRest);
    // "t;" written together still ends the statement.
    ASSERT_EQ(0, s.parse("SELECT a FROM t;SELECT b FROM u"));
    // `SELECT a FROM t;` is 16 characters long, so offset 16 is the first character after the
    // semicolon.
    EXPECT_EQ(16u, s.stmt.parse.batchRestOffset);
    // A SELECT ending in FOR UPDATE is cut before the batch's rest is taken.
    sql = "SELECT a FROM t; DELETE FROM u FOR UPDATE";
    ASSERT_EQ(0, s.parse(sql));
    // The blank at the end is the one that stood before FOR; cutting off FOR UPDATE does not trim
    // it.
    EXPECT_EQ(" DELETE FROM u ", sql.substr(s.stmt.parse.batchRestOffset, s.stmt.parse.batchRestLength));
}

// The text hides semicolons in a string, a comment, a bracketed name and a quoted name, none of
// which may split it. Only a blank run and a comment follow the last `SQL;`, and they must not
// count as a fifth statement.
TEST(ParserTest, BatchesSplitAtSemicolonsOutsideStringsAndNames) {
    Statement s;
    StatementBatch batch;
    batch.text =
        "SELECT a FROM t WHERE b = 'x;y' /* not; here */; INSERT INTO [odd;name] VALUES (';');\n"
        "DELETE FROM u WHERE \"c;d\" = 1;SQL;\n  /* the end; */ ";
    std::vector<std::string> trees;
    while (!batch.done) {
        // Each call takes the next statement off the batch and sets batch.done once nothing is
        // left to parse. ASSERT leaves the test at the first failure, so a statement that is
        // refused cannot keep the loop going.
        ASSERT_EQ(0, ParseNextStatement(&s.stmt, nullptr, batch, &s.tree)) << s.stmt.error.detail();
        // The dump has to be taken before FreeTree, as it reads the nodes.
        trees.push_back(treedump::node(RootOf(s.tree)));
        FreeTree(s.tree);
    }
    EXPECT_EQ((std::vector<std::string>{"(SELECT [a] FROM [t] WHERE (= b 'x;y'))", "(INSERT odd;name [';'])",
                                        "(DELETE u WHERE (= c;d 1))", "SQL"}),
              trees);
}

// The whole texts the service layer answers are found by the same parse,
// which still refuses a one-row answer as SQL; a near miss is ordinary text. One
// statement parses them all, so a form left from an earlier text would show.
TEST(ParserTest, ServiceFormsAreFoundByTheParse) {
    // For an ordinary text the table is empty and the number 0, so these two fields also prove
    // that values from the text before were reset.
    struct Form {
        const char* sql;
        ServiceForm form;
        // The name is expected in lower case whatever the text used: `@@NewTicket` gives
        // `@@newticket`. A bare number is answered from the table `int`.
        const char* table;
        // The number itself, read as decimal, so `0042` is 42. One that does not fit, such as
        // 99999999999, is still recognised as the bare number form but yields 0.
        int number;
        // clang-format off
    } forms[] = {
        {" \n SELECT\t@@IDENTITY \r\n", ServiceForm::systemVariable, "@@identity", 0},
        {"select @@uid", ServiceForm::systemVariable, "@@uid", 0},
        {"select @@NewTicket", ServiceForm::systemVariable, "@@newticket", 0},
        {"select 7", ServiceForm::bareNumber, "int", 7},
        {"select\v0042\f", ServiceForm::bareNumber, "int", 42},
        {"select 99999999999", ServiceForm::bareNumber, "int", 0},
        {"SELECT a FROM t", ServiceForm::none, "", 0},
        {"select 1 from t", ServiceForm::none, "", 0},
        {"select @@countall", ServiceForm::none, "", 0},
        {"select @@identityx", ServiceForm::none, "", 0},
        {"select @@identity;", ServiceForm::none, "", 0},
        {"select @@", ServiceForm::none, "", 0},
        {"select7", ServiceForm::none, "", 0},
        {"select@@uid", ServiceForm::none, "", 0},
        {"select -7", ServiceForm::none, "", 0},
        {"select 7.5", ServiceForm::none, "", 0},
        {"select 7 7", ServiceForm::none, "", 0},
        {"/* c */ select 7", ServiceForm::none, "", 0},
        {"select ", ServiceForm::none, "", 0},
        {"update t set a = 1", ServiceForm::none, "", 0},
        {"  SELECT *\n FROM   Catalogs ", ServiceForm::catalogs, "", 0},
        {"select * from catalogs", ServiceForm::catalogs, "", 0},
        // Blanks the lexer does not take are blanks here too.
        {"select\v*\ffrom\tcatalogs", ServiceForm::catalogs, "", 0},
        {"select *from catalogs", ServiceForm::none, "", 0},
        {"select * from catalogsx", ServiceForm::none, "", 0},
        {"select * from \"catalogs\"", ServiceForm::none, "", 0},
        {"select * from catalogs;", ServiceForm::none, "", 0},
        {"select * from catalogs where x = 1", ServiceForm::none, "", 0},
    };
    // clang-format on
    Statement s;
    for (const Form& f : forms) {
        const int rc = s.parse(f.sql);
        // The form is checked whatever the parse returned, because for the one-row answers it must
        // be set although the parse itself fails.
        EXPECT_EQ(f.form, s.stmt.parse.form) << f.sql;
        EXPECT_EQ(f.table, s.stmt.parse.formTable) << f.sql;
        EXPECT_EQ(f.number, s.stmt.parse.formNumber) << f.sql;
        // A one-row answer is no SQL.
        if (f.form == ServiceForm::systemVariable || f.form == ServiceForm::bareNumber) {
            EXPECT_NE(0, rc) << f.sql;
        }
    }
    // Only the whole rest of a batch is one: the last statement of it.
    FreeTree(s.tree);
    StatementBatch batch;
    batch.text = "DELETE FROM t; select 1 from t; select @@uid";
    // The second statement starts like a bare number but goes on with FROM, so it is ordinary SQL.
    // The third reaches the end of the batch with nothing behind it, not even a semicolon, and is
    // recognised.
    const ServiceForm expected[] = {ServiceForm::none, ServiceForm::none, ServiceForm::systemVariable};
    for (ServiceForm form : expected) {
        // Should the batch end early, the test stops here and does not ask for a statement that is
        // not there.
        ASSERT_FALSE(batch.done);
        (void)ParseNextStatement(&s.stmt, nullptr, batch, &s.tree);  // the form is the point here
        EXPECT_EQ(form, s.stmt.parse.form);
        // The tree pointer is used again in the next round, so this round's tree has to be
        // released first.
        FreeTree(s.tree);
    }
}

// A one-row answer's tree is built, not parsed from a text: it is the tree
// that "SELECT * FROM <pseudo table>" parses into.
TEST(ParserTest, SelectAllFromIsTheTreeOfItsText) {
    for (const char* table : {"@@identity", "@@ticket", "@@newticket", "@@servername", "@@version", "@@modulename",
                              "@@newdbid", "@@uid", "int"}) {
        // The reference tree comes from a real parse of the same text, so a change in what the
        // parser fills in shows up here if the builder does not follow.
        Statement parsed;
        ASSERT_EQ(0, parsed.parse(std::string("select * from ") + table)) << table;
        SQLNODELIST* built = nullptr;
        QDB* qdb = reinterpret_cast<QDB*>(&parsed);  // only carried in the root
        ASSERT_EQ(0, ParseSelectAllFrom(qdb, table, &built)) << table;
        const SQLNODE* root = RootOf(built);
        EXPECT_EQ(qdb, root->root.qdb);
        // The text holds no question mark, so the parameter list must be empty and not left unset.
        EXPECT_EQ(nullptr, root->root.firstParameter);
        // Equal dumps prove the shape. The checks after it compare fields that the dump does not
        // print, such as the row counters and the link to the first union member.
        EXPECT_EQ(treedump::node(RootOf(parsed.tree)), treedump::node(root)) << table;
        const SelectNode& want = parsed.statement()->select;
        const SelectNode& got = root->root.statement->select;
        // A lone SELECT is the head of its own union chain. The pointer has to lead into the built
        // tree, so it is compared with that tree's statement and not with the parsed one.
        EXPECT_EQ(root->root.statement, got.firstUnion);
        EXPECT_EQ(want.rowCount, got.rowCount);
        EXPECT_EQ(want.currentRow, got.currentRow);
        const TableNode& wantTable = want.tableList->tableItem.table->table;
        const TableNode& gotTable = got.tableList->tableItem.table->table;
        EXPECT_STREQ(wantTable.tableName, gotTable.tableName);
        EXPECT_EQ(wantTable.innerJoin, gotTable.innerJoin);
        EXPECT_EQ(wantTable.noMatchYet, gotTable.noMatchYet);
        // The built tree belongs to the caller; the parsed one stays with its Statement.
        FreeTree(built);
    }
}

// Ordinals must follow the question marks from left to right, however deep in brackets, arithmetic
// or lists they sit. This text makes the parser read two nested brackets that could open a value
// or a condition, and numbering must not be upset by that.
TEST(ParserTest, ParameterOrdinalsFollowTheText) {
    Statement s;
    ASSERT_EQ(0, s.parse("SELECT a FROM t WHERE ((b + ?) * 2 > ? OR c LIKE ?) AND d IN (?, ?)"));
    std::vector<int> ordinals;
    int count = 0;
    // The root chains the parameters through nextParameter, so they can be listed without walking
    // the tree.
    for (SQLNODE* p = AsRoot(RootOf(s.tree)).firstParameter; p; p = AsParameter(p).nextParameter) {
        ordinals.push_back(AsParameter(p).ordinal);
        ++count;
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), ordinals);
    // The tail pointer must agree with the end of the chain just walked.
    EXPECT_EQ(AsRoot(RootOf(s.tree)).lastParameter->parameter.ordinal, 5);
}

// The depth limit lies between the 1000 brackets that pass and the 1700 that are refused with
// 1094. The much deeper texts go through different grammar rules: brackets, unary minus, NOT,
// subqueries, derived tables and joins. Each has to count its levels, or its recursion would run
// the stack out before the limit applied.
TEST(ParserTest, NestingGetsTheDepthLimit) {
    // Wraps the inner text in depth pairs and puts the start of a SELECT before it: depth 2 with
    // brackets around `a = 1` gives `SELECT a FROM t WHERE ((a = 1))`.
    auto nested = [](int depth, const char* open, const char* inner, const char* close) {
        std::string sql = "SELECT a FROM t WHERE ";
        for (int i = 0; i < depth; ++i) sql += open;
        sql += inner;
        for (int i = 0; i < depth; ++i) sql += close;
        return sql;
    };
    Statement s;
    EXPECT_EQ(0, s.parse(nested(1000, "(", "a = 1", ")")));
    EXPECT_EQ(0, s.stmt.execution.evalDepth);
    // `SELECT a FROM t WHERE ` is 22 characters long, so substr(22) leaves just the brackets and
    // their content, to be used here as a value instead of a condition.
    EXPECT_EQ(0, s.parse("SELECT a FROM t WHERE b = " + nested(1000, "(", "1", ")").substr(22)));
    EXPECT_EQ(1094, s.parse(nested(1700, "(", "a = 1", ")")));
    // A refused parse has to give back the levels it entered; otherwise the next parse on this
    // statement would start with part of the limit used up.
    EXPECT_EQ(0, s.stmt.execution.evalDepth);
    EXPECT_EQ(1094, s.parse(nested(100000, "(", "a = 1", ")")));
    EXPECT_EQ(1094, s.parse("SELECT " + nested(100000, "-(", "1", ")").substr(22) + " FROM t"));
    EXPECT_EQ(1094, s.parse(nested(100000, "NOT (", "a = 1", ")")));
    EXPECT_EQ(1094, s.parse(nested(100000, "a IN (SELECT a FROM t WHERE ", "a = 1", ")")));
    std::string derived = "SELECT * FROM ";
    // The brackets are never closed. The limit is reached long before the end of the text, so the
    // result is 1094 and not a complaint about the missing part.
    for (int i = 0; i < 100000; ++i) derived += "(SELECT * FROM ";
    EXPECT_EQ(1094, s.parse(derived));
    std::string joins = "SELECT * FROM {oj ";
    for (int i = 0; i < 100000; ++i) joins += "(";
    EXPECT_EQ(1094, s.parse(joins));
    EXPECT_EQ(0, s.stmt.execution.evalDepth);
    // Long flat lists cost no nesting.
    std::string many = "SELECT a FROM t WHERE a IN (";
    for (int i = 0; i < 50000; ++i) many += (i ? ", " : "") + std::to_string(i);
    EXPECT_EQ(0, s.parse(many + ")"));
    // A chain nests one level per operator, as its tree does: within the
    // limit it parses, beyond it it is refused like any nesting.
    for (const char* link : {" AND a = 1", " OR a = 1", " + a", " * a", " - a", " / a"}) {
        // The character after the blank tells the links apart: A or O for AND and OR, an operator
        // sign for the arithmetic ones.
        const bool condition = link[1] == 'A' || link[1] == 'O';
        // One length within the limit and one far beyond it. The 1600 in the check below merely
        // separates the two and is not the parser's own figure.
        for (int n : {1500, 50000}) {
            std::string chain = condition ? "SELECT a FROM t WHERE a = 0" : "SELECT 0";
            for (int i = 0; i < n; ++i) chain += link;
            // Arithmetic chains sit in the select list, so the FROM clause can only come after the
            // chain.
            if (!condition) chain += " FROM t";
            EXPECT_EQ(n < 1600 ? 0 : 1094, s.parse(chain)) << link << " " << n;
            EXPECT_EQ(0, s.stmt.execution.evalDepth);
        }
    }
}

// With 1500 levels the text stays below the 1700 refused above, so it is the free stack, not the
// level count, that has to stop it. Both causes report the same code, 1094.
TEST(ParserTest, DeepNestingOnASmallStackFailsCleanly) {
    std::string sql = "SELECT a FROM t WHERE ";
    for (int i = 0; i < 1500; ++i) sql += "(";
    sql += "a = 1";
    for (int i = 0; i < 1500; ++i) sql += ")";
    // Neither 0 nor 1094, so the first check cannot pass unless the parse really ran.
    int rc = -1;
    Statement s;
    // The Statement lives on the normal stack and only the parse runs on the small one, so its
    // tree and error can be used after the small stack is gone.
    testsupport::onSmallStack([&] { rc = s.parse(sql); });
    EXPECT_EQ(1094, rc);
    EXPECT_EQ(0, s.stmt.execution.evalDepth);
    // The same statement goes on to parse a shallow text, which shows that the failure left
    // nothing behind and that a small stack is still enough for ordinary SQL.
    testsupport::onSmallStack([&] { rc = s.parse("SELECT a FROM t WHERE ((a = 1) OR (b = 2))"); });
    EXPECT_EQ(0, rc);
    // A stack of 96 KB or less has a floor too: half of it stays free.
    for (std::size_t kb : {64, 96}) {
        // 600 levels are fewer than the 1000 that pass on a normal stack, so here again the
        // refusal comes from the stack.
        std::string deep = "SELECT a FROM t WHERE " + std::string(600, '(') + "a = 1" + std::string(600, ')');
        testsupport::onSmallStack([&] { rc = s.parse(deep); }, kb * 1024);
        EXPECT_EQ(1094, rc) << kb << " KB";
        testsupport::onSmallStack([&] { rc = s.parse("SELECT a FROM t WHERE ((a = 1) OR (b = 2))"); }, kb * 1024);
        EXPECT_EQ(0, rc) << kb << " KB";
    }
}

TEST(ParserTest, FreeingReleasesEveryNodeOnce) {
    // Run under ASan: HAVING, derived tables, aggregates with DISTINCT sets and
    // long lists all free in one pass without touching a freed node.
    Statement s;
    ASSERT_EQ(0, s.parse("SELECT x.a, COUNT(DISTINCT b) FROM (SELECT a, b FROM t WHERE a IN (1, 2, 3)) x "
                         "GROUP BY x.a HAVING SUM(DISTINCT b) > (SELECT MAX(c) FROM u)"));
    int visited = 0;
    // The walk comes first because it needs living nodes. More than 20 visits is a loose lower
    // bound, there to show that it reaches into the derived table and the subquery.
    VisitSubtree(RootOf(s.tree), [&](SQLNODE*) { ++visited; });
    EXPECT_GT(visited, 20);
    FreeTree(s.tree);
    // FreeTree also clears the caller's pointer, so the statement is not left holding the address
    // of a freed tree.
    EXPECT_EQ(nullptr, s.tree);
}

TEST(ParserTest, ChildWalkerFollowsSyntaxLinksOnly) {
    Statement s;
    ASSERT_EQ(0, s.parse("SELECT a FROM t LEFT JOIN u ON t.k = u.k WHERE b LIKE 'x' {escape '!'}"));
    std::vector<int> kinds;
    // The expected order can be read off the text: root, SELECT, the item a, table t, table u with
    // its ON comparison and two columns, then the LIKE. LIKE is a comparison node too, and its two
    // strings are the pattern and the escape character.
    VisitSubtree(RootOf(s.tree), [&](SQLNODE* n) { kinds.push_back(n->nodeKind); });
    // Each node once, in field order; joinLeft and firstUnion lead back and are not followed.
    EXPECT_EQ((std::vector<int>{NODE_ROOT, NODE_SELECT, NODE_VALUE_ITEM, NODE_COLUMN, NODE_TABLE_ITEM, NODE_TABLE,
                                NODE_TABLE_ITEM, NODE_TABLE, NODE_COMPARISON, NODE_COLUMN, NODE_COLUMN,
                                NODE_COMPARISON, NODE_COLUMN, NODE_STRING, NODE_STRING}),
              kinds);
    int children = 0;
    // ForEachChild stops at direct children. The table list holds both t and u yet counts once, as
    // the second item is reached through the first.
    ForEachChild(s.statement(), [&](SQLNODE*) { ++children; });
    EXPECT_EQ(3, children);  // select list, table list, where
}

}  // namespace
