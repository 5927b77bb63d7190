// Table and column names (see table_names.h). The trailing id of a table-name
// text is found by a hand-written matcher equivalent to the pattern
// ([a-kmnp-z2-9]+)(~)?(-?\d+|[a-z]+)?$ (case ignored), taking the longest suffix.
#include "qdb/table_names.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "client/schema.h"
#include "qdb/identifiers.h"

namespace {

bool isIdByte(char c) {
    char l = (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c;
    return (l >= 'a' && l <= 'z' && l != 'l' && l != 'o') || (c >= '2' && c <= '9');
}
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allOf(const std::string& s, size_t from, size_t to, bool (*pred)(char)) {
    for (size_t i = from; i < to; ++i)
        if (!pred(s[i])) return false;
    return true;
}

// The optional tail after the id bytes: empty, -?\d+ or [a-z]+.
bool isIdTail(const std::string& s, size_t from) {
    if (from == s.size()) return true;
    if (s[from] == '-') return from + 1 < s.size() && allOf(s, from + 1, s.size(), isDigit);
    return allOf(s, from, s.size(), isDigit) || allOf(s, from, s.size(), isLetter);
}

// Whether the suffix of `t` from `start` matches the id pattern completely.
bool isIdSuffix(const std::string& t, size_t start) {
    std::string s = t.substr(start);
    if (s.empty() || !isIdByte(s[0])) return false;
    size_t tilde = s.find('~');
    if (tilde != std::string::npos) return tilde > 0 && allOf(s, 0, tilde, isIdByte) && isIdTail(s, tilde + 1);
    size_t hyphen = s.find('-');
    if (hyphen != std::string::npos) return hyphen > 0 && allOf(s, 0, hyphen, isIdByte) && isIdTail(s, hyphen);
    // Letters and digits only: id bytes s[0..k) then all digits or all letters.
    size_t idPrefix = 0;
    while (idPrefix < s.size() && isIdByte(s[idPrefix])) ++idPrefix;
    size_t digitRun = s.size(), letterRun = s.size();
    while (digitRun > 0 && isDigit(s[digitRun - 1])) --digitRun;
    while (letterRun > 0 && isLetter(s[letterRun - 1])) --letterRun;
    if (!allOf(s, 0, s.size(), [](char c) { return isLetter(c) || isDigit(c); })) return false;
    size_t needed = std::max<size_t>(1, std::min(digitRun, letterRun));
    return idPrefix >= needed;
}

// Start of the longest suffix of `t` that is an id, or npos.
size_t findIdStart(const std::string& t) {
    for (size_t i = 0; i < t.size(); ++i)
        if (isIdSuffix(t, i)) return i;
    return std::string::npos;
}

bool msAccessForm(bool msAccessCaller, const std::string& rule) {
    return rule != ALL_CHARACTERS && (msAccessCaller || rule == MS_ACCESS_ALLOWED_CHARACTERS);
}

// A limit that is zero or negative means no limit, as the unsigned limit of makeName.
uint64_t budget(long long n) { return n > 0 ? uint64_t(n) : 0; }

}  // namespace

std::string makeTableName(const std::string& text, bool msAccessCaller, const std::string& rule,
                          bool colonsAllowed, int reservedLength, bool noId) {
    size_t idStart = noId ? std::string::npos : findIdStart(text);
    if (idStart == std::string::npos)
        return makeName(text, msAccessCaller, budget(127LL - reservedLength), budget(63LL - reservedLength), rule,
                        colonsAllowed);
    if (idStart == 0) return text;
    std::string id = text.substr(idStart);
    std::string label = text.substr(0, idStart - 1);
    long long idLength = (long long)id.size();
    std::string result = makeName(label, msAccessCaller, budget(126LL - reservedLength - idLength),
                                  budget(62LL - reservedLength - idLength), rule, colonsAllowed);
    bool spaceSeparator = msAccessForm(msAccessCaller, rule) || rule == ALL_CHARACTERS ||
                          rule == LETTERS_NUMBERS_UNDERSCORES_SPACES ||
                          rule == LETTERS_NUMBERS_UNDERSCORES_HYPHENS_SPACES;
    result += spaceSeparator ? " " : "_";
    result += id;
    return result;
}

std::string makeColumnName(qdbSchema& schema, const int& fieldId, bool msAccessCaller, const std::string& rule) {
    auto property = [&schema](int fid, const char* name) -> std::string {
        auto field = schema.fields.find(fid);
        if (field == schema.fields.end()) return std::string();
        auto value = field->second.find(name);
        return value == field->second.end() ? std::string() : value->second;
    };
    std::string prefix;
    std::string parent = property(fieldId, "parentFieldID");
    if (!parent.empty()) prefix = property(STOI(parent), "label") + ": ";
    return makeName(prefix + property(fieldId, "label"), msAccessCaller, 127, 63, rule, false);
}

std::string getLastWord(const std::string& text, const std::string& delimiters) {
    size_t p = delimiters.empty() ? std::string::npos : text.find_last_of(delimiters);
    if (delimiters == " ") {
        size_t u = text.rfind('_');
        if (u != std::string::npos && (p == std::string::npos || u > p)) p = u;
    }
    return p == std::string::npos ? text : text.substr(p + 1);
}

std::string trimLastWord(const std::string& text, const std::string& delimiters) {
    size_t p = delimiters.empty() ? std::string::npos : text.find_last_of(delimiters);
    return p == std::string::npos ? text : text.substr(0, p);
}
