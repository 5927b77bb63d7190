// Names of the QuickBase criteria operators, written by operator<< for opQDB.
#include "qdb/criteria_operators.h"

#include "base/constants.h"

namespace {
// Indexed by the opQDB code, so the order must follow the enum: code 2 is "EQ".
const char* const opNames[] = {"ERR", "NONE", "EQ", "NE", "LE", "LT", "GE", "GT", "CT", "XCT", "SW", "XSW"};
}

std::ostream& operator<<(std::ostream& out, const opQDB& op) {
    int code = static_cast<int>(op);
    // The bound follows the array's size, so an enumerator 12 without a name here would throw
    // instead of reading past the end.
    if (code < 0 || code >= static_cast<int>(sizeof(opNames) / sizeof(opNames[0]))) throw "invalid opQDB op code";
    return out << opNames[code];
}

std::string getQuickBaseOperator(opQDB op, int fieldType) {
    const bool user = fieldType == 1;
    switch (op) {
    case opQDB::EQ: return user ? "TV" : "EX";
    case opQDB::NE: return user ? "XTV" : "XEX";
    case opQDB::LE: return "LTE";
    case opQDB::LT: return "LT";
    case opQDB::GE: return "GTE";
    case opQDB::GT: return "GT";
    case opQDB::CT: return "CT";
    case opQDB::XCT: return "XCT";
    case opQDB::SW: return "SW";
    case opQDB::XSW: return "XSW";
    // ERR and NONE also end here, so a caller can get the error text in place of an operator.
    default: return QDB_RESTRICT_ERROR;
    }
}
