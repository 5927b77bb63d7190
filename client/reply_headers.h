// Capture of reply headers into the request state: the service's error code and
// text, length, content type, attachment file name and the HTTP status.
// Installed by the transport as libcurl's header callback on every transfer.
#pragma once

#include <cstddef>
#include <string>

struct requestState;

size_t curlHeaderCallback(char* data, size_t size, size_t count, void* state);
void captureHeader(std::string& line, requestState& state);
void fixContentDispositionHeader(requestState& state);
