// LIKE push-down: a pattern whose only wild cards are a leading and a trailing
// "%" becomes contains, starts with or equals, with its escapes removed.
#include "sql/plan/like_pushdown.h"

#include <sstream>

#include "sql/statement_record.h"
#include "sql/like_pattern.h"

namespace {

constexpr char ESCAPE = '\\';

patternOperatorPair analyse(opQDB op, std::string text) {
    const bool leading = text[0] == '%';
    bool inner = false;
    if (text.size() >= 2) {
        const std::string middle = leading ? text.substr(1, text.size() - 2) : text.substr(0, text.size() - 1);
        inner = unescapedCharactersPresent(middle, '%', ESCAPE);
    }
    if (inner || unescapedCharactersPresent(text, '_', ESCAPE)) return {opQDB::NONE, text};
    removeEscapingOnEscapedCharacters(text, '_', ESCAPE);
    const bool trailing = text.back() == '%' && !characterIsEscaped(text, text.size() - 1, ESCAPE);
    const bool negated = op == opQDB::XCT;
    if (leading && !trailing) return {opQDB::NONE, text};  // the service has no "ends with"
    if (leading && trailing) {
        // "%" alone is both; nothing is left of it.
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    } else if (trailing) {
        text.pop_back();
        op = negated ? opQDB::XSW : opQDB::SW;
    } else {
        op = negated ? opQDB::NE : opQDB::EQ;
    }
    removeEscapingOnEscapedCharacters(text, '%', ESCAPE);
    // An escaped backslash is one backslash, as the driver's matcher reads it;
    // a backslash before any other character stands for itself.
    removeEscapingOnEscapedCharacters(text, ESCAPE, ESCAPE);
    return {op, text};
}

}  // namespace

void getLikePattern(STMT* stmt, opQDB& op, std::string& pattern) {
    if (pattern.empty()) return;
    if (pattern == "%") {
        pattern.clear();
        return;
    }
    std::ostringstream key;
    key << op << '~' << pattern;
    auto& cache = stmt->execution.likeOperatorCache;
    auto found = cache.find(key.str());
    if (found == cache.end()) found = cache.emplace(key.str(), analyse(op, pattern)).first;
    op = found->second.op;
    pattern = found->second.pattern;
}
