// SQL identifiers made from QuickBase labels under the connection's
// FIELDNAMECHARACTERS rule (makeName), and the two questions other layers ask of
// that rule (may identifiers hold spaces, may they hold colons).
#pragma once

#include <cstdint>
#include <string>

struct statementParts;

// The identifier of `label`. `maxLength` and `msAccessMaxLength` are byte limits
// (0: none); an over-long result keeps its last bytes. `colonsAllowed` lets the
// letter-and-digit rules keep ':' where the rule allows it.
std::string makeName(const std::string& label, bool msAccessCaller, uint64_t maxLength, uint64_t msAccessMaxLength,
                     const std::string& rule, bool colonsAllowed);

// makeName with the limits 127 and 63 and no colons: how column names written in
// statements are normalised before they are compared with a table's columns.
std::string makeFieldName(const std::string& label, bool msAccessCaller, const std::string& rule);

// The statement's connection's FIELDNAMECHARACTERS rule (default "lnunc").
std::string fieldNameRule(statementParts* statement);

bool areSpacesAllowed(statementParts* statement);
bool areColonsAllowed(statementParts* statement);
