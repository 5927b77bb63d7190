// The one writer of multipart/form-data request bodies: a random boundary per
// request that no part contains, part headers without CR, LF or quotes, and
// the closing delimiter. Used by QuickBaseClient and the transport.
#pragma once

#include <string>

struct requestState;

namespace multipart {

// A fresh random boundary (from the kernel's CSPRNG).
std::string newBoundary();

// Starts an empty body with a new boundary.
void start(requestState& state);

// Appends one part; `fileName` non-null makes it a file part.
void appendPart(requestState& state, const std::string& name, const std::string& value,
                const std::string* fileName = nullptr);

// The closing delimiter of a body with this boundary, and the Content-Type header value.
std::string terminator(const std::string& boundary);
std::string contentType(const std::string& boundary);

// A header parameter value with CR, LF, double quotes and backslashes removed.
std::string headerSafe(const std::string& text);

}  // namespace multipart
