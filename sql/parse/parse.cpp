/*
 * Turns one statement's text into a tree of nodes and steps through batches of statements. Parse
 * first lets readServiceForm compare the whole text with a few fixed forms; parseStatement then
 * reads the first keyword, picks the grammar function from the statements table and accepts only a
 * ";" or the end after it. The steps share one token buffer and the ParseContext, and text and
 * length move forward together. Parse owns the tree while it grows, frees it on failure and hands
 * it over on success. ParseNextStatement starts Parse again where the recorded rest of the batch
 * begins.
 */
#include "sql/parse/parse.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "base/helpers.h"
#include "base/text_case.h"
#include "qdb/service_statement.h"
#include "sql/parse/grammar.h"

namespace {

const char* asText(const unsigned char* tok) { return reinterpret_cast<const char*>(tok); }

// A SELECT that ends in " FOR UPDATE" (any case) loses "FOR UPDATE": only the
// text's last bytes are looked at, never a scan of the whole batch.
void dropForUpdate(SqlText text, std::size_t* length) {
    // The leading blank keeps a word that merely ends in FOR from matching. n is 11 and 10 bytes
    // are cut, so "a FROM t FOR UPDATE" goes from 19 bytes to 9, "a FROM t " with its blank. A ";"
    // or a blank after UPDATE makes the comparison fail and leaves the length as it was.
    static const char suffix[] = " FOR UPDATE";
    const std::size_t n = sizeof(suffix) - 1;
    if (*length < n) return;
    SqlText tail = text + *length - n;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = tail[i];
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != static_cast<unsigned char>(suffix[i])) return;
    }
    *length -= n - 1;  // the blank before FOR stays
}

// One row of the keyword table. The grammar functions share the GRAMMAR_ARGS signature so that a
// single pointer type can hold them; each is entered with its keyword already read.
struct Statement {
    const char* keyword;
    bool openQuery;
    int (*grammar)(GRAMMAR_ARGS);
};

// ORDER BY is read after the whole UNION chain and stored on the chain's first select, which is
// what ParseSelect returns in *out. For "SELECT * FROM (SELECT ...) x ORDER BY a" that node is the
// inner select.
[[nodiscard]] int parseSelectStatement(GRAMMAR_ARGS) {
    // Has to come before ParseSelect, which has no rule for FOR UPDATE.
    dropForUpdate(*text, length);
    int rc = ParseSelect(stmt, text, length, tree, out, tok, nullptr);
    if (rc != TLVX_OK) return rc;
    SQLNODE* orderBy = nullptr;
    if ((rc = ParseOrderby(stmt, text, length, tree, &orderBy, tok)) != TLVX_OK) return rc;
    if (orderBy) ToNode(*tree, *out)->select.orderBy = orderBy;
    return TLVX_OK;
}

// clang-format off
const Statement statements[] = {
    {"ALTER", false, ParseAlter},     {"ALTEROQ", true, ParseAlter},   {"CREATE", false, ParseCreate},
    {"CREATEOQ", true, ParseCreate},  {"DROP", false, ParseDrop},      {"SELECT", false, parseSelectStatement},
    {"INSERT", false, ParseInsert},   {"INSERTOQ", true, ParseInsert}, {"DELETE", false, ParseDelete},
    {"DELETEOQ", true, ParseDelete},  {"UPDATE", false, ParseUpdate},  {"UPDATEOQ", true, ParseUpdate},
    {"SQL", false, ParsePassthrough},
};
// clang-format on

[[nodiscard]] int parseStatement(ParseContext* stmt, QDB* qdb, SqlText text, std::size_t length,
                                 SQLNODELIST** tree, unsigned char* tok) {
    // text moves as tokens are read, so the start is kept to measure batchRestOffset from.
    SqlText origin = text;
    // A null keyword accepts whichever keyword comes next and leaves it in tok. This happens
    // before the tree exists, so a failure here gives Parse nothing to free.
    int rc = GetKeyword(stmt, &text, &length, nullptr, tok);
    if (rc != TLVX_OK) return rc;
    *tree = new SQLNODELIST;
    SQLNODE* root = AllocateNode(tree, NODE_ROOT);
    if (!root) return TLVX_ERR_NO_MEMORY;
    root->root.qdb = qdb;
    const Statement* found = nullptr;
    for (const Statement& s : statements) {
        // The whole word is compared, so ALTER cannot match the ALTEROQ row and the order of the
        // rows does not matter.
        if (strcmpi(asText(tok), s.keyword) == 0) {
            found = &s;
            break;
        }
    }
    if (!found) {
        SyntaxMessage(stmt, asText(tok),
                      "' instead of CREATE, DROP, SELECT, INSERT, UPDATE, or DELETE near: ", text, length);
        return PARSE_SYNTAX;
    }
    if (found->openQuery) stmt->openQuery = true;
    SQLNODE* statement = nullptr;
    if ((rc = found->grammar(stmt, &text, &length, tree, &statement, tok)) != TLVX_OK) return rc;
    tokenType cls;
    // Moves text past the token it reads, so after a ";" the rest begins behind it. In "DROP TABLE
    // a;DROP TABLE b" the ";" is byte 12, the offset becomes 13 and the length 12.
    if ((rc = GetToken(stmt, text, length, tok, &cls, &text, &length, false, false)) != TLVX_OK) return rc;
    if (cls == TOKEN_SYMBOL && std::strcmp(asText(tok), ";") == 0) {
        // The rest of the batch is kept as a place in the caller's text, not copied.
        stmt->hasBatchRest = true;
        stmt->batchRestOffset = static_cast<std::size_t>(text - origin);
        stmt->batchRestLength = length;
    } else if (cls != TOKEN_END) {
        SetParseDetail(stmt, asText(tok));
        stmt->detail += " (text after a complete statement";
        // AS before a table alias is the usual cause: the alias stands alone.
        if (strcmpi(asText(tok), "AS") == 0) stmt->detail += "; a table alias is written without AS: FROM t x";
        stmt->detail += ")";
        return PARSE_TEXT_AFTER;
    }
    // Linked last, so the root gets a statement only when the whole text was accepted.
    root->root.statement = statement;
    return TLVX_OK;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
// The range from tab to carriage return also takes in line feed, vertical tab and form feed. Plain
// comparisons do not depend on the locale and accept negative char values, which isspace does not.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Matches `word` (ASCII letters, any case) at text[at..]; moves past it.
bool takeWord(std::string_view text, std::size_t& at, std::string_view word) {
    // Needs at <= text.size(), or the unsigned subtraction would wrap. word has to be in lower
    // case, since only the text's side is folded. On a mismatch at stays where it was.
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (asciiLower(text[at + i]) != word[i]) return false;
    }
    at += word.size();
    return true;
}

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

// Blanks, at least one, then `word`.
bool takeSpacedWord(std::string_view text, std::size_t& at, std::string_view word) {
    // When the word does not follow, at may already have moved past the blanks; readServiceForm
    // gives up in that case and does not use it again.
    const std::size_t from = at;
    at = skipSpaces(text, at);
    return at > from && takeWord(text, at, word);
}

// The pseudo table of a system variable "@@word" (any case), or null.
const std::string* systemVariable(std::string_view word) {
    static const std::string* const variables[] = {
        &TOLVEX_RETURN_LATEST_RID_DBID,          &TOLVEX_RETURN_TICKET_DBID,  &TOLVEX_RETURN_NEW_TICKET_DBID,
        &TOLVEX_RETURN_SERVER_NAME_DBID,         &TOLVEX_RETURN_VERSION_DBID, &TOLVEX_RETURN_MODULE_NAME_DBID,
        &TOLVEX_RETURN_LATEST_CREATE_TABLE_DBID, &TOLVEX_RETURN_UID,
    };
    for (const std::string* name : variables) {
        // The names are compared with their "@@". The size test comes first so that the copy
        // strcmpi needs is made only for names of equal length.
        if (name->size() == word.size() && strcmpi(std::string(word).c_str(), name->c_str()) == 0) return name;
    }
    return nullptr;
}

// The whole texts the service layer answers itself: blanks, "select", blanks,
// then "@@word", digits or "* from catalogs" (blanks between the words), then blanks to the end of the
// text (a ";" too makes it SQL). One linear scan, which stops at the first
// byte that does not fit: never a backtracking regular expression over the
// application's text.
void readServiceForm(ParseContext& context, std::string_view text) {
    // Cleared first, so each early return below leaves the form as none.
    context.form = ServiceForm::none;
    context.formTable.clear();
    context.formNumber = 0;
    std::size_t at = skipSpaces(text, 0);
    if (!takeWord(text, at, "select")) return;
    const std::size_t afterKeyword = at;
    at = skipSpaces(text, at);
    // takeWord does not check where a word ends; this refuses "selectx" as well as a lone
    // "select".
    if (at == afterKeyword || at == text.size()) return;
    const std::size_t start = at;
    ServiceForm form = ServiceForm::none;
    const std::string* variable = nullptr;
    if (text.size() - at >= 3 && text[at] == '@' && text[at + 1] == '@') {
        at += 2;
        while (at < text.size() && isWordChar(text[at])) ++at;
        if (at == start + 2 || !(variable = systemVariable(text.substr(start, at - start)))) return;
        form = ServiceForm::systemVariable;
    } else if (isDigit(text[at])) {
        while (at < text.size() && isDigit(text[at])) ++at;
        form = ServiceForm::bareNumber;
    } else if (takeWord(text, at, "*") && takeSpacedWord(text, at, "from") &&
               takeSpacedWord(text, at, "catalogs")) {
        form = ServiceForm::catalogs;
    } else {
        return;
    }
    // The context is filled only after this test, so a text that fits halfway leaves no trace.
    // "select 42 " passes: the digits end at byte 9, the blank is skipped, and formNumber becomes
    // 42.
    if (skipSpaces(text, at) != text.size()) return;
    context.form = form;
    if (form == ServiceForm::systemVariable) {
        context.formTable = *variable;
    } else if (form == ServiceForm::bareNumber) {
        context.formTable = TOLVEX_RETURN_INTEGER;
        context.formNumber = STOI(std::string(text.substr(start, at - start)));
    }
}

}  // namespace

// Takes no text of its own; the unused arguments are there because the statements table needs this
// signature.
int ParsePassthrough(GRAMMAR_ARGS) {
    (void)stmt;
    (void)text;
    (void)length;
    (void)tok;
    return (*out = NewNode(tree, NODE_PASSTHROUGH)) ? TLVX_OK : TLVX_ERR_NO_MEMORY;
}

int Parse(ParseContext& context, QDB* qdb, const char* text, std::size_t length, SQLNODELIST** tree) {
    // Only the message, the batch fields and the service form are reset here. Flags such as
    // openQuery and singleTable, and rowLimit, keep what the caller's context holds until the
    // grammar sets them.
    context.detail.clear();
    context.hasBatchRest = false;
    context.batchRestOffset = 0;
    context.batchRestLength = 0;
    try {
        // Done before the parse because its answer is needed even when that fails: "select 42" has
        // no FROM and is refused as SQL, yet form says bareNumber.
        readServiceForm(context, std::string_view(text, length));
    } catch (const std::bad_alloc&) {
        return TLVX_ERR_NO_MEMORY;
    }
    std::unique_ptr<unsigned char[]> tok(new (std::nothrow) unsigned char[TOKEN_BUFFER_SIZE]);
    if (!tok) return TLVX_ERR_NO_MEMORY;
    tok[0] = '\0';
    SQLNODELIST* made = nullptr;
    SqlText start = reinterpret_cast<SqlText>(text);
    int rc;
    try {
        // made is passed by address, so whatever was built before an exception can still be
        // reached and freed below.
        rc = parseStatement(&context, qdb, start, length, &made, tok.get());
    } catch (const std::bad_alloc&) {
        rc = TLVX_ERR_NO_MEMORY;
    }
    if (rc == TLVX_OK) {
        *tree = made;
        return TLVX_OK;
    }
    context.hasBatchRest = false;
    if (made) {
        FreeTree(made);
        *tree = nullptr;
    }
    return rc;
}

int ParseSelectAllFrom(QDB* qdb, const std::string& table, SQLNODELIST** tree) {
    SQLNODELIST* made = nullptr;
    int rc;
    try {
        made = new SQLNODELIST;
        SQLNODE* root = AllocateNode(&made, NODE_ROOT);
        SQLNODE* statement = nullptr;
        rc = root ? BuildSelectAll(&made, table, &statement) : TLVX_ERR_NO_MEMORY;
        if (rc == TLVX_OK) {
            root->root.qdb = qdb;
            root->root.statement = statement;
        }
    } catch (const std::bad_alloc&) {
        rc = TLVX_ERR_NO_MEMORY;
    }
    if (rc != TLVX_OK) {
        FreeTree(made);
        return rc;
    }
    *tree = made;
    return TLVX_OK;
}

int ParseNextStatement(ParseContext& context, QDB* qdb, StatementBatch& batch, SQLNODELIST** tree) {
    // end starts as npos, so both bounds are clamped to the text. A batch that is used up gives
    // Parse an empty range instead of one past the end.
    std::size_t end = batch.end < batch.text.size() ? batch.end : batch.text.size();
    std::size_t start = batch.next < end ? batch.next : end;
    int rc = Parse(context, qdb, batch.text.data() + start, end - start, tree);
    if (rc == TLVX_OK && context.hasBatchRest) {
        // The offset counts from start, not from the beginning of the batch. end is set again
        // because a parse can shorten the text: dropForUpdate cuts the tail of everything left,
        // not just of the current statement.
        batch.next = start + context.batchRestOffset;
        batch.end = batch.next + context.batchRestLength;
        // Blanks and comments after the last ";" are no statement.
        std::size_t left = batch.end - batch.next;
        SqlText rest = SkipBlanks(reinterpret_cast<SqlText>(batch.text.data()) + batch.next, &left);
        // left is tested first, so rest is not read when nothing remains.
        if (left == 0 || *rest == 0) batch.done = true;
    } else {
        // A refused statement ends the batch too, as no place to go on from is known.
        batch.done = true;
    }
    return rc;
}
