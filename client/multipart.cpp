// Multipart/form-data bodies. The boundary is random per request; if a part
// ever contains it, a new one is chosen and the delimiters written so far are
// rewritten, so no value can open a part of its own.
#include "client/multipart.h"

#include <sys/random.h>

#include <cstdint>
#include <random>
#include <stdexcept>

#include "base/hex_text.h"
#include "client/request_state.h"

namespace multipart {

namespace {

void randomBytes(unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<size_t>(r);
        } else if (r < 0 && errno != EINTR) {
            // No kernel entropy interface: fall back to the library's device.
            std::random_device device;
            for (; got < n; ++got) out[got] = static_cast<unsigned char>(device());
        }
    }
}

bool contains(const std::string& text, const std::string& boundary) {
    return !boundary.empty() && text.find(boundary) != std::string::npos;
}

void ensureBoundary(requestState& state) {
    if (state.boundary.empty()) {
        state.boundary = newBoundary();
        // A body built without start(): it holds no delimiter yet that could differ.
    }
}

// Picks a boundary that occurs neither in the body nor in the new texts, and
// rewrites the delimiters already written with it.
void changeBoundary(requestState& state, const std::string& a, const std::string& b, const std::string& c) {
    std::string fresh;
    do {
        fresh = newBoundary();
    } while (contains(state.body, fresh) || contains(a, fresh) || contains(b, fresh) || contains(c, fresh));
    const std::string& old = state.boundary;
    std::string rewritten;
    rewritten.reserve(state.body.size());
    size_t pos = 0;
    for (size_t hit; (hit = state.body.find(old, pos)) != std::string::npos; pos = hit + old.size()) {
        rewritten.append(state.body, pos, hit - pos);
        rewritten += fresh;
    }
    rewritten.append(state.body, pos, std::string::npos);
    state.body.swap(rewritten);
    state.boundary = fresh;
}

}  // namespace

std::string newBoundary() {
    unsigned char bytes[20];
    randomBytes(bytes, sizeof bytes);
    std::string out = "----------tolvex";
    for (unsigned char byte : bytes) appendHexByte(out, byte, false);
    return out;
}

void start(requestState& state) {
    state.body.clear();
    state.boundary = newBoundary();
}

std::string headerSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == '\r' || ch == '\n' || ch == '"' || ch == '\\' || ch == '\0') continue;
        out += ch;
    }
    return out;
}

void appendPart(requestState& state, const std::string& name, const std::string& value,
                const std::string* fileName) {
    ensureBoundary(state);
    const std::string safeName = headerSafe(name);
    const std::string safeFile = fileName ? headerSafe(*fileName) : std::string();
    if (contains(value, state.boundary) || contains(safeName, state.boundary) ||
        contains(safeFile, state.boundary)) {
        changeBoundary(state, value, safeName, safeFile);
    }
    std::string& body = state.body;
    body.reserve(body.size() + value.size() + safeName.size() + safeFile.size() + state.boundary.size() + 64);
    body += "--";
    body += state.boundary;
    body += "\r\nContent-Disposition: form-data; name=\"";
    body += safeName;
    body += '"';
    if (fileName) {
        body += "; filename=\"";
        body += safeFile;
        body += '"';
    }
    body += "\r\n\r\n";
    body += value;
    body += "\r\n";
}

std::string terminator(const std::string& boundary) { return "--" + boundary + "--"; }

std::string contentType(const std::string& boundary) { return "multipart/form-data; boundary=" + boundary; }

}  // namespace multipart
