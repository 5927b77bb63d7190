/*
 * The readers let GetToken take one token, then test its class and, where the caller names a text,
 * its spelling without regard to case. The caller's text and length move together past the token,
 * so a syntax message quotes what follows it. GetKeyword and GetIdent look at the raw text first:
 * an exhausted text or an opening double quote is refused there, with the position unmoved.
 * Messages go to the context's detail, and a failing read hands back GetToken's own code.
 */
#include "sql/parse/token_readers.h"

#include <cstring>

#include "base/helpers.h"
#include "sql/parse_context.h"

namespace {

const char OPENING[] = "While parsing SQL found '";
const char* asText(const unsigned char* tok) { return reinterpret_cast<const char*>(tok); }

// The position after leading blanks; the text has ended when it is at the end or a NUL.
bool onlyBlanksLeft(SqlText text, std::size_t length, SqlText* next) {
    // length is a copy, so the caller's count stays as it was and must be reduced by next - text.
    text = SkipBlanks(text, &length);
    *next = text;
    // The length is tested first because at zero there may be no character to read.
    return length == 0 || *text == 0;
}

void setMessage(ParseContext* stmt, std::string message) {
    if (stmt) stmt->detail = std::move(message);
}

// 1013 for a statement that stops where more was expected.
[[nodiscard]] int endedWhere(ParseContext* stmt, const char* expected) {
    setMessage(stmt, std::string("the SQL text ends where ") + expected + " was expected");
    return PARSE_TEXT_ENDED;
}

// M1 with an expected text, otherwise the form given for none.
void refuse(ParseContext* stmt, const unsigned char* tok, const char* expected, const char* withoutExpected,
            SqlText text, std::size_t length) {
    if (expected) {
        std::string middle = "' instead of '";
        middle += expected;
        middle += "' near: ";
        SyntaxMessage(stmt, asText(tok), middle.c_str(), text, length);
    } else {
        SyntaxMessage(stmt, asText(tok), withoutExpected, text, length);
    }
}

// A double-quoted name stands at text, which is not consumed: tok gets the name
// so that the message names what was found.
void peekQuotedName(ParseContext* stmt, SqlText text, std::size_t length, unsigned char* tok) {
    // Everything but tok goes to locals, which keeps the caller's position where it was.
    tokenType cls;
    SqlText after;
    std::size_t left;
    // Only for the message: the caller reports the failure itself.
    (void)GetToken(stmt, text, length, tok, &cls, &after, &left, false, false);
}

}  // namespace

std::string MessageContext(SqlText text, std::size_t length) {
    // With 30 characters left and no NUL, n stops at 24; at length 0 nothing is read and the
    // result is empty.
    std::size_t n = 0;
    while (n < length && n < MESSAGE_CONTEXT && text[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(text), n);
}

void SyntaxMessage(ParseContext* stmt, const char* found, const char* middle, SqlText text, std::size_t length) {
    std::string message = OPENING;
    message += found;
    message += middle;
    message += MessageContext(text, length);
    setMessage(stmt, std::move(message));
}

int GetSymbol(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok) {
    tokenType cls;
    int rc = GetToken(stmt, *text, *length, tok, &cls, text, length, false, false);
    if (rc != TLVX_OK) return rc;
    if (cls == TOKEN_SYMBOL && (!expected || strcmpi(asText(tok), expected) == 0)) return TLVX_OK;
    if (expected) {
        // expected is set here, so the null passed as the form for none is never used.
        refuse(stmt, tok, expected, nullptr, *text, *length);
    } else {
        setMessage(stmt, "While parsing SQL did not expect to find '" + std::string(asText(tok)) +
                             "' near: " + MessageContext(*text, *length));
    }
    return PARSE_SYNTAX;
}

int GetKeyword(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected, unsigned char* tok) {
    SqlText next;
    // The quoted keyword is a temporary that lives until endedWhere has returned, long enough for
    // its c_str().
    if (onlyBlanksLeft(*text, *length, &next))
        return endedWhere(stmt, expected ? ("'" + std::string(expected) + "'").c_str() : "a keyword");
    if (*next == '"') {
        // The skipped blanks come off the length: with 10 characters left and 2 of them leading
        // blanks, the name is read with length 8.
        peekQuotedName(stmt, next, *length - static_cast<std::size_t>(next - *text), tok);
        std::string message = OPENING;
        message += asText(tok);
        if (expected) {
            message += "' instead of '";
            message += expected;
            message += "'";
        } else {
            message += "' instead of <keyword>";
        }
        setMessage(stmt, std::move(message));
        return PARSE_SYNTAX;
    }
    tokenType cls;
    int rc = GetToken(stmt, *text, *length, tok, &cls, text, length, false, false);
    if (rc != TLVX_OK) return rc;
    if (cls == TOKEN_KEYWORD && (!expected || strcmpi(asText(tok), expected) == 0)) return TLVX_OK;
    refuse(stmt, tok, expected, "' instead of <keyword> near: ", *text, *length);
    return PARSE_SYNTAX;
}

int GetIdent(ParseContext* stmt, SqlText* text, std::size_t* length, const char* refusal, unsigned char* tok) {
    SqlText next;
    if (onlyBlanksLeft(*text, *length, &next)) return endedWhere(stmt, "a name");
    if (*next == '"') {
        // With a refusal text the quoted name is not even read, so tok keeps what it held.
        if (refusal) {
            SetParseDetail(stmt, refusal);
        } else {
            peekQuotedName(stmt, next, *length - static_cast<std::size_t>(next - *text), tok);
            // Nothing was consumed, so the context starts before the quoted name and repeats it.
            SyntaxMessage(stmt, asText(tok), "' instead of <identifier> near: ", *text, *length);
        }
        return PARSE_SYNTAX;
    }
    tokenType cls;
    int rc = GetToken(stmt, *text, *length, tok, &cls, text, length, false, false);
    if (rc != TLVX_OK) return rc;
    // A keyword passes as a bare word here, whereas GetIdentifier refuses one.
    if (cls == TOKEN_IDENTIFIER || cls == TOKEN_KEYWORD) return TLVX_OK;
    if (refusal) {
        SetParseDetail(stmt, refusal);
    } else {
        SyntaxMessage(stmt, asText(tok), "' instead of <identifier> near: ", *text, *length);
    }
    return PARSE_SYNTAX;
}

int GetIdentifier(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree, char** name,
                  unsigned char* tok, bool allowSpaces, bool keepOn) {
    tokenType cls;
    int rc = GetToken(stmt, *text, *length, tok, &cls, text, length, allowSpaces, keepOn);
    if (rc != TLVX_OK) return rc;
    if (cls != TOKEN_IDENTIFIER) {
        SyntaxMessage(stmt, asText(tok), "' instead of <identifier> near: ", *text, *length);
        return PARSE_SYNTAX;
    }
    *name = AllocateString(tree, asText(tok));
    // A failed copy comes back as a memory error, with the name already consumed and no syntax
    // message.
    return *name ? TLVX_OK : TLVX_ERR_NO_MEMORY;
}
