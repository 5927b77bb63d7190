// Reply header lines to request-state fields. Each kind of line is one row of
// a table of compiled patterns; the first row that matches decides.
#include "client/reply_headers.h"

#include <regex>

#include "client/client_util.h"
#include "client/request_state.h"

namespace {

using headerEffect = void (*)(requestState&, const std::string&);

struct headerRule {
    std::regex pattern;
    headerEffect effect;
};

const headerRule* headerRules(size_t& count) {
    static const auto icase = std::regex::ECMAScript | std::regex::icase;
    static const headerRule rules[] = {
        {std::regex("^QUICKBASE-ERRCODE: (.*)\r\n", icase),
         [](requestState& s, const std::string& v) { s.errcode = v; }},
        {std::regex("^QUICKBASE-ERRTEXT: (.*)\r\n", icase),
         [](requestState& s, const std::string& v) { s.errtext = v; }},
        {std::regex("^Content-Length: (.*)\r\n", icase),
         [](requestState& s, const std::string& v) { s.contentLength = STOI(v); }},
        {std::regex("^Content-Type: (.*)\r\n", icase),
         [](requestState& s, const std::string& v) { s.responseContentType = v; }},
        {std::regex("^Content-Disposition: (.*)\r\n", icase),
         [](requestState& s, const std::string& v) {
             s.contentDisposition = v;
             fixContentDispositionHeader(s);
         }},
        // HTTP/1.x and HTTP/2 (or 3) status lines alike.
        {std::regex("^HTTP/(?:1\\.\\d|[23](?:\\.0)?) (\\d+)", icase),
         [](requestState& s, const std::string& v) { s.httpStatus = v; }},
    };
    count = sizeof rules / sizeof rules[0];
    return rules;
}

}  // namespace

void captureHeader(std::string& line, requestState& state) {
    size_t count = 0;
    const headerRule* rules = headerRules(count);
    std::smatch match;
    for (size_t i = 0; i < count; ++i) {
        if (std::regex_search(line, match, rules[i].pattern)) {
            rules[i].effect(state, match[1].str());
            return;
        }
    }
}

void fixContentDispositionHeader(requestState& state) {
    std::string& value = state.contentDisposition;
    size_t eq = value.rfind('=');
    if (eq == std::string::npos) return;
    if (eq + 1 < value.size() && value[eq + 1] == '"') {
        std::string rest = value.substr(eq + 2);
        if (!rest.empty()) rest.pop_back();
        value = rest;
        return;
    }
    value = value.substr(eq + 1);
}

size_t curlHeaderCallback(char* data, size_t size, size_t count, void* userData) {
    auto* state = static_cast<requestState*>(userData);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    captureHeader(line, *state);
    if (state->errcode.empty()) state->errcode = QDB_NO_ERROR;
    return bytes;
}
