// makeName and the FIELDNAMECHARACTERS predicates (see identifiers.h). The rule
// texts are compared exactly; an unknown rule behaves as "lnu" in makeName.
#include "qdb/identifiers.h"

#include "base/constants.h"
#include "base/text_case.h"
#include "qdb/connection_settings.h"
#include "qdb/connection_record.h"
#include "qdb/statement_parts.h"

namespace {

// Tests ASCII only, independent of the locale. In UTF-8 text each byte of an accented letter
// fails, so under the letter rules "é" becomes two underscores.
bool isAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isMsAccessReplaced(char c) { return c == '.' || c == '!' || c == '[' || c == ']' || c == '`' || c == '"'; }

// The letter-and-digit rules, by what they keep besides letters and digits.
struct LetterRule {
    bool spaces;
    bool hyphens;
    bool colonsWhenAllowed;
    bool underscoreBeforeDigit;
};

LetterRule letterRuleFor(const std::string& rule) {
    if (rule == LETTERS_NUMBERS_UNDERSCORES_HYPHENS_SPACES) return {true, true, true, false};
    if (rule == LETTERS_NUMBERS_UNDERSCORES_SPACES) return {true, false, true, false};
    if (rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS) return {false, false, false, true};
    if (rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS_WITH_INIT_DIGITS) return {false, false, false, false};
    return {false, false, true, true};  // "lnu" and any other text
}

}  // namespace

// ALL_CHARACTERS is tested first and therefore wins over the Access caller: the label stays
// unchanged and maxLength applies. Otherwise characters are replaced one for one, then the result
// is trimmed and shortened.
std::string makeName(const std::string& label, bool msAccessCaller, uint64_t maxLength, uint64_t msAccessMaxLength,
                     const std::string& rule, bool colonsAllowed) {
    std::string result;
    if (rule == ALL_CHARACTERS) {
        result = label;
    } else if (label.empty()) {
        return result;
    } else if (msAccessCaller || rule == MS_ACCESS_ALLOWED_CHARACTERS) {
        // Access names have their own, usually shorter limit, which replaces the general one
        // before the cut at the end.
        maxLength = msAccessMaxLength;
        result = label;
        for (char& c : result)
            if (isMsAccessReplaced(c)) c = '_';
    } else {
        LetterRule r = letterRuleFor(rule);
        result.reserve(label.size());
        for (char c : label) {
            bool keep = isAsciiLetterOrDigit(c) || (c == ' ' && r.spaces) || (c == '-' && r.hyphens) ||
                        (c == ':' && r.colonsWhenAllowed && colonsAllowed);
            result.push_back(keep ? c : '_');
        }
        // Under "lnu" the label "2nd Amt%" first becomes "2nd_Amt_" and then "_2nd_Amt_". Reading
        // result[0] needs a non-empty label, which the early return above ensures.
        if (r.underscoreBeforeDigit && result[0] >= '0' && result[0] <= '9') result = underscore + result;
    }
    stripLeadingTrailingWhiteSpace(result);
    // Trimming comes first so that outer blanks don't use up the limit. The cut drops the front:
    // of 130 characters with a limit of 127 the last 127 remain, which preserves a dbid at the end
    // of a table name. A maxLength of 0 means no limit.
    if (maxLength >= 1 && result.size() > maxLength) result = result.substr(result.size() - maxLength);
    return result;
}

std::string makeFieldName(const std::string& label, bool msAccessCaller, const std::string& rule) {
    // Field names pass false for colons, so a letter rule turns a colon into an underscore even
    // where it would keep one in other names.
    return makeName(label, msAccessCaller, 127, 63, rule, false);
}

std::string fieldNameRule(statementParts* statement) { return setting(statement->dbc, keys::FIELDNAMECHARACTERS); }

bool areSpacesAllowed(statementParts* statement) {
    std::string rule = fieldNameRule(statement);
    // Answers by exclusion: each rule not listed here counts as allowing spaces, including
    // ALL_CHARACTERS and the Access rule.
    return !(rule == LETTERS_NUMBERS_UNDERSCORES || rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS ||
             rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS_WITH_INIT_DIGITS);
}

bool areColonsAllowed(statementParts* statement) {
    std::string rule = fieldNameRule(statement);
    // Unlike the test for spaces, plain LETTERS_NUMBERS_UNDERSCORES is not excluded here, matching
    // the colonsWhenAllowed flag that letterRuleFor gives it.
    return !(rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS ||
             rule == LETTERS_NUMBERS_UNDERSCORES_NO_COLONS_WITH_INIT_DIGITS);
}
