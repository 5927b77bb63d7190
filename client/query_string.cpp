// QuickBase query text and field lists. This is the one place that writes
// query terms: every value is escaped here, so no value can close its term.
#include "client/query_string.h"

#include "base/helpers.h"
#include "base/text_case.h"
#include "client/quickbase_client.h"

namespace {

const char* const operators[] = {"EX", "XEX", "CT",  "XCT",  "SW", "XSW", "TV", "XTV", "LT", "LTE",
                                 "GT", "GTE", "HAS", "XHAS", "BF", "OBF", "AF", "OAF", "IR", "XIR"};

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }
char lower(char ch) { return asciiLower(ch); }

bool containsNoCase(const std::string& text, const char* part) {
    const size_t n = std::char_traits<char>::length(part);
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && lower(text[i + k]) == part[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

// What the service may take for a blank around "or": ASCII blanks, the other
// control characters, and any byte of a multi-byte character, since Unicode
// has spaces of its own (U+00A0, U+2000 to U+200A, U+3000 and more).
bool mayBeBlank(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return isBlank(ch) || c < 0x20 || c >= 0x80;
}

// Blanks, "or" in any case, blanks: the service's separator of alternatives.
bool holdsAlternatives(const std::string& value) {
    for (size_t i = 1; i + 2 < value.size(); ++i) {
        if (mayBeBlank(value[i - 1]) && lower(value[i]) == 'o' && lower(value[i + 1]) == 'r' &&
            mayBeBlank(value[i + 2]))
            return true;
    }
    return false;
}

// Line breaks come back from the service as <BR/> whatever was stored
// (CR LF, CR or LF): a text read with one cannot say which the record holds.
bool holdsLineBreak(const std::string& value) { return value.find_first_of("\r\n") != std::string::npos; }

std::string escapeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size() + 2);
    for (char ch : value) {
        if (ch == '\'') out += "''";
        else if (ch == '\\')
            out += "\\\\";
        else
            out += ch;
    }
    return out;
}

void writeTerm(std::string& out, const queryTerm& term) {
    out += "{'";
    out += tos<int>(term.fid);
    out += "'.";
    out += term.op;
    out += ".'";
    out += escapeValue(term.value);
    out += "'}";
}

}  // namespace

bool queryCriteria::expressible(const std::string& value) {
    return !holdsAlternatives(value) && !holdsLineBreak(value) && !containsNoCase(value, "_fid_") &&
           !containsNoCase(value, "_curuser_");
}

bool queryCriteria::knownOperator(const std::string& op) {
    for (const char* known : operators)
        if (op == known) return true;
    return false;
}

bool queryCriteria::add(int fid, const std::string& op, const std::string& value) {
    return addAnyOf({queryTerm{fid, op, value}});
}

bool queryCriteria::addAnyOf(const std::vector<queryTerm>& terms) {
    for (const queryTerm& term : terms)
        if (term.fid < 0 || !knownOperator(term.op) || !expressible(term.value)) return false;
    groups.push_back(terms);
    return true;
}

bool queryCriteria::addAnyOf(int fid, const std::string& op, const std::vector<std::string>& values) {
    std::vector<queryTerm> terms;
    terms.reserve(values.size());
    for (const std::string& value : values) terms.push_back(queryTerm{fid, op, value});
    return addAnyOf(terms);
}

size_t queryCriteria::termCount() const {
    size_t count = 0;
    for (const auto& group : groups) count += group.empty() ? 1 : group.size();
    return count;
}

std::string queryCriteria::text() const {
    std::string out;
    for (const auto& group : groups) {
        if (!out.empty()) out += "AND";
        if (group.empty()) {
            // No alternative can hold: no record has record id 0.
            writeTerm(out, queryTerm{3, "EX", "0"});
            continue;
        }
        if (group.size() > 1 && groups.size() > 1) out += '(';
        for (size_t i = 0; i < group.size(); ++i) {
            if (i) out += "OR";
            writeTerm(out, group[i]);
        }
        if (group.size() > 1 && groups.size() > 1) out += ')';
    }
    return out;
}

bool queryCriteria::operator==(const queryCriteria& other) const {
    if (groups.size() != other.groups.size()) return false;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].size() != other.groups[g].size()) return false;
        for (size_t t = 0; t < groups[g].size(); ++t) {
            const queryTerm& a = groups[g][t];
            const queryTerm& b = other.groups[g][t];
            if (a.fid != b.fid || a.op != b.op || a.value != b.value) return false;
        }
    }
    return true;
}

std::string queryCriteria::recordIdQuery(const std::vector<int>& rids) {
    if (rids.empty()) return std::string();
    std::string out = "{'3'.EX.'";
    for (size_t i = 0; i < rids.size(); ++i) {
        if (i) out += " OR ";
        out += tos<int>(rids[i]);
    }
    out += "'}";
    return out;
}

std::string queryCriteria::everyRecord() { return "{'0'.CT.''}"; }

std::string queryCriteria::both(const std::string& first, const std::string& second) {
    if (second.empty()) return first;
    if (first.empty()) return second;
    return "(" + first + ")AND(" + second + ")";
}

std::string queryCriteria::eitherOf(const std::vector<std::string>& alternatives) {
    std::vector<const std::string*> present;
    for (const std::string& text : alternatives)
        if (!text.empty()) present.push_back(&text);
    if (present.size() == 1) return *present.front();
    std::string out;
    for (const std::string* text : present) {
        if (!out.empty()) out += "OR";
        out += "(" + *text + ")";
    }
    return out;
}

std::string QuickBaseClient::makeQueryFromVector(const std::vector<std::string>& terms, std::string criteria,
                                                 std::string reportCriteria) {
    std::string query = std::move(criteria);
    if (query.empty()) {
        queryCriteria built;
        for (size_t i = 0; i + 2 < terms.size(); i += 3) {
            // A triple the service cannot read as written matches nothing
            // rather than more than it says.
            if (!built.add(STOI(terms[i]), terms[i + 1], terms[i + 2])) built.addAnyOf({});
        }
        query = built.text();
    }
    return queryCriteria::both(query, reportCriteria);
}

std::string QuickBaseClient::makePeriodDelimitedList(const std::set<int>& fids) {
    std::string out;
    for (int fid : fids) {
        if (!out.empty()) out += '.';
        out += tos<int>(fid);
    }
    return out;
}
