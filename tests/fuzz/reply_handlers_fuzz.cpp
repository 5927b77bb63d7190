// The XML reply handlers and the header callback on any reply: the first byte
// picks a handler family, the second the chunk size that the reply is fed in
// (as libcurl delivers it); the rest is the reply. Header lines are the same
// bytes cut at each LF.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/record_reply.h"
#include "client/reply_base.h"
#include "client/reply_headers.h"
#include "client/request_state.h"
#include "client/schema_reply.h"
#include "client/table_list_reply.h"
#include "client/user_reply.h"
#include "tests/client/xml_feed.h"

namespace {

// Holds the strings that bind() points the handlers' info at. The info keeps addresses, not
// copies, so an Outcome has to outlive the parse that uses it.
struct Outcome {
    std::string errcode, errtext, errdetail, ticket;
    void bind(expatUserInfo& info) {
        info.errcode = &errcode;
        info.errtext = &errtext;
        info.errdetail = &errdetail;
        info.ticket = &ticket;
    }
};

// One requestState serves all the lines of a call, so what the callback keeps from one line is
// there for the next. "a\nbc" goes in as "a\n" and then "bc": the LF stays with its line, and a
// last line without one is still passed.
void headers(const std::string& text) {
    requestState state;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // npos is tested first because npos + 1 wraps to 0, and the loop would then never advance.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        curlHeaderCallback(line.data(), 1, line.size(), &state);
        at = end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both selector bytes must be present, or size - 2 below would wrap.
    if (size < 2) return 0;
    const int family = data[0] % 5;
    // Gives 1 to 64, never an empty chunk: a byte of 63 gives 64, and 64 gives 1 again.
    const size_t chunk = 1 + data[1] % 64;
    const std::string xml(reinterpret_cast<const char*>(data) + 2, size - 2);
    Outcome out;
    switch (family) {
    case 0: {
        singleResultExpatUserInfo info;
        out.bind(info);
        info.targetElement = "rid";
        // The result is dropped here and in the other families: a reply that fails to parse is a
        // valid input too.
        feedXml(xml, &info, startElementSingleResult, endElementSingleResult, characterHandlerSingleResult, chunk);
        break;
    }
    case 1: {
        // Declared before info, which is given its address, so it is destroyed after it.
        qdbSchema schema;
        schemaCacheExpatUserInfo info(&schema);
        out.bind(info);
        feedXml(xml, &info, startElementSchemaCache, endElementSchemaCache, characterHandlerSchemaCache, chunk);
        break;
    }
    case 2: {
        std::vector<tableListItem> tables, apps;
        tableListExpatUserInfo info;
        out.bind(info);
        info.tables = &tables;
        info.apps = &apps;
        feedXml(xml, &info, startElementTableList, endElementTableList, characterHandlerTableList, chunk);
        break;
    }
    case 3: {
        qdbTableCache cache;
        std::map<std::string, std::string> nameById, idByName;
        tableCacheExpatUserInfo info;
        out.bind(info);
        info.tableCache = &cache;
        info.userNameById = &nameById;
        info.userIdByName = &idByName;
        feedXml(xml, &info, startElementTableCache, endElementTableCache, characterHandlerTableCache, chunk);
        break;
    }
    // Takes remainder 4, the only one left.
    default: {
        userPropertyMap users, roles;
        userRolesExpatUserInfo info(&users, &roles);
        out.bind(info);
        feedXml(xml, &info, startElementUserRoles, endElementUserRoles, characterHandlerUserRoles, chunk);
        break;
    }
    }
    headers(xml);
    return 0;
}
