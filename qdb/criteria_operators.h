// The QuickBase criteria operators (opQDB) that push-down and the record cache
// exchange, and their names as written to streams (tos uses that).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The most criteria terms one query may hold: the service refuses more
// (error 76), so a longer WHERE is evaluated by the driver and record ids are
// asked for in groups of this size.
constexpr int MAX_CRITERIA_TERMS = 100;

// Codes 0 to 11; NONE means the predicate cannot be pushed down.
enum class opQDB : int { ERR = 0, NONE, EQ, NE, LE, LT, GE, GT, CT, XCT, SW, XSW };

// Writes the operator's name ("ERR" .. "XSW"); any other value writes nothing
// and throws the C string "invalid opQDB op code".
std::ostream& operator<<(std::ostream& out, const opQDB& op);

// The service operator of a criterion: EQ "EX" ("TV" on a user field, type 1),
// NE "XEX" ("XTV"), LE "LTE", LT, GE "GTE", GT, CT, XCT, SW, XSW; any other
// code gives QDB_RESTRICT_ERROR.
std::string getQuickBaseOperator(opQDB op, int fieldType);

// One key restriction of a pass over a table: the record loop evaluates the
// compared value and the record cache turns it into a criteria term. An IN
// list gives `inValues` (each a value text, the C type then ignored); a single
// value is never split into alternatives.
struct restriction {
    opQDB op = opQDB::NONE;                              // NONE: cannot be written as a criterion
    int16_t cType = 1;                                   // ODBC C type of `value`
    const void* value = nullptr;                         // not owned; valid for the QDBRestrict call
    int64_t length = 0;                                  // bytes, or SQL_NULL_DATA (-1)
    uint16_t column = 0;                                 // index in the table's columns
    const std::vector<std::string>* inValues = nullptr;  // not owned
};
