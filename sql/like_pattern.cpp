/*
 * Finds and strips LIKE escapes by the parity of escape runs: single positions are counted
 * backwards, while removal keeps a running count in one pass.
 */
#include "sql/like_pattern.h"

bool characterIsEscaped(const std::string& text, size_t position, char escape) {
    size_t k = 0;
    while (k < position && text[position - 1 - k] == escape) ++k;
    return (k % 2) == 1;
}

bool unescapedCharactersPresent(const std::string& text, char target, char escape) {
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find(target, start);
        if (at == std::string::npos) return false;
        if (!characterIsEscaped(text, at, escape)) return true;
        start = at + 1;
    }
    return false;
}

void removeEscapingOnEscapedCharacters(std::string& text, char target, char escape) {
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == target && run % 2 == 1) {
            // The erase moves the next character to i, so it is counted below before ++i passes
            // it: a\%b becomes a%b.
            text.erase(i - 1, 1);
            run = 0;
            if (i >= text.size()) break;
        }
        run = text[i] == escape ? run + 1 : 0;
    }
}
