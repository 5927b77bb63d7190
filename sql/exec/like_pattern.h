// What a LIKE pattern turns into for push-down: the QuickBase operator and the
// pattern text. Statements cache these (STMT::execution.likeOperatorCache) by pattern.
#pragma once

#include <string>

#include "qdb/criteria_operators.h"

struct patternOperatorPair {
    opQDB op = opQDB::NONE;  // the service operator, NONE when it cannot be pushed down
    std::string pattern;     // the value to send with it
};
