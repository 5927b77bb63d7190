// The emulator control client (see emulator.h): one libcurl request per
// call to the shared emulator's /_emulator/ paths, and a small JSON reader
// for their replies.
#include "tests/support/emulator.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace qbemu {

namespace {

// Drives the emulator over HTTPS and turns its JSON replies into values tests can compare. Every
// request goes through control(), which finds the port from a file named in the environment, sends
// one request and returns the body only on status 200. state() and log() build on it, and their
// replies are read by a recursive-descent parser into Json values. Failed settings, transfers and
// parses are thrown as std::runtime_error, whereas looking up an absent JSON member yields a null
// value, so chained look-ups need no tests in between.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        throw std::runtime_error(std::string("qbemu: environment variable ") + name + " is not set");
    }
    return v;
}

// libcurl may deliver a reply in several pieces, so each is appended. Returning any count other
// than the bytes offered would make it abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void globalInit() {
    static std::once_flag once;
    // Global set-up must happen once before handles are made; call_once also holds back other
    // threads until it has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The file is read again on each call, so a new port is picked up without restarting the tests. An
// empty file, text that is no number, 0 and negatives are all refused.
int port() {
    std::ifstream in(env("QBEMU_READY_FILE"));
    int p = 0;
    if (!(in >> p) || p <= 0) {
        throw std::runtime_error("qbemu: no port in $QBEMU_READY_FILE (is the emulator running?)");
    }
    return p;
}

std::string server() { return "127.0.0.1:" + std::to_string(port()); }

std::string control(const std::string& method, const std::string& path, const std::string& body) {
    globalInit();
    // A path with a leading slash is used as it is; any other is placed under the control prefix,
    // so "log" becomes "/_emulator/log".
    std::string url = "https://" + server() + (path.rfind("/", 0) == 0 ? path : "/_emulator/" + path);
    // Read before the curl handle exists: env() may throw, and nothing would then free the handle.
    std::string ca = env("QBEMU_CA");
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw std::runtime_error("qbemu: curl_easy_init failed");
    std::string reply;
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // With both checks on, the certificate must be signed by the given CA and also be valid for
    // 127.0.0.1.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Turns off proxies for all hosts, so proxy settings in the environment can't divert a request
    // meant for the local machine.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // POST and PUT set a body even when it is empty, so libcurl sends a length of 0 instead of
    // looking for data elsewhere.
    if (!body.empty() || method == "POST" || method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        // The explicit size lets the body contain zero bytes. libcurl does not copy the body, so
        // it must stay alive until the transfer is done.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Headers and handle are freed before either throw below, so a failed request leaks neither.
    // The result code and status have been saved by then.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Tested before the status, which stays 0 when no response arrived and would hide the real
    // cause.
    if (rc != CURLE_OK) {
        throw std::runtime_error("qbemu: " + method + " " + url + ": " + curl_easy_strerror(rc));
    }
    // Only 200 counts as success; other 2xx answers throw as well, with the reply text in the
    // message.
    if (status != 200) {
        throw std::runtime_error("qbemu: " + method + " " + url + " answered " + std::to_string(status) + ": " +
                                 reply);
    }
    return reply;
}

void reset() { control("POST", "reset", ""); }
void clearLog() { control("DELETE", "log", ""); }
// The specification is sent as given; a malformed one shows up only through the emulator's answer.
void fault(const std::string& jsonSpec) { control("POST", "faults", jsonSpec); }
void clearFaults() { control("DELETE", "faults", ""); }
void limits(const std::string& jsonSpec) { control("POST", "limits", jsonSpec); }

std::string state(const std::string& path) {
    // Drops one leading slash, so "/tables" and "tables" ask for the same thing and the joined
    // path has no double slash.
    return control("GET", "state/" + (path.rfind("/", 0) == 0 ? path.substr(1) : path), "");
}

Json stateJson(const std::string& path) { return Json::parse(state(path)); }

std::vector<std::map<int, std::string>> records(const std::string& dbid) {
    std::vector<std::map<int, std::string>> out;
    // Kept in a named variable because the loop walks references into it; a temporary could be
    // destroyed before the loop body runs.
    Json j = stateJson("tables/" + dbid + "/records");
    for (const Json& r : j["records"].elements()) {
        std::map<int, std::string> row;
        // Keys must start with a number or std::stoi throws. Values are stored as text: a JSON 5
        // becomes "5", and a null becomes an empty string.
        for (const auto& [fid, value] : r["values"].members()) row[std::stoi(fid)] = value.str();
        out.push_back(std::move(row));
    }
    return out;
}

// Returns the first field of that name. An absent field and an empty one look the same here; has()
// tells them apart.
std::string LoggedRequest::field(const std::string& name) const {
    for (const auto& [n, v] : fields) {
        if (n == name) return v;
    }
    return "";
}

bool LoggedRequest::has(const std::string& name) const {
    for (const auto& f : fields) {
        if (f.first == name) return true;
    }
    return false;
}

std::vector<LoggedRequest> log() {
    std::vector<LoggedRequest> out;
    Json j = Json::parse(control("GET", "log", ""));
    for (const Json& e : j["requests"].elements()) {
        LoggedRequest r;
        r.seq = static_cast<long>(e["seq"].integer());
        r.action = e["action"].str();
        r.target = e["target"].str();
        r.method = e["method"].str();
        r.path = e["path"].str();
        r.connection = static_cast<long>(e["connection"].integer());
        // Each field arrives as a two-element array of name and value. A list of pairs keeps their
        // order and any repeated names.
        for (const Json& f : e["fields"].elements()) r.fields.emplace_back(f[0].str(), f[1].str());
        r.userAgent = e["headers"]["User-Agent"].str();
        // Keeps only whether the header had a value, not the value itself.
        r.cookieTicket = !e["headers"]["Cookie-Ticket"].str().empty();
        r.errcode = static_cast<long>(e["errcode"].integer());
        r.fault = e["fault"].str();
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<LoggedRequest> log(const std::string& action) {
    std::vector<LoggedRequest> out;
    // The list returned by log() belongs to this loop alone, so matching entries can be moved out
    // instead of copied.
    for (LoggedRequest& r : log())
        if (r.action == action) out.push_back(std::move(r));
    return out;
}

size_t count(const std::string& action) {
    size_t n = 0;
    // Fetches the whole log anew each time, so the count covers what the emulator has logged up to
    // this call.
    for (const LoggedRequest& r : log()) {
        if (r.action == action) ++n;
    }
    return n;
}

// ---- Json ----------------------------------------------------------------------

class JsonParser {
public:
    // Holds a reference, so the text must outlive the parser. Json::parse() meets this by making
    // and using the parser in one expression.
    explicit JsonParser(const std::string& s) : s_(s) {}

    Json document() {
        Json v = value();
        ws();
        // A document is exactly one value; "1 2" parses the 1 and is then refused, with only white
        // space allowed after it.
        if (i_ != s_.size()) fail("trailing text");
        return v;
    }

private:
    const std::string& s_;
    size_t i_ = 0;

    [[noreturn]] void fail(const std::string& why) {
        throw std::runtime_error("qbemu::Json: " + why + " at offset " + std::to_string(i_));
    }
    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Skips white space even when the character does not match, but consumes the character only on
    // a match. That lets callers use it to probe for a comma or a closing bracket.
    bool take(char c) {
        ws();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    bool word(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (s_.compare(i_, n, w) == 0) {
            i_ += n;
            return true;
        }
        return false;
    }
    // Writes a code point in one to four bytes, the lead byte giving the length and each later
    // byte carrying six bits. 0xE9 takes two: 0xC0 | 3 is 0xC3, and 0x80 | 0x29 is 0xA9.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    unsigned hex4() {
        // Tested once for all four digits, so the loop can read without a bounds check.
        if (i_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            // Makes room for the next digit: "00e9" builds up as 0, 0, 0xE, 0xE9.
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("bad \\u escape");
        }
        return v;
    }
    std::string string() {
        // Also skips white space before the opening quote; after it every character belongs to the
        // string.
        expect('"');
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) fail("unterminated escape");
            char e = s_[i_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned cp = hex4();
                // Characters above 0xFFFF are written as two escapes, each carrying ten bits. D83D
                // and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is then encoded as
                // one character.
                if (cp >= 0xD800 && cp < 0xDC00 && word("\\u")) {
                    unsigned lo = hex4();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                utf8(out, cp);
                break;
            }
            // Covers the escaped quote, backslash and slash, which stand for themselves.
            default: out += e;
            }
        }
    }
    // Chooses by the first character and calls itself for members and elements, so nesting in the
    // text becomes call depth.
    Json value() {
        ws();
        Json v;
        if (i_ >= s_.size()) fail("value expected");
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.type_ = Json::Object;
            // The empty object has to be caught here, since the loop below demands a member each
            // time round. The same loop shape makes a trailing comma an error.
            if (take('}')) return v;
            do {
                ws();
                std::string key = string();
                expect(':');
                // Members keep their order and repeated keys are all stored; a look-up by key
                // finds the first.
                v.object_.emplace_back(std::move(key), value());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i_;
            v.type_ = Json::Array;
            if (take(']')) return v;
            do {
                v.array_.push_back(value());
            } while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type_ = Json::String;
            v.text_ = string();
        } else if (word("true")) {
            v.type_ = Json::Bool;
            v.bool_ = true;
        } else if (word("false")) {
            v.type_ = Json::Bool;
        } else if (word("null")) {
            v.type_ = Json::Null;
        } else {
            size_t start = i_;
            while (i_ < s_.size() && std::string("+-0123456789.eE").find(s_[i_]) != std::string::npos) ++i_;
            if (start == i_) fail("unexpected character");
            v.type_ = Json::Number;
            // The text is kept beside the double because large integers don't survive the
            // conversion: 9007199254740993 would become 9007199254740992. integer() and str() use
            // the text.
            v.text_ = s_.substr(start, i_ - start);
            v.number_ = std::strtod(v.text_.c_str(), nullptr);
        }
        return v;
    }
};

Json Json::parse(const std::string& text) { return JsonParser(text).document(); }

namespace {
// A static object, so the references that the look-ups return stay valid after they return.
const Json& nullJson() {
    static const Json none;
    return none;
}
}  // namespace

// Yields null both for a missing key and for a value that is not an object, so
// e["headers"]["User-Agent"] works on an entry without headers.
const Json& Json::operator[](const std::string& key) const {
    for (const auto& [k, v] : object_) {
        if (k == key) return v;
    }
    return nullJson();
}

// An index past the end yields null, and so does any index into a value that is not an array.
const Json& Json::operator[](size_t index) const { return index < array_.size() ? array_[index] : nullJson(); }

// A member whose value is null counts as present, which operator[] alone can't show.
bool Json::has(const std::string& key) const {
    for (const auto& m : object_) {
        if (m.first == key) return true;
    }
    return false;
}

// Strings, numbers, booleans and null have no members and give 0.
size_t Json::size() const { return type_ == Array ? array_.size() : object_.size(); }

std::string Json::str() const {
    switch (type_) {
    case String:
    // A number comes back as it was spelled in the JSON, so 1.50 stays "1.50".
    case Number: return text_;
    case Bool: return bool_ ? "true" : "false";
    default: return "";
    }
}

double Json::num() const {
    if (type_ == Number) return number_;
    // A string is read as a number as far as it goes; one that doesn't start with a number gives
    // 0.
    if (type_ == String) return std::strtod(text_.c_str(), nullptr);
    if (type_ == Bool) return bool_ ? 1 : 0;
    return 0;
}

long long Json::integer() const {
    // Reads the text directly to keep all the digits, and stops at the first character that is no
    // digit, so 12.7 gives 12. Booleans go through num() and give 1 or 0.
    if (type_ == Number || type_ == String) return std::strtoll(text_.c_str(), nullptr, 10);
    return static_cast<long long>(std::llround(num()));
}

bool Json::boolean() const {
    if (type_ == Bool) return bool_;
    // Other types count as true when their number is not 0: the string "1" is true, while "true"
    // as a string has no number and is false.
    return num() != 0;
}

}  // namespace qbemu
