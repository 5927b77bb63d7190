// Typing of an operator's operands: whether the operator applies to their
// types, the type an untyped operand (a parameter marker, NULL) takes from the
// other side, text literals read as dates or times where they meet one, and the
// value type, SQL type, precision and scale of the result.
#pragma once

#include <string>

#include "sql/node.h"

struct STMT;

// `right` is null for a negation; every output may be null. 0, 1003 (an SQL
// type it does not know), 1019 (types that cannot meet), 1023 (an untyped
// operand with nothing to take its type from) or 1024 (the operator does not
// apply; the statement's error detail names the operator and both types). An
// untyped operand is typed in place, a text literal may become a date literal.
[[nodiscard]] int TypeCheck(STMT* stmt, SQLNODE* left, SQLNODE* right, int op, int32_t* valueType,
                            int16_t* sqlType, int32_t* precision, int16_t* scale);

// The error detail of an operator that does not apply, such as
// "CHAR (in fid 7) * INTEGER"; a column operand names its field id.
void ErrorOpCode(STMT* stmt, int op, int32_t leftType, const SQLNODE* left, int32_t rightType,
                 const SQLNODE* right);

// "BINARY", "CHAR", "NUMERIC", "INTEGER", "DOUBLE", "DATE", "TIME",
// "TIMESTAMP", else "unknown type".
const char* tlvxTypeToString(int32_t type);

// Turns the text literal among the two into a literal of the other's date,
// time or timestamp type. 0, 1019 (no such pair, or the text side is no
// literal) or the conversion's code (the literal is then left as it was).
[[nodiscard]] int coerceStringToTypeOfTime(SQLNODE* a, SQLNODE* b);

// One text literal read as a date, a time or a timestamp: 0, with the node
// made a DATE, TIME or TIMESTAMP literal (its SQL type, precision and scale
// left as they were), 1019 for a node that is no text literal, or the
// conversion's code with the node left as it was. Kept for the interface;
// nothing in the driver calls them (TypeCheck reads literals through
// coerceStringToTypeOfTime).
[[nodiscard]] int coerceStringToDate(SQLNODE* literal);
[[nodiscard]] int coerceStringToTime(SQLNODE* literal);
[[nodiscard]] int coerceStringToTimeStamp(SQLNODE* literal);
