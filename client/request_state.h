// One QuickBase request and its reply: the multipart body being built, the
// reply headers that matter and the outcome as three texts ("0" = success).
// Built by QuickBaseClient (client/quickbase_client.h), filled by the transport.
#pragma once

#include <cstdint>
#include <string>

struct XMLParser;

struct requestState {
    std::string body;                 // multipart parts added so far (no closing delimiter)
    int64_t contentLength = 0;        // the reply's announced Content-Length
    std::string httpStatus;           // digits of the last status line
    std::string responseContentType;  // the reply's Content-Type
    std::string errcode = "0";        // outcome code; "0" is success
    std::string errtext;
    std::string errdetail;
    std::string contentDisposition;  // attachment file name from Content-Disposition
    // The last request failed before any of it left (no connection, name or
    // TLS handshake): the service cannot have carried it out.
    bool undelivered = false;
    std::string rawResponse;  // raw XML reply, only while keepRawResponse
    bool keepRawResponse = false;
    XMLParser* parser = nullptr;  // the running XML request's parser, not owned

    // The multipart boundary of the request in `body`; chosen at random when
    // the request starts and changed if a part ever contains it.
    std::string boundary;

    requestState() = default;
    requestState(const requestState&) = default;
    requestState(requestState&&) = default;
    requestState& operator=(const requestState&) = default;
    requestState& operator=(requestState&&) = default;
    ~requestState() = default;

    bool ok() const { return errcode == "0"; }
};
