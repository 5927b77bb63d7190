// The expat parser of one XML request and the libcurl write callbacks of the
// parsed and raw reply paths (client/posting.cpp).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include <expat.h>

struct requestState;

struct XMLParser {
    XML_Parser handle = nullptr;
    bool failed = false;  // a chunk was rejected during the transfer
    std::string failure;  // expat's account of it

    explicit XMLParser(const char* encoding);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;
};

// One URL path segment: every byte but ASCII letters, digits, "-", "_" and "~"
// percent-encoded, so an id can neither end the path nor add arguments.
std::string encodePathSegment(const std::string& text);
// The path of an API action: "/db/" + id (one segment) + "?a=" + action.
std::string apiPath(const std::string& id, const std::string& action);

// True for a captured status of the 2xx class.
bool isSuccessStatus(const std::string& httpStatus);

// The outcome of an XML reply once its transfer is over. `completed` is the
// parser when the transfer completed: its final call turns a 2xx reply cut
// short or left open into "1003". Then the status: any other than 200 sets
// the text "RESPONSE CODE n"; 301, and any non-2xx reply that named no
// service error, give "17".
void judgeXmlReply(requestState& state, XMLParser* completed, const std::string& server);

size_t curlResponseCallback(char* data, size_t size, size_t count, void* state);
