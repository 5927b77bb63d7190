// Definitions of the compiled regular expressions of constants.h. They live in
// one file so that the regex compiler is instantiated once; each is compiled
// at its first use, not while the library loads (no driver path needs most).

#include "base/constants.h"

// Built by the first call and kept until the program ends; C++ makes that initialisation safe
// between threads, so the returned reference can be held.
const std::regex& findSingleQuotes() {
    static const std::regex built{"'"};
    return built;
}

const std::regex& findBackSlashes() {
    // The constant holds two backslash characters, which as a regular expression match one
    // backslash.
    static const std::regex built{doubleBackslashes};
    return built;
}

const std::regex& findCaret() {
    static const std::regex built{"\\^"};
    return built;
}

const std::regex& findQDBRestrictError() {
    static const std::regex built{QDB_RESTRICT_ERROR};
    return built;
}

const std::regex& findEscapedBackSlash() {
    // Four backslash characters in the pattern match two in a row in the text.
    static const std::regex built{escapedBackSlashInRegex};
    return built;
}

const std::regex& findUnEscapedBackSlash() {
    // This also matches each half of a doubled backslash, so pairs have to be set aside before
    // single ones are handled.
    static const std::regex built{"\\\\"};
    return built;
}

const std::regex& findTokenPlaceHolderForEscapedBackslash() {
    static const std::regex built{tokenPlaceHolderForEscapedBackslash};
    return built;
}

const std::regex& findTokenPlaceHolderForUnderScoreWildcard() {
    static const std::regex built{tokenPlaceHolderForUnderscoreWildcard};
    return built;
}

const std::regex& findTokenPlaceHolderForPercentWildcard() {
    static const std::regex built{tokenPlaceHolderForPercentWildcard};
    return built;
}

const std::regex& findPunctuationNotMetaCharacters() {
    // The hyphen stands last in the class and so means itself, not a range.
    static const std::regex built{"([,:!;/&#%~-])"};
    return built;
}

const std::regex& findRegExMetaCharacters() {
    static const std::regex built{"([" + regExMetaCharacters + "])"};
    return built;
}

const std::regex& findWhiteSpaceBetweenDigits() {
    // The digits on both sides are part of the match, so a replacement must put back groups 1 and
    // 2.
    static const std::regex built{"(\\d)\\s+(\\d)"};
    return built;
}

const std::regex& findLeadingZeros() {
    // A character that is no digit must come first, so a number at the very start is not matched.
    // "-007" splits into "-", "00" and "7"; "-000" into "-", "00" and "0", since the last group
    // needs a digit.
    static const std::regex built{"([^\\d])(0*)(\\d+)"};
    return built;
}

const std::regex& findNumbers() {
    static const std::regex built{"(\\d+)"};
    return built;
}

const std::regex& findDate() {
    // Group 4 is empty or starts with white space: "2024-01-05 10:00" gives " 10:00", and
    // "2024-01-055" does not match. Month and day ranges are not checked.
    static const std::regex built{"^(\\d{4})-(\\d{2})-(\\d{2})(\\s.*|$)"};
    return built;
}

const std::regex& parseDate() {
    static const std::regex built{"^(\\d{4})-(\\d{2})-(\\d{2})$"};
    return built;
}

const std::regex& findPhoneNumber() {
    static const std::regex built{"^\\((\\d{3})\\)\\s*(\\d{3})-(\\d{4})$"};
    return built;
}

const std::regex& findStringTime() {
    // One leading zero stays outside each group: "09:05:00" gives 9, 5 and 0.
    static const std::regex built{"^0?(\\d{1,2}):0?(\\d{1,2}):0?(\\d{1,2})$"};
    return built;
}

const std::regex& catalogWildcards() {
    // A wildcard counts when it starts the text or follows a character other than a backslash;
    // that preceding character is part of the match.
    static const std::regex built{"[^\\\\][%_]|^[%_]", std::regex::ECMAScript | std::regex::icase};
    return built;
}

const std::regex& nonNumericCharacters() {
    static const std::regex built{"[^\\d\\-\\.]"};
    return built;
}

const std::regex& isZero() {
    // Every part is optional, so a search succeeds in any text; only a whole-text match tells
    // "0.00" from "0.10". Empty text matches too.
    static const std::regex built{"0*\\.?0*"};
    return built;
}

const std::regex& findDoubleRightCurlyBraces() {
    static const std::regex built{"\\}\\}"};
    return built;
}
