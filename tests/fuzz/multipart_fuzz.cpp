// The multipart writer read back: parts with any names, values and file
// names are written into one body, which is then split at its boundary as a
// server does. Every part must come back whole, in order, with its value
// unchanged and its header texts made safe; no value may open a part.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/multipart.h"
#include "client/request_state.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Part {
    std::string name, value, file;
    bool isFile = false;
};

// Splits a closed body at "--boundary" lines; false when it is not well formed.
bool readBack(const std::string& body, const std::string& boundary, std::vector<Part>& parts) {
    const std::string delimiter = "--" + boundary;
    size_t at = 0;
    for (;;) {
        if (body.compare(at, delimiter.size(), delimiter) != 0) return false;
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0) return at + 2 == body.size();
        if (body.compare(at, 2, "\r\n") != 0) return false;
        at += 2;
        const size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string::npos) return false;
        const std::string header = body.substr(at, headersEnd - at);
        const std::string lead = "Content-Disposition: form-data; name=\"";
        if (header.compare(0, lead.size(), lead) != 0) return false;
        Part part;
        const size_t nameEnd = header.find('"', lead.size());
        if (nameEnd == std::string::npos) return false;
        part.name = header.substr(lead.size(), nameEnd - lead.size());
        const std::string rest = header.substr(nameEnd + 1);
        if (!rest.empty()) {
            const std::string fileLead = "; filename=\"";
            if (rest.compare(0, fileLead.size(), fileLead) != 0 || rest.back() != '"') return false;
            part.isFile = true;
            part.file = rest.substr(fileLead.size(), rest.size() - fileLead.size() - 1);
        }
        at = headersEnd + 4;
        const size_t next = body.find("\r\n" + delimiter, at);
        if (next == std::string::npos) return false;
        part.value = body.substr(at, next - at);
        parts.push_back(part);
        at = next + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    requestState state;
    multipart::start(state);
    std::vector<Part> written;
    while (in.remaining_bytes() > 0 && written.size() < 16) {
        Part part;
        part.name = in.ConsumeRandomLengthString(64);
        part.value = in.ConsumeRandomLengthString(512);
        // Values that hold the boundary make the writer pick another one.
        if (in.ConsumeBool()) part.value += state.boundary;
        part.isFile = in.ConsumeBool();
        if (part.isFile) part.file = in.ConsumeRandomLengthString(64);
        multipart::appendPart(state, part.name, part.value, part.isFile ? &part.file : nullptr);
        written.push_back(part);
    }
    const std::string body = state.body + multipart::terminator(state.boundary);
    std::vector<Part> read;
    if (written.empty()) return 0;
    FUZZ_CHECK(readBack(body, state.boundary, read));
    FUZZ_CHECK(read.size() == written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        FUZZ_CHECK(read[i].name == multipart::headerSafe(written[i].name));
        FUZZ_CHECK(read[i].value == written[i].value);
        FUZZ_CHECK(read[i].isFile == written[i].isFile);
        if (read[i].isFile) FUZZ_CHECK(read[i].file == multipart::headerSafe(written[i].file));
    }
    return 0;
}
