// The lexer of the SQL dialect: one token at a time on demand of the grammar,
// the literal readers (strings, numbers, integers) and whole ODBC escape groups.
// The caller owns the position (a byte pointer and the bytes remaining) and one
// token buffer per statement; the lexer keeps no state of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/internal_codes.h"
#include "sql/node.h"

struct ParseContext;

// Characters a token may hold; the token buffer has room for them and a NUL.
inline constexpr std::size_t TOKEN_CAPACITY = 1048576;
inline constexpr std::size_t TOKEN_BUFFER_SIZE = TOKEN_CAPACITY + 1;
inline constexpr uint32_t MAX_PARSE_DEPTH = 1600;

using SqlText = const unsigned char*;

enum tokenType : int32_t {
    TOKEN_END = 0,
    TOKEN_SYMBOL = 1,
    TOKEN_NUMBER = 2,
    TOKEN_STRING = 3,
    TOKEN_IDENTIFIER = 4,
    TOKEN_KEYWORD = 5,
};

// The 61 keywords, upper case, null-terminated.
extern const char* const lpszKeywords[];

// TOKEN_KEYWORD when text is a keyword (ASCII case ignored), else TOKEN_IDENTIFIER.
tokenType KeywordOrIdentifier(const char* text);

// Skips blanks (space, tab, line feed, carriage return) and comments written
// "/* ... */" (an unclosed one runs to the end of the text); returns where the
// next token begins and lowers *length to match.
SqlText SkipBlanks(SqlText text, std::size_t* length);

// Reads one token of any class from text (length bytes; a NUL also ends it) into
// tok. With allowSpaces an unquoted name may run across single spaces until a
// keyword follows (keepOn: ON does not end it). The outputs are written only on
// success. 0, 1013, 1014 or 1016.
[[nodiscard]] int GetToken(ParseContext* stmt, SqlText text, std::size_t length, unsigned char* tok,
                           tokenType* cls, SqlText* after, std::size_t* lengthAfter, bool allowSpaces,
                           bool keepOn);

// Readers of one literal; each advances the caller's position.
// A string literal, copied into the tree.
[[nodiscard]] int GetString(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree, char** out,
                            unsigned char* tok);
// An optionally signed number: its value, type (TLVX_INTEGER, TLVX_NUMERIC or
// TLVX_DOUBLE) and scale; tok receives its text, with "-" when negative.
[[nodiscard]] int GetNumber(ParseContext* stmt, SqlText* text, std::size_t* length, double* value,
                            unsigned char* tok, int16_t* valueType, int16_t* scale);
// An unsigned integer written with digits only (saturating at 4294967295).
[[nodiscard]] int GetInteger(ParseContext* stmt, SqlText* text, std::size_t* length, uint32_t* value,
                             unsigned char* tok);
// One escape group whole: "{" to the next "}", or "--" to the next "--".
[[nodiscard]] int GetEscape(ParseContext* stmt, SqlText text, std::size_t length, unsigned char* tok,
                            SqlText* after, std::size_t* lengthAfter);

// The context's error detail text; the parser writes its messages there.
void SetParseDetail(ParseContext* stmt, const char* text);
