// The query builder read back: terms with any values are added (alone or in
// OR groups) and the text is parsed as the service reads it ('' is a quote, a
// backslash escapes the next character). The terms that were accepted must
// come back, in order, with their values unchanged, and the groups joined as
// built: no value can end its term or add one, nor hold what the service
// reads as alternatives (any of its blanks around "OR") or a line break.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/query_string.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Code points the service takes for blanks around "OR" (Python's str.isspace).
bool serviceBlank(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The UTF-8 code point starting at `at` (0xFFFFFFFF when there is none).
uint32_t pointAt(const std::string& s, size_t at) {
    if (at >= s.size()) return 0xFFFFFFFF;
    const auto c = static_cast<unsigned char>(s[at]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + n > s.size()) return 0xFFFFFFFF;
    uint32_t point = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) point = (point << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return point;
}

// Whether the service would read the value as alternatives, or could hold its
// line breaks otherwise than the reply shows them.
bool serviceReadsMore(const std::string& v) {
    if (v.find_first_of("\r\n") != std::string::npos) return true;
    for (size_t i = 1; i + 2 < v.size(); ++i) {
        if ((v[i] | 0x20) != 'o' || (v[i + 1] | 0x20) != 'r') continue;
        size_t start = i - 1;
        while (start > 0 && (static_cast<unsigned char>(v[start]) & 0xC0) == 0x80) --start;
        if (serviceBlank(pointAt(v, start)) && serviceBlank(pointAt(v, i + 2))) return true;
    }
    return false;
}

const char* const operators[] = {"EX",  "XEX", "CT",  "XCT", "SW",  "XSW", "HAS", "XHAS", "TV",  "XTV", "LT",
                                 "LTE", "GT",  "GTE", "BF",  "OBF", "AF",  "OAF", "IR",   "XIR", "NOPE"};

// One {'fid'.OP.'value'} at `at`; false when the text does not hold one there.
bool readTerm(const std::string& text, size_t& at, queryTerm& term) {
    auto quoted = [&](std::string& out) {
        if (at >= text.size() || text[at] != '\'') return false;
        ++at;
        for (;;) {
            if (at >= text.size()) return false;
            const char c = text[at];
            if (c == '\'') {
                if (at + 1 < text.size() && text[at + 1] == '\'') {
                    out += '\'';
                    at += 2;
                    continue;
                }
                ++at;
                return true;
            }
            if (c == '\\' && at + 1 < text.size()) {
                out += text[at + 1];
                at += 2;
                continue;
            }
            out += c;
            ++at;
        }
    };
    if (at >= text.size() || text[at] != '{') return false;
    ++at;
    std::string fid;
    if (!quoted(fid) || at >= text.size() || text[at] != '.') return false;
    ++at;
    const size_t dot = text.find('.', at);
    if (dot == std::string::npos) return false;
    term.op = text.substr(at, dot - at);
    at = dot + 1;
    if (!quoted(term.value) || at >= text.size() || text[at] != '}') return false;
    ++at;
    term.fid = std::stoi(fid);
    return true;
}

// Reads groups joined by AND; a group is a term, or terms joined by OR
// (in parentheses when more groups follow or precede).
bool readBack(const std::string& text, std::vector<std::vector<queryTerm>>& groups) {
    size_t at = 0;
    while (at < text.size()) {
        if (!groups.empty()) {
            if (text.compare(at, 3, "AND") != 0) return false;
            at += 3;
        }
        const bool open = at < text.size() && text[at] == '(';
        if (open) ++at;
        std::vector<queryTerm> group;
        for (;;) {
            queryTerm term;
            if (!readTerm(text, at, term)) return false;
            group.push_back(term);
            if (text.compare(at, 2, "OR") != 0) break;
            at += 2;
        }
        if (open) {
            if (at >= text.size() || text[at] != ')') return false;
            ++at;
        }
        groups.push_back(group);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    queryCriteria criteria;
    std::vector<std::vector<queryTerm>> added;
    while (in.remaining_bytes() > 0 && added.size() < 8) {
        std::vector<queryTerm> group(in.ConsumeIntegralInRange<size_t>(1, 3));
        for (queryTerm& term : group) {
            term.fid = in.ConsumeIntegralInRange<int>(0, 999);
            term.op = in.PickValueInArray(operators);
            term.value = in.ConsumeRandomLengthString(64);
        }
        const bool ok = group.size() == 1 ? criteria.add(group[0].fid, group[0].op, group[0].value)
                                          : criteria.addAnyOf(group);
        bool expected = true;
        for (const queryTerm& term : group)
            expected = expected && queryCriteria::knownOperator(term.op) && queryCriteria::expressible(term.value);
        FUZZ_CHECK(ok == expected);
        if (ok)
            for (const queryTerm& term : group) FUZZ_CHECK(!serviceReadsMore(term.value));
        if (ok) added.push_back(group);
    }
    std::vector<std::vector<queryTerm>> read;
    FUZZ_CHECK(readBack(criteria.text(), read));
    FUZZ_CHECK(read.size() == added.size());
    size_t terms = 0;
    for (size_t g = 0; g < read.size(); ++g) {
        FUZZ_CHECK(read[g].size() == added[g].size());
        for (size_t t = 0; t < read[g].size(); ++t) {
            FUZZ_CHECK(read[g][t].fid == added[g][t].fid);
            FUZZ_CHECK(read[g][t].op == added[g][t].op);
            FUZZ_CHECK(read[g][t].value == added[g][t].value);
            ++terms;
        }
    }
    FUZZ_CHECK(criteria.termCount() == terms);
    return 0;
}
