/*
 * Turns SQL text into tokens on request and converts literals to values. GetToken does the central
 * work: it skips blanks and comments, picks the token class from the first byte, copies the token
 * into the caller's buffer and hands back the position after it. GetString, GetNumber and
 * GetInteger call it with the caller's own position as output, then check the class, so a token of
 * the wrong class has already been consumed when they fail. GetEscape works on the raw bytes
 * instead and copies a whole group with its delimiters. Failures leave a message in the context's
 * detail when a context is given.
 */
#include "sql/parse/lexer.h"

#include <array>
#include <charconv>
#include <cstring>

#include "base/helpers.h"
#include "sql/parse_context.h"
#include "sql/parse/token_readers.h"

// clang-format off
const char* const lpszKeywords[] = {
    "ADD",      "ALL",      "ALTER",    "ALTEROQ",  "AND",    "ANY",     "AS",         "ASC",
    "AVG",      "BETWEEN",  "BY",       "CONSTRAINT", "COUNT", "CREATE", "CREATEOQ",   "DELETE",
    "DELETEOQ", "DESC",     "DISTINCT", "DROP",     "EXISTS", "FOREIGN", "FROM",       "GROUP",
    "HAVING",   "IN",       "INDEX",    "INNER",    "INSERT", "INSERTOQ", "INTO",      "IS",
    "ISIN",     "JOIN",     "LEFT",     "LIKE",     "LIMIT",  "KEY",     "MAX",        "MIN",
    "NOT",      "NULL",     "ON",       "OR",       "ORDER",  "OUTER",   "PRIMARY",    "REFERENCES",
    "SELECT",   "SET",      "SQL",      "SUM",      "TABLE",  "TOP",     "UNION",      "UNIQUE",
    "UPDATE",   "UPDATEOQ", "USER",     "VALUES",   "WHERE",  nullptr};

namespace {

// Keywords kept inside multi-word names.
const char* const keptInNames[] = {"ADD", "ALTER", "REFERENCES", "BY",  "PRIMARY", "FOREIGN",
                                   "CONSTRAINT", "KEY", "INTO", "TOP", "USER"};

// Sizes the upper-casing buffer and rejects longer words before any comparison, so it must grow if
// a longer keyword is added.
constexpr std::size_t LONGEST_KEYWORD = 10;  // CONSTRAINT, REFERENCES

bool isBlank(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that end an unquoted name (the semicolon too, so "t;" ends a statement).
bool endsName(unsigned char c) {
    // Quotes and brackets are not listed, so they open a quoted token only as its first byte: a'b
    // is read as one name.
    switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ':
    case '(': case ')': case '*': case '+': case ',': case '-': case '.': case '/':
    case '<': case '=': case '>': case '?': case '{': case '}': case ';':
        return true;
    default:
        return false;
    }
}
// clang-format on

// The word at text[0..n) upper-cased into out (room for LONGEST_KEYWORD + 1);
// false when it is too long to be a keyword.
bool upperWord(const unsigned char* text, std::size_t n, char* out) {
    // Length 0 occurs when the name so far ends in a space, as with two spaces in a row.
    if (n == 0 || n > LONGEST_KEYWORD) return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = text[i];
        out[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    out[n] = '\0';
    return true;
}

bool isKeptWord(const char* upper, bool keepOn) {
    // ON is kept only on request, so that a caller can choose whether it ends a name.
    if (keepOn && std::strcmp(upper, "ON") == 0) return true;
    for (const char* word : keptInNames) {
        if (std::strcmp(upper, word) == 0) return true;
    }
    return false;
}

// The multi-word rule: when the last word of the name written so far
// (tok[0..*end)) is a keyword that names do not keep, cut it and its space off
// and move the input back to that space. The token's bytes match the input's
// one for one, so tokStart corresponds to inputStart.
bool removeTrailingKeyword(unsigned char** end, SqlText* input, std::size_t* length, unsigned char* tokStart,
                           SqlText inputStart, bool keepOn) {
    unsigned char* space = nullptr;
    // Looks for the last space. The first word has none before it and so is never cut: a name that
    // is just a keyword stays whole and is classified at the end of GetToken.
    for (unsigned char* p = *end; p > tokStart;) {
        --p;
        if (*p == ' ') {
            space = p;
            break;
        }
    }
    if (!space) return false;
    char upper[LONGEST_KEYWORD + 1];
    if (!upperWord(space + 1, static_cast<std::size_t>(*end - space - 1), upper)) return false;
    if (isKeptWord(upper, keepOn) || KeywordOrIdentifier(upper) != TOKEN_KEYWORD) return false;
    // For "unit price FROM t" the token is "unit price FROM" with its last space at offset 10. The
    // input moves back from offset 15 to 10, the length grows by 5, and FROM is read as the next
    // token.
    SqlText cut = inputStart + (space - tokStart);
    *length += static_cast<std::size_t>(*input - cut);
    *input = cut;
    *end = space;
    return true;
}

}  // namespace

tokenType KeywordOrIdentifier(const char* text) {
    // The keywords' lengths, worked out once: most words differ from most keywords in length.
    static const std::array<uint8_t, 61> lengths = [] {
        // The size is the number of keywords without the closing null. It must change together
        // with the list: a larger one would pass the null to strlen, a smaller one would miss the
        // last keywords.
        std::array<uint8_t, 61> n{};
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<uint8_t>(std::strlen(lpszKeywords[i]));
        return n;
    }();
    std::size_t n = std::strlen(text);
    if (n == 0 || n > LONGEST_KEYWORD) return TOKEN_IDENTIFIER;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] == n && strcmpi(text, lpszKeywords[i]) == 0) return TOKEN_KEYWORD;
    }
    return TOKEN_IDENTIFIER;
}

SqlText SkipBlanks(SqlText text, std::size_t* length) {
    // Repeats because blanks may follow a comment and another comment may follow those.
    for (;;) {
        while (*length > 0 && isBlank(*text)) {
            ++text;
            --*length;
        }
        if (*length < 2 || text[0] != '/' || text[1] != '*') return text;
        std::size_t i = 2;
        while (i + 1 < *length && !(text[i] == '*' && text[i + 1] == '/')) ++i;
        std::size_t skipped = i + 1 < *length ? i + 2 : *length;
        text += skipped;
        *length -= skipped;
    }
}

void SetParseDetail(ParseContext* stmt, const char* text) {
    // The text is copied, so the token buffer may be reused afterwards. A null context drops the
    // message.
    if (stmt) stmt->detail.assign(text);
}

namespace {

// 1013 for a text that ends inside `what`, quoting it from its opening on.
[[nodiscard]] int endedInside(ParseContext* stmt, const char* what, SqlText start, std::size_t length) {
    if (stmt)
        stmt->detail = std::string("the SQL text ends inside ") + what + ": " + MessageContext(start, length);
    return PARSE_TEXT_ENDED;
}

}  // namespace

int GetToken(ParseContext* stmt, SqlText text, std::size_t length, unsigned char* tok, tokenType* cls,
             SqlText* after, std::size_t* lengthAfter, bool allowSpaces, bool keepOn) {
    text = SkipBlanks(text, &length);
    tok[0] = '\0';
    // A NUL inside the given length ends the text just as length 0 does. Reaching the end is a
    // success with class TOKEN_END, not an error.
    if (length == 0 || *text == 0) {
        *cls = TOKEN_END;
        *after = text;
        *lengthAfter = length;
        return TLVX_OK;
    }
    SqlText p = text;
    std::size_t left = length;
    unsigned char* out = tok;
    auto take = [&]() {  // copies one byte of input
        *out++ = *p++;
        --left;
    };
    auto finish = [&](tokenType type) {
        *out = '\0';
        *cls = type;
        *after = p;
        *lengthAfter = left;
        return TLVX_OK;
    };
    // Leaves the last byte of the buffer for the NUL. The loops below test this before each copied
    // byte; symbols need no test, being two bytes at most.
    auto full = [&]() { return static_cast<std::size_t>(out - tok) >= TOKEN_CAPACITY; };
    // Must be tested before *p is read, as the text need not end in a NUL.
    auto more = [&]() { return left > 0 && *p != 0; };

    unsigned char c = *p;
    switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '/':
    case ';':
    case '=':
    case '?':
    case '{':
    case '}': take(); return finish(TOKEN_SYMBOL);
    // Two dashes form one symbol, which the long escape form opens and closes with.
    case '-':
        take();
        if (more() && *p == '-') take();
        return finish(TOKEN_SYMBOL);
    case '<':
        take();
        if (more() && (*p == '=' || *p == '>')) take();
        return finish(TOKEN_SYMBOL);
    case '>':
        take();
        if (more() && *p == '=') take();
        return finish(TOKEN_SYMBOL);
    default: break;
    }
    // A point starts a number only when a digit follows: ".5" is a number, while the point in
    // "t.name" is a symbol.
    if (isDigit(c) || (c == '.' && left > 1 && isDigit(p[1]))) {
        bool point = false, exponent = false;
        while (more() && (isDigit(*p) || *p == '.' || *p == 'e' || *p == 'E')) {
            if (full()) {
                *out = '\0';
                SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                return PARSE_TOKEN_TOO_LONG;
            }
            if (*p == '.') {
                // "1.2.3" fails at the second point with "1.2" as the detail. A point after the
                // exponent, as in "1e5.2", fails too.
                if (point || exponent) {
                    *out = '\0';
                    SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                    return TLVX_ERR_BAD_NUMBER;
                }
                point = true;
                take();
            } else if (*p == 'e' || *p == 'E') {
                if (exponent) {
                    *out = '\0';
                    SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                    return TLVX_ERR_BAD_NUMBER;
                }
                exponent = true;
                take();
                // A sign belongs to the number only straight after the exponent letter: "1e-5" is
                // one token, "1-5" is three.
                if (more() && (*p == '+' || *p == '-')) {
                    if (full()) {
                        *out = '\0';
                        SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                        return PARSE_TOKEN_TOO_LONG;
                    }
                    take();
                }
                if (!more()) {
                    *out = '\0';
                    SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                    return TLVX_ERR_BAD_NUMBER;
                }
            } else {
                take();
            }
        }
        return finish(TOKEN_NUMBER);
    }
    if (c == '.') {
        take();
        return finish(TOKEN_SYMBOL);
    }
    if (c == '\'') {
        ++p;
        --left;
        for (;;) {
            if (!more()) {
                *out = '\0';
                // Passes the position of the opening quote rather than the current one, so the
                // message quotes the literal from its start.
                return endedInside(stmt, "a text literal", text, length);
            }
            if (*p == '\'') {
                // A doubled quote stands for one: the first is skipped here and the second is
                // copied below, so 'it''s' gives it's. A single quote ends the literal, and the
                // outer quotes are not copied.
                if (left > 1 && p[1] == '\'') {
                    ++p;
                    --left;
                } else {
                    ++p;
                    --left;
                    return finish(TOKEN_STRING);
                }
            }
            if (full()) {
                *out = '\0';
                SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                return PARSE_TOKEN_TOO_LONG;
            }
            take();
        }
    }
    if (c == '"' || c == '[') {
        unsigned char close = c == '"' ? '"' : ']';
        ++p;
        --left;
        for (;;) {
            if (!more()) {
                *out = '\0';
                return endedInside(stmt, "a quoted name", text, length);
            }
            // The first closing byte ends the name; there is no doubled form as in text literals.
            if (*p == close) {
                ++p;
                --left;
                // Returned without a keyword lookup, so a quoted keyword can serve as a name.
                return finish(TOKEN_IDENTIFIER);
            }
            if (full()) {
                *out = '\0';
                SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                return PARSE_TOKEN_TOO_LONG;
            }
            take();
        }
    }
    // An unquoted name or keyword.
    SqlText start = p;
    // Consumes at least one byte, since the bytes that end a name have been handled above as
    // blanks, symbols or numbers.
    for (;;) {
        if (!more()) break;
        unsigned char b = *p;
        // A space completes a word, so that word is tested before the space is copied. Tabs and
        // line breaks end the name even with allowSpaces.
        if (b == ' ' && allowSpaces) {
            if (removeTrailingKeyword(&out, &p, &left, tok, start, keepOn)) break;
        } else if (endsName(b)) {
            break;
        }
        if (full()) {
            *out = '\0';
            SetParseDetail(stmt, reinterpret_cast<char*>(tok));
            return PARSE_TOKEN_TOO_LONG;
        }
        take();
    }
    auto dropTrailingBlanks = [&]() {
        // Stops at one byte, so the token is not emptied.
        while (out - tok > 1 && out[-1] == ' ') {
            --out;
        }
    };
    dropTrailingBlanks();
    if (allowSpaces) {
        // Blanks dropped from the token stay unread in the input.
        std::size_t kept = static_cast<std::size_t>(out - tok);
        // For "unit price  ," the token shrinks from 12 bytes to 10, and p moves back by 2 to
        // match. This works because unquoted names are copied byte for byte.
        SqlText end = start + kept;
        left += static_cast<std::size_t>(p - end);
        p = end;
        // The loop tests a word only when a space follows it. Here the last word is tested when
        // something else ended it: "unit price DESC," becomes "unit price" and DESC is left to be
        // read.
        removeTrailingKeyword(&out, &p, &left, tok, start, keepOn);
        dropTrailingBlanks();
    }
    *out = '\0';
    // No keyword contains a space, so a name of several words comes out as an identifier.
    return finish(KeywordOrIdentifier(reinterpret_cast<char*>(tok)));
}

int GetString(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree, char** out,
              unsigned char* tok) {
    tokenType cls;
    // GetToken receives the position by value and writes it back only on success, so the same
    // variables can serve as input and output.
    int rc = GetToken(stmt, *text, *length, tok, &cls, text, length, false, false);
    if (rc != TLVX_OK) return rc;
    if (cls != TOKEN_STRING) {
        SetParseDetail(stmt, "<string>");
        return PARSE_SYNTAX;
    }
    *out = AllocateString(tree, reinterpret_cast<char*>(tok));
    return *out ? TLVX_OK : TLVX_ERR_NO_MEMORY;
}

int GetNumber(ParseContext* stmt, SqlText* text, std::size_t* length, double* value, unsigned char* tok,
              int16_t* valueType, int16_t* scale) {
    tokenType cls;
    int rc = GetToken(stmt, *text, *length, tok, &cls, text, length, false, false);
    if (rc != TLVX_OK) return rc;
    bool negative = false;
    // The lexer returns a leading sign as a symbol of its own, so blanks may stand between it and
    // the digits: "- 5" is read as -5.
    if (cls == TOKEN_SYMBOL && (std::strcmp(reinterpret_cast<char*>(tok), "-") == 0 ||
                                std::strcmp(reinterpret_cast<char*>(tok), "+") == 0)) {
        // The sign must be noted before the next call overwrites tok.
        negative = tok[0] == '-';
        rc = GetToken(stmt, *text, *length, tok, &cls, text, length, false, false);
        if (rc != TLVX_OK) return rc;
    }
    if (cls != TOKEN_NUMBER) {
        SetParseDetail(stmt, "<number>");
        return PARSE_SYNTAX;
    }
    std::size_t n = std::strlen(reinterpret_cast<char*>(tok));
    // A full token has no room for the "-" put in front below, so the longest number accepted is
    // one byte shorter than the longest token.
    if (n >= TOKEN_CAPACITY) {
        SetParseDetail(stmt, reinterpret_cast<char*>(tok));
        return TLVX_ERR_BAD_NUMBER;
    }
    // The type moves from integer to numeric at the point and to double at the exponent.
    int type = TLVX_INTEGER;
    // Becomes the scale. Trailing zeros count, so "12.50" has scale 2; a double reports -1.
    int32_t digitsAfterPoint = 0;
    int32_t exponent = 0;
    bool negativeExponent = false;
    // The power of ten of the first significant digit, to tell an overflow from
    // an underflow when the value is outside the double's range.
    bool significant = false;
    // Digits before the point count from the first nonzero one, and zeros after it count until the
    // first nonzero one. "250" has 3 whole digits, hence power 2; "0.0025" has 2 leading zeros,
    // hence power -3.
    int64_t wholeDigits = 0, leadingZeros = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = tok[i];
        if (c == '.') {
            if (type != TLVX_INTEGER) {
                SetParseDetail(stmt, reinterpret_cast<char*>(tok));
                return TLVX_ERR_BAD_NUMBER;
            }
            type = TLVX_NUMERIC;
        } else if (isDigit(c)) {
            int d = c - '0';
            if (type == TLVX_DOUBLE) {
                // The bound also keeps the exponent at 999999 or less, so the int32_t cannot
                // overflow.
                if (exponent < 100000) exponent = exponent * 10 + d;  // beyond this the value is 0 or inf anyway
                continue;
            }
            if (type == TLVX_NUMERIC) ++digitsAfterPoint;
            if (type == TLVX_INTEGER && (significant || d != 0)) ++wholeDigits;
            if (type == TLVX_NUMERIC && !significant && d == 0) ++leadingZeros;
            if (d != 0) significant = true;
        } else if (c == 'e' || c == 'E') {
            type = TLVX_DOUBLE;
            if (i + 1 < n && (tok[i + 1] == '-' || tok[i + 1] == '+')) {
                negativeExponent = tok[i + 1] == '-';
                ++i;
            }
        } else {
            SetParseDetail(stmt, reinterpret_cast<char*>(tok));
            return TLVX_ERR_BAD_NUMBER;
        }
    }
    // The nearest double to the whole literal; one the double cannot reach is
    // out of range, never infinite.
    double v = 0.0;
    const char* digits = reinterpret_cast<const char*>(tok);
    // from_chars reports overflow and underflow with the same code, so the power of the first
    // digit decides between them. "1e400" has power 400 and is refused; "1e-400" has power -400
    // and becomes 0.
    if (std::from_chars(digits, digits + n, v).ec == std::errc::result_out_of_range) {
        const int64_t power = (wholeDigits > 0 ? wholeDigits - 1 : -(leadingZeros + 1)) +
                              (negativeExponent ? -static_cast<int64_t>(exponent) : exponent);
        // A literal with only zeros is 0 whatever its exponent, so it is not refused.
        if (significant && power > 0) {
            SetParseDetail(stmt, reinterpret_cast<char*>(tok));
            return CONV_OUT_OF_RANGE;
        }
        v = 0.0;
    }
    if (type == TLVX_NUMERIC && digitsAfterPoint == 0) {
        // "5." is the integer 5.
        if (n > 0 && tok[n - 1] == '.') tok[--n] = '\0';
        type = TLVX_INTEGER;
    }
    if (negative) {
        // The regions overlap, hence memmove. The n + 1 bytes include the NUL, and n already
        // reflects a dropped final point.
        std::memmove(tok + 1, tok, n + 1);
        tok[0] = '-';
    }
    if (negative) v = -v;
    *value = v;
    *valueType = static_cast<int16_t>(type);
    *scale = type == TLVX_DOUBLE
                 ? -1
                 : static_cast<int16_t>(digitsAfterPoint > INT16_MAX ? INT16_MAX : digitsAfterPoint);
    return TLVX_OK;
}

int GetInteger(ParseContext* stmt, SqlText* text, std::size_t* length, uint32_t* value, unsigned char* tok) {
    tokenType cls;
    int rc = GetToken(stmt, *text, *length, tok, &cls, text, length, false, false);
    if (rc != TLVX_OK) return rc;
    // A sign is a symbol to the lexer, so "-5" is refused here.
    if (cls != TOKEN_NUMBER) {
        SetParseDetail(stmt, reinterpret_cast<char*>(tok));
        return TLVX_ERR_BAD_NUMBER;
    }
    uint64_t v = 0;
    for (unsigned char* c = tok; *c; ++c) {
        // A number token may still hold a point or an exponent: "1.5" fails at the point, with
        // ".5" as the detail.
        if (!isDigit(*c)) {
            SetParseDetail(stmt, reinterpret_cast<char*>(c));
            return TLVX_ERR_BAD_NUMBER;
        }
        v = v * 10 + static_cast<uint64_t>(*c - '0');
        // Clamping at each step keeps v * 10 + 9 well within 64 bits, and further digits leave the
        // value at the limit: 4294967296 gives 4294967295.
        if (v > UINT32_MAX) v = UINT32_MAX;
    }
    *value = static_cast<uint32_t>(v);
    return TLVX_OK;
}

int GetEscape(ParseContext* stmt, SqlText text, std::size_t length, unsigned char* tok, SqlText* after,
              std::size_t* lengthAfter) {
    text = SkipBlanks(text, &length);
    if (length == 0) {
        tok[0] = '\0';
        *after = text;
        *lengthAfter = length;
        if (stmt) stmt->detail = "the SQL text ends where an escape group was expected";
        return PARSE_TEXT_ENDED;
    }
    std::size_t end = 0;  // one past the group
    if (text[0] == '-') {
        // A single dash is reported as text that ended, not as a syntax error.
        if (length < 2 || text[1] != '-') return endedInside(stmt, "an escape group", text, length);
        // The closing pair is searched from the opening's second byte: "---" is whole.
        std::size_t i = 1;
        while (i + 1 < length && !(text[i] == '-' && text[i + 1] == '-')) ++i;
        if (i + 1 >= length) return endedInside(stmt, "an escape group (no closing '--')", text, length);
        // In "--x--" the closing pair starts at offset 3, so the group is 5 bytes long.
        end = i + 2;
    } else if (text[0] == '{') {
        // The group ends at the first closing brace after the opening; braces inside it are not
        // paired.
        const void* close = std::memchr(text, '}', length);
        if (!close) return endedInside(stmt, "an escape group (no closing '}')", text, length);
        end = static_cast<std::size_t>(static_cast<SqlText>(close) - text) + 1;
    } else {
        SetParseDetail(stmt, "<escape-sequence>");
        return PARSE_SYNTAX;
    }
    // The test comes before the copy, since a group may be longer than the buffer. The part that
    // fits goes into the message, and the caller's position outputs stay unwritten.
    if (end > TOKEN_CAPACITY) {
        std::memcpy(tok, text, TOKEN_CAPACITY);
        tok[TOKEN_CAPACITY] = '\0';
        SetParseDetail(stmt, reinterpret_cast<char*>(tok));
        return PARSE_TOKEN_TOO_LONG;
    }
    std::memcpy(tok, text, end);
    tok[end] = '\0';
    *after = text + end;
    *lengthAfter = length - end;
    return TLVX_OK;
}
