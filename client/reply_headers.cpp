// Reply header lines to request-state fields. Each kind of line is one row of
// a table of header names; the first row that matches decides. Lines are
// scanned by hand: libcurl passes lines of up to 100 KB, and the service's
// error text is outside text.
#include "client/reply_headers.h"

#include "base/text_case.h"
#include "client/client_util.h"
#include "client/request_state.h"

namespace {

using headerEffect = void (*)(requestState&, const std::string&);

struct headerRule {
    const char* name;  // with its ": "
    headerEffect effect;
};

// clang-format off
constexpr headerRule rules[] = {
    {"QUICKBASE-ERRCODE: ", [](requestState& s, const std::string& v) { s.errcode = v; }},
    {"QUICKBASE-ERRTEXT: ", [](requestState& s, const std::string& v) { s.errtext = v; }},
    {"Content-Length: ", [](requestState& s, const std::string& v) { s.contentLength = STOI(v); }},
    {"Content-Type: ", [](requestState& s, const std::string& v) { s.responseContentType = v; }},
    {"Content-Disposition: ",
     [](requestState& s, const std::string& v) {
         s.contentDisposition = v;
         fixContentDispositionHeader(s);
     }},
};
// clang-format on

bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    }
    return true;
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// "HTTP/1.x", "HTTP/2", "HTTP/2.0", "HTTP/3", "HTTP/3.0", a blank, then the
// status digits; npos when the line is no status line.
size_t statusDigits(const std::string& line) {
    if (!startsWithNoCase(line, "HTTP/") || line.size() < 6) return std::string::npos;
    size_t i = 5;
    if (line[i] == '1') {
        if (i + 2 >= line.size() || line[i + 1] != '.' || !isDigit(line[i + 2])) return std::string::npos;
        i += 3;
    } else if (line[i] == '2' || line[i] == '3') {
        ++i;
        if (i + 1 < line.size() && line[i] == '.' && line[i + 1] == '0') i += 2;
    } else {
        return std::string::npos;
    }
    if (i >= line.size() || line[i] != ' ' || i + 1 >= line.size() || !isDigit(line[i + 1]))
        return std::string::npos;
    return i + 1;
}

}  // namespace

void captureHeader(std::string& line, requestState& state) {
    // A header's value runs to the line's CR LF and holds neither byte.
    for (const headerRule& rule : rules) {
        if (!startsWithNoCase(line, rule.name)) continue;
        const size_t from = std::char_traits<char>::length(rule.name);
        const size_t end = line.find_first_of("\r\n", from);
        if (end == std::string::npos || line.compare(end, 2, "\r\n") != 0) continue;
        rule.effect(state, line.substr(from, end - from));
        return;
    }
    const size_t digits = statusDigits(line);
    if (digits == std::string::npos) return;
    size_t end = digits;
    while (end < line.size() && isDigit(line[end])) ++end;
    state.httpStatus = line.substr(digits, end - digits);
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
