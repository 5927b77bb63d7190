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
    bool failed = false;          // a chunk was rejected during the transfer
    std::string failure;          // expat's account of it

    explicit XMLParser(const char* encoding);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;
};

// True for a captured status of the 2xx class.
bool isSuccessStatus(const std::string& httpStatus);

size_t curlResponseCallback(char* data, size_t size, size_t count, void* state);
size_t curlStreamResponseCallback(char* data, size_t size, size_t count, void* target);
size_t curlStringResponseCallback(char* data, size_t size, size_t count, void* target);
