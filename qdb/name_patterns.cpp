// Name patterns of the catalog functions: the LIKE matcher and the test whether a
// table-list row answers a catalog call's type filter, catalog and name patterns.
#include "qdb/name_patterns.h"

#include <regex>
#include <vector>

#include "qdb/table_list.h"

namespace {

// Decides whether catalog rows answer a name pattern. likeMatch has tokenize turn the pattern into
// tokens, then walks value and tokens together, so escapes are resolved before any comparison.
// tableNameMatchesCompiled puts a row through the type and catalog tests first and then accepts
// the first form of its name that fits. tableNameMatches only compiles the type filter and hands
// over.
enum class TokenKind { AnyRun, One, Literal };
struct Token {
    TokenKind kind;
    char byte;
};

std::vector<Token> tokenize(const std::string& pattern) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A backslash before any other byte, or at the end, stands for itself. `A\_B%` gives the
        // literals A, _ and B, then a run.
        if (c == '\\' && i + 1 < pattern.size() &&
            (pattern[i + 1] == '%' || pattern[i + 1] == '_' || pattern[i + 1] == '\\')) {
            tokens.push_back({TokenKind::Literal, pattern[++i]});
        } else if (c == '%') {
            if (tokens.empty() || tokens.back().kind != TokenKind::AnyRun)
                tokens.push_back({TokenKind::AnyRun, 0});
        } else if (c == '_') {
            tokens.push_back({TokenKind::One, 0});
        } else {
            tokens.push_back({TokenKind::Literal, c});
        }
    }
    return tokens;
}

// ASCII only, whatever the locale; bytes of multi-byte characters pass unchanged.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; }

// Not meant for AnyRun, which likeMatch handles before calling this.
bool tokenMatches(const Token& token, char c, bool caseSensitive) {
    if (token.kind == TokenKind::One) return true;
    return caseSensitive ? token.byte == c : fold(token.byte) == fold(c);
}

}  // namespace

bool likeMatch(const std::string& value, const std::string& pattern, bool caseSensitive) {
    std::vector<Token> tokens = tokenize(pattern);
    // Greedy matching with one remembered run: the classic linear-space wildcard walk.
    size_t v = 0, t = 0;
    size_t runToken = std::string::npos, runValue = 0;
    while (v < value.size()) {
        if (t < tokens.size() && tokens[t].kind == TokenKind::AnyRun) {
            runToken = t++;
            runValue = v;
        } else if (t < tokens.size() && tokenMatches(tokens[t], value[v], caseSensitive)) {
            ++t;
            ++v;
        } else if (runToken != std::string::npos) {
            // On a mismatch the latest run takes one more byte and matching resumes behind it.
            // "abcabd" against "%abd" fails at 'c', then succeeds once the run covers "abc".
            // Earlier runs need no retry.
            t = runToken + 1;
            v = ++runValue;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == TokenKind::AnyRun) ++t;
    // Leftover tokens mean the value was too short, as "ab" is for "abc". An empty value matches
    // only an empty pattern or "%".
    return t == tokens.size();
}

// The walk passes its compiled type filter; the public form compiles its own.
bool tableNameMatchesCompiled(const std::regex* typeFilter, const std::string& catalogPattern,
                              const tableListItem& row, const std::string& sqlTableName,
                              const std::string& pattern, const std::string& lastWord, bool caseSensitive) {
    if (typeFilter && !std::regex_search(row.tableType, *typeFilter)) return false;
    // An empty catalog pattern means no test, whereas an empty name pattern is still matched
    // literally.
    if (!catalogPattern.empty() && !likeMatch(row.appName, catalogPattern, caseSensitive)) return false;
    if (likeMatch(row.label, pattern, caseSensitive)) return true;
    if (likeMatch(sqlTableName, pattern, caseSensitive)) return true;
    if (!row.flag && likeMatch(sqlTableName + "_" + row.dbid, pattern, caseSensitive)) return true;
    if (!row.flag && row.dbid == lastWord) return true;
    // Accepts a name repeated verbatim even if it contains a backslash sequence that the matcher
    // would read as an escape.
    return sqlTableName == pattern;
}

bool tableNameMatches(const std::string& typeFilter, const std::string& catalogPattern, const tableListItem& row,
                      const std::string& sqlTableName, const std::string& pattern, const std::string& lastWord,
                      bool caseSensitive, statementParts* /*statement*/) {
    if (typeFilter.empty())
        return tableNameMatchesCompiled(nullptr, catalogPattern, row, sqlTableName, pattern, lastWord,
                                        caseSensitive);
    std::regex filter;
    // The locale must be set before the assign, because imbue discards a compiled expression. An
    // invalid filter makes assign throw.
    filter.imbue(std::locale::classic());
    filter.assign(typeFilter, std::regex::ECMAScript | std::regex::icase);
    return tableNameMatchesCompiled(&filter, catalogPattern, row, sqlTableName, pattern, lastWord, caseSensitive);
}
