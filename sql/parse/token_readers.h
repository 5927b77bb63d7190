// The readers through which the grammar demands a token: a symbol, a keyword,
// a bare word or a name. Each reads one token and accepts it, or refuses it with
// a syntax message in the context's error detail text and 1015. They consume
// the token either way; callers probing for optional parts restore the position.
#pragma once

#include <cstddef>
#include <string>

#include "sql/parse/lexer.h"

// Characters of the remaining text that a syntax message quotes.
inline constexpr std::size_t MESSAGE_CONTEXT = 24;

// "While parsing SQL found '" found middle context, where context is the first
// MESSAGE_CONTEXT characters at text (fewer at its end or at a NUL).
void SyntaxMessage(ParseContext* stmt, const char* found, const char* middle, SqlText text, std::size_t length);
// The context part alone.
std::string MessageContext(SqlText text, std::size_t length);

// A symbol (any when expected is null).
[[nodiscard]] int GetSymbol(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected,
                            unsigned char* tok);
// A keyword (any when expected is null); the keyword found is left in tok.
[[nodiscard]] int GetKeyword(ParseContext* stmt, SqlText* text, std::size_t* length, const char* expected,
                             unsigned char* tok);
// A bare word: a name or a keyword, not in double quotes. refusal, when given,
// becomes the whole error detail text of a refusal.
[[nodiscard]] int GetIdent(ParseContext* stmt, SqlText* text, std::size_t* length, const char* refusal,
                           unsigned char* tok);
// A name (no keyword), copied into the tree.
[[nodiscard]] int GetIdentifier(ParseContext* stmt, SqlText* text, std::size_t* length, SQLNODELIST** tree,
                                char** name, unsigned char* tok, bool allowSpaces, bool keepOn);
