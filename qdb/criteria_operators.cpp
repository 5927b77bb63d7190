// Names of the QuickBase criteria operators, written by operator<< for opQDB.
#include "qdb/criteria_operators.h"

namespace {
const char* const opNames[] = {"ERR", "NONE", "EQ", "NE", "LE",  "LT",
                               "GE",  "GT",   "CT", "XCT", "SW", "XSW"};
}

std::ostream& operator<<(std::ostream& out, const opQDB& op)
{
    int code = static_cast<int>(op);
    if (code < 0 || code >= static_cast<int>(sizeof(opNames) / sizeof(opNames[0])))
        throw "invalid opQDB op code";
    return out << opNames[code];
}
