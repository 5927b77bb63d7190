// Control client of the QuickBase emulator for C++ tests: finds the shared
// emulator through $QBEMU_READY_FILE and talks to its /_emulator/ paths over
// HTTPS (libcurl, verified against $QBEMU_CA). Links libcurl only, no ODBC.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qbemu {

// "127.0.0.1:PORT" of the shared emulator, and its port.
std::string server();
int port();

// The raw control call: path is "/_emulator/..." or relative to it ("log").
// Throws std::runtime_error on a transport failure or a status other than 200.
std::string control(const std::string& method, const std::string& path, const std::string& body);

// State, log and faults back to the account file; limits to their defaults.
void reset();

struct LoggedRequest {
    long seq = 0;
    std::string action, target, method, path;
    long connection = 0;
    std::vector<std::pair<std::string, std::string>> fields;  // body parts in order, secrets "***"
    std::string userAgent;
    bool cookieTicket = false;                         // a non-empty "Cookie: TICKET=" was sent
    long errcode = 0;                                  // the code the emulator answered with
    std::string fault;                                 // the kind of injected fault, "" when none
    std::string field(const std::string& name) const;  // "" when absent
    bool has(const std::string& name) const;
};

std::vector<LoggedRequest> log();
std::vector<LoggedRequest> log(const std::string& action);  // the requests with that action, in order
void clearLog();
size_t count(const std::string& action);  // requests with that action in the log

// Faults for the next matching requests, e.g.
// {"action":"API_DoQuery","kind":"errcode","code":75,"count":1}.
void fault(const std::string& jsonSpec);
void clearFaults();
// Limits, e.g. {"max_result_records":500} or {"import_max_rows":100}.
void limits(const std::string& jsonSpec);

// Raw JSON of a state query: "tables/DBID", "tables/DBID/records",
// "tables/DBID/records/RID", "tables/DBID/fields", "apps/DBID",
// "apps/DBID/variables", "apps/DBID/roles", "apps/DBID/pages", "users".
std::string state(const std::string& path);

// A small JSON value: enough to pick values out of control replies.
class Json {
public:
    enum Type { Null, Bool, Number, String, Array, Object };

    static Json parse(const std::string& text);  // throws std::runtime_error

    Type type() const { return type_; }
    bool isNull() const { return type_ == Null; }
    bool isObject() const { return type_ == Object; }
    bool isArray() const { return type_ == Array; }

    // Object member (a Null value when absent or not an object) and array element.
    const Json& operator[](const std::string& key) const;
    const Json& operator[](const char* key) const { return (*this)[std::string(key)]; }
    const Json& operator[](size_t index) const;
    const Json& operator[](int index) const { return (*this)[static_cast<size_t>(index < 0 ? -1 : index)]; }
    bool has(const std::string& key) const;
    size_t size() const;  // elements or members
    const std::vector<std::pair<std::string, Json>>& members() const { return object_; }
    const std::vector<Json>& elements() const { return array_; }

    std::string str() const;  // a string's text; a number or bool as text; "" for null
    double num() const;       // a number, or a string holding one
    long long integer() const;
    bool boolean() const;

private:
    Type type_ = Null;
    bool bool_ = false;
    double number_ = 0;
    std::string text_;  // string value, or a number's original text
    std::vector<Json> array_;
    std::vector<std::pair<std::string, Json>> object_;
    friend class JsonParser;
};

// state() parsed, and the records of a table as maps from field id to stored text.
Json stateJson(const std::string& path);
std::vector<std::map<int, std::string>> records(const std::string& dbid);

}  // namespace qbemu
