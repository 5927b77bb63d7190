// What the SQL engine tests share: a statement handle to parse with outside any
// driver manager, with a reader for the lexer and the token readers; one
// builder of literal, operator and call nodes; and a session on the emulator's
// sample account whose statements are parsed, checked and optimized as
// SQLPrepare and SQLExecute do, in one place (prepareText).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "odbc/handles.h"
#include "odbc/settings.h"
#include "odbc/statement_parse.h"
#include "sql/node.h"
#include "sql/node_access.h"
#include "sql/check/scalar_table.h"
#include "sql/check/semantic_check.h"
#include "sql/exec/execute.h"
#include "sql/exec/scalar_eval.h"
#include "sql/parse/lexer.h"
#include "sql/parse_context.h"
#include "sql/plan/check_and_plan.h"
#include "tests/qdb/session_fixture.h"
#include "tests/sql/tree_dump.h"
#include "tests/support/emulator.h"

namespace sqltest {

// A statement handle to parse with, outside any driver manager.
struct Statement {
    ENV env;
    DBC dbc{&env};
    STMT stmt{&dbc};
    SQLNODELIST* tree = nullptr;

    explicit Statement(const char* nameRule = "lnunc") { setting(&dbc, keys::FIELDNAMECHARACTERS) = nameRule; }
    ~Statement() { FreeTree(tree); }

    [[nodiscard]] int parse(const std::string& sql) {
        FreeTree(tree);
        return Parse(&stmt, nullptr, sql.data(), sql.size(), &tree);
    }
    // The tree's text, or "error <code>: <detail>".
    std::string dump(const std::string& sql) {
        int rc = parse(sql);
        if (rc != 0) return "error " + std::to_string(rc) + ": " + stmt.error.detail();
        return treedump::node(RootOf(tree));
    }
    SQLNODE* statement() const { return RootOf(tree)->root.statement; }
};

// A position in a text and a token buffer, for calling the lexer and the token
// readers one at a time; the parse context starts with the given error detail.
struct Reader {
    Statement s;
    ParseContext context;
    std::string text;
    SqlText p;
    std::size_t left;
    std::unique_ptr<unsigned char[]> tok{new unsigned char[TOKEN_BUFFER_SIZE]};
    explicit Reader(std::string t, const char* detail = "") : text(std::move(t)) {
        p = reinterpret_cast<SqlText>(text.data());
        left = text.size();
        s.tree = new SQLNODELIST;
        AllocateNode(&s.tree, NODE_ROOT);
        context.detail = detail;
    }
    std::string rest() const { return std::string(reinterpret_cast<const char*>(p), left); }
    std::string token() const { return reinterpret_cast<char*>(tok.get()); }
    std::string detail() const { return context.detail; }
};

// What the literals of a Nodes carry: what the parser writes (the text,
// number or date, the value still NULL until evaluated), for the tests of
// evaluation; or the value an evaluation leaves, which a scalar function reads
// of its arguments, for the tests of the functions.
enum class Literals { Parsed, Evaluated };

// Hand-built nodes in a tree of their own; calls get the buffer the check asks for.
class Nodes {
public:
    explicit Nodes(Literals form = Literals::Evaluated) : parsed_(form == Literals::Parsed) {
        AllocateNode(&list_, NODE_ROOT);
    }
    ~Nodes() { FreeTree(list_); }
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;

    // A typed node holding a value (not NULL) of the given kind.
    SQLNODE* node(sqlNode kind, int type, int16_t sqlType, int32_t precision, int16_t scale = 0) {
        SQLNODE* n = make(kind, type, sqlType, precision, scale);
        n->isNull = 0;
        return n;
    }

    // Literals.
    SQLNODE* text(const std::string& t, int16_t sqlType = SQL_VARCHAR, int32_t precision = 0) {
        SQLNODE* n = literal(NODE_STRING, TLVX_CHAR, sqlType,
                             precision ? precision : static_cast<int32_t>(t.size()), -1);
        (parsed_ ? n->string.text : n->value.text) = keep(t);
        return n;
    }
    SQLNODE* integer(double v) {
        SQLNODE* n = literal(NODE_NUMBER, TLVX_INTEGER, SQL_INTEGER, 10);
        (parsed_ ? n->number.number : n->value.number) = v;
        return n;
    }
    SQLNODE* real(double v) {
        SQLNODE* n = literal(NODE_NUMBER, TLVX_DOUBLE, SQL_DOUBLE, 15, -1);
        (parsed_ ? n->number.number : n->value.number) = v;
        return n;
    }
    SQLNODE* decimal(const std::string& t, int32_t precision = 10, int16_t scale = 2) {
        SQLNODE* n = literal(NODE_NUMBER, TLVX_NUMERIC, SQL_NUMERIC, precision, scale);
        (parsed_ ? n->number.text : n->value.text) = keep(t);
        return n;
    }
    SQLNODE* date(int y, int m, int d) {
        SQLNODE* n = literal(NODE_DATE, TLVX_DATE, SQL_TYPE_DATE, 10, -1);
        (parsed_ ? n->date : n->value.date) = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                               static_cast<SQLUSMALLINT>(d)};
        return n;
    }
    SQLNODE* time(int h, int m, int s) {
        SQLNODE* n = literal(NODE_TIME, TLVX_TIME, SQL_TYPE_TIME, 8, -1);
        (parsed_ ? n->time : n->value.time) = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m),
                                               static_cast<SQLUSMALLINT>(s)};
        return n;
    }
    SQLNODE* timestamp(int y, int mo, int d, int h, int mi, int s, unsigned fraction = 0) {
        SQLNODE* n = literal(NODE_TIMESTAMP, TLVX_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3);
        (parsed_ ? n->timestamp : n->value.timestamp) = {static_cast<SQLSMALLINT>(y),
                                                         static_cast<SQLUSMALLINT>(mo),
                                                         static_cast<SQLUSMALLINT>(d),
                                                         static_cast<SQLUSMALLINT>(h),
                                                         static_cast<SQLUSMALLINT>(mi),
                                                         static_cast<SQLUSMALLINT>(s),
                                                         fraction};
        return n;
    }
    // Bytes behind their 8-byte count, as a binary value is held.
    SQLNODE* binary(const std::string& bytes, int16_t sqlType = SQL_VARBINARY) {
        SQLNODE* n = literal(NODE_STRING, TLVX_BINARY, sqlType, static_cast<int32_t>(bytes.size()), -1);
        std::string image(8, '\0');
        const int64_t length = static_cast<int64_t>(bytes.size());
        std::memcpy(image.data(), &length, 8);
        image += bytes;
        n->value.binary = reinterpret_cast<unsigned char*>(keep(image));
        return n;
    }
    // The NULL literal, with the type the check gives it.
    SQLNODE* null(int type = TLVX_INTEGER) {
        return make(NODE_NULL, type, type == TLVX_CHAR ? SQL_VARCHAR : SQL_INTEGER, 10);
    }
    // A NULL value of a type, as a NULL cell leaves an argument.
    SQLNODE* nullValue(int type = TLVX_CHAR) {
        SQLNODE* n = make(NODE_STRING, type, type == TLVX_CHAR ? SQL_VARCHAR : SQL_INTEGER, 10);
        n->value.text = keep("");
        return n;
    }
    // A bound parameter; NULL when value is null.
    SQLNODE* param(const double* value) {
        SQLNODE* n = make(NODE_PARAMETER, TLVX_INTEGER, SQL_INTEGER, 10);
        n->isNull = value == nullptr;
        n->value.number = value ? *value : 0.0;
        return n;
    }
    // A node no evaluation accepts: evaluating it fails with 1019.
    SQLNODE* broken() { return make(NODE_NUMBER, TLVX_UNTYPED, 0, 0); }
    // A keyword argument (an unqualified column reference).
    SQLNODE* word(const char* w, const char* qualifier = nullptr) {
        SQLNODE* n = AllocateNode(&list_, NODE_COLUMN);
        n->column.columnName = AllocateString(&list_, w);
        n->column.qualifier = qualifier ? AllocateString(&list_, qualifier) : nullptr;
        return n;
    }

    // Operators and lists.
    SQLNODE* cmp(int op, SQLNODE* l, SQLNODE* r = nullptr, SQLNODE* third = nullptr) {
        SQLNODE* n = make(NODE_COMPARISON, TLVX_INTEGER, SQL_INTEGER, 10);
        n->comparison.op = op;
        n->comparison.left = l;
        n->comparison.right = r;
        n->comparison.third = third;
        return n;
    }
    SQLNODE* list(std::initializer_list<SQLNODE*> items) {
        SQLNODE* first = nullptr;
        SQLNODE** tail = &first;
        for (SQLNODE* e : items) {
            SQLNODE* item = AllocateNode(&list_, NODE_VALUE_ITEM);
            item->valueItem.expression = e;
            *tail = item;
            tail = &item->valueItem.nextValue;
        }
        return first;
    }
    SQLNODE* logic(int op, SQLNODE* l, SQLNODE* r = nullptr) {
        SQLNODE* n = make(NODE_BOOLEAN, TLVX_INTEGER, SQL_INTEGER, 10);
        n->boolean.op = op;
        n->boolean.left = l;
        n->boolean.right = r;
        return n;
    }
    SQLNODE* arith(int op, SQLNODE* l, SQLNODE* r, int type = TLVX_INTEGER) {
        SQLNODE* n = make(NODE_ARITHMETIC, type, type == TLVX_CHAR ? SQL_VARCHAR : SQL_INTEGER, 20);
        n->arithmetic.op = op;
        n->arithmetic.left = l;
        n->arithmetic.right = r;
        if (type == TLVX_CHAR || type == TLVX_NUMERIC) n->arithmetic.resultText = AllocateSpace(&list_, 24);
        return n;
    }

    // Scalar calls: built, then checked and run by the tests of the functions;
    // checkedCall is one ready for EvaluateExpression.
    SQLNODE* call(const char* name, std::initializer_list<SQLNODE*> args) {
        SQLNODE* c = AllocateNode(&list_, NODE_SCALAR);
        c->scalar.functionName = AllocateString(&list_, name);
        c->scalar.arguments = list(args);
        return c;
    }
    SQLNODE* checkedCall(const char* name, std::initializer_list<SQLNODE*> args) {
        SQLNODE* c = call(name, args);
        EXPECT_EQ(check(c), 0) << name;
        return c;
    }
    // Check, then give the call the buffer the check asks for.
    [[nodiscard]] int check(SQLNODE* c) {
        context.detail.clear();
        const int rc = ScalarCheck(context, c);
        if (rc == 0) {
            const size_t size = ScalarBufferSize(c);
            if (size) c->value.text = AllocateSpace(&list_, size);
        }
        return rc;
    }
    // Check and evaluate; the code of the first that fails.
    [[nodiscard]] int run(SQLNODE* c) {
        const int rc = check(c);
        if (rc) return rc;
        context.detail.clear();
        return EvaluateScalar(context, c);
    }
    std::string resultText(SQLNODE* c) { return c->value.text ? c->value.text : ""; }
    std::string resultBytes(SQLNODE* c) {
        int64_t length;
        std::memcpy(&length, c->value.binary, 8);
        return std::string(reinterpret_cast<char*>(c->value.binary + 8), static_cast<size_t>(length));
    }

    ScalarContext context;

private:
    SQLNODE* literal(sqlNode kind, int type, int16_t sqlType, int32_t precision, int16_t scale = 0) {
        return parsed_ ? make(kind, type, sqlType, precision, scale) : node(kind, type, sqlType, precision, scale);
    }
    // A typed node as AllocateNode leaves it otherwise (its value NULL until evaluated).
    SQLNODE* make(sqlNode kind, int type, int16_t sqlType, int32_t precision, int16_t scale = 0) {
        SQLNODE* n = AllocateNode(&list_, kind);
        n->valueType = type;
        n->sqlType = sqlType;
        n->precision = precision;
        n->scale = scale;
        return n;
    }
    char* keep(const std::string& t) {
        char* p = AllocateSpace(&list_, t.size());
        std::memcpy(p, t.data(), t.size());
        return p;
    }
    bool parsed_;
    SQLNODELIST* list_ = new SQLNODELIST;
};

// {Tasks}, {Projects}, {Scratch} (no records), {Customers}, {Orders} and
// {Readings} (2500 generated records) become their table names.
inline std::string withSampleTables(std::string sql) {
    for (auto [name, dbid] : {std::pair{"{Tasks}", "bq8pttskx"},
                              {"{Projects}", "bq8ptprjx"},
                              {"{Scratch}", "bq8ptscrx"},
                              {"{Customers}", "bq9crmcst"},
                              {"{Orders}", "bq9crmrdr"},
                              {"{Readings}", "bq6fwkrdg"}})
        for (size_t at; (at = sql.find(name)) != std::string::npos;) sql.replace(at, std::strlen(name), dbid);
    return sql;
}

// Optimizes the statement's checked tree, as each execution does; 0 or the code.
[[nodiscard]] inline int plan(STMT* stmt) {
    return OptimizeToRun(stmt, stmt->parseTree.get(), stmt->parseTree.root()->root.statement, false);
}

// How far prepareText takes a statement.
enum class Steps { Parse, Check, Plan };

// Turns a text (sample table names filled in) into the statement's tree as
// SQLPrepare and SQLExecute do: parsed and checked in a tree of its own, which
// then replaces the statement's, and optimized there. 0, or the code of the
// first step that fails; `parseFailed` tells whether that was the parse.
[[nodiscard]] inline int prepareText(STMT* stmt, QDB* qdb, const std::string& text, Steps last,
                                     bool* parseFailed = nullptr) {
    std::string sql = withSampleTables(text);
    stmt->error.clearDetail();
    SQLNODELIST* tree = nullptr;
    int rc = Parse(stmt, qdb, sql.data(), sql.size(), &tree);
    if (parseFailed) *parseFailed = rc != 0;
    if (!rc && last != Steps::Parse) rc = CheckAndPlan(stmt, &tree, RootOf(tree), false);
    stmt->parseTree.reset(tree);
    if (!rc && last == Steps::Plan) rc = plan(stmt);
    return rc;
}

// The engine tests against the emulator: a session on the sample account and
// its statement, whose tree the tests read.
class EngineITest : public ::testing::Test {
protected:
    // `extra` settings beside the data source's.
    explicit EngineITest(qdbtest::Settings extra = {}) : session{qdbtest::dataSource("QBEmu", std::move(extra))} {}
    static void SetUpTestSuite() { qbemu::reset(); }
    void SetUp() override { open(session); }

    static void open(qdbtest::Session& s) {
        s.open();
        s.dbc->qdb->currentStatement = s.stmt;
    }

    SQLNODE* statement() const { return session.stmt->parseTree.root()->root.statement; }
    SQLNODELIST* tree() const { return session.stmt->parseTree.get(); }

    // Parses, checks and optimizes `sql` into the statement's tree; 0 or the
    // first failing code.
    [[nodiscard]] int prepare(const std::string& sql) {
        return prepareText(session.stmt, session.dbc->qdb, sql, Steps::Plan);
    }
    // Parses and checks `sql`; the check's code (a parse failure fails the
    // test and gives -1).
    [[nodiscard]] int check(const std::string& sql) {
        bool parseFailed = false;
        const int rc = prepareText(session.stmt, session.dbc->qdb, sql, Steps::Check, &parseFailed);
        EXPECT_FALSE(parseFailed) << sql << ": " << session.stmt->error.detail();
        return parseFailed ? -1 : rc;
    }

    qdbtest::Session session;
};

}  // namespace sqltest
