// Syntax messages: every form the token readers write, with its context, and
// the codes and messages statements fail with.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/parse/token_readers.h"
#include "tests/sql/engine_fixture.h"

namespace {

using sqltest::Reader;
using sqltest::Statement;


// Pins the exact wording and code of syntax errors at two levels. read() sends a table row to one
// token reader, working on a Reader whose detail starts as "old", so the test can tell a detail
// left alone from one written, and can see from the remaining text what was consumed. The
// statement tests parse whole SQL texts and check the error left on the statement together with
// what happens to the tree. Messages are compared in full, including the excerpt after "near:", so
// a change of wording or of the reading position shows up here.
enum Which { SYMBOL, KEYWORD, IDENT, IDENTIFIER, IDENTIFIER_SPACES };

// One call of one reader. A row fixes the code, the detail and the remaining text together,
// because a failing reader may or may not have consumed the token it refuses.
struct ReaderCase {
    Which reader;
    const char* text;
    // Null asks for any token of the reader's class instead of a particular one. The identifier
    // readers take no expected text, so their rows leave it null.
    const char* expected;
    int rc;
    const char* detail;  // the error detail text after the call
    const char* rest;    // what is left to read
};

// Returns the reader's own code and leaves the detail and position in r for the caller to compare.
// The name read by GetIdentifier is dropped, since the rows do not check it.
int read(Reader& r, Which which, const char* expected) {
    char* name = nullptr;
    switch (which) {
    // Running out of text counts as an unexpected token here: blanks where ")" is expected give
    // 1015 and found ''. GetKeyword and GetIdent report the same situation as 1013.
    case SYMBOL: return GetSymbol(&r.context, &r.p, &r.left, expected, r.tok.get());
    // Case is ignored but the class counts: from passes for FROM, while [FROM] is an identifier
    // and fails with a message that names FROM twice. The bracketed name is consumed by the
    // failure; a double-quoted one is left unread, together with the blank before it.
    case KEYWORD: return GetKeyword(&r.context, &r.p, &r.left, expected, r.tok.get());
    // The expected word goes into the failure detail and is not matched against the token: xyz
    // passes where oj is asked for, and "(" fails with the bare detail fn.
    case IDENT: return GetIdent(&r.context, &r.p, &r.left, expected, r.tok.get());
    // A bare keyword is refused but a bracketed one is taken as a name, and reading stops at a
    // dot, so t.col leaves .col for the caller.
    case IDENTIFIER: return GetIdentifier(&r.context, &r.p, &r.left, &r.s.tree, &name, r.tok.get(), false, false);
    // Differs from the case above in the first flag, which lets the name contain spaces: "Last
    // Modified By FROM t" is read up to the blank before FROM.
    default: return GetIdentifier(&r.context, &r.p, &r.left, &r.s.tree, &name, r.tok.get(), true, false);
    }
}

// In most failures the refused token is consumed and the excerpt starts right behind it: for "x
// FROM t" the message names x and shows " FROM t". The excerpt keeps its leading blank, which is
// why two blanks follow "near:" in many rows.
TEST(MessagesTest, ReaderFormsAndContext) {
    // clang-format off
    const ReaderCase cases[] = {
        {SYMBOL, "(a", "(", 0, "old", "a"},
        // M1
        {SYMBOL, "x FROM t", ")", 1015, "While parsing SQL found 'x' instead of ')' near:  FROM t", " FROM t"},
        {SYMBOL, ",", nullptr, 0, "old", ""},
        // M2
        {SYMBOL, "FROM abcdefghijklmnopqrstuvwxyz", nullptr, 1015,
         "While parsing SQL did not expect to find 'FROM' near:  abcdefghijklmnopqrstuvw", " abcdefghijklmnopqrstuvwxyz"},
        {SYMBOL, "", nullptr, 1015, "While parsing SQL did not expect to find '' near: ", ""},
        {SYMBOL, "  ", ")", 1015, "While parsing SQL found '' instead of ')' near: ", ""},
        {KEYWORD, "from x", "FROM", 0, "old", " x"},
        {KEYWORD, "[FROM] x", "FROM", 1015, "While parsing SQL found 'FROM' instead of 'FROM' near:  x", " x"},
        // M5 and M6: a double-quoted name is refused where it stands.
        {KEYWORD, " \"FROM\" x", "FROM", 1015, "While parsing SQL found 'FROM' instead of 'FROM'", " \"FROM\" x"},
        {KEYWORD, "\"x\"", nullptr, 1015, "While parsing SQL found 'x' instead of <keyword>", "\"x\""},
        // M3
        {KEYWORD, "12 a", nullptr, 1015, "While parsing SQL found '12' instead of <keyword> near:  a", " a"},
        {KEYWORD, "  ", "FROM", 1013, "the SQL text ends where 'FROM' was expected", "  "},
        {KEYWORD, "", nullptr, 1013, "the SQL text ends where a keyword was expected", ""},
        {IDENT, "xyz", "oj", 0, "old", ""},
        {IDENT, "SELECT", "oj", 0, "old", ""},
        // M7
        {IDENT, "\"oj\"", "oj", 1015, "oj", "\"oj\""},
        {IDENT, "(", "fn", 1015, "fn", ""},
        // M4
        {IDENT, "( a", nullptr, 1015, "While parsing SQL found '(' instead of <identifier> near:  a", " a"},
        {IDENT, " \"q\" x", nullptr, 1015, "While parsing SQL found 'q' instead of <identifier> near:  \"q\" x", " \"q\" x"},
        {IDENT, "", nullptr, 1013, "the SQL text ends where a name was expected", ""},
        {IDENTIFIER, "WHERE x", nullptr, 1015, "While parsing SQL found 'WHERE' instead of <identifier> near:  x", " x"},
        {IDENTIFIER, "[WHERE]", nullptr, 0, "old", ""},
        {IDENTIFIER, "t.col", nullptr, 0, "old", ".col"},
        {IDENTIFIER, "", nullptr, 1015, "While parsing SQL found '' instead of <identifier> near: ", ""},
        {IDENTIFIER_SPACES, "Last Modified By FROM t", nullptr, 0, "old", " FROM t"},
        {IDENTIFIER, "'abc", nullptr, 1013, "the SQL text ends inside a text literal: 'abc", "'abc"},
        {SYMBOL, "1.2.3", nullptr, 1016, "1.2", "1.2.3"},
    };
    // clang-format on
    for (const ReaderCase& c : cases) {
        // The preset detail makes silence visible: a successful read has to leave "old" in place,
        // and a failing one has to replace it.
        Reader r(c.text, "old");
        // This call has to come first, because it changes the detail and the position that the
        // next two checks read.
        EXPECT_EQ(c.rc, read(r, c.reader, c.expected)) << c.text;
        EXPECT_EQ(c.detail, r.detail()) << c.text;
        EXPECT_EQ(c.rest, r.rest()) << c.text;
    }
}

// The excerpt is raw text: line breaks and tabs are copied as they are and count as one character
// each.
TEST(MessagesTest, ContextIsCutAtTwentyFourCharactersOrTheEnd) {
    Reader r("x\n  line two\tand more text after that");
    // After x come a line break, two blanks, "line two", a tab and "and more tex", which makes 1 +
    // 2 + 8 + 1 + 12 = 24 characters, so the final t of text is cut off.
    EXPECT_EQ(GetSymbol(&r.context, &r.p, &r.left, "(", r.tok.get()), PARSE_SYNTAX);
    EXPECT_EQ("While parsing SQL found 'x' instead of '(' near: \n  line two\tand more tex", r.detail());
    // The length of 9 keeps the zero byte and def in the input. The excerpt stops at the zero
    // byte, well short of 24 characters, and shows just " abc".
    Reader nul(std::string("x abc\0def", 9));
    EXPECT_EQ(GetSymbol(&nul.context, &nul.p, &nul.left, "(", nul.tok.get()), PARSE_SYNTAX);
    EXPECT_EQ("While parsing SQL found 'x' instead of '(' near:  abc", nul.detail());
}

// One statement that must not parse, with the code and detail it leaves behind. Where the parser
// tries one reading and then another, the detail is that of the last one tried.
struct Failure {
    const char* sql;
    // As the messages in the table show, 1017 marks text left over behind a complete statement,
    // 1016 a number that could not be read, and 1155 and 1143 a date and a timestamp that do not
    // exist.
    int rc;
    const char* detail;  // null: not checked
};

// The point of failure decides the code. In "SELECT a FROM t x y" the x is an alias and the
// statement is complete, so y is left over and gives 1017. An empty text gives 1013, but running
// out later, as in a subquery without its ")", gives 1015 with found ''. A quote that never closes
// gives 1013 wherever it stands. UCASE(name) without {fn } is read as a column, so the message
// complains about the "(" behind it.
TEST(MessagesTest, StatementFailures) {
    // clang-format off
    const Failure failures[] = {
        {"", 1013, "the SQL text ends where a keyword was expected"},
        {"   ", 1013, "the SQL text ends where a keyword was expected"},
        {"WHERE x = 1", 1015,
         "While parsing SQL found 'WHERE' instead of CREATE, DROP, SELECT, INSERT, UPDATE, or DELETE near:  x = 1"},
        {"foo", 1015, "While parsing SQL found 'foo' instead of <keyword> near: "},
        {"SELECT a FROM t x y", 1017, "y (text after a complete statement)"},
        {"SQL foo", 1017, "foo (text after a complete statement)"},
        {"SELECT a FROM t FOR UPDATE;", 1017, "UPDATE (text after a complete statement)"},
        {"SELECT a FROM t ORDER BY 1 UNION SELECT b FROM u", 1017, "UNION (text after a complete statement)"},
        {"SELECT *, a FROM t", 1015, "While parsing SQL found ',' instead of 'FROM' near:  a FROM t"},
        {"SELECT a AS FROM t", 1015, "While parsing SQL found 'FROM' instead of <identifier> near:  t"},
        {"SELECT a FROM t LIMIT", 1015, "Could not find number after 'LIMIT' keyword"},
        {"SELECT TOP x a FROM t", 1015, "Could not find number after 'TOP' keyword"},
        {"SELECT TOP 1.2.3 a FROM t", 1016, "Could not find number after 'TOP' keyword"},
        {"SELECT a FROM t AS x", 1017, "AS (text after a complete statement; a table alias is written without AS: FROM t x)"},
        {"SELECT * FROM a LEFT JOIN b ON c1 = 1 INNER JOIN c ON c2 = 2", 1017, "INNER (text after a complete statement)"},
        {"SELECT * FROM t1, (SELECT a FROM t2) x", 1015, "While parsing SQL found '(' instead of <identifier> near: SELECT a FROM t2) x"},
        {"SELECT a FROM t ORDER BY a ASC DESC", 1017, "DESC (text after a complete statement)"},
        {"SELECT a FROM t ORDER a", 1015, "While parsing SQL found 'a' instead of 'BY' near: "},
        {"SELECT * FROM (SELECT a FROM t", 1015, "While parsing SQL found '' instead of ')' near: "},
        // A refused escape join ends in the single-table reading's message.
        {"SELECT * FROM {oj a LEFT JOIN b ON a.k = b.k", 1015,
         "While parsing SQL found '{' instead of <identifier> near: oj a LEFT JOIN b ON a.k "},
        {"SELECT * FROM {oj a}", 1015, nullptr},
        {"SELECT * FROM --(*vendor(Microsoft) oj a LEFT JOIN b ON c *)--", 1015,
         "While parsing SQL found '--' instead of <identifier> near: (*vendor(Microsoft) oj a"},
        {"SELECT * FROM t WHERE 5 IS NULL", 1015,
         "While parsing SQL found 'IS' instead of IN, NOT IN, LIKE, NOT LIKE, BETWEEN, NOT BETWEEN near:  NULL"},
        {"SELECT * FROM t WHERE x IS NOT IN (1)", 1015, "While parsing SQL found 'IN' instead of NULL near:  (1)"},
        {"SELECT * FROM t WHERE x IS NOT 5", 1015, "While parsing SQL found '5' instead of <keyword> near: "},
        {"SELECT * FROM t WHERE x >< 1", 1015, nullptr},
        {"SELECT * FROM t WHERE x , 1", 1015,
         "While parsing SQL found ',' instead of =, <>, <, <=, >, or >= near:  1"},
        {"SELECT * FROM t WHERE x > ALL 5", 1015, "While parsing SQL found '5' instead of '(' near: "},
        {"SELECT * FROM t WHERE x > ANY (5)", 1015, "While parsing SQL found '5' instead of 'SELECT' near: )"},
        {"SELECT * FROM t WHERE x LIKE y", 1015, "While parsing SQL found 'y' instead of 'USER' near: "},
        {"SELECT * FROM t WHERE x IN ()", 1015, nullptr},
        {"SELECT * FROM t WHERE x = 1 AND", 1015, "While parsing SQL did not expect to find '' near: "},
        {"SELECT * FROM t WHERE x IN (SELECT a FROM t ORDER BY a)", 1015,
         "While parsing SQL found 'ORDER' instead of ')' near:  BY a)"},
        {"SELECT * FROM t WHERE EXISTS SELECT", 1015, "While parsing SQL found 'SELECT' instead of '(' near: "},
        {"SELECT * FROM t WHERE x BETWEEN 1 5", 1015, "While parsing SQL found '5' instead of 'AND' near: "},
        {"SELECT COUNT(DISTINCT *) FROM t", 1015, nullptr},
        {"SELECT SUM(*) FROM t", 1015, nullptr},
        {"SELECT {d '2023-02-29'} FROM t", 1155, "invalid date {d '2023-02-29'}: no such calendar day"},
        {"SELECT {ts '2023-02-29 10:00:00'} FROM t", 1143, "invalid timestamp {ts '2023-02-29 10:00:00'}: no such calendar day or time of day"},
        {"SELECT {fn \"UCASE\"(a)} FROM t", 1015, nullptr},
        {"SELECT {fn POSITION('a', s)} FROM t", 1015, "While parsing SQL found ',' instead of ')' near:  s)} FROM t"},
        {"SELECT UCASE(name) FROM t", 1015, "While parsing SQL found '(' instead of 'FROM' near: name) FROM t"},
        {"SELECT LEFT(name, 2) FROM t", 1015, "While parsing SQL found '(' instead of 'FROM' near: name, 2) FROM t"},
        {"SELECT - - a FROM t", 1015, nullptr},
        {"SELECT a * ) FROM t", 1015, nullptr},
        {"SELECT 'abc FROM t", 1013, "the SQL text ends inside a text literal: 'abc FROM t"},
        {"SELECT \"abc FROM t", 1013, "the SQL text ends inside a quoted name: \"abc FROM t"},
        {"SELECT 1.2.3 FROM t", 1016, "1.2"},
        {"INSERT t VALUES (1)", 1015, "While parsing SQL found 't' instead of 'INTO' near:  VALUES (1)"},
        {"INSERT INTO t (a) VALUES (1), (2)", 1017, ", (text after a complete statement)"},
        {"INSERT INTO t () VALUES ()", 1015, "While parsing SQL found ')' instead of <identifier> near:  VALUES ()"},
        {"INSERT INTO t (1 a) VALUES (2)", 1015, "While parsing SQL found '1' instead of <identifier> near:  a) VALUES (2)"},
        {"INSERT INTO t (SELECT a FROM u)", 1015, nullptr},
        {"INSERT INTO t VALUES 1", 1015, "While parsing SQL found '1' instead of '(' near: "},
        {"UPDATE t a = 1", 1015, "While parsing SQL found 'a' instead of 'SET' near:  = 1"},
        {"UPDATE t SET t.a = 1", 1015, "While parsing SQL found '.' instead of '=' near: a = 1"},
        {"DELETE t", 1015, "While parsing SQL found 't' instead of 'FROM' near: "},
        {"ALTER TABLE t ADD (a INTEGER)", 1015, "While parsing SQL found '(' instead of <identifier> near: a INTEGER)"},
        {"ALTER TABLE t DROP a", 1015, "While parsing SQL found 'DROP' instead of 'ADD' near:  a"},
        {"ALTER TABLE t", 1015, "While parsing SQL found 't' instead of 'ADD' near: "},
        {"ALTER TABLE t ADD COLUMN a INTEGER", 1017, "INTEGER (text after a complete statement)"},
        {"CREATE TABLE t (CONSTRAINT c UNIQUE (a))", 1015,
         "While parsing SQL found 'UNIQUE' instead of PRIMARY or FOREIGN near:  (a))"},
        {"CREATE TABLE t (CONSTRAINT c PRIMARY (a))", 1015, "While parsing SQL found '(' instead of 'KEY' near: a))"},
        {"CREATE TABLE t (CONSTRAINT c PRIMARY KEY a)", 1015, "While parsing SQL found 'a' instead of '(' near: )"},
        {"CREATE TABLE t (PRIMARY KEY (a))", 1015, "While parsing SQL found 'PRIMARY' instead of <identifier> near:  KEY (a))"},
        {"CREATE TABLE t (CONSTRAINT c PRIMARY KEY (a, b))", 1015, "While parsing SQL found ',' instead of ) near:  b))"},
        {"CREATE TABLE t (CONSTRAINT f FOREIGN KEY (a) x (b))", 1015,
         "While parsing SQL found 'x' instead of 'REFERENCES' near:  (b))"},
        {"CREATE TABLE t (CONSTRAINT f FOREIGN KEY (a) REFERENCES p b)", 1015,
         "While parsing SQL found 'b' instead of '(' near: )"},
        {"CREATE TABLE t (CONSTRAINT f FOREIGN KEY (a) REFERENCES p (b, c))", 1015,
         "While parsing SQL found ',' instead of ')' near:  c))"},
        {"CREATE TABLE t (a NUMERIC(10;2))", 1015, "While parsing SQL found ';' instead of ) near: 2))"},
        {"CREATE TABLE t (a NUMERIC(1,2,3))", 1015, "While parsing SQL found ',' instead of ) near: 3))"},
        {"CREATE TABLE t (a NUMERIC(10,))", 1016, ")"},
        {"CREATE TABLE t (a INTEGER NOT NULL)", 1015, "While parsing SQL found 'NOT' instead of ')' near:  NULL)"},
        {"CREATE UNIQUE TABLE t (a INTEGER)", 1015, "While parsing SQL found 'TABLE' instead of UNIQUE near:  t (a INTEGER)"},
        {"CREATE VIEW v", 1015, "While parsing SQL found 'VIEW' instead of 'TABLE' near:  v"},
        {"DROP VIEW v", 1015, "While parsing SQL found 'VIEW' instead of 'TABLE' near:  v"},
        {"DROP INDEX ix ON t", 1017, "ON (text after a complete statement)"},
        {"CREATE TABLE My Table (a INTEGER)", 1015, "While parsing SQL found 'Table' instead of '(' near:  (a INTEGER)"},
        {"CREATE INDEX ix t (a)", 1015, "While parsing SQL found 't' instead of 'ON' near:  (a)"},
    };
    // clang-format on
    for (const Failure& f : failures) {
        // A new statement for each row, so that no tree, detail or depth from an earlier failure
        // can make a later row pass.
        Statement s;
        // A parse that fails without writing its own detail would leave this text behind and fail
        // the comparison below.
        s.stmt.error.setDetail("stale");
        // The detail is added to the output after the parse has run, so a wrong code is reported
        // with the message that came with it.
        EXPECT_EQ(f.rc, s.parse(f.sql)) << f.sql << " -> " << s.stmt.error.detail();
        if (f.detail) {
            EXPECT_EQ(f.detail, s.stmt.error.detail()) << f.sql;
        }
        // Holds for late failures as well, such as a third number inside NUMERIC(1,2,3), where
        // much of the statement has already been read.
        EXPECT_EQ(nullptr, s.tree) << f.sql;
        // The depth has to be back at zero on the error paths too, even when parsing stops inside
        // a subquery or a nested condition; otherwise the count would carry over into later work
        // on the statement.
        EXPECT_EQ(0, s.stmt.execution.evalDepth) << f.sql;
    }
}

// Four parses run on one statement, and each starts from the tree the one before it left, so their
// order matters: a success, a failure at the first word, a success, and a failure further on.
TEST(MessagesTest, FailureLeavesNoTree) {
    // Into the statement's own tree: a first word that fails leaves the earlier
    // tree; a later failure frees it, and a success replaces it.
    Statement s;
    std::string sql = "SELECT a FROM t";
    // Parse gets the address of the statement's own tree pointer through slot(), which lets it
    // replace or clear the tree in place.
    ASSERT_EQ(0, Parse(&s.stmt, nullptr, sql.data(), sql.size(), s.stmt.parseTree.slot()));
    // A plain copy of the pointer, kept for comparing. The statement still owns the tree, so this
    // must not be used once the next successful parse has replaced it.
    SQLNODELIST* earlier = s.stmt.parseTree.get();
    ASSERT_NE(nullptr, earlier);
    // An empty text fails before its first word is known, and at that point the existing tree has
    // not been touched.
    EXPECT_EQ(1013, Parse(&s.stmt, nullptr, "", 0, s.stmt.parseTree.slot()));
    // Comparing addresses shows that the same tree is still there, not a new one built in its
    // place.
    EXPECT_EQ(earlier, s.stmt.parseTree.get());
    ASSERT_EQ(0, Parse(&s.stmt, nullptr, sql.data(), sql.size(), s.stmt.parseTree.slot()));
    // Just the presence of a tree is checked. The new one could be given the address of the freed
    // one, so comparing it with earlier would prove nothing.
    EXPECT_TRUE(s.stmt.parseTree);
    // Fails at y, after the select list, the table and its alias x have been read, so this failure
    // comes long after the first word.
    sql = "SELECT a FROM t x y";
    EXPECT_EQ(1017, Parse(&s.stmt, nullptr, sql.data(), sql.size(), s.stmt.parseTree.slot()));
    EXPECT_FALSE(s.stmt.parseTree);
    // Repeats the check through the holder's comparison with nullptr, so that its truth test and
    // its comparison have to agree.
    EXPECT_EQ(nullptr, s.stmt.parseTree);
}

}  // namespace
