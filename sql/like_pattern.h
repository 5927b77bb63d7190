// What a LIKE pattern turns into for push-down: the QuickBase operator and the
// pattern text. Statements cache these (STMT::execution.likeOperatorCache) by
// pattern. The planner writes them, the executor reads them.
#pragma once

#include <string>

#include "qdb/criteria_operators.h"

struct patternOperatorPair {
    opQDB op = opQDB::NONE;  // the service operator, NONE when it cannot be pushed down
    std::string pattern;     // the value to send with it
};

// The escape scanners LIKE push-down shares. A character is escaped when the
// run of escape characters right before it is odd; position 0 never is.
bool characterIsEscaped(const std::string& text, size_t position, char escape);
bool unescapedCharactersPresent(const std::string& text, char target, char escape);
void removeEscapingOnEscapedCharacters(std::string& text, char target, char escape);
