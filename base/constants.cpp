// Definitions of the compiled regular expressions of constants.h. They live in
// one file so that the regex compiler is instantiated once.

#include "base/constants.h"

const std::regex findSingleQuotes{"'"};
const std::regex findBackSlashes{doubleBackslashes};
const std::regex findCaret{"\\^"};
const std::regex findQDBRestrictError{QDB_RESTRICT_ERROR};
const std::regex findEscapedBackSlash{escapedBackSlashInRegex};
const std::regex findUnEscapedBackSlash{"\\\\"};
const std::regex findTokenPlaceHolderForEscapedBackslash{tokenPlaceHolderForEscapedBackslash};
const std::regex findTokenPlaceHolderForUnderScoreWildcard{tokenPlaceHolderForUnderscoreWildcard};
const std::regex findTokenPlaceHolderForPercentWildcard{tokenPlaceHolderForPercentWildcard};
const std::regex findPunctuationNotMetaCharacters{"([,:!;/&#%~-])"};
const std::regex findRegExMetaCharacters{"([" + regExMetaCharacters + "])"};
const std::regex findWhiteSpaceBetweenDigits{"(\\d)\\s+(\\d)"};
const std::regex findLeadingZeros{"([^\\d])(0*)(\\d+)"};
const std::regex findNumbers{"(\\d+)"};
const std::regex findDate{"^(\\d{4})-(\\d{2})-(\\d{2})(\\s.*|$)"};
const std::regex parseDate{"^(\\d{4})-(\\d{2})-(\\d{2})$"};
const std::regex findPhoneNumber{"^\\((\\d{3})\\)\\s*(\\d{3})-(\\d{4})$"};
const std::regex findStringTime{"^0?(\\d{1,2}):0?(\\d{1,2}):0?(\\d{1,2})$"};
const std::regex catalogWildcards{"[^\\\\][%_]|^[%_]", std::regex::ECMAScript | std::regex::icase};
const std::regex nonNumericCharacters{"[^\\d\\-\\.]"};
const std::regex isZero{"0*\\.?0*"};
const std::regex findDoubleRightCurlyBraces{"\\}\\}"};
